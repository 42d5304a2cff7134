#!/usr/bin/env bash
# Runs the ZIP fuzzer for a bounded time on a small seed corpus made here with
# Info-ZIP's zip. Usage: fuzz/zip/run.sh [build-folder] [seconds]
# The build folder must be configured with -DLAUNCHER_BUILD_FUZZERS=ON and clang-14.
set -euo pipefail

build=${1:-/work/main/build-fuzz-zip}
seconds=${2:-30}
fuzzer="$build/fuzz/zip/zip_fuzzer"
[[ -x "$fuzzer" ]] || { echo "build $fuzzer first (target zip_fuzzer)" >&2; exit 2; }

work=$(mktemp -d /tmp/zip-fuzz-run.XXXXXX)
trap 'rm -rf "$work"' EXIT
artifacts=/tmp/zip-fuzz-artifacts
mkdir -p "$work/src/sub" "$work/corpus" "$artifacts"

cd "$work/src"
printf 'hello hello hello hello hello\n' > text.txt
head -c 600 /dev/urandom > noise.bin
printf 'inner\n' > sub/inner.txt
: > empty.txt
printf 'stub in front of the archive\n' > ../stub

zip -q -X ../corpus/stored.zip -0 text.txt
zip -q ../corpus/deflated.zip text.txt noise.bin
zip -q -r ../corpus/folders.zip sub text.txt
zip -q -r -D ../corpus/no-folder-entries.zip sub
zip -q ../corpus/empty-entry.zip empty.txt
zip -q -r ../corpus/mixed.zip . -x stub
cat ../stub ../corpus/deflated.zip > ../corpus/stub-not-adjusted.zip
cat ../stub ../corpus/folders.zip > ../corpus/stub-adjusted.zip
zip -q -A ../corpus/stub-adjusted.zip

"$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$work/corpus"
