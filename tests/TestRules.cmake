# Rules every folder of tests follows, so that a test added there is labelled
# and compiled like its neighbours without a list to edit. Each folder's
# CMakeLists.txt starts with
#     cmake_language(DEFER CALL nelvaris_apply_test_rules)
# and the rules run once the folder has made all its tests and targets.
#
# Labels (ctest -L <label>, ./test.sh -L <label>):
#   what a test works on, from its folder or name:
#     program (tests/test_*.cpp: the window's code), core (tests/focuser/), indi (tests/indi/),
#     alpaca (tests/alpaca/), servers (tests/servers/), install (install_*),
#     build (checks on the build and the tree: hardening, focuser_*),
#     fuzz (tests/fuzz/), e2e (e2e_*)
#   what kind of test it is, from what its source uses:
#     logic      none of the three below: no window, no process, no
#                simulated motor run; runs in a second or two
#     window     opens the program's window (offscreen or in Xvfb)
#     process    starts a program in a process of its own (the program, the
#                INDI driver, the Alpaca server, a shell check)
#     simulator  runs the simulated focuser's motor in real time and waits
#                on it
#   and from the lists below:
#     timing     measures motor runs against its own clock
#     cpu        keeps a core busy for seconds (installs, validators, a
#                fuzzer, an X server)
# A timing test and a cpu test never run side by side (RESOURCE_LOCK
# quiet_core_for_<timing test>): the busy core would make the measured runs
# miss. Two cpu tests do not run together either; everything else runs side
# by side at any -j.

# Tests whose assertions are measurements against the wall clock: motor runs,
# a halt's answer while other clients load the server, a crash handler's own
# deadline.
set(NELVARIS_TIMING_TESTS test_positioning_sim test_simulator e2e_window test_focuser_core test_alpaca_safety
    test_shutdown_signal test_alpaca_stops test_alpaca_settings test_indi_config test_indi_commands test_focuser_faults
    test_focuser_firstmove test_display_lost)
# Tests that keep a core busy, by name pattern.
set(NELVARIS_CPU_TEST_PATTERN "^(install_|fuzz_|e2e_)")

# The labels one test gets, from its folder (relative to tests/), its name and
# the sources of the executable it runs (if any).
function(nelvaris_test_labels out folder name sources)
    set(labels "")
    if(folder STREQUAL "focuser")
        list(APPEND labels core)
    elseif(folder STREQUAL "")
        if(name MATCHES "^install_")
            list(APPEND labels install)
        elseif(name MATCHES "^e2e_")
            list(APPEND labels e2e)
        elseif(name MATCHES "^test_")
            list(APPEND labels program)
        else()
            list(APPEND labels build)
        endif()
    else()
        string(REGEX REPLACE "/.*" "" top ${folder})
        list(APPEND labels ${top})
    endif()

    set(text "")
    foreach(source ${sources})
        if(source MATCHES "\\.(cpp|h)$" AND NOT source MATCHES "_autogen/")
            file(READ ${source} content)
            string(APPEND text "${content}")
        endif()
    endforeach()
    set(kinds "")
    if(text MATCHES "WindowFixture|ProgramRun|QApplication|QWidget" OR name MATCHES "^e2e_")
        list(APPEND kinds window)
    endif()
    if(text MATCHES "DriverProcess|ServerProcess|ProgramRun|ChildProcess|QProcess" OR NOT sources)
        list(APPEND kinds process)
    endif()
    if(text MATCHES "SimulatorLibrary|ZelcorSim\\.h|DriverProcess|ServerProcess|NELVARIS_SIMULATOR"
       OR name MATCHES "^e2e_")
        list(APPEND kinds simulator)
    endif()
    if(NOT kinds)
        set(kinds logic)
    endif()
    list(APPEND labels ${kinds})

    if(name IN_LIST NELVARIS_TIMING_TESTS)
        list(APPEND labels timing)
    endif()
    if(name MATCHES "${NELVARIS_CPU_TEST_PATTERN}")
        list(APPEND labels cpu)
    endif()
    set(${out} ${labels} PARENT_SCOPE)
endfunction()

