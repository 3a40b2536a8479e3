#!/usr/bin/env bash
# The newcomer's first command: installs what the build needs, builds the plug-in, installs
# it into ~/.vst3, shows what a host sees of it and renders a test signal through it.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${KELO_BUILD_DIR:-build}
bash scripts/setup.sh
bash scripts/build.sh
cmake --build "$build_dir" --target install_vst3

bundle="${KELO_VST3_INSTALL_DIR:-$HOME/.vst3}/KELO Processor Vesk.vst3"
host="$build_dir/tools/host/kelo-host"
"$host" describe "$bundle"
"$host" demo "$bundle" "$build_dir/kelo-demo-binaural.wav"
