#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the tools need.
# Quick when everything is already there.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config git
    # the framework and what its modules link against on Linux
    juce-modules-source
    libx11-dev libxext-dev libxrender-dev libxcomposite-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libfreetype-dev libfontconfig1-dev
    libpng-dev libjpeg62-turbo-dev zlib1g-dev
    # build-time data: head-related responses, artwork, typeface
    libmysofa-dev libmysofa1 python3 python3-pil fonts-roboto-unhinted
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    libfftw3-dev libzita-convolver-dev
    # kelo-host reads its input files through libsndfile
    libsndfile1-dev
    # and keeps a replaced file's ACL and extended attributes through libacl and libattr
    libacl1-dev libattr1-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
