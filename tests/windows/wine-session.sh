#!/usr/bin/env bash
# One Wine session for a whole test run, so that the Windows programs under
# test never meet a Wine server that is shutting down: a program started in
# the seconds after the previous one's server began to end is refused with
# "wine client error: recvmsg". The session's server and Wine's own services
# run detached from the test command, holding none of its pipes or locks
# (ctest would wait on a pipe until the test's time ran out), and `stop`
# ends every Windows process of the prefix, so nothing of Wine outlives it.
#
#   wine-session.sh start|stop PREFIX
set -euo pipefail
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

wine=$(command -v /usr/lib/wine/wine64 || command -v wine64 || true)
[[ -n $wine ]] || { echo "no wine64: the Windows tests will say so"; exit 0; }
server=$(dirname "$(readlink -f "$wine")")/wineserver
[[ -x $server ]] || server=$(command -v wineserver)

# Runs a command with only standard input, output and error open.
detached() {
  local fd
  for fd in /proc/self/fd/*; do
    fd=${fd##*/}
    ((fd > 2)) && eval "exec $fd>&-" 2>/dev/null || true
  done
  setsid --wait "$@" </dev/null >>"$WINEPREFIX.session.log" 2>&1
}

case $action in
  start)
    mkdir -p "$WINEPREFIX"
    # A session an interrupted run left behind ends first.
    "$server" -k 2>/dev/null || true
    "$server" -w
    (detached "$server" -p)
    (detached "$wine" wineboot.exe --init)
    echo "Wine session on $WINEPREFIX"
    ;;
  stop)
    "$server" -k 2>/dev/null || true
    "$server" -w
    echo "Wine session on $WINEPREFIX ended"
    ;;
  *)
    echo "usage: wine-session.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac
