# The saved-state fuzz target (tests/fuzz): a bounded deterministic run in every test run,
# and with -DKELO_FUZZ=ON (clang) a libFuzzer program for open-ended runs (scripts/fuzz.sh).

set(KELO_FUZZ_TARGET_SOURCES
    ${PROJECT_SOURCE_DIR}/tests/fuzz/StateFuzzTarget.cpp
    ${PROJECT_SOURCE_DIR}/tests/fuzz/StateSeeds.cpp)

add_executable(kelo_state_fuzz_smoke ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzSmokeMain.cpp ${KELO_FUZZ_TARGET_SOURCES})
kelo_use_shared_code(kelo_state_fuzz_smoke)
target_include_directories(kelo_state_fuzz_smoke PRIVATE ${PROJECT_SOURCE_DIR}/tests)
if(KELO_BUILD_TESTS)
    add_test(NAME state_fuzz_smoke COMMAND kelo_state_fuzz_smoke 20000)
    set_tests_properties(state_fuzz_smoke PROPERTIES LABELS fuzz)
endif()

if(KELO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KELO_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_executable(kelo_state_fuzzer ${KELO_FUZZ_TARGET_SOURCES})
    kelo_use_shared_code(kelo_state_fuzzer)
    target_include_directories(kelo_state_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_options(kelo_state_fuzzer PRIVATE -fsanitize=fuzzer)
endif()
