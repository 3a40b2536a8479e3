# Fuzz targets (tests/fuzz): the saved-state restore and the reading of kelo-host's input
# files. Each has a bounded deterministic run in every test run (kelo_<name>_fuzz_smoke), and
# with -DKELO_FUZZ=ON (clang) a libFuzzer program for open-ended runs (kelo_<name>_fuzzer,
# scripts/fuzz.sh).

# kelo_add_fuzz_target(<name> <smoke mutations> <sources...>): the sources hold the target's
# LLVMFuzzerTestOneInput and its seeds.
function(kelo_add_fuzz_target name mutations)
    set(smoke kelo_${name}_fuzz_smoke)
    add_executable(${smoke} ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzSmokeMain.cpp ${ARGN})
    kelo_use_shared_code(${smoke})
    target_include_directories(${smoke} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools/host)
    if(KELO_BUILD_TESTS)
        add_test(NAME ${name}_fuzz_smoke COMMAND ${smoke} ${mutations})
        set_tests_properties(${name}_fuzz_smoke PROPERTIES LABELS fuzz)
    endif()

    if(KELO_FUZZ)
        set(fuzzer kelo_${name}_fuzzer)
        add_executable(${fuzzer} ${ARGN})
        kelo_use_shared_code(${fuzzer})
        target_include_directories(${fuzzer} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    endif()
endfunction()

if(KELO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KELO_FUZZ needs clang (CC=clang CXX=clang++)")
endif()

kelo_add_fuzz_target(state 20000
    ${PROJECT_SOURCE_DIR}/tests/fuzz/StateFuzzTarget.cpp
    ${PROJECT_SOURCE_DIR}/tests/fuzz/StateSeeds.cpp)

# An input file takes far less time than a saved state: many more mutations in the same time.
kelo_add_fuzz_target(audio_file 200000
    ${PROJECT_SOURCE_DIR}/tests/fuzz/AudioFileFuzzTarget.cpp
    ${PROJECT_SOURCE_DIR}/tests/fuzz/AudioFileSeeds.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/AudioFileFixtures.cpp)
target_link_libraries(kelo_audio_file_fuzz_smoke PRIVATE kelo_host_lib)
if(KELO_FUZZ)
    target_link_libraries(kelo_audio_file_fuzzer PRIVATE kelo_host_lib)
endif()
