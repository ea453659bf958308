# header_check: every header of the project compiles on its own, with no
# unity batch and no precompiled header of the build's before it, so a
# header that uses what it does not include fails here, where the build's
# batches and precompiled headers would hide it.
#
# A header is compiled as its owner is: the target that lists it among its
# sources, or else the first target with a source in its folder. The check
# takes the owner's include folders, definitions and options, with those
# its libraries bring (the folders as system ones: the build proper is
# where warnings are looked for).
#
# What costs is parsing: nearly every header brings in Qt's or the JSON
# library's headers and the standard library, several seconds a unit, and
# one unit per header compiled about as much as the Release build. So one
# unit checks a chain of headers, each of which the next one includes
# (directly or through others): the unit includes them in that order, and
# every header in it is compiled after nothing but what it includes itself.
# Chains are read from the headers' own #include lines (an include under
# #if is not counted on) and made longest first; a chain is compiled as its
# last header's owner compiles. Half as many units, and about half the time.
# Chains are made when CMake runs (as on every clean build, CI's too): a
# folder that has seen headers' #include lines change since is brought up
# to date by touching a CMake file.
#
# Most of what is left is the parse of the same few Qt headers in unit after
# unit (<QWidget> alone, about 2 s). A unit whose first header includes one
# of SORVEL_HEADER_CHECK_PREFIXES itself (outside any #if, directly or
# through the project headers it includes) starts from it precompiled, the
# first it includes of that list: the third-party header only comes before
# the chain instead of inside it, as a header of the chain comes before the
# next, so every header is still compiled after nothing but what it
# includes itself. Each family of targets (cmake/build_speed.cmake) makes
# each of those precompiled headers once, and the units of its targets
# reuse it: a quarter less time. SORVEL_PRECOMPILE=OFF makes none.
#
# The units are compiled without optimisation, whatever their owner's: none
# of their code is kept, and a header parses a tenth faster when the
# compiler does not prepare to optimise. Compiling them for their syntax
# alone (-fsyntax-only) would save only the generation of their little code
# (2%, measured) and leave the build no object to know a unit by.
#
# The Release build makes it with the rest when asked for: ./test.sh builds
# it last, after both builds and their suites.
# -DSORVEL_HEADER_CHECK=OFF leaves it out.
option(SORVEL_HEADER_CHECK "Declare header_check, which compiles every header on its own" ON)

# The folders a quoted include is looked for in, after the including
# header's own: those the targets give (-I).
set(SORVEL_HEADER_CHECK_ROOTS app engine app/kit/tests .)

# Third-party headers a unit may start from precompiled, the costliest to
# parse first (each includes most of those after it).
set(SORVEL_HEADER_CHECK_PREFIXES QWidget QObject QString nlohmann/json.hpp)
set(SORVEL_HEADER_CHECK_PREFIX_LEAST 4)

