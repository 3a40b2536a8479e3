#!/usr/bin/env bash
# Builds the tests with AddressSanitizer (+UndefinedBehaviorSanitizer) and with
# ThreadSanitizer in their own build folders and runs the tests that exercise threads,
# the real-time path, the saved state, the reading of input files, the built bundle and
# kelo-host itself.
#   bash scripts/test-sanitizers.sh [address|thread]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(address thread)

# The framework's own deliberate races (lock-free flags in its timers and message queue)
# are not ours to report; everything else fails the run.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/support/tsan.supp"
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"

filter='Stress.*:GracefulUpdate.*:SavedState.*:StateDocuments.*:PluginProcessor.*:*RealtimeFftSizes*:MainProcessor.*:BinauralProcessor.*:LevelAnalyzer*:LevelMeter*:SpeakerLayoutConstrainer*:SharedApplicationState*:PluginEditor*:ModalView*:AboutView*:SpeakerLayoutView*:LevelMeterView*:LayoutList*'

for kind in "${kinds[@]}"; do
    build_dir="build-$kind"
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELO_SANITIZE="$kind"
    cmake --build "$build_dir" --target kelo_tests kelo_host_tests kelo_host_program_tests kelo-host kelo_gui_tests \
        kelo_state_fuzz_smoke kelo_audio_file_fuzz_smoke Kelo_VST3
    echo "== $kind: unit and stress tests"
    "$build_dir/kelo_tests" --gtest_filter="$filter"
    echo "== $kind: the built bundle in the headless host"
    "$build_dir/kelo_host_tests"
    echo "== $kind: kelo-host as users run it (but the 93-minute render)"
    "$build_dir/kelo_host_program_tests" --gtest_filter='-KeloHostLongInput.*'
    echo "== $kind: the editor in real windows (Xvfb), opened and closed repeatedly"
    xvfb-run -a -s "-screen 0 1920x1200x24" "$build_dir/kelo_gui_tests"
    echo "== $kind: saved-state fuzz smoke run"
    "$build_dir/kelo_state_fuzz_smoke" 3000
    echo "== $kind: input-file fuzz smoke run"
    "$build_dir/kelo_audio_file_fuzz_smoke" 20000
done
echo "sanitizer runs passed: ${kinds[*]}"
