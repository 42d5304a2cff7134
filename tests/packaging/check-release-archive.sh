#!/usr/bin/env bash
# check-release-archive.sh BUILD_DIR WORK_DIR WITH_WINDOW WITH_NEWS_ENGINE
set -euo pipefail
build=$1 work=$2 with_window=$3 with_news_engine=${4:-0}
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/data"

(cd "$build" && cpack -G TGZ -B "$work/package" > "$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
archive=$(ls "$work"/package/ostrand-launcher-*.tar.gz)
tar -xzf "$archive" -C "$work/unpacked"
folder=$(ls -d "$work"/unpacked/ostrand-launcher-*)
echo "archive: $(basename "$archive")"

# Runs from where it was unpacked.
"$folder/launcher" --version | grep -q '^launcher '

XDG_DATA_HOME="$work/data" "$folder/launcher" --install-desktop-entry
entry="$work/data/applications/online.ostrand.Launcher.desktop"
metainfo="$work/data/metainfo/online.ostrand.Launcher.metainfo.xml"
desktop-file-validate "$entry"
grep -qF "Exec=\"$folder/launcher\"" "$entry"
appstreamcli validate --no-net "$metainfo"
if [[ "$with_window" == 1 ]]; then
  test -s "$work/data/icons/hicolor/256x256/apps/online.ostrand.Launcher.png"
fi
if [[ "$with_news_engine" == 1 ]]; then
  # Beside the launcher, where its window looks for it.
  test -s "$folder/launcher-news-web.so" || { echo "the news engine module is missing from the archive"; exit 1; }
fi
echo "release archive: runs from its folder; desktop entry and metainfo are valid"
