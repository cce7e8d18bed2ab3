# Run by CTest (TEST_INCLUDE_FILES) before the tests: lists a folder program's
# test suites and writes one CTest test per suite, which runs that suite's
# tests in one process (--gtest_filter=<suite>.*). A test per process spent
# most of the sanitized suite's time starting processes (about a quarter of a
# second each under ASan, for thousands of tests); a suite's tests share
# their fixture's type and were always meant to run one after another.
#
# Variables: QV_SUITE_EXE, QV_SUITE_FILE (the CTest file written),
# QV_SUITE_DIR (working directory), QV_SUITE_TIMEOUT, QV_SUITE_LABEL.

# Lists again only when the program is newer than the list written from it.
if(EXISTS "${QV_SUITE_FILE}" AND NOT "${QV_SUITE_EXE}" IS_NEWER_THAN "${QV_SUITE_FILE}")
  return()
endif()

execute_process(COMMAND "${QV_SUITE_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${QV_SUITE_DIR}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${QV_SUITE_EXE} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(out "# Written by SuiteTests.cmake from ${QV_SUITE_EXE} --gtest_list_tests\n")
set(suites "")
set(suite "")
set(enabled 0)
macro(qv_flush_suite)
  # A suite whose every test is disabled runs nothing: no entry.
  if(NOT suite STREQUAL "" AND enabled GREATER 0)
    list(APPEND suites "${suite}")
  endif()
endmacro()
foreach(line IN LISTS lines)
  # Typed and value-parameterised listings carry "  # TypeParam = ..." notes.
  string(REGEX REPLACE "[ \t]+#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^[ \t]")
    string(STRIP "${line}" name)
    if(NOT name MATCHES "^DISABLED_")
      math(EXPR enabled "${enabled} + 1")
    endif()
  elseif(line MATCHES "^(.+)\\.$")
    qv_flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
      set(enabled -1000000)
    else()
      set(enabled 0)
    endif()
  endif()
endforeach()
qv_flush_suite()

foreach(suite IN LISTS suites)
  string(APPEND out
    "add_test([==[${suite}]==] [==[${QV_SUITE_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${QV_SUITE_DIR}]==]"
    " TIMEOUT ${QV_SUITE_TIMEOUT} LABELS [==[${QV_SUITE_LABEL}]==])\n")
endforeach()
file(WRITE "${QV_SUITE_FILE}" "${out}")
