#!/usr/bin/env bash
# Runs one parser fuzzer for a bounded time on a copy of its checked-in seeds
# (fuzz/<name>/seeds, made by fuzz/make-seeds.sh).
#   fuzz/run-seeded.sh <build-folder> <name> [seconds]     (default 30)
# The build folder must be configured with -DLAUNCHER_BUILD_FUZZERS=ON and
# clang-14, and <name>_fuzzer built. Findings are kept in /tmp/<name>-fuzz-artifacts.
set -euo pipefail

build=$(cd "$1" && pwd)
name=$2
seconds=${3:-30}
here=$(cd "$(dirname "$0")" && pwd)
fuzzer="$build/fuzz/$name/${name}_fuzzer"
[[ -x "$fuzzer" ]] || { echo "build $fuzzer first (target ${name}_fuzzer)" >&2; exit 2; }

work=$(mktemp -d "/tmp/$name-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
artifacts="/tmp/$name-fuzz-artifacts"
mkdir -p "$work/corpus" "$artifacts"
if compgen -G "$here/$name/seeds/*" > /dev/null; then
  cp "$here/$name/seeds/"* "$work/corpus/"
fi

cd "$work"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$work/corpus"
