#!/usr/bin/env bash
# The layering rules a compiler does not check:
# - the core makes no system calls of its own: no POSIX headers under src/core;
# - libtorrent, Boost, libcurl, libzip and OpenSSL stay out of the public
#   headers of the core and the platform layer (files under an internal/
#   folder are private to their library and may use them);
# - includes point down: platform never includes core or app, core never app;
# - only the platform layer tells Windows from the rest (no _WIN32 tests elsewhere);
# - the news engine module (src/app/newsweb), loaded at run time, shares only
#   the news browser seam with the launcher, and nothing includes the module;
# - settings are read through the typed values of core/settings/LauncherSettings.h:
#   the key-and-text store behind them is included only by the settings module
#   and its own tests and fuzzer.
# Prints every offending line and exits 1 when there is one.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0

report() {
  if [[ -n "$2" ]]; then
    printf '%s\n%s\n\n' "$1" "$2"
    status=1
  fi
}

report "System headers in the core (use src/platform):" \
  "$(grep -rnE '^#include <(unistd|fcntl|dirent|poll|signal)\.h>|^#include <sys/' src/core || true)"
report "Library types in public core or platform headers (keep them in the .cpp or an internal/ header):" \
  "$(grep -rnE '^\s*#\s*include\s*[<"](libtorrent/|boost/|curl/|openssl/|zip\.h)' src/core src/platform \
      --include='*.h' --include='*.hpp' | grep -v '/internal/' || true)"
report "Platform reaching up:" \
  "$(grep -rnE '^#include "(core|app)/' src/platform || true)"
report "Windows tested outside src/platform (put the difference behind a platform header):" \
  "$(grep -rnE '^#\s*(if|ifdef|ifndef|elif).*\b_?WIN(32|64)\b' src --exclude-dir=platform || true)"
report "Core reaching up:" \
  "$(grep -rnE '^#include "app/' src/core || true)"
report "News engine module reaching into the launcher (only app/window/news/NewsBrowser.h is shared):" \
  "$(grep -rnE '^#include "' src/app/newsweb | grep -vE '#include "app/(newsweb/|window/news/NewsBrowser\.h")' || true)"
report "The news engine module included from outside it (the window loads it at run time):" \
  "$(grep -rnE '^#include "app/newsweb/' src --exclude-dir=newsweb || true)"
report "The settings store included outside the settings module (read LauncherSettings.h instead):" \
  "$(grep -rnE '^#include "core/settings/LauncherSettingsManager\.h"' src tools tests bench fuzz |
    grep -vE '^(src/core/settings|tests/core/settings|fuzz/settings)/' || true)"

if [[ $status -eq 0 ]]; then echo "layering rules hold"; fi
exit $status
