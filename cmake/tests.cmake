# How the GoogleTest programs meet CTest. Starting a test program costs more
# than most of its cases take (Qt's start-up, and under the sanitizers the
# loading of their records), so by default each program runs as a few
# shards: SHARDS tests named TARGET.0, TARGET.1…, each one process running
# every SHARDS-th case (GoogleTest's own sharding), so a program's cases
# share its start and still run side by side. A failing shard prints the
# failing cases by name; `TARGET --gtest_filter=Suite.Case` runs one again.
#
# SORVEL_TEST_CASES=ON registers one CTest test per case instead (one process
# each), for `ctest -R Suite.Case`.
option(SORVEL_TEST_CASES "One CTest test per test case instead of a few shards per test program" OFF)

# sorvel_add_gtests(TARGET [SHARDS n] [COST seconds] [ALONE Suite…]
#                   [ENVIRONMENT var=value…] [PROPERTIES name value…]):
# registers TARGET's cases, in n shards (1 by default), each test with the
# ENVIRONMENT and the PROPERTIES. COST: about how long one shard runs. CTest
# starts the longest tests first once it has timed them, but a new build
# folder has no timings yet, and in the order of declaration a long program's
# shards would start last and hold up the end of the run.
# ALONE: each of these suites' cases run as one test of their own named
# after the Suite, which CTest starts before the others (for a suite much
# longer than the rest, or one that mostly waits, which would otherwise hold
# up the end of the run in whichever shard it fell to).
function(sorvel_add_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARDS;COST" "ALONE;ENVIRONMENT;PROPERTIES")
  if(SORVEL_TEST_CASES)
    if(arg_ENVIRONMENT)
      list(APPEND arg_PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${arg_PROPERTIES})
    return()
  endif()
  if(NOT arg_SHARDS)
    set(arg_SHARDS 1)
  endif()
  set(tests)
  set(filter)
  set(alone)
  foreach(suite IN LISTS arg_ALONE)
    add_test(NAME ${suite} COMMAND ${target} --gtest_filter=${suite}.*)
    set_property(TEST ${suite} PROPERTY COST 1000000)
    list(APPEND tests ${suite})
    list(APPEND alone ${suite}.*)
  endforeach()
  if(alone)
    list(JOIN alone : alone)
    set(filter GTEST_FILTER=-${alone})
  endif()
  math(EXPR last "${arg_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${target}.${index} COMMAND ${target})
    list(APPEND tests ${target}.${index})
  endforeach()
  if(arg_PROPERTIES)
    set_tests_properties(${tests} PROPERTIES ${arg_PROPERTIES})
  endif()
  if(arg_COST)
    foreach(index RANGE ${last})
      set_property(TEST ${target}.${index} PROPERTY COST ${arg_COST})
    endforeach()
  endif()
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${arg_ENVIRONMENT})
  foreach(index RANGE ${last})
    set_property(TEST ${target}.${index} APPEND PROPERTY ENVIRONMENT
      GTEST_TOTAL_SHARDS=${arg_SHARDS} GTEST_SHARD_INDEX=${index} ${filter})
  endforeach()
endfunction()

# sorvel_test_starts(TARGET PROGRAM…): TARGET's tests start the PROGRAM
# targets, so these are built before TARGET is.
# Ninja sees the whole build as one graph: there TARGET's link waits for the
# programs' files and its sources compile without waiting for them
# (add_dependencies would hold them back). The other generators (Unix
# Makefiles…) know a target's files only inside that target's own rules, so
# there the order is between whole targets, as add_dependencies gives it.
function(sorvel_test_starts target)
  foreach(program IN LISTS ARGN)
    if(CMAKE_GENERATOR MATCHES "Ninja")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${program}>)
    else()
      add_dependencies(${target} ${program})
    endif()
  endforeach()
endfunction()

# The widget tests of every area are one program, ui_tests: one link and a
# few large unity batches instead of a program per folder, each paying its
# own link, its own small batches and its precompiled header again. Each
# folder's tests stay in that folder and join the program with
# sorvel_ui_tests(); app/ui/tests makes it once every folder has joined.
# Its main (app/ui/tests/grab) runs every case inside a QApplication on the
# offscreen platform, with a home of its own, motion on and a manual clock.
#
# sorvel_ui_tests(SOURCE… [SANITIZED | X11] [LIBRARIES target…] [STARTS target…]
#                 [DEFINITIONS name=value…] [DEPENDS target…]): the SOURCEs
# (relative to the current source folder) join ui_tests, compiled with the
# DEFINITIONS, and the program's tests start the DEPENDS targets (see
# sorvel_test_starts).
# A definition given twice must have the same value each time.
#
# X11: the SOURCEs join ui_x11_tests instead, whose main runs them on an X
# server of the program's own (see app/ui/tests/x11), where windows are
# placed, sized and mapped as a desktop does it.
#
# SANITIZED: the SOURCEs also run under the sanitizers. The sanitizer build
# makes no widgets but for its own widget test program, ui_sanitized_tests:
# the SANITIZED sources with the widget tests' main, linked with the
# LIBRARIES they test (and what those link), so that it compiles only those
# libraries, not the whole application.
# STARTS: libraries a SANITIZED source needs to start the application (the
# shell and through it every page) without testing them. In the sanitizer
# build, a widget library that only these bring in keeps AddressSanitizer's
# checks but not UndefinedBehaviorSanitizer's, which added two fifths to
# its compile; the libraries the LIBRARIES bring in keep both.
function(sorvel_ui_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "SANITIZED;X11" "" "DEFINITIONS;DEPENDS;LIBRARIES;STARTS")
  foreach(source IN LISTS arg_UNPARSED_ARGUMENTS)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(arg_X11)
      set_property(GLOBAL APPEND PROPERTY SORVEL_UI_X11_TEST_SOURCES ${path})
      continue()
    endif()
    set_property(GLOBAL APPEND PROPERTY SORVEL_UI_TEST_SOURCES ${path})
    if(arg_SANITIZED)
      set_property(GLOBAL APPEND PROPERTY SORVEL_UI_SANITIZED_SOURCES ${path})
    endif()
  endforeach()
  if(arg_SANITIZED)
    set_property(GLOBAL APPEND PROPERTY SORVEL_UI_SANITIZED_LIBRARIES ${arg_LIBRARIES})
    set_property(GLOBAL APPEND PROPERTY SORVEL_UI_SANITIZED_STARTS ${arg_STARTS})
  endif()
  foreach(definition IN LISTS arg_DEFINITIONS)
    string(REGEX REPLACE "=.*" "" name "${definition}")
    get_property(known GLOBAL PROPERTY SORVEL_UI_TEST_DEFINITION_${name})
    if(known AND NOT known STREQUAL definition)
      message(FATAL_ERROR "sorvel_ui_tests: ${definition} where the program has ${known}")
    elseif(NOT known)
      set_property(GLOBAL PROPERTY SORVEL_UI_TEST_DEFINITION_${name} "${definition}")
      set_property(GLOBAL APPEND PROPERTY SORVEL_UI_TEST_DEFINITIONS "${definition}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY SORVEL_UI_TEST_DEPENDS ${arg_DEPENDS})
endfunction()

# sorvel_widget_libraries(OUT target…): the targets given and the libraries
# of the project's widgets they link, directly or through others.
function(sorvel_widget_libraries out)
  set(found)
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending target)
    if(NOT TARGET ${target} OR target IN_LIST found)
      continue()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    if(NOT folder MATCHES "^${PROJECT_SOURCE_DIR}/app/ui(/|$)")
      continue()
    endif()
    list(APPEND found ${target})
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
