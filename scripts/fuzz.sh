#!/usr/bin/env bash
# Open-ended fuzzing of the saved-state restore with libFuzzer (clang, AddressSanitizer).
#   bash scripts/fuzz.sh [seconds]      (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
build_dir=${KELO_FUZZ_BUILD_DIR:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELO_FUZZ=ON -DKELO_SANITIZE=address -DKELO_BUILD_TESTS=OFF
cmake --build "$build_dir" --target kelo_state_fuzzer kelo_state_fuzz_smoke

corpus="$build_dir/state-corpus"
mkdir -p "$corpus"
"$build_dir/kelo_state_fuzz_smoke" --write-seeds "$corpus"
"$build_dir/kelo_state_fuzzer" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$build_dir/" 2> >(grep -v "Plugin versions are diffrent" >&2)
