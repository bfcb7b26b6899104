#!/usr/bin/env bash
# The plug-in's binary contract as a loader sees it: exactly three exported
# functions, a load-time need for librecord_store.so, and RUNPATH $ORIGIN.
set -euo pipefail
plugin=$1
fail() { echo "$plugin: $*" >&2; exit 1; }

exports=$(nm -D --defined-only "$plugin" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "update_close update_open update_run " ] ||
  fail "exports '$exports', want exactly update_close update_open update_run"

dynamic=$(readelf -d "$plugin")
grep -q 'NEEDED.*\[librecord_store\.so\]' <<<"$dynamic" || fail "does not need librecord_store.so"
grep -q 'RUNPATH.*\[\$ORIGIN\]' <<<"$dynamic" || fail "RUNPATH is not \$ORIGIN"
! grep -q '(RPATH)' <<<"$dynamic" || fail "has an RPATH, which would outrank LD_LIBRARY_PATH"
echo "binary contract holds"
