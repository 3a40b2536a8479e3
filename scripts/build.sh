#!/usr/bin/env bash
# Configures and builds everything (plug-in, tools, tests) into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${KELO_BUILD_DIR:-build}
build_type=${KELO_BUILD_TYPE:-Release}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" ${KELO_CMAKE_ARGS:-}
cmake --build "$build_dir" "$@"
