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

# The built bundle, loaded through the framework's VST3 hosting.
kelo_add_tests(kelo_host_tests ${PROJECT_SOURCE_DIR}/tests/tools/HeadlessHostTest.cpp)
target_link_libraries(kelo_host_tests PRIVATE kelo_host_lib)
add_dependencies(kelo_host_tests Kelo_VST3)
target_compile_definitions(kelo_host_tests PRIVATE
    KELO_TEST_BUNDLE="$<TARGET_FILE_DIR:Kelo_VST3>/../..")
