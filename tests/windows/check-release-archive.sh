#!/usr/bin/env bash
# The Windows release archive as a player gets it: cpack -G ZIP in the build
# folder, unpacked into a fresh folder, and the launcher in it started (under
# Wine here) from that folder alone.
#   check-release-archive.sh BUILD_DIR WINE64 VERSION
set -euo pipefail
build=$1 wine=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G ZIP -B "$work/package" >/dev/null)
archive=$(ls "$work"/package/ostrand-launcher-*-windows-x86_64.zip)
unzip -q "$archive" -d "$work/unpacked"
folder=$(ls -d "$work"/unpacked/ostrand-launcher-*)
contents=$(cd "$folder" && find . -type f | sort)
[[ $contents == "./launcher.exe" ]] || { echo "unexpected archive contents: $contents" >&2; exit 1; }
output=$(cd "$folder" && "$wine" ./launcher.exe --version)
[[ $output == "launcher $version"* ]] || { echo "launcher.exe --version said: $output" >&2; exit 1; }
echo "release archive ok: $(basename "$archive") runs as launcher $version"
