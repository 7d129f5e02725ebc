# CTest entries of a test program, made after each build from what the program lists: the cases of one
# test suite run in one process, a few at a time. A sanitizer build spends a quarter of a second or more
# starting a test program, which a process per case pays some two thousand times; a group still names
# its suite when it fails, and a crash stops only the rest of its own group.

set(QUENDOR_TEST_GROUP_WRITER "${CMAKE_CURRENT_LIST_DIR}/write_test_groups.cmake")

# quendor_discover_test_groups(<target> [TIMEOUT seconds] [ENVIRONMENT NAME=value...])
function(quendor_discover_test_groups target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(groups_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
  string(REPLACE ";" "|" environment "${ARG_ENVIRONMENT}")
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS "${groups_file}"
    COMMAND "${CMAKE_COMMAND}" -D "EXECUTABLE=$<TARGET_FILE:${target}>" -D "OUTPUT=${groups_file}"
            -D "TIMEOUT=${ARG_TIMEOUT}" -D "ENVIRONMENT=${environment}" -D "GROUP_SIZE=6" -P
            "${QUENDOR_TEST_GROUP_WRITER}"
    VERBATIM)
  file(WRITE "${include_file}"
       "if(EXISTS \"${groups_file}\")\n  include(\"${groups_file}\")\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
