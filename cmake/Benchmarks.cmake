# kelo_benchmarks: Google Benchmark program (Debian's libbenchmark-dev) for the rendering cost
# against a zita-convolver reference (libzita-convolver-dev), layout changes, plug-in loading
# and memory. Built with everything else; run by hand (see benchmarks/README.md). CTest only
# runs a short smoke pass of it, which checks that it works, never how fast.
option(KELO_BUILD_BENCHMARKS "Build the benchmark program" ON)
if(NOT KELO_BUILD_BENCHMARKS)
    return()
endif()

# kelo_responsiveness: the first instance of a process with its editor open under Xvfb, driven
# in real time: longest message-thread stall per step, time from the first prepare to steady
# output (benchmarks/README.md). Its own program: every round needs a fresh process and a display.
file(GLOB KELO_RESPONSIVENESS_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/benchmarks/responsiveness/*.cpp)
add_executable(kelo_responsiveness ${KELO_RESPONSIVENESS_SOURCES})
kelo_use_shared_code(kelo_responsiveness)
target_include_directories(kelo_responsiveness PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(kelo_responsiveness PRIVATE kelo_host_lib kelo_snapshot_lib)
add_dependencies(kelo_responsiveness Kelo_VST3)
target_compile_definitions(kelo_responsiveness PRIVATE
    KELO_BENCHMARK_BUNDLE="$<TARGET_FILE_DIR:Kelo_VST3>/../..")
find_program(KELO_XVFB_RUN xvfb-run)
if(KELO_XVFB_RUN AND (KELO_BUILD_TESTS OR NOT DEFINED KELO_BUILD_TESTS))
    add_test(NAME kelo_responsiveness_smoke
             COMMAND ${KELO_XVFB_RUN} -a -s "-screen 0 1920x1200x24" $<TARGET_FILE:kelo_responsiveness> --rounds 1 --order editor-first)
    set_tests_properties(kelo_responsiveness_smoke PROPERTIES LABELS "benchmark-smoke;gui" TIMEOUT 300)
endif()

find_package(benchmark QUIET)
find_path(KELO_ZITA_CONVOLVER_INCLUDE_DIR zita-convolver.h)
find_library(KELO_ZITA_CONVOLVER_LIBRARY zita-convolver)
find_path(KELO_FFTW3_INCLUDE_DIR fftw3.h)
if(NOT benchmark_FOUND OR NOT KELO_ZITA_CONVOLVER_INCLUDE_DIR OR NOT KELO_ZITA_CONVOLVER_LIBRARY OR NOT KELO_FFTW3_INCLUDE_DIR)
    message(STATUS "kelo_benchmarks not built: needs libbenchmark-dev, libzita-convolver-dev and libfftw3-dev")
    return()
endif()

file(GLOB KELO_BENCHMARK_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/benchmarks/*.cpp)
add_executable(kelo_benchmarks ${KELO_BENCHMARK_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/AudioFileFixtures.cpp)
kelo_use_shared_code(kelo_benchmarks)
target_include_directories(kelo_benchmarks PRIVATE ${PROJECT_SOURCE_DIR}/benchmarks ${PROJECT_SOURCE_DIR}/tests)
target_include_directories(kelo_benchmarks SYSTEM PRIVATE ${KELO_ZITA_CONVOLVER_INCLUDE_DIR} ${KELO_FFTW3_INCLUDE_DIR})
# zita-convolver brings its own (shared) FFTW; the engine keeps the bundle's static one, so the
# two never share FFTW's planner and the engine runs exactly as in the plug-in.
target_link_libraries(kelo_benchmarks PRIVATE kelo_host_lib benchmark::benchmark ${KELO_ZITA_CONVOLVER_LIBRARY})
# Memory/KeloHostRender runs the kelo-host program (KELO_HOST_PROGRAM in the environment
# chooses another build of it).
add_dependencies(kelo_benchmarks Kelo_VST3 kelo-host)
target_compile_definitions(kelo_benchmarks PRIVATE
    KELO_BENCHMARK_BUNDLE="$<TARGET_FILE_DIR:Kelo_VST3>/../.."
    KELO_HOST_PROGRAM="$<TARGET_FILE:kelo-host>")

# Smoke pass under CTest: the quick cases once each, no timing judged.
if(KELO_BUILD_TESTS OR NOT DEFINED KELO_BUILD_TESTS)
    add_test(NAME kelo_benchmarks_smoke
             COMMAND kelo_benchmarks
                     "--benchmark_filter=Render/Stereo/48kHz/announced:(64/block:64|4096/block:64)$|Plugin/LoadAndInstantiate"
                     --benchmark_min_time=0.01)
    set_tests_properties(kelo_benchmarks_smoke PROPERTIES LABELS benchmark-smoke TIMEOUT 300)
endif()
