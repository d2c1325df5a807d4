# Registers a GoogleTest program with ctest as one test per test suite, so that a suite's cases
# share one process start: an instrumented program spends most of a short case starting up.
# A suite with more than CASES_PER_TEST cases is split into tests of at most that many cases
# ("Suite-1", "Suite-2", ...), so that long suites still spread over the processors. Each
# test runs its cases with --gtest_filter; a failure shows the program's whole output, with
# the failing cases named in GoogleTest's summary at its end.
#
# The cases are listed after each build of the program (as gtest_discover_tests does), into a
# file that ctest includes.
#
#   tavimo_add_test_suites(<target> LABEL <label> WEIGHTS <processors> <cases per test>
#                          <seconds per case> [SIP_SUITES <regex> SIP_WEIGHTS <the same three>]
#                          WORKING_DIRECTORY <dir> [FOLDER <name>])
#
# Tests are named "<folder>/<suite>", the folder being the program's name without "test_"
# unless FOLDER names it (a second program of one folder keeps the folder's names).
# Suites whose names match SIP_SUITES take the SIP_WEIGHTS in place of the program's.
function(tavimo_add_test_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;WORKING_DIRECTORY;SIP_SUITES;FOLDER" "WEIGHTS;SIP_WEIGHTS")
    if(NOT arg_SIP_WEIGHTS)
        set(arg_SIP_WEIGHTS ${arg_WEIGHTS})
    endif()
    list(GET arg_WEIGHTS 0 processors)
    list(GET arg_WEIGHTS 1 cases_per_test)
    list(GET arg_WEIGHTS 2 seconds_per_case)
    list(GET arg_SIP_WEIGHTS 0 sip_processors)
    list(GET arg_SIP_WEIGHTS 1 sip_cases_per_test)
    list(GET arg_SIP_WEIGHTS 2 sip_seconds_per_case)
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}"
            -D "PROGRAM=$<TARGET_FILE:${target}>"
            -D "CTEST_FILE=${ctest_file}"
            -D "LABEL=${arg_LABEL}"
            -D "FOLDER=${arg_FOLDER}"
            -D "PROCESSORS=${processors}"
            -D "CASES_PER_TEST=${cases_per_test}"
            -D "SECONDS_PER_CASE=${seconds_per_case}"
            -D "SIP_SUITES=${arg_SIP_SUITES}"
            -D "SIP_PROCESSORS=${sip_processors}"
            -D "SIP_CASES_PER_TEST=${sip_cases_per_test}"
            -D "SIP_SECONDS_PER_CASE=${sip_seconds_per_case}"
            -D "WORKING_DIRECTORY=${arg_WORKING_DIRECTORY}"
            -P "${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake"
        BYPRODUCTS "${ctest_file}"
        VERBATIM)
    # A program not built yet fails as one test rather than running nothing.
    file(WRITE "${include_file}"
        "if(EXISTS \"${ctest_file}\")\n"
        "    include(\"${ctest_file}\")\n"
        "else()\n"
        "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "    set_tests_properties(${target}_NOT_BUILT PROPERTIES LABELS ${arg_LABEL})\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
