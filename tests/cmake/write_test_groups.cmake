# Writes the CTest entries of one test program (see test_groups.cmake). Arguments: EXECUTABLE, OUTPUT,
# TIMEOUT, ENVIRONMENT (entries separated by "|"), GROUP_SIZE. An entry is named after its suite, with
# ":2", ":3"... for the further groups of a long suite; its cost is its number of cases, so that CTest
# starts the larger groups first when it has no times of its own yet.

execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests OUTPUT_VARIABLE listing
                RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
endif()
string(REPLACE "|" ";" environment "${ENVIRONMENT}")

set(script "")
set(suite "")
set(cases "")
set(group 0)

# Adds the entry for the cases gathered so far.
macro(flush_group)
  list(LENGTH cases count)
  if(count GREATER 0)
    math(EXPR group "${group} + 1")
    set(name "${suite}")
    if(group GREATER 1)
      string(APPEND name ":${group}")
    endif()
    list(JOIN cases ":" filter)
    string(APPEND script "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TIMEOUT} COST ${count}")
    if(environment)
      string(APPEND script " ENVIRONMENT [==[${environment}]==]")
    endif()
    string(APPEND script ")\n")
    set(cases "")
  endif()
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.( .*)?$")
    flush_group()
    set(suite "${CMAKE_MATCH_1}")
    set(group 0)
  elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
    set(test "${CMAKE_MATCH_1}")
    if(test MATCHES "^DISABLED_" OR suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    list(APPEND cases "${suite}.${test}")
    list(LENGTH cases count)
    if(count EQUAL GROUP_SIZE)
      flush_group()
    endif()
  endif()
endforeach()
flush_group()

file(WRITE "${OUTPUT}" "${script}")
