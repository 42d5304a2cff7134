#!/usr/bin/env bash
# Cross-builds, static, every library the launcher links on 64-bit Windows from
# Debian's own source packages (deps-recipes.sh), into a prefix kept in a
# cache folder. The cache key is made of the source versions, the recipes and
# the cross compiler's version, so a changed recipe or a new Debian upload
# builds afresh and everything else is a lookup of seconds.
#
#   scripts/windows/build-deps.sh            # prints the prefix on its last line
#
# LAUNCHER_WINDOWS_DEPS_CACHE   the cache folder (default: $XDG_CACHE_HOME/launcher-windows-deps)
# LAUNCHER_CPU_LOCK             a lock file each package's build holds, for a machine
#                               shared with others (default: none)
# LAUNCHER_JOBS                 parallel jobs per build (default: 2)
set -euo pipefail

script_dir=$(cd "$(dirname "$0")" && pwd)

host=x86_64-w64-mingw32
cache_root=${LAUNCHER_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/launcher-windows-deps}
lock=${LAUNCHER_CPU_LOCK:-}
jobs=${LAUNCHER_JOBS:-2}
recipes="$script_dir/deps-recipes.sh"
# shellcheck source=deps-recipes.sh
source "$recipes"

say() { echo "build-deps: $*" >&2; }

# A private apt configuration: deb-src entries for the mirrors the system
# already uses, with lists of their own, so the system's apt stays untouched.
apt_dir="$cache_root/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
write_sources() {
  : >"$apt_dir/sources.list"
  # deb822 files: one stanza per paragraph, every URI with every suite.
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    awk -v RS= '/(^|\n)Types:[^\n]*deb/ {
      uris = ""; suites = ""
      n = split($0, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^URIs:/) { sub(/^URIs:[ \t]*/, "", lines[i]); uris = lines[i] }
        if (lines[i] ~ /^Suites:/) { sub(/^Suites:[ \t]*/, "", lines[i]); suites = lines[i] }
      }
      nu = split(uris, u, " "); ns = split(suites, s, " ")
      for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++)
        if (u[a] ~ /debian/) print "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " u[a] " " s[b] " main"
    }' "$file" >>"$apt_dir/sources.list"
  done
  if [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^deb \(\[[^]]*\] \)\?\(http[^ ]*debian[^ ]*\) \([^ ]*\) .*/deb-src [signed-by=\/usr\/share\/keyrings\/debian-archive-keyring.gpg] \2 \3 main/p' \
      /etc/apt/sources.list >>"$apt_dir/sources.list"
  fi
  sort -u -o "$apt_dir/sources.list" "$apt_dir/sources.list"
}
apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o Dir::Etc::sourceparts=-
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)

write_sources
if ! find "$apt_dir/lists" -name '*Sources*' -mmin -1440 | grep -q .; then
  apt-get "${apt_options[@]}" update -qq >&2
fi

# The version of each package to build: the pinned one while the mirror
# serves it, else the mirror's newest. A version whose files the mirror lists
# but cannot deliver (a mirror that lags its own index) gives way to the next
# one, and the cache key follows what is really built.
declare -A version unavailable
resolve_versions() {
  local entry name want served candidate
  for entry in "${pinned[@]}"; do
    name=${entry%%=*}
    want=${entry#*=}
    served=$(apt-cache "${apt_options[@]}" showsrc "$name" 2>/dev/null | awk '$1=="Version:"{print $2}' | sort -Vr)
    version[$name]=
    for candidate in $(grep -Fqx -- "$want" <<<"$served" && echo "$want") $served; do
      if ! grep -Fqx -- "$candidate" <<<"${unavailable[$name]:-}"; then
        version[$name]=$candidate
        break
      fi
    done
    [[ -n ${version[$name]} ]] || { say "the mirror delivers no source of $name"; exit 1; }
    [[ ${version[$name]} == "$want" ]] || say "$name $want cannot be had from the mirror; building ${version[$name]}"
  done
}

cache_key() {
  {
    for name in "${!version[@]}"; do echo "$name=${version[$name]}"; done | sort
    sha256sum "$recipes" | cut -d' ' -f1
    dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  } | sha256sum | cut -c1-16
}

# Downloads every package's source into its own folder, kept for later runs;
# false, with the version marked unavailable, when the mirror cannot deliver one.
sources="$cache_root/sources"
download_sources() {
  local name folder
  for name in "${!version[@]}"; do
    folder="$sources/$name-${version[$name]}"
    [[ -f $folder/.complete ]] && continue
    rm -rf "$folder" && mkdir -p "$folder"
    if ! (cd "$folder" && apt-get "${apt_options[@]}" source -qq --download-only "$name=${version[$name]}" >&2); then
      say "the mirror lists $name ${version[$name]} but cannot deliver it"
      unavailable[$name]+="${version[$name]}"$'\n'
      rm -rf "$folder"
      return 1
    fi
    touch "$folder/.complete"
  done
}

for ((attempt = 0; ; attempt++)); do
  resolve_versions
  key=$(cache_key)
  prefix="$cache_root/$key"
  if [[ -f $prefix/.complete ]]; then
    say "cached: $prefix"
    echo "$prefix"
    exit 0
  fi
  download_sources && break
  ((attempt < 10)) || { say "no set of sources could be downloaded"; exit 1; }
done

work="$cache_root/work-$key"
# Half-built prefixes and work folders of this or earlier recipes go.
find "$cache_root" -mindepth 1 -maxdepth 1 -name 'work-*' -exec rm -rf {} +
find "$cache_root" -mindepth 1 -maxdepth 1 -type d ! -name apt ! -name sources ! -exec test -f {}/.complete \; -exec rm -rf {} +
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/lib/pkgconfig" "$prefix/include"
# Boost is header-only for everything linked here; a folder holding only a
# link to the host's headers keeps the host's C library headers out of sight.
mkdir -p "$prefix/boost-include"
ln -sfn /usr/include/boost "$prefix/boost-include/boost"
write_toolchain

fetch() {
  local name=$1
  local folder="$sources/$name-${version[$name]}"
  dpkg-source --no-check -x "$(ls "$folder/${name}"_*.dsc | head -1)" "$work/$name" >&2
}

locked() {
  if [[ -n $lock ]]; then flock "$lock" "$@"; else "$@"; fi
}

for step in "${steps[@]}"; do
  started=$SECONDS
  say "building $step"
  "build_$step"
  say "$step took $((SECONDS - started)) s"
done

rm -rf "$work"
touch "$prefix/.complete"
say "done: $prefix"
echo "$prefix"
