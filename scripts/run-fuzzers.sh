#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 and runs each for a bounded time.
#   scripts/run-fuzzers.sh [seconds-per-fuzzer]   (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=${LAUNCHER_FUZZ_BUILD_DIR:-$root/build-fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_TRUST_DEVELOPMENT_KEY=ON \
  -DLAUNCHER_BUILD_FUZZERS=ON -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 > /dev/null
parsers=(release settings server_answer executable_version local_files)
cmake --build "$build" -j2 --target vcdiff_fuzzer zip_fuzzer "${parsers[@]/%/_fuzzer}"

BUILD_DIR="$build" "$root/fuzz/vcdiff/run.sh" "$seconds"
"$root/fuzz/zip/run.sh" "$build" "$seconds"
for name in "${parsers[@]}"; do
  "$root/fuzz/run-seeded.sh" "$build" "$name" "$seconds"
done
echo "fuzzers: no crash in ${seconds} s each"
