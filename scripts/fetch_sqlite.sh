#!/usr/bin/env bash
# fetch_sqlite.sh [CACHE]
# Makes SQLite's amalgamation (sqlite3.c, sqlite3.h) from the source of
# Debian's sqlite3 package, for builds that link SQLite in (the Windows
# DLL), and prints the folder that holds it.  The folder is CACHE/VERSION
# (CACHE: $UPDATE_SQLITE_CACHE, else ~/.cache/update-plugin/sqlite), with
# VERSION the Debian version the archive serves; it also holds
#   version   that Debian version
#   options   the -DSQLITE_* options of Debian's own build, one a line
# A folder made before is used again, so the source is fetched once a
# version.  The source is fetched only from the machine's own archive: when
# apt knows no deb-src entry, one is added that mirrors its deb entries.
set -euo pipefail
cache=${1:-${UPDATE_SQLITE_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/update-plugin/sqlite}}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
src_list=/etc/apt/sources.list.d/update-plugin-deb-src.sources

say() { echo "fetch_sqlite: $*" >&2; }

source_version() {
  { apt-cache showsrc sqlite3 2>/dev/null || true; } |
    awk '/^Version:/ { print $2 }' | sort -V | tail -n 1
}

# A deb-src stanza for each deb stanza of the machine's .sources files, and
# for each "deb" line of the one-line lists.
add_source_entries() {
  say "no deb-src entry: adding $src_list from the deb entries"
  local tmp
  tmp=$(mktemp)
  shopt -s nullglob
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$src_list" ] && continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" {
           line = $0; sub(/^deb[ \t]+/, "", line)
           opts = ""
           if (line ~ /^\[/) {
             opts = line; sub(/\].*/, "", opts); sub(/^[^]]*\][ \t]*/, "", line)
           }
           n = split(line, field, /[ \t]+/)
           components = field[3]
           for (i = 4; i <= n; i++) components = components " " field[i]
           printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", field[1], field[2], components
           if (opts ~ /signed-by=/) {
             key = opts; sub(/.*signed-by=/, "", key); sub(/[ \t].*/, "", key)
             printf "Signed-By: %s\n", key
           }
           printf "\n"
         }' "$f" >>"$tmp"
  done
  $sudo install -m 644 "$tmp" "$src_list"
  rm -f "$tmp"
  $sudo apt-get update -qq
}

version=$(source_version)
if [ -z "$version" ]; then
  add_source_entries
  version=$(source_version)
fi
[ -n "$version" ] || { say "apt knows no source package sqlite3"; exit 1; }

dir=$cache/$version
if [ -f "$dir/sqlite3.c" ] && [ -f "$dir/sqlite3.h" ] && [ -f "$dir/options" ]; then
  echo "$dir"
  exit 0
fi

for tool in tclsh dpkg-source; do
  command -v $tool >/dev/null || { say "$tool is needed (scripts/deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
say "fetching sqlite3 $version"
(cd "$work" && apt-get source -qq "sqlite3=$version" >&2)
tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
[ -n "$tree" ] || { say "apt-get source left no source tree"; exit 1; }

say "generating the amalgamation"
mkdir -p "$work/gen"
(cd "$work/gen" && "$tree/configure" --disable-tcl >/dev/null && make -s sqlite3.c >&2)

# Debian's build passes its SQLite options in debian/rules; keep them as they
# are written there, so the DLL's SQLite behaves like the system's.
grep -o -- '-DSQLITE_[A-Z0-9_]*\(=[^ "'"'"'\\]*\)\?' "$tree/debian/rules" | sort -u >"$work/options"
[ -s "$work/options" ] || { say "found no SQLITE_ options in debian/rules"; exit 1; }

mkdir -p "$cache"
stage=$(mktemp -d "$cache/.new.XXXXXX")
cp "$work/gen/sqlite3.c" "$work/gen/sqlite3.h" "$work/options" "$stage/"
echo "$version" >"$stage/version"
rm -rf "$dir"
mv "$stage" "$dir"
echo "$dir"
