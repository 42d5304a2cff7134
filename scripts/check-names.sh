#!/usr/bin/env bash
# Checks the names of src/core, src/platform and src/app against .clang-tidy
# (the naming rules of docs/style.md) over the compile database of a build
# folder, its headers included. Prints every offending name once and exits 1
# when there is one, or when a file cannot be parsed (then it is not checked).
#
#   scripts/check-names.sh [build folder, default build] [jobs, default 2]
#
# The build must have run once: the window's sources include files Qt
# generates into it. Run it under the machine's build lock like a build.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || { echo "no build folder ${1:-$root/build}" >&2; exit 2; }
jobs=${2:-2}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || { echo "clang-tidy is not installed" >&2; exit 2; }
database="$build/compile_commands.json"
[[ -f $database ]] || { echo "no $database: configure the build first" >&2; exit 2; }

mapfile -t files < <(python3 - "$database" "$root" <<'PY'
import json, os, sys
database, root = sys.argv[1], os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(database)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.split(os.sep)[:2] in (["src", "core"], ["src", "platform"], ["src", "app"]) and path not in seen:
        seen.add(path)
        print(path)
PY
)
((${#files[@]})) || { echo "no sources of src/ in $database" >&2; exit 2; }

# The compile commands are GCC's; clang is told to let its flags pass.
output=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 4 -P "$jobs" "$tidy" -p "$build" --quiet \
    --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-unused-command-line-argument 2>/dev/null)
findings=$(grep -E '^/.*: (warning|error): ' <<<"$output" | sed "s|^$root/||" | sort -u)
if [[ -n $findings ]]; then
  echo "$findings"
  echo "$(wc -l <<<"$findings") names or files to look at (${#files[@]} files checked)"
  exit 1
fi
echo "names follow docs/style.md (${#files[@]} files checked)"
