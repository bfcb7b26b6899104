#!/usr/bin/env bash
# Two Windows processes applying one script to one store at the same time:
# the second waits for the first, and the store holds the script once.
# two_processes_test.sh WINE-RUNNER PREFIX APPLY_SCRIPT
set -euo pipefail
runner=$1 prefix=$2 tool=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  for g in $(seq 1 20); do
    echo "ADD_GROUP \"G$g\",\"Group $g\""
    for n in $(seq 1 300); do echo "ADD_ITEM $n,\"Item $n\",5,$((g * n))"; done
  done
} >"$work/script.upd"
export RECORD_STORE
RECORD_STORE=$(WINEPREFIX=$prefix winepath -w "$work/records.db" 2>/dev/null)
"$runner" "$prefix" "$tool" "$(WINEPREFIX=$prefix winepath -w "$work/script.upd" 2>/dev/null)" &
first=$!
"$runner" "$prefix" "$tool" "$(WINEPREFIX=$prefix winepath -w "$work/script.upd" 2>/dev/null)" &
second=$!
wait $first
wait $second
"$runner" "$prefix" "$tool" --dump >"$work/dump"
groups=$(grep -c '^group ' "$work/dump")
items=$(grep -c '^item ' "$work/dump")
[ "$groups" -eq 20 ] && [ "$items" -eq 6000 ] || {
  echo "the store holds $groups groups and $items items, want 20 and 6000" >&2
  exit 1
}
echo "two processes at once: the script is stored once ($groups groups, $items items)"
