#!/usr/bin/env bash
# Builds the Debian package from a configured build folder, unpacks it into
# a scratch root (never onto the machine's /usr) and runs the unpacked
# update-apply on the sample script, which must find its plug-in and store
# relative to itself.
#
#   scripts/check_package.sh BUILD_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

rm -rf "$build/package"
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
dpkg-deb --info "${debs[0]}" | grep -E '^ (Package|Version|Depends):'

dpkg-deb -x "${debs[0]}" "$scratch/root"
program=$scratch/root/usr/bin/update-apply
[ -x "$program" ] || fail "no usr/bin/update-apply in the package"
plugin=$(find "$scratch/root" -name libupdate_plugin.so)
"$top/tests/plugin/check_binary_contract.sh" "$plugin"
store=$scratch/records.db
env -u LD_LIBRARY_PATH RECORD_STORE="$store" "$program" "$top/examples/sample.upd" ||
  fail "the unpacked update-apply failed on the sample script"
[ -s "$store" ] || fail "the unpacked update-apply left no store at $store"
env -u LD_LIBRARY_PATH "$program" dump --store "$store" --format csv |
  grep -q FRUIT || fail "the store made by the unpacked program lacks the sample's groups"
echo "package: ${debs[0]##*/} unpacked and applied the sample script"
