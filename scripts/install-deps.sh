#!/usr/bin/env bash
# Installs every build, test and run dependency on Debian 12. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libboost-dev libtorrent-rasterbar-dev zlib1g-dev libdeflate-dev libzip-dev
  libcurl4-openssl-dev libssl-dev openssl
  googletest libgtest-dev libgmock-dev libcpp-httplib-dev
  zip unzip xdelta3 curl iproute2 util-linux
  nginx-light opentracker
  clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libfontconfig-dev libxcb1-dev libgl-dev xvfb xauth qt6-webengine-dev aria2
  desktop-file-utils appstream
  openbox trayer dbus-x11 x11-utils xdotool imagemagick weston qt6-wayland
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  wine64 dpkg-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
