#!/usr/bin/env bash
# Makes the checked-in seeds of the parser fuzzers (fuzz/<name>/seeds): the
# files the publisher writes for a tiny demo game, and small hand-made ones
# where no tool of ours writes the file (the player's settings as the
# launcher saves them, the files it keeps, executables carrying a version).
#   fuzz/make-seeds.sh [development-build]     (default: build)
# The build must have make-demo-game, demo-client and publish-update built.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d /tmp/fuzz-seeds.XXXXXX)
trap 'rm -rf "$work"' EXIT
server=http://127.0.0.1:8080/

"$build/tools/demo/make-demo-game" "$work/game" --data-mib 1 --audio-mib 1 > /dev/null
"$build/tools/publish/publish-update" --old "$work/game/v1" --new "$work/game/v2" --out "$work/pub" \
  --server-url "$server" --signing-key "$build/signing/dev-signing-key.pem" \
  --client "$build/tools/demo/demo-client" > /dev/null

seeds() {  # seeds <name>: an emptied seed folder
  rm -rf "$here/$1/seeds"
  mkdir -p "$here/$1/seeds"
  echo "$here/$1/seeds"
}

out=$(seeds release)
cp "$work/pub/release.xml" "$out/release.xml"

# SettingsUser.xml as save_settings writes it; the fuzzer takes it after the
# separator line.
user_settings() {  # user_settings <language>
  printf '<?xml version="1.0" encoding="utf-8"?>\n<VarnelOnline>\n  <LauncherSettings>\n'
  printf '    <CurrentUpdateUrl>%s</CurrentUpdateUrl>\n' "$server"
  printf '    <CurrentLanguage>%s</CurrentLanguage>\n' "$1"
  printf '    <SaveDownloadReport>true</SaveDownloadReport>\n  </LauncherSettings>\n</VarnelOnline>\n'
}
out=$(seeds settings)
for lang in en ru; do
  cp "$work/pub/$lang/settings.xml" "$out/settings-$lang.xml"
done
{ cat "$work/pub/en/settings.xml"; printf '\n----SettingsUser.xml----\n'; user_settings English; } \
  > "$out/settings-en-with-user.xml"

out=$(seeds server_answer)
(cd "$work/pub/info" && find . -type f) | while read -r answer; do
  answer=${answer#./}
  cp "$work/pub/info/$answer" "$out/${answer//\//-}"
done

out=$(seeds executable_version)
# The smallest ELF executable carrying our version note, and the same without
# its section table (the reader then finds the note by the program headers).
printf '#include "platform/VersionNote.h"\nLAUNCHER_EMIT_VERSION_NOTE(1, 2, 3, 4);\nextern "C" void _start() {}\n' \
  > "$work/note.cpp"
c++ -std=c++20 -I "$root/src" -Os -s -static -nostdlib -Wl,--build-id=none -Wl,-z,noseparate-code \
  -o "$out/elf-with-note" "$work/note.cpp"
python3 - "$out/elf-with-note" "$out/elf-without-sections" <<'PYTHON'
import sys
image = bytearray(open(sys.argv[1], "rb").read())
image[0x28:0x30] = bytes(8)  # e_shoff
image[0x3C:0x40] = bytes(4)  # e_shnum, e_shstrndx
open(sys.argv[2], "wb").write(image)
PYTHON
python3 "$here/executable_version/make-pe-seeds.py" "$out"

out=$(seeds local_files)
printf '1765800000 %s\n1765800000 key:MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=\n' "$server" \
  > "$out/ReleaseSequences.txt"
printf '1048576 1A2B3C4D\n' > "$out/res.source"
printf 'successor MCowBQYDK2VwAyEAt5XnPh50tNbBof8yGqQZUk346wPgXfQ4r9Jh3X8N6cI=\nrevoked MCowBQYDK2VwAyEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n' \
  > "$out/TrustedKeys.txt"
ls "$here"/*/seeds
