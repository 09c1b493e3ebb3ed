#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing. Under Xvfb the
# message boxes and the device dialog need the X server's own fonts (xfonts-base), or they cannot show.
set -euo pipefail

packages=(cmake ninja-build g++ make pkg-config ccache libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth imagemagick xdotool clang libclang-rt-14-dev lld espeak-ng sox
          zlib1g-dev libgl1 libglx-mesa0 libgl1-mesa-dri xfonts-base)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