# The sources of the executable a test runs: the target of this folder whose
# name is the test's or begins it (test_x_loop runs test_x_loop_noise1);
# empty for a script.
function(nelvaris_test_sources out test)
    set(candidate ${test})
    while(candidate AND NOT TARGET ${candidate})
        if(NOT candidate MATCHES "_[^_]*$")
            set(candidate "")
            break()
        endif()
        string(REGEX REPLACE "_[^_]*$" "" candidate ${candidate})
    endwhile()
    set(sources "")
    if(candidate)
        get_target_property(type ${candidate} TYPE)
        if(type STREQUAL "EXECUTABLE")
            get_target_property(listed ${candidate} SOURCES)
            get_target_property(dir ${candidate} SOURCE_DIR)
            foreach(source ${listed})
                if(NOT IS_ABSOLUTE ${source})
                    set(source ${dir}/${source})
                endif()
                if(EXISTS ${source})
                    list(APPEND sources ${source})
                endif()
            endforeach()
        endif()
    endif()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A first guess at a test's length from its kinds, for CTest to start the
# long ones first on a build that has not run the suite yet (after one run,
# CTest goes by the times it measured).
function(nelvaris_guess_cost out labels)
    set(cost 1)
    if("window" IN_LIST labels)
        set(cost 3)
    endif()
    if("simulator" IN_LIST labels)
        set(cost 10)
    endif()
    if("simulator" IN_LIST labels AND "process" IN_LIST labels)
        set(cost 20)
    endif()
    if("cpu" IN_LIST labels AND "timing" IN_LIST labels)
        set(cost 40)
    endif()
    set(${out} ${cost} PARENT_SCOPE)
endfunction()

# Labels every test of the current folder, and locks the timing and cpu ones
# against each other.
function(nelvaris_label_tests)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test ${tests})
        nelvaris_test_sources(sources ${test})
        # The folder of the test's own source (tests/focuser/ is made from
        # tests/CMakeLists.txt), else of the CMakeLists.txt that made it.
        set(where ${CMAKE_CURRENT_SOURCE_DIR})
        if(sources)
            list(GET sources 0 first)
            get_filename_component(where ${first} DIRECTORY)
        endif()
        file(RELATIVE_PATH folder ${NELVARIS_TESTS_DIR} ${where})
        if(folder MATCHES "^\\.\\.")
            file(RELATIVE_PATH folder ${NELVARIS_TESTS_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        endif()
        nelvaris_test_labels(labels "${folder}" ${test} "${sources}")
        set_property(TEST ${test} APPEND PROPERTY LABELS ${labels})
        nelvaris_guess_cost(cost "${labels}")
        set_property(TEST ${test} PROPERTY COST ${cost})
        # A lock per timing test, held by it and by every cpu test: timing
        # tests run beside each other, cpu tests one at a time, and never a
        # cpu test beside a timing one.
        set(locks "")
        if("timing" IN_LIST labels)
            list(APPEND locks quiet_core_for_${test})
        endif()
        if("cpu" IN_LIST labels)
            foreach(timing ${NELVARIS_TIMING_TESTS})
                list(APPEND locks quiet_core_for_${timing})
            endforeach()
        endif()
        if(locks)
            list(REMOVE_DUPLICATES locks)
            set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK ${locks})
        endif()
    endforeach()
endfunction()

# Test executables of the current folder that link the same libraries with
# the same flags share one precompiled header (the Qt and standard headers
# in support/PrecompiledTest.h): the first of them builds it, the others reuse
# it. Qt's headers were most of every test file's compile time.
function(nelvaris_share_test_headers)
    get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    set(keys "")
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "EXECUTABLE")
            continue()
        endif()
        set(key "")
        foreach(property LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES)
            get_target_property(value ${target} ${property})
            string(APPEND key "${property}=${value};")
        endforeach()
        string(MD5 key "${key}")
        list(APPEND keys ${key})
        set_property(DIRECTORY APPEND PROPERTY NELVARIS_PCH_GROUP_${key} ${target})
    endforeach()
    list(REMOVE_DUPLICATES keys)
    foreach(key ${keys})
        get_property(group DIRECTORY PROPERTY NELVARIS_PCH_GROUP_${key})
        list(LENGTH group size)
        # One target alone would build the header and use it once: no gain.
        if(size LESS 2)
            continue()
        endif()
        list(POP_FRONT group host)
        target_precompile_headers(${host} PRIVATE ${NELVARIS_TESTS_DIR}/support/PrecompiledTest.h)
        foreach(target ${group})
            target_precompile_headers(${target} REUSE_FROM ${host})
        endforeach()
        # moc's collection file of a test is empty (each test includes its
        # own .moc): loading the header would cost it seconds for nothing.
        foreach(target ${host} ${group})
            set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endforeach()
    endforeach()
endfunction()

function(nelvaris_apply_test_rules)
    nelvaris_label_tests()
    nelvaris_share_test_headers()
endfunction()
