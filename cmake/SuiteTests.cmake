# Run by ctest (tests/CMakeLists.txt): one CTest test for each test suite of a test program, so that a
# suite's tests share one start of the program. The list is made again when the program is newer.
# In: SUITES_EXE, SUITES_LABEL, SUITES_WORKDIR, SUITES_CACHE.
if(NOT EXISTS "${SUITES_EXE}")
  add_test("${SUITES_LABEL}_NOT_BUILT" "${SUITES_EXE}")
  return()
endif()
if(NOT EXISTS "${SUITES_CACHE}" OR "${SUITES_EXE}" IS_NEWER_THAN "${SUITES_CACHE}")
  execute_process(COMMAND "${SUITES_EXE}" --gtest_list_tests --gtest_also_run_disabled_tests
    WORKING_DIRECTORY "${SUITES_WORKDIR}" OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    add_test("${SUITES_LABEL}_NOT_LISTED" "${SUITES_EXE}" --gtest_list_tests)
    return()
  endif()
  set(script "")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # A suite's line stands at the left and ends with its dot; a typed suite adds a comment.
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
        "add_test([==[${suite}]==] [==[${SUITES_EXE}]==] [==[--gtest_filter=${suite}.*]==] --gtest_also_run_disabled_tests)\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${SUITES_WORKDIR}]==]"
        " LABELS [==[${SUITES_LABEL}]==] SKIP_REGULAR_EXPRESSION [==[\\[ EVERY TEST SKIPPED \\]]==])\n")
    endif()
  endforeach()
  file(WRITE "${SUITES_CACHE}" "${script}")
endif()
include("${SUITES_CACHE}")
