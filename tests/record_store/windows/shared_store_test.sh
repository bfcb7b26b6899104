#!/usr/bin/env bash
# A store file is the same on Windows and Linux: a store written under wine
# is read, applied to and dumped by the Linux build's update-apply, and one
# written on Linux is applied to and dumped under wine, each giving exactly
# the records of both scripts applied on one platform.
# shared_store_test.sh WINE-RUNNER PREFIX APPLY_SCRIPT LINUX_UPDATE_APPLY
# Exit 77 (skipped) when the Linux build is not there.
set -euo pipefail
runner=$1 prefix=$2 tool=$3 linux=$4
[ -x "$linux" ] || { echo "no Linux build at $linux: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

# Two scripts; the second repeats part of the first, so the store's
# lookups of what the other platform stored count.  Texts carry bytes of
# every kind, none converted.
script() {  # first-group last-group
  for g in $(seq "$1" "$2"); do
    printf 'ADD_GROUP "G%d","Gruppe \xe4\xf6 \xc3\xa9t\xc3\xa9 %d"\n' "$g" "$g"
    for n in $(seq 1 150); do
      printf 'ADD_ITEM %d,"Item \x01\x7f\xff %d",%d,%d,%d,%d\n' "$n" "$n" $((n % 6 + 1)) $((g * n)) $((-n)) "$g"
    done
  done
}
script 1 8 >"$work/first.upd"
script 5 12 >"$work/second.upd"

windows() { "$runner" "$prefix" "$tool" "$@"; }
win_path() { WINEPREFIX=$prefix winepath -w "$1" 2>/dev/null; }
linux_dump() { "$linux" dump --store "$1" --format script; }

# Written under wine, then Linux.
RECORD_STORE=$(win_path "$work/wine.db") windows "$(win_path "$work/first.upd")" ||
  fail "wine could not apply the first script"
"$linux" --quiet --store "$work/wine.db" "$work/second.upd" ||
  fail "Linux could not apply the second script to the store wine wrote"
# Written on Linux, then under wine.
"$linux" --quiet --store "$work/linux.db" "$work/first.upd"
RECORD_STORE=$(win_path "$work/linux.db") windows "$(win_path "$work/second.upd")" ||
  fail "wine could not apply the second script to the store Linux wrote"
# Both on Linux alone, for what the records must be.
"$linux" --quiet --store "$work/alone.db" "$work/first.upd" "$work/second.upd"

linux_dump "$work/alone.db" >"$work/alone.dump"
for store in wine linux; do
  linux_dump "$work/$store.db" >"$work/$store.dump"
  cmp -s "$work/$store.dump" "$work/alone.dump" ||
    fail "Linux dumps the store begun under $store differently: $(diff "$work/$store.dump" "$work/alone.dump" | head -5)"
  RECORD_STORE=$(win_path "$work/$store.db") windows --dump >"$work/$store.windows-dump"
done
cmp -s "$work/wine.windows-dump" "$work/linux.windows-dump" ||
  fail "wine dumps the two stores differently"
echo "shared store: $(grep -c '^item ' "$work/wine.windows-dump") items, the same read on either platform"
