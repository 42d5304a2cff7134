#!/usr/bin/env bash
# Builds the VCDIFF fuzzer with clang-14 if needed and runs it for a bounded
# time, seeded with the fixture deltas.
#   fuzz/vcdiff/run.sh [seconds]        (default 30)
# Environment: BUILD_DIR (default <repo>/build-fuzz-vcdiff), FIXTURES_DIR.
set -euo pipefail

seconds="${1:-30}"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$repo/build-fuzz-vcdiff}"
fixtures="${FIXTURES_DIR:-$repo/../shared/fixtures}/vcdiff"

cmake -S "$repo" -B "$build" -G Ninja \
  -DLAUNCHER_BUILD_FUZZERS=ON -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 > /dev/null
cmake --build "$build" -j2 --target vcdiff_fuzzer

work="$(mktemp -d /tmp/vcdiff-fuzz-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
if compgen -G "$fixtures/*.vcdiff" > /dev/null; then
  cp "$fixtures"/*.vcdiff "$work/corpus/"
fi

cd "$work"
"$build/fuzz/vcdiff/vcdiff_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$work/corpus"
