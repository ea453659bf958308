# header_check: every header of the project compiles on its own, with no
# unity batch and no precompiled header before it, so a header that uses
# what it does not include fails here, where the build's batches and
# precompiled headers would hide it.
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
# The Release build makes it with the rest when asked for: ./test.sh builds
# `all header_check` at once, so its units fill what the build leaves idle.
# -DSORVEL_HEADER_CHECK=OFF leaves it out.
option(SORVEL_HEADER_CHECK "Declare header_check, which compiles every header on its own" ON)

# The folders a quoted include is looked for in, after the including
# header's own: those the targets give (-I).
set(SORVEL_HEADER_CHECK_ROOTS app engine app/kit/tests .)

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
  set(owners)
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
    set_property(GLOBAL APPEND PROPERTY _SORVEL_HC_UNITS_${owner} ${unit})
    if(NOT owner IN_LIST owners)
      list(APPEND owners ${owner})
    endif()
  endforeach()

  foreach(owner IN LISTS owners)
    get_property(units GLOBAL PROPERTY _SORVEL_HC_UNITS_${owner})
    set(check header_check_${owner})
    add_library(${check} OBJECT EXCLUDE_FROM_ALL ${units})
    set_target_properties(${check} PROPERTIES
      AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${check} SYSTEM PRIVATE $<TARGET_PROPERTY:${owner},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${owner},COMPILE_DEFINITIONS>)
    target_compile_options(${check} PRIVATE $<TARGET_PROPERTY:${owner},COMPILE_OPTIONS>)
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

# _SORVEL_HC_INCLUDES_<header>: the project headers its #include lines name,
# outside any #if.
function(_sorvel_header_includes header)
  file(STRINGS ${header} lines REGEX "^[ \t]*#[ \t]*(include|if|endif)")
  get_filename_component(folder ${header} DIRECTORY)
  set(bases ${folder})
  foreach(root IN LISTS SORVEL_HEADER_CHECK_ROOTS)
    list(APPEND bases ${PROJECT_SOURCE_DIR}/${root})
  endforeach()
  set(depth 0)
  set(includes)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*if")
      math(EXPR depth "${depth} + 1")
    elseif(line MATCHES "^[ \t]*#[ \t]*endif")
      math(EXPR depth "${depth} - 1")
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