# sorvel_header_check(): declared at the end of the top folder, once every
# target is.
function(sorvel_header_check)
  # Declared in every build, so that asking for it never fails; empty where
  # the check is not made.
  add_custom_target(header_check)
  if(NOT SORVEL_HEADER_CHECK OR NOT SORVEL_BUILD_APP OR NOT SORVEL_BUILD_UI OR SORVEL_SANITIZE OR SORVEL_FUZZ)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/app/*.h ${PROJECT_SOURCE_DIR}/engine/*.h ${PROJECT_SOURCE_DIR}/bench/*.h)
  _sorvel_header_owners()
  foreach(header IN LISTS headers)
    _sorvel_header_includes(${header})
  endforeach()
  foreach(header IN LISTS headers)
    _sorvel_header_closure(${header})
  endforeach()

  # Longest closures first: a chain starts at the header that includes the
  # most, and goes down to the unchecked header it includes that includes
  # the most, and so on (keys of five digits, so that they sort as numbers).
  set(keyed)
  foreach(header IN LISTS headers)
    get_property(closure GLOBAL PROPERTY _SORVEL_HC_CLOSURE_${header})
    list(LENGTH closure size)
    math(EXPR key "19999 - ${size}")
    list(APPEND keyed "${key}|${header}")
  endforeach()
  list(SORT keyed)

  set(unchecked ${headers})
  set(units)
  foreach(entry IN LISTS keyed)
    string(REGEX REPLACE "^[0-9]+\\|" "" top "${entry}")
    if(NOT top IN_LIST unchecked)
      continue()
    endif()
    set(chain ${top})
    list(REMOVE_ITEM unchecked ${top})
    set(current ${top})
    while(TRUE)
      get_property(closure GLOBAL PROPERTY _SORVEL_HC_CLOSURE_${current})
      set(next)
      set(next_size -1)
      foreach(candidate IN LISTS closure)
        if(candidate IN_LIST unchecked)
          get_property(below GLOBAL PROPERTY _SORVEL_HC_CLOSURE_${candidate})
          list(LENGTH below size)
          if(size GREATER next_size)
            set(next ${candidate})
            set(next_size ${size})
          endif()
        endif()
      endforeach()
      if(NOT next)
        break()
      endif()
      list(PREPEND chain ${next})
      list(REMOVE_ITEM unchecked ${next})
      set(current ${next})
    endwhile()

    get_property(owner GLOBAL PROPERTY _SORVEL_HC_OWNER_${top})
    if(NOT owner)
      message(FATAL_ERROR "header_check: no target lists ${top} or has a source in its folder")
    endif()
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${top})
    set(unit ${PROJECT_BINARY_DIR}/header_check/${name}.cpp)
    set(text "")
    foreach(header IN LISTS chain)
      string(APPEND text "#include \"${header}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${unit} CONTENT "${text}")
    list(APPEND units ${unit})
    set_property(GLOBAL PROPERTY _SORVEL_HC_UNIT_OWNER_${unit} ${owner})
    _sorvel_header_prefixes(${unit} ${owner} "${chain}")
  endforeach()

  # Which units start from which precompiled header: taking the list's
  # headers in turn, the units of one maker (see _sorvel_header_prefixes)
  # that include the header and have none yet, if there are
  # SORVEL_HEADER_CHECK_PREFIX_LEAST of them: a header precompiled for fewer
  # costs more (3-8 s) than it saves them (1-2 s each).
  foreach(prefix IN LISTS SORVEL_HEADER_CHECK_PREFIXES)
    set(makers)
    foreach(unit IN LISTS units)
      get_property(taken GLOBAL PROPERTY _SORVEL_HC_UNIT_PREFIX_${unit} SET)
      get_property(candidates GLOBAL PROPERTY _SORVEL_HC_UNIT_CANDIDATES_${unit})
      if(taken OR NOT prefix IN_LIST candidates)
        continue()
      endif()
      get_property(maker GLOBAL PROPERTY _SORVEL_HC_UNIT_MAKER_${unit})
      set_property(GLOBAL APPEND PROPERTY _SORVEL_HC_WOULD_${maker}_${prefix} ${unit})
      if(NOT maker IN_LIST makers)
        list(APPEND makers ${maker})
      endif()
    endforeach()
    foreach(maker IN LISTS makers)
      get_property(would GLOBAL PROPERTY _SORVEL_HC_WOULD_${maker}_${prefix})
      list(LENGTH would count)
      if(count GREATER_EQUAL SORVEL_HEADER_CHECK_PREFIX_LEAST)
        foreach(unit IN LISTS would)
          set_property(GLOBAL PROPERTY _SORVEL_HC_UNIT_PREFIX_${unit} ${prefix})
        endforeach()
      endif()
    endforeach()
  endforeach()

  # The units of one owner that start from the same precompiled header (or
  # from none) are one target.
  set(groups)
  foreach(unit IN LISTS units)
    get_property(owner GLOBAL PROPERTY _SORVEL_HC_UNIT_OWNER_${unit})
    get_property(prefix GLOBAL PROPERTY _SORVEL_HC_UNIT_PREFIX_${unit})
    set(group ${owner})
    if(prefix)
      string(APPEND group "+${prefix}")
    endif()
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set_property(GLOBAL PROPERTY _SORVEL_HC_GROUP_OWNER_${group} ${owner})
      set_property(GLOBAL PROPERTY _SORVEL_HC_GROUP_PREFIX_${group} "${prefix}")
      get_property(maker GLOBAL PROPERTY _SORVEL_HC_UNIT_MAKER_${unit})
      set_property(GLOBAL PROPERTY _SORVEL_HC_GROUP_MAKER_${group} "${maker}")
    endif()
    set_property(GLOBAL APPEND PROPERTY _SORVEL_HC_UNITS_${group} ${unit})
  endforeach()

  foreach(group IN LISTS groups)
    get_property(owner GLOBAL PROPERTY _SORVEL_HC_GROUP_OWNER_${group})
    get_property(prefix GLOBAL PROPERTY _SORVEL_HC_GROUP_PREFIX_${group})
    get_property(members GLOBAL PROPERTY _SORVEL_HC_UNITS_${group})
    string(MAKE_C_IDENTIFIER "header_check_${group}" check)
    add_library(${check} OBJECT EXCLUDE_FROM_ALL ${members})
    set_target_properties(${check} PROPERTIES
      AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${check} SYSTEM PRIVATE $<TARGET_PROPERTY:${owner},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${owner},COMPILE_DEFINITIONS>)
    target_compile_options(${check} PRIVATE $<TARGET_PROPERTY:${owner},COMPILE_OPTIONS> -O0)
    if(prefix)
      get_property(maker GLOBAL PROPERTY _SORVEL_HC_GROUP_MAKER_${group})
      get_property(made GLOBAL PROPERTY _SORVEL_HC_PCH_${maker}_${prefix})
      if(made)
        target_precompile_headers(${check} REUSE_FROM ${made})
      else()
        set_property(GLOBAL PROPERTY _SORVEL_HC_PCH_${maker}_${prefix} ${check})
        target_precompile_headers(${check} PRIVATE <${prefix}>)
      endif()
    endif()
    add_dependencies(header_check ${check})
  endforeach()
endfunction()

# Every target of the project, folder by folder in the order declared.
function(_sorvel_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    _sorvel_targets_in(${folder} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# _SORVEL_HC_OWNER_<header>: the first target that lists the header, or else
# the first with a source in its folder.
function(_sorvel_header_owners)
  _sorvel_targets_in(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      get_filename_component(folder ${path} DIRECTORY)
      get_property(known GLOBAL PROPERTY _SORVEL_HC_FOLDER_${folder})
      if(NOT known)
        set_property(GLOBAL PROPERTY _SORVEL_HC_FOLDER_${folder} ${target})
      endif()
      if(path MATCHES "\\.h$")
        get_property(known GLOBAL PROPERTY _SORVEL_HC_OWNER_${path})
        if(NOT known)
          set_property(GLOBAL PROPERTY _SORVEL_HC_OWNER_${path} ${target})
        endif()
      endif()
    endforeach()
  endforeach()
  foreach(header IN LISTS headers)
    get_property(known GLOBAL PROPERTY _SORVEL_HC_OWNER_${header})
    if(NOT known)
      get_filename_component(folder ${header} DIRECTORY)
      get_property(owner GLOBAL PROPERTY _SORVEL_HC_FOLDER_${folder})
      set_property(GLOBAL PROPERTY _SORVEL_HC_OWNER_${header} ${owner})
    endif()
  endforeach()
endfunction()

# _sorvel_header_prefixes(UNIT OWNER CHAIN): for UNIT, of CHAIN compiled as
# OWNER, the headers of SORVEL_HEADER_CHECK_PREFIXES that the chain's first
# header includes itself (_SORVEL_HC_UNIT_CANDIDATES_<unit>), and who makes
# its precompiled header (_SORVEL_HC_UNIT_MAKER_<unit>): OWNER's family, or
# for a test program's family OWNER itself, as each test program has
# definitions of its own (its data's folders) and GCC takes a precompiled
# header only where they are the same. None where OWNER has no family or
# the build makes no precompiled headers.
function(_sorvel_header_prefixes unit owner chain)
  get_target_property(family ${owner} SORVEL_FAMILY)
  if(NOT SORVEL_PRECOMPILE OR NOT family)
    return()
  endif()
  set(maker ${family})
  if(family MATCHES "_tests$")
    set(maker ${owner})
  endif()
  list(GET chain 0 first)
  get_property(below GLOBAL PROPERTY _SORVEL_HC_CLOSURE_${first})
  set(included)
  foreach(header IN LISTS first below)
    get_property(more GLOBAL PROPERTY _SORVEL_HC_SYSTEM_${header})
    list(APPEND included ${more})
  endforeach()
  set(candidates)
  foreach(prefix IN LISTS SORVEL_HEADER_CHECK_PREFIXES)
    if(prefix IN_LIST included)
      list(APPEND candidates ${prefix})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _SORVEL_HC_UNIT_CANDIDATES_${unit} ${candidates})
  set_property(GLOBAL PROPERTY _SORVEL_HC_UNIT_MAKER_${unit} ${maker})
endfunction()

# _SORVEL_HC_INCLUDES_<header>: the project headers its #include lines name,
# outside any #if; _SORVEL_HC_SYSTEM_<header>: the headers it names in <>.
function(_sorvel_header_includes header)
  file(STRINGS ${header} lines REGEX "^[ \t]*#[ \t]*(include|if|endif)")
  get_filename_component(folder ${header} DIRECTORY)
  set(bases ${folder})
  foreach(root IN LISTS SORVEL_HEADER_CHECK_ROOTS)
    list(APPEND bases ${PROJECT_SOURCE_DIR}/${root})
  endforeach()
  set(depth 0)
  set(includes)
  set(system)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*if")
      math(EXPR depth "${depth} + 1")
    elseif(line MATCHES "^[ \t]*#[ \t]*endif")
      math(EXPR depth "${depth} - 1")
    elseif(depth EQUAL 0 AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      list(APPEND system ${CMAKE_MATCH_1})
    elseif(depth EQUAL 0 AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(name ${CMAKE_MATCH_1})
      foreach(base IN LISTS bases)
        get_filename_component(path ${name} ABSOLUTE BASE_DIR ${base})
        if(path IN_LIST headers)
          list(APPEND includes ${path})
          break()
        endif()
      endforeach()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _SORVEL_HC_INCLUDES_${header} ${includes})
  set_property(GLOBAL PROPERTY _SORVEL_HC_SYSTEM_${header} ${system})
endfunction()

# _SORVEL_HC_CLOSURE_<header>: every project header it includes, directly or
# through others.
function(_sorvel_header_closure header)
  get_property(done GLOBAL PROPERTY _SORVEL_HC_CLOSED_${header} SET)
  if(done)
    return()
  endif()
  # Marked first, so that headers that include each other end.
  set_property(GLOBAL PROPERTY _SORVEL_HC_CLOSED_${header} TRUE)
  get_property(includes GLOBAL PROPERTY _SORVEL_HC_INCLUDES_${header})
  set(closure ${includes})
  foreach(included IN LISTS includes)
    _sorvel_header_closure(${included})
    get_property(more GLOBAL PROPERTY _SORVEL_HC_CLOSURE_${included})
    list(APPEND closure ${more})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  list(REMOVE_ITEM closure ${header})
  set_property(GLOBAL PROPERTY _SORVEL_HC_CLOSURE_${header} ${closure})
endfunction()
