# Run after a test program is built (cmake -P): lists its GoogleTest cases and writes CTEST_FILE,
# which registers one CTest test per GoogleTest suite, named "<suite>.*" after its filter.
# A test program's start (dynamic loading, static tables, an offscreen Qt application) costs far
# more than most of its cases, so a suite shares one process; suites still run in parallel, and
# GoogleTest's own output names each case that fails. A suite named in PER_CASE_SUITES (a list
# of regular expressions) keeps one test per case, for suites whose cases are slow each.
# Inputs: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_ENVIRONMENT (a list), PER_CASE_SUITES,
# CTEST_FILE, TEST_DISCOVERY_TIMEOUT.

execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_err
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "Listing the cases of ${TEST_EXECUTABLE} failed (${result}):\n${listing}${listing_err}")
endif()

# Bracket arguments keep names and values as they are, whatever characters they hold.
function(ky_quote out text)
    set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

# A suite whose cases all skipped reports "Skipped"; one case that passed or failed (listed after
# the skipped ones) keeps the suite's own result, so a skip can never hide a failure.
set(all_skipped_regex "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

set(script "")
set(suite "")
set(cases "")
macro(ky_flush_suite)
    if(NOT suite STREQUAL "")
        set(per_case OFF)
        foreach(pattern IN LISTS PER_CASE_SUITES)
            if(suite MATCHES "${pattern}")
                set(per_case ON)
            endif()
        endforeach()
        if(per_case)
            foreach(case IN LISTS cases)
                ky_add_ctest("${suite}.${case}" "${suite}.${case}" 1)
            endforeach()
        else()
            list(LENGTH cases count)
            ky_add_ctest("${suite}.*" "${suite}.*" ${count})
        endif()
    endif()
    set(cases "")
endmacro()

# One CTest test running the cases the GoogleTest filter selects. COST starts the larger groups
# first on a run with no timings of an earlier one.
macro(ky_add_ctest name filter count)
    ky_quote(q_name "${name}")
    ky_quote(q_exe "${TEST_EXECUTABLE}")
    ky_quote(q_filter "--gtest_filter=${filter}")
    ky_quote(q_dir "${TEST_WORKING_DIR}")
    ky_quote(q_env "${TEST_ENVIRONMENT}")
    string(APPEND script
        "add_test(${q_name} ${q_exe} ${q_filter})\n"
        "set_tests_properties(${q_name} PROPERTIES WORKING_DIRECTORY ${q_dir} ENVIRONMENT ${q_env} COST ${count}\n"
        "    SKIP_REGULAR_EXPRESSION \"")
    string(REPLACE "\\" "\\\\" escaped_regex "${all_skipped_regex}")
    string(REPLACE "\n" "\\n" escaped_regex "${escaped_regex}")
    string(REPLACE "\"" "\\\"" escaped_regex "${escaped_regex}")
    string(APPEND script "${escaped_regex}\")\n")
endmacro()

# A comment after a name tells a parameter's or type's value, in any characters: it goes before
# the listing is split into lines, and names hold no semicolon or bracket.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+)$")
        list(APPEND cases "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ]+)\\.$")
        set(next_suite "${CMAKE_MATCH_1}") # the flush's own matching overwrites CMAKE_MATCH_1
        ky_flush_suite()
        set(suite "${next_suite}")
    endif()
endforeach()
ky_flush_suite()

file(WRITE "${CTEST_FILE}" "${script}")
