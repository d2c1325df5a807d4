# Script (cmake -P) run after each build of a test program: lists its cases and writes the
# ctest file that registers one test per suite, or per part of a long suite
# (see cmake/TestSuites.cmake). Takes PROGRAM, CTEST_FILE, LABEL, FOLDER (may be empty),
# PROCESSORS, CASES_PER_TEST, SECONDS_PER_CASE and WORKING_DIRECTORY, and SIP_SUITES with the
# SIP_ weights of the suites whose names match it.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the cases of ${PROGRAM} failed (${result}):\n${listing}\n${errors}")
endif()
get_filename_component(program_name "${PROGRAM}" NAME)
string(REGEX REPLACE "^test_" "" folder "${program_name}")
if(FOLDER)
    set(folder "${FOLDER}")
endif()

# A name in ctest's file, quoted so that any character stays as it is.
function(quoted text out)
    set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

set(script "")
set(suite "")
set(cases "")
# Appends the tests of the suite read so far to the script.
function(flush_suite)
    list(LENGTH cases count)
    if(suite STREQUAL "" OR count EQUAL 0)
        return()
    endif()
    set(processors ${PROCESSORS})
    set(per_test ${CASES_PER_TEST})
    set(seconds_per_case ${SECONDS_PER_CASE})
    if(NOT SIP_SUITES STREQUAL "" AND suite MATCHES "${SIP_SUITES}")
        set(processors ${SIP_PROCESSORS})
        set(per_test ${SIP_CASES_PER_TEST})
        set(seconds_per_case ${SIP_SECONDS_PER_CASE})
    endif()
    math(EXPR parts "(${count} + ${per_test} - 1) / ${per_test}")
    foreach(part RANGE 1 ${parts})
        if(parts EQUAL 1)
            set(name "${folder}/${suite}")
            set(filter "${suite}.*")
            set(part_count ${count})
        else()
            set(name "${folder}/${suite}-${part}")
            math(EXPR first "(${part} - 1) * ${per_test}")
            list(SUBLIST cases ${first} ${per_test} part_cases)
            list(LENGTH part_cases part_count)
            list(TRANSFORM part_cases PREPEND "${suite}.")
            list(JOIN part_cases ":" filter)
        endif()
        math(EXPR timeout "300 + ${seconds_per_case} * (${part_count} - 1)")
        quoted("${name}" qname)
        quoted("--gtest_filter=${filter}" qfilter)
        quoted("${PROGRAM}" qprogram)
        quoted("${WORKING_DIRECTORY}" qdir)
        string(APPEND script
            "add_test(${qname} ${qprogram} ${qfilter} --gtest_color=no)\n"
            "set_tests_properties(${qname} PROPERTIES WORKING_DIRECTORY ${qdir} "
            "LABELS ${LABEL} PROCESSORS ${processors} TIMEOUT ${timeout})\n")
    endforeach()
    set(script "${script}" PARENT_SCOPE)
endfunction()

# The listing: "Suite." lines (with "  # TypeParam = ..." after typed suites), each followed
# by its "  Case" lines (with "  # GetParam() = ..." after parameterised cases).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
        flush_suite()
        set(suite "${CMAKE_MATCH_1}")
        set(cases "")
        if(suite MATCHES "^DISABLED_")
            set(suite "")
        endif()
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$")
        set(case "${CMAKE_MATCH_1}")
        if(NOT case MATCHES "^DISABLED_")
            list(APPEND cases "${case}")
        endif()
    endif()
endforeach()
flush_suite()

if(script STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} lists no test cases:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
