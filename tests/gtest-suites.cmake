# qor_discover_suites(<exe> PREFIX <prefix> [EACH_TEST_ALONE]
#                     [PROPERTIES <name> <value>...])
#
# Registers one CTest test per GoogleTest suite of <exe>: <prefix>.<Suite>
# runs `<exe> --gtest_filter=<Suite>.*`.  The suites are listed when CTest
# runs (as gtest_discover_tests' PRE_TEST mode does), so a new test needs no
# new configure step.  One process a suite instead of one a test: under the
# sanitizers a test program takes a good part of a second to start, which
# for some two thousand tests was most of the test command's time.  A
# program that cannot be listed registers a test that fails and says so.
# EACH_TEST_ALONE keeps one process a test (<prefix>.<Suite>.<Test>), for
# programs whose tests load what a process can load only once.
function(qor_discover_suites exe)
  cmake_parse_arguments(S "EACH_TEST_ALONE" "PREFIX" "PROPERTIES" ${ARGN})
  # Whole suites take longer than single tests did.
  set(props TIMEOUT 600 ${S_PROPERTIES})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(exe \"$<TARGET_FILE:${exe}>\")
set(prefix \"${S_PREFIX}\")
set(alone ${S_EACH_TEST_ALONE})
set(props ${props})
execute_process(COMMAND \"\${exe}\" --gtest_list_tests
  WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\"
  OUTPUT_VARIABLE listed ERROR_VARIABLE listed RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  add_test(\"\${prefix}.cannot_be_listed\" \"${CMAKE_COMMAND}\" -E echo
    \"\${exe} --gtest_list_tests failed (\${rc}): \${listed}\")
  set_tests_properties(\"\${prefix}.cannot_be_listed\" PROPERTIES WILL_FAIL TRUE)
  return()
endif()
string(REPLACE \";\" \"\" listed \"\${listed}\")
string(REPLACE \"\\n\" \";\" lines \"\${listed}\")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot, maybe followed by a comment
  # (typed suites); its tests' lines are indented.
  if(line MATCHES \"^([^ #]+)\\\\.( .*)?$\")
    set(suite \"\${CMAKE_MATCH_1}\")
    set(name \"\${suite}.*\")
  elseif(alone AND line MATCHES \"^  ([^ #]+)\")
    set(name \"\${suite}.\${CMAKE_MATCH_1}\")
  else()
    continue()
  endif()
  if(alone AND name MATCHES \"[*]$\")
    continue()
  endif()
  string(REGEX REPLACE \"[.][*]$\" \"\" test \"\${prefix}.\${name}\")
  add_test(\"\${test}\" \"\${exe}\" \"--gtest_filter=\${name}\")
  set_tests_properties(\"\${test}\" PROPERTIES WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\" \${props})
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
