#!/usr/bin/env bash
# The whole update on this machine, in one command: builds the launcher and
# the tools, makes a demo game in two versions, publishes the update, installs
# version 1 in a temporary folder, serves the publication on 127.0.0.1 and lets
# the real launcher bring the installation to version 2, then checks every
# pack and the unpacked resources byte for byte.
#
#   bash scripts/run-demo.sh
#
# With a display the launcher opens its window: watch the update, press Play
# to start the demo client, then close the window to let the checks run.
# Without one (or with DEMO_HEADLESS=1) it runs on the terminal and ends by
# itself once the update has completed.
#
# LAUNCHER_BUILD_DIR chooses the build folder (default: build, the one the
# tests use). DEMO_DATA_MIB / DEMO_AUDIO_MIB size the demo packs (40 / 8).
# DEMO_KEEP=1 keeps the temporary folder. Nothing here talks to any address
# other than 127.0.0.1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${LAUNCHER_BUILD_DIR:-$root/build}
data_mib=${DEMO_DATA_MIB:-40}
audio_mib=${DEMO_AUDIO_MIB:-8}

step() { printf '\n== %s\n' "$*"; }

step "Installing dependencies"
"$root/scripts/install-deps.sh"

step "Configuring and building (build folder: $build)"
cmake -S "$root" -B "$build" -G Ninja -DLAUNCHER_TRUST_DEVELOPMENT_KEY=ON
# Only what the demo runs: a fresh clone is ready in minutes on two cores.
cmake --build "$build" -j2 --target launcher publish-update update-server make-demo-game demo-client

launcher="$build/src/app/launcher/launcher"
publish="$build/tools/publish/publish-update"
server="$build/tools/update-server/update-server"
make_game="$build/tools/demo/make-demo-game"
client="$build/tools/demo/demo-client"
signing_key="$build/signing/dev-signing-key.pem"

work=$(mktemp -d "${TMPDIR:-/tmp}/launcher-demo.XXXXXX")
server_pid=""
outcome=1
finish() {
  if [[ -n "$server_pid" ]] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [[ $outcome -eq 0 && "${DEMO_KEEP:-0}" != 1 ]]; then
    rm -rf "$work"
  else
    echo "The demo's files are kept in $work"
  fi
}
trap finish EXIT

# A proxy from the environment would carry loopback requests elsewhere.
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

if grep -q '^LAUNCHER_UPDATE_PUBLIC_KEY:STRING=.' "$build/CMakeCache.txt"; then
  echo "The build in $build trusts a release key, but the demo signs with the development key." >&2
  echo "Run the demo with LAUNCHER_BUILD_DIR pointing at a build without LAUNCHER_UPDATE_PUBLIC_KEY." >&2
  exit 1
fi

step "Making the demo game (data ${data_mib} MiB, audio ${audio_mib} MiB, resources)"
"$make_game" "$work/game" --data-mib "$data_mib" --audio-mib "$audio_mib"

step "Starting the update server"
mkdir -p "$work/publication"
"$server" --root "$work/publication" --port 0 >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's|^listening on http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$work/server.out" 2>/dev/null || true)
  [[ -n "$port" ]] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$port" ]]; then
  echo "The update server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
url="http://127.0.0.1:$port/"
echo "serving $work/publication at $url"

# Published for the address it is served at: the settings files name it, and
# the signed release vouches for them byte for byte.
step "Publishing version 1 -> 2"
"$publish" --old "$work/game/v1" --new "$work/game/v2" --out "$work/publication" --server-url "$url" \
  --signing-key "$signing_key" --client "$client" --updater "$launcher"

step "Installing version 1"
install="$work/install"
mkdir -p "$install/packs"
cp "$work/game/v1/packs/"*.so "$install/packs/"
unzip -q -o "$install/packs/resources.so" -d "$install"
ls -l "$install/packs"

# The launcher itself falls back to the terminal when no display answers.
front_end=()
# As root the news engine cannot keep its sandbox, and a player's launcher
# then shows no engine at all; the demo's page is our own, from 127.0.0.1.
if [[ $(id -u) == 0 ]]; then
  export LAUNCHER_NEWS_ENGINE_NO_SANDBOX=1
fi
if [[ "${DEMO_HEADLESS:-0}" == 1 ]]; then
  front_end=(--headless)
  step "Running the launcher on the terminal"
elif [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  step "Running the launcher (close its window when the update has completed)"
else
  step "Running the launcher (no display: on the terminal)"
fi
set +e
"$launcher" "${front_end[@]}" --update-server "$url" --ping-host 127.0.0.1 --seed-server 127.0.0.1 \
  --program-folder "$install" --on-error exit
launcher_exit=$?
set -e

step "Checking the installation against version 2"
failures=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then
    echo "  ok      $what"
  else
    echo "  FAILED  $what"
    failures=$((failures + 1))
  fi
}
check "launcher exit code 0 (was $launcher_exit)" test "$launcher_exit" -eq 0
for pack in data audio resources; do
  check "packs/$pack.so equals version 2" cmp -s "$work/game/v2/packs/$pack.so" "$install/packs/$pack.so"
done
unzip -q -o "$work/game/v2/packs/resources.so" -d "$work/expected"
check "packs/res holds exactly the version 2 resources" diff -r "$work/expected/packs/res" "$install/packs/res"
check "the client game/Varnel is in place" cmp -s "$client" "$install/game/Varnel"

echo
echo "Server requests: $(wc -l <"$work/server.log") (log: $work/server.log)"
if [[ $failures -eq 0 ]]; then
  outcome=0
  echo "DEMO SUCCEEDED: the installation was updated from version 1 to version 2."
else
  echo "DEMO FAILED: $failures check(s) failed."
fi
exit "$outcome"
