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
    # its tests write to drives that fix owners and modes at mount (exFAT through FUSE) and
    # to a FUSE file system over a folder (bindfs)
    exfatprogs exfat-fuse bindfs fuse3 acl attr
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

# On a fresh machine the automatic updates may hold the package locks for some minutes, so
# wait for them, up to lock_wait seconds in all. apt-get waits for the dpkg lock itself
# (DPkg::Lock::Timeout) but not for the lists lock of "update" or the download directory's
# lock: a run that fails on a lock held by another process is tried again every retry_every
# seconds. Any other failure stops the script at once, after apt-get's own message.
lock_wait=600
retry_every=10
deadline=$((SECONDS + lock_wait))
waiting=
log=$(mktemp)
trap 'rm -f "$log"' EXIT

apt_get() {
    local tries=0 status
    while :; do
        status=0
        # While it waits for the dpkg lock apt-get repeats a line every second; uniq shows it once.
        "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" 2>&1 \
            | tee "$log" | stdbuf -oL uniq || status=$?
        [ "$status" -ne 0 ] || return 0
        grep -Eq 'Could not get lock|is another process using it' "$log" || exit "$status"
        if ((SECONDS >= deadline || ++tries > lock_wait / retry_every)); then
            echo "setup: gave up after $((lock_wait / 60)) minutes waiting for another package operation to finish" >&2
            exit "$status"
        fi
        [ -n "$waiting" ] || echo "setup: waiting for another package operation to finish"
        waiting=1
        sleep "$retry_every"
    done
}

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
