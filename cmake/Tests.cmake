# GoogleTest under CTest. Unit tests run headless; tests that need a real window run
# under xvfb-run (see tests/README.md).
option(KELO_BUILD_TESTS "Build the tests" ON)
if(NOT KELO_BUILD_TESTS)
    return()
endif()

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# Test main: sets up the framework's message system once per process.
add_library(kelo_test_main STATIC tests/support/TestMain.cpp tests/support/RealtimeGuard.cpp)
kelo_use_shared_code(kelo_test_main)
target_link_libraries(kelo_test_main PUBLIC GTest::gtest GTest::gmock)
target_include_directories(kelo_test_main PUBLIC ${PROJECT_SOURCE_DIR}/tests)

# kelo_add_tests(<name> <sources...>): one test program, each test case its own CTest entry.
function(kelo_add_tests name)
    add_executable(${name} ${ARGN})
    kelo_use_shared_code(${name})
    target_link_libraries(${name} PRIVATE kelo_test_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
endfunction()

# Unit tests mirror the source tree.
file(GLOB KELO_UNIT_TEST_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/speakers/*.cpp
    ${PROJECT_SOURCE_DIR}/tests/engine/*.cpp
    ${PROJECT_SOURCE_DIR}/tests/plugin/*.cpp
    ${PROJECT_SOURCE_DIR}/tests/views/*.cpp)
kelo_add_tests(kelo_tests ${KELO_UNIT_TEST_SOURCES})

# The build-time generators.
add_subdirectory(tests/tools)

# The built bundle, loaded through the framework's VST3 hosting, and the reading of input files.
kelo_add_tests(kelo_host_tests ${PROJECT_SOURCE_DIR}/tests/tools/HeadlessHostTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/AudioFilesTest.cpp ${PROJECT_SOURCE_DIR}/tests/support/AudioFileFixtures.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/LoudnessTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/ManualInBundleTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/WrittenPathTest.cpp)
target_link_libraries(kelo_host_tests PRIVATE kelo_host_lib)
add_dependencies(kelo_host_tests Kelo_VST3)
target_compile_definitions(kelo_host_tests PRIVATE
    KELO_TEST_BUNDLE="$<TARGET_FILE_DIR:Kelo_VST3>/../..")

# The bundle's shared object has no thread-local storage that the loader would allocate on an
# audio thread's first touch.
find_program(KELO_READELF NAMES readelf ${CMAKE_READELF} REQUIRED)
add_test(NAME bundle_thread_locals
    COMMAND ${CMAKE_COMMAND} -DREADELF=${KELO_READELF} -DMODULE=$<TARGET_FILE:Kelo_VST3>
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckModuleThreadLocals.cmake)

# scripts/setup.sh waits while another package operation holds apt's locks, against fake
# package tools; the real package system is not touched.
add_test(NAME setup_waits_for_package_manager
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/scripts/setup_waits_for_package_manager.sh)

# kelo-host run as users run it, in processes of its own: a render run twice gives the same
# bits, and bad arguments or files end in a clear message while valid commands render.
kelo_add_tests(kelo_host_program_tests ${PROJECT_SOURCE_DIR}/tests/tools/RenderReproducibilityTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/KeloHostCommandLineTest.cpp ${PROJECT_SOURCE_DIR}/tests/support/AudioFileFixtures.cpp)
target_link_libraries(kelo_host_program_tests PRIVATE kelo_host_lib)
add_dependencies(kelo_host_program_tests kelo-host Kelo_VST3)
target_compile_definitions(kelo_host_program_tests PRIVATE
    KELO_TEST_BUNDLE="$<TARGET_FILE_DIR:Kelo_VST3>/../.."
    KELO_HOST_PROGRAM="$<TARGET_FILE:kelo-host>")

# The fuzz smoke program, kelo_responsiveness and kelo-snapshot refuse arguments they do not
# understand. kelo_state_fuzz_smoke is defined in Fuzzing.cmake, after this file.
kelo_add_tests(kelo_program_argument_tests ${PROJECT_SOURCE_DIR}/tests/tools/ProgramArgumentsTest.cpp)
add_dependencies(kelo_program_argument_tests kelo_state_fuzz_smoke kelo-snapshot)
target_compile_definitions(kelo_program_argument_tests PRIVATE
    KELO_FUZZ_SMOKE_PROGRAM="$<TARGET_FILE:kelo_state_fuzz_smoke>"
    KELO_SNAPSHOT_PROGRAM="$<TARGET_FILE:kelo-snapshot>"
    KELO_RESPONSIVENESS_PROGRAM="$<$<TARGET_EXISTS:kelo_responsiveness>:$<TARGET_FILE:kelo_responsiveness>>")
if(TARGET kelo_responsiveness)
    add_dependencies(kelo_program_argument_tests kelo_responsiveness)
endif()

# Real windows: run under Xvfb (xvfb-run) in CI and the test command.
find_program(KELO_XVFB_RUN xvfb-run)
add_executable(kelo_gui_tests ${PROJECT_SOURCE_DIR}/tests/gui/EditorWindowTest.cpp ${PROJECT_SOURCE_DIR}/tests/gui/GuiTestMain.cpp)
kelo_use_shared_code(kelo_gui_tests)
target_link_libraries(kelo_gui_tests PRIVATE kelo_snapshot_lib kelo_host_lib GTest::gtest)
target_include_directories(kelo_gui_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
add_dependencies(kelo_gui_tests Kelo_VST3)
target_compile_definitions(kelo_gui_tests PRIVATE
    KELO_TEST_BUNDLE="$<TARGET_FILE_DIR:Kelo_VST3>/../.."
    KELO_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/snapshots")
if(KELO_XVFB_RUN)
    add_test(NAME editor_windows COMMAND ${KELO_XVFB_RUN} -a -s "-screen 0 1920x1200x24" $<TARGET_FILE:kelo_gui_tests>)
    set_tests_properties(editor_windows PROPERTIES LABELS gui)
endif()

# The bundle played in real time with its editor open, as a DAW drives it; counts allocations
# on the audio thread (see tests/gui/RealtimeHostTest.cpp).
add_executable(kelo_realtime_host_tests ${PROJECT_SOURCE_DIR}/tests/gui/RealtimeHostTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/gui/GuiTestMain.cpp ${PROJECT_SOURCE_DIR}/tests/support/RealtimeGuard.cpp)
kelo_use_shared_code(kelo_realtime_host_tests)
target_link_libraries(kelo_realtime_host_tests PRIVATE kelo_snapshot_lib kelo_host_lib GTest::gtest)
target_include_directories(kelo_realtime_host_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
add_dependencies(kelo_realtime_host_tests Kelo_VST3)
target_compile_definitions(kelo_realtime_host_tests PRIVATE KELO_TEST_BUNDLE="$<TARGET_FILE_DIR:Kelo_VST3>/../..")
if(KELO_XVFB_RUN)
    add_test(NAME realtime_host COMMAND ${KELO_XVFB_RUN} -a $<TARGET_FILE:kelo_realtime_host_tests>)
    set_tests_properties(realtime_host PROPERTIES LABELS gui)
endif()
