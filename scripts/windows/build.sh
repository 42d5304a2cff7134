#!/usr/bin/env bash
# Cross-builds the Windows launcher (launcher.exe, headless), its tests and
# the Windows demo client into build-windows, against the libraries that
# build-deps.sh keeps in its cache. The launcher trusts the key the Linux
# build's publisher signs with, so that the end-to-end test under Wine can
# publish for it.
#
#   scripts/windows/build.sh [LINUX_BUILD_DIR]
#
# LAUNCHER_WINDOWS_BUILD_DIR   the Windows build folder (default: build-windows)
# LAUNCHER_CPU_LOCK            a lock file the compiling holds, for a machine shared
#                              with others (default: none)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux_build=${1:-${LAUNCHER_BUILD_DIR:-$root/build}}
build=${LAUNCHER_WINDOWS_BUILD_DIR:-$root/build-windows}

prefix=$("$root/scripts/windows/build-deps.sh" | tail -1)
key_file="$linux_build/signing/dev-signing-key.pem"
[[ -f $key_file ]] || { echo "windows build: configure the Linux build first ($key_file is missing)" >&2; exit 1; }
public_key=$(openssl pkey -in "$key_file" -pubout -outform DER | openssl base64 -A)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64.cmake" -DLAUNCHER_WINDOWS_DEPS="$prefix" \
  -DLAUNCHER_UPDATE_PUBLIC_KEY="$public_key" >/dev/null
build_command=(cmake --build "$build" -j"${LAUNCHER_JOBS:-2}")
if [[ -n ${LAUNCHER_CPU_LOCK:-} ]]; then build_command=(flock "$LAUNCHER_CPU_LOCK" "${build_command[@]}"); fi
"${build_command[@]}"
