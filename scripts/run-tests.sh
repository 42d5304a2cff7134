#!/usr/bin/env bash
# Installs what is missing, builds everything (the Windows launcher too, with
# mingw-w64), runs each fuzzer for a short, bounded time, then the whole test
# suite and the Windows build's tests under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LAUNCHER_BUILD_DIR:-$root/build}
windows_build=${LAUNCHER_WINDOWS_BUILD_DIR:-$root/build-windows}
export LAUNCHER_WINDOWS_BUILD_DIR=$windows_build

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_TRUST_DEVELOPMENT_KEY=ON \
  -DLAUNCHER_WINDOWS_BUILD_DIR="$windows_build"
cmake --build "$build" -j2
"$root/scripts/windows/build.sh" "$build"
"$root/scripts/run-fuzzers.sh" "${LAUNCHER_FUZZ_SECONDS:-20}"
# The tests run as root here, where the news view's web engine starts only
# with this switch (it then runs without its sandbox); the tests that need
# the real engine set it too, and one shows the plain panel without it.
export LAUNCHER_NEWS_ENGINE_NO_SANDBOX=1
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
ctest --test-dir "$windows_build" --output-on-failure -j2 --timeout 600
