#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need. Safe to run again:
# apt-get only installs what is missing.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake ninja-build pkg-config binutils
    # the framework and the plug-in format headers
    juce-modules-source fst-dev dpf-source
    # libraries the framework links on Linux (Debian's copy ships without its bundled codecs)
    libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libxcomposite-dev libfreetype6-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev
    # real pointer and key input for the tests that drive the windows as a user does
    libxtst-dev
    # the typeface the window's pictures and address label are drawn with (read at build time)
    fonts-dejavu-core
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # private network namespaces and a display for GUI tests and the demo; the mounts a test
    # makes for the standalone program alone (a folder it cannot write, another home)
    iproute2 util-linux mount xvfb xauth x11-utils
    # the window manager of the tests that act as a person at a desktop, and of the README's pictures
    openbox
)

sudo_if_needed() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_if_needed apt-get update -qq
    sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
