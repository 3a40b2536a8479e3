#!/usr/bin/env bash
# Open-ended fuzzing with libFuzzer (clang, AddressSanitizer + UndefinedBehaviorSanitizer) of
# the saved-state restore (state) and of the reading of kelo-host's input files (audio_file).
#   bash scripts/fuzz.sh [seconds] [state|audio_file]...   (default: 600 s for each of both)
# A finding stops the run and is written to build-fuzz/<target>-crash-* (or timeout-*, oom-*);
# build-fuzz/kelo_<target>_fuzz_smoke <file> replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: bash scripts/fuzz.sh [seconds] [state|audio_file]..."
seconds=${1:-600}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: seconds must be a whole number, not '$seconds'" >&2; echo "$usage" >&2; exit 2; }
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(state audio_file)
for target in "${targets[@]}"; do
    case "$target" in
        state|audio_file) ;;
        *) echo "fuzz.sh: unknown target '$target'" >&2; echo "$usage" >&2; exit 2 ;;
    esac
done

build_dir=${KELO_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELO_FUZZ=ON -DKELO_SANITIZE=address -DKELO_BUILD_TESTS=OFF
build_targets=()
for target in "${targets[@]}"; do
    build_targets+=("kelo_${target}_fuzzer" "kelo_${target}_fuzz_smoke")
done
cmake --build "$build_dir" --target "${build_targets[@]}"

export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp print_suppressions=0"
for target in "${targets[@]}"; do
    corpus="$build_dir/$target-corpus"
    mkdir -p "$corpus"
    "$build_dir/kelo_${target}_fuzz_smoke" --write-seeds "$corpus"

    options=(-max_total_time="$seconds" -timeout=10 -artifact_prefix="$build_dir/$target-")
    echo "== fuzzing $target for $seconds s"
    case "$target" in
        state)
            # Damaged states make the plug-in print its version-mismatch debug line.
            "$build_dir/kelo_state_fuzzer" "$corpus" "${options[@]}" -max_len=65536 -rss_limit_mb=4096 \
                2> >(grep -v "Plugin versions are diffrent" >&2)
            ;;
        audio_file)
            # No input may make the reader take memory out of proportion to its size. The MP3
            # decoder prints a note for every damaged frame: the target's standard error is
            # closed (libFuzzer's own output and the sanitizer's reports still arrive).
            "$build_dir/kelo_audio_file_fuzzer" "$corpus" "${options[@]}" -max_len=1048576 -rss_limit_mb=2048 \
                -malloc_limit_mb=512 -close_fd_mask=2
            ;;
    esac
done
