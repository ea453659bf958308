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

# sorvel_add_gtests(TARGET [SHARDS n] [ALONE Suite] [ENVIRONMENT var=value…]
#                   [PROPERTIES name value…]): registers TARGET's cases, in n
# shards (1 by default), each test with the ENVIRONMENT and the PROPERTIES.
# ALONE: that suite's cases run as one test of their own named Suite, which
# CTest starts before the others (for a suite much longer than the rest).
function(sorvel_add_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARDS;ALONE" "ENVIRONMENT;PROPERTIES")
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
  if(arg_ALONE)
    add_test(NAME ${arg_ALONE} COMMAND ${target} --gtest_filter=${arg_ALONE}.*)
    set_property(TEST ${arg_ALONE} PROPERTY COST 1000000)
    list(APPEND tests ${arg_ALONE})
    set(filter GTEST_FILTER=-${arg_ALONE}.*)
  endif()
  math(EXPR last "${arg_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${target}.${index} COMMAND ${target})
    list(APPEND tests ${target}.${index})
  endforeach()
  if(arg_PROPERTIES)
    set_tests_properties(${tests} PROPERTIES ${arg_PROPERTIES})
  endif()
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${arg_ENVIRONMENT})
  foreach(index RANGE ${last})
    set_property(TEST ${target}.${index} APPEND PROPERTY ENVIRONMENT
      GTEST_TOTAL_SHARDS=${arg_SHARDS} GTEST_SHARD_INDEX=${index} ${filter})
  endforeach()
endfunction()
