#!/bin/sh
# wine-run.sh PREFIX [PROGRAM [ARGUMENTS...]]
# Runs a Windows program under wine in its own prefix (WINEPREFIX when set,
# else PREFIX), made on first use; with no PROGRAM it only makes the prefix.
# Needs no home folder and no display, and lets through only what the
# program itself prints.
set -eu
prefix=$1
shift
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer and no desktop menu entries.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
unset DISPLAY WAYLAND_DISPLAY

# Tests start in parallel: one of them makes the prefix, the rest wait for
# it to be whole.
ready="$WINEPREFIX.ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  flock "$WINEPREFIX.lock" sh -c \
    '[ -f "$1" ] || { wineboot --init && wineserver --wait && touch "$1"; }' \
    sh "$ready" >/dev/null 2>&1
fi
[ $# -eq 0 ] || exec wine "$@"
