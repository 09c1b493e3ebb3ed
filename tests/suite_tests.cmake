# Read by ctest: one test a gtest suite of a test program, each its program run on the suite alone
# (`--gtest_filter=Suite.*`), named FOLDER/Suite. A suite's tests share one process: a test program
# starts and ends in about a tenth of a second under the sanitizers, a cost paid once a suite instead of
# once a test. Set before the include: ORB99_SUITES_PROGRAM (the test program), ORB99_SUITES_PREFIX
# (its folder), ORB99_SUITES_FILE (the list written, kept while the program is older than it).
# The few suites of long program runs are split instead, one test a gtest test, named FOLDER/Suite.Test:
# on many cores they run side by side rather than one after another at the end of the run.
set(split_suites UnreadFrames Monkey HardwareRoad InGameMenuRoad HwScreens CompetitionRoad RealWindow MenusRoad
    MatchRoad KeyPressRoad SettingsFromPauseRoad HumanRun)
set(program "${ORB99_SUITES_PROGRAM}")
set(list_file "${ORB99_SUITES_FILE}")
if(NOT EXISTS "${program}")
    add_test("${ORB99_SUITES_PREFIX}/NOT_BUILT" "${ORB99_SUITES_PREFIX}_NOT_BUILT")
    return()
endif()
if(NOT EXISTS "${list_file}" OR NOT "${list_file}" IS_NEWER_THAN "${program}"
   OR NOT "${list_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    execute_process(COMMAND "${program}" --gtest_list_tests
                    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed
                    TIMEOUT 60)
    if(NOT listed EQUAL 0)
        message(FATAL_ERROR "${program} --gtest_list_tests failed (${listed}):\n${listing}${listing_errors}")
    endif()
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(text "")
    set(split -1)
    foreach(line IN LISTS lines)
        # A suite's line: "Suite." (then perhaps "  # TypeParam = ..."); its tests' lines are indented.
        set(filter "")
        if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
            set(suite "${CMAKE_MATCH_1}")
            list(FIND split_suites "${suite}" split)
            if(split EQUAL -1)
                set(filter "${suite}.*")
                set(name "${ORB99_SUITES_PREFIX}/${suite}")
            endif()
        elseif(line MATCHES "^  ([^ #]+)" AND NOT split EQUAL -1)
            set(filter "${suite}.${CMAKE_MATCH_1}")
            set(name "${ORB99_SUITES_PREFIX}/${filter}")
        endif()
        if(filter)
            string(APPEND text
                "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${filter}]==] "
                "--gtest_also_run_disabled_tests)\n"
                "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT ORB99_HOST=headless)\n")
        endif()
    endforeach()
    file(WRITE "${list_file}" "${text}")
endif()
include("${list_file}")
