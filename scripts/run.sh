#!/usr/bin/env bash
# The newcomer's first command: installs what the build needs, builds the plug-in,
# installs it into ~/.vst3 and shows what a host sees of it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
cmake --build "${KELO_BUILD_DIR:-build}" --target install_vst3

bundle="$HOME/.vst3/KELO Processor Vesk.vst3"
"${KELO_BUILD_DIR:-build}/tools/host/kelo-host" describe "$bundle"
