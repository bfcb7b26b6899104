#!/usr/bin/env bash
# Builds the Debian packages from a clean copy of the tree the Debian way
# (dpkg-buildpackage, which also runs the plain test suite), checks them
# with lintian (any error or warning fails), unpacks them into a scratch
# root (never onto the machine's /usr), and uses them as installed: the
# unpacked update-apply applies the sample script to a SQLite file and to a
# throwaway PostgreSQL server, and an outside store is built against the
# unpacked -dev package with CMake and with pkg-config.
#
#   scripts/check_package.sh [OUT_DIR]
#
# OUT_DIR (default build-deb/) gets the copy of the tree and, beside it,
# the packages.  DEB_BUILD_OPTIONS is passed on (e.g. parallel=4).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build-deb}
fail() { echo "package: $*" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/src"
out=$(cd "$out" && pwd)
# What git would commit, as it is now, and nothing a build left behind
# (without git: the tree less its build folders).
tree_files() {
  if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$top" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do if [ -e "$top/$f" ]; then printf '%s\0' "$f"; fi; done
  else
    (cd "$top" && find . -mindepth 1 -maxdepth 1 ! -name '.git' ! -name 'build*' \
       ! -name 'obj-*' -print0)
  fi
}
tree_files | tar -C "$top" --null -T - -cf - | tar -xf - -C "$out/src"

(cd "$out/src" && dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1 ||
  { tail -n 60 "$out/build.log" >&2; fail "dpkg-buildpackage failed (log: $out/build.log)"; }
changes=("$out"/update-plugin_*.changes)
[ -f "${changes[0]}" ] || fail "dpkg-buildpackage left no .changes in $out"
for deb in "$out"/update-plugin_*.deb "$out"/update-plugin-dev_*.deb; do
  [ -f "$deb" ] || fail "missing package: $deb"
  dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends|Recommends|Suggests):'
done

lintian --fail-on error,warning --info "${changes[0]}" ||
  fail "lintian reports an error or a warning"
# Lintian tells of missing hardening only as information; here it fails.
lintian --fail-on info \
  --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro,hardening-no-pie \
  "${changes[0]}" || fail "lintian finds binaries built without the hardening flags"

root=$out/root
for deb in "$out"/update-plugin_*.deb "$out"/update-plugin-dev_*.deb; do
  dpkg-deb -x "$deb" "$root"
done
program=$root/usr/bin/update-apply
[ -x "$program" ] || fail "no usr/bin/update-apply in the package"
version=$(dpkg-deb --field "$out"/update-plugin_*.deb Version)
env -u LD_LIBRARY_PATH "$program" --version | grep -qw "${version%%-*}" ||
  fail "update-apply --version does not say the package's version $version"
plugin=$(find "$root" -name libupdate_plugin.so)
"$top/tests/plugin/check_binary_contract.sh" "$plugin"

scratch=$(mktemp -d)
# In /tmp itself: the server's own user must reach its folder.
server=$(mktemp -u /tmp/update-package-pg.XXXXXX)
cleanup() {
  [ ! -d "$server" ] || python3 -B "$top/scripts/pg_cluster.py" stop "$server" || true
  rm -rf "$scratch"
}
trap cleanup EXIT

apply_sample() {  # store, what it is
  env -u LD_LIBRARY_PATH "$program" --store "$1" "$top/examples/sample.upd" ||
    fail "the unpacked update-apply failed on the sample script ($2)"
  env -u LD_LIBRARY_PATH "$program" dump --store "$1" --format csv >"$scratch/$2.csv" ||
    fail "the unpacked update-apply could not dump the store ($2)"
  grep -q FRUIT "$scratch/$2.csv" || fail "the $2 store lacks the sample's groups"
}
apply_sample "$scratch/records.db" file
python3 -B "$top/scripts/pg_cluster.py" start "$server" >/dev/null
apply_sample "$(python3 -B "$top/scripts/pg_cluster.py" uri "$server")" server
cmp -s "$scratch/file.csv" "$scratch/server.csv" ||
  fail "the sample gave one store on a file and another on the server"

"$top/tests/packaging/outside_store_test.sh" "$top/examples/sample.upd" "$root" /usr
echo "package: ${changes[0]##*/} built, lintian clean, unpacked and used"
