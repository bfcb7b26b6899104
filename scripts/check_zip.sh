#!/usr/bin/env bash
# Builds the Windows ZIP from a configured and built Windows build folder,
# unpacks it into a scratch folder, checks what it holds, and applies the
# sample script under wine through the unpacked DLLs alone: the test
# program apply_script.exe is put beside them, and its dump must equal that
# of the same script applied through the build folder's DLLs.  Then the
# unpacked update-apply.exe applies the sample script and dumps the store
# in every format, which must be the bytes the build's own gives.
#
#   scripts/check_zip.sh BUILD_DIR      (WINEPREFIX: BUILD_DIR/wineprefix)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
runner=$top/cmake/wine-run.sh
objdump=i686-w64-mingw32-objdump
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "zip: $*" >&2; exit 1; }

rm -rf "$build/package"
(cd "$build" && cpack -G ZIP >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
zips=("$build"/package/update-plugin-*-win32.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || fail "expected one ZIP, found: ${zips[*]}"
(cd "$scratch" && cmake -E tar xf "${zips[0]}")
root=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d -name 'update-plugin-*')
[ -n "$root" ] || fail "the ZIP has no update-plugin-VERSION folder"

for file in bin/update_plugin.dll bin/record_store.dll bin/update-apply.exe \
            lib/record_store.def README.txt \
            include/update-plugin/record_store.h include/update-plugin/record_store_host.h \
            include/update-plugin/update_plugin.h; do
  [ -f "$root/$file" ] || fail "no $file in the ZIP"
done
[ ! -e "$root/include/update-plugin/record_store.def" ] || fail "record_store.def under include/"
for dll in "$root"/bin/*.dll "$root"/bin/*.exe; do
  ! "$objdump" -h "$dll" | grep -q '\.debug' || fail "$(basename "$dll") is not stripped"
  strings -el "$dll" | grep -qx FileVersion ||
    fail "$(basename "$dll") has no VERSIONINFO"
done
"$top/tests/plugin/windows/check_windows_contract.sh" "$objdump" \
  "$root/bin/update_plugin.dll" "$root/bin/record_store.dll" "$root/lib/record_store.def"

apply_dump() {  # folder of the DLLs, store -> the dump on standard output
  local bin=$1 store
  store=$(winepath -w "$2" 2>/dev/null)
  RECORD_STORE=$store "$runner" "$WINEPREFIX" "$bin/apply_script.exe" \
    "$(winepath -w "$top/examples/sample.upd" 2>/dev/null)"
  RECORD_STORE=$store "$runner" "$WINEPREFIX" "$bin/apply_script.exe" --dump
}
cp "$build/bin/apply_script.exe" "$root/bin/"
apply_dump "$root/bin" "$scratch/unpacked.db" >"$scratch/unpacked.dump" ||
  fail "the sample script could not be applied through the unpacked DLLs"
apply_dump "$build/bin" "$scratch/built.db" >"$scratch/built.dump"
[ -s "$scratch/unpacked.dump" ] || fail "the unpacked DLLs stored nothing"
cmp -s "$scratch/unpacked.dump" "$scratch/built.dump" ||
  fail "the unpacked DLLs stored other records than the build's"

# The exe needs only what Windows has.
imports=$("$objdump" -p "$root/bin/update-apply.exe" | sed -n 's/^\s*DLL Name: //p' |
          tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
[ "$imports" = "ADVAPI32.DLL KERNEL32.DLL MSVCRT.DLL " ] ||
  fail "update-apply.exe imports $imports"

update_apply() {  # folder of the exe, store, what to do -> its output
  local bin=$1 store
  store=$(winepath -w "$2" 2>/dev/null)
  shift 2
  "$runner" "$WINEPREFIX" "$bin/update-apply.exe" --store "$store" "$@"
}
sample=$(winepath -w "$top/examples/sample.upd" 2>/dev/null)
for bin in "$root/bin" "$build/bin"; do
  name=$([ "$bin" = "$root/bin" ] && echo unpacked || echo built)
  update_apply "$bin" "$scratch/$name-exe.db" "$sample" 2>"$scratch/$name.err" ||
    { cat "$scratch/$name.err" >&2; fail "update-apply.exe ($name) could not apply the sample"; }
  for format in table csv json script; do
    update_apply "$bin" "$scratch/$name-exe.db" dump --format "$format" \
      >>"$scratch/$name-exe.dumps" || fail "update-apply.exe ($name) could not dump as $format"
  done
done
cmp -s "$scratch/unpacked.err" "$scratch/built.err" ||
  fail "the unpacked update-apply.exe said other things than the build's"
cmp -s "$scratch/unpacked-exe.dumps" "$scratch/built-exe.dumps" ||
  fail "the unpacked update-apply.exe dumped other bytes than the build's"
grep -q '"code":"FRUIT"' "$scratch/unpacked-exe.dumps" ||
  fail "the unpacked update-apply.exe stored nothing"

echo "zip: $(basename "${zips[0]}") holds both DLLs, update-apply.exe, the headers and" \
     "lib/record_store.def, and applies the sample script" \
     "($(grep -c '^item ' "$scratch/unpacked.dump") items) through the DLLs and the exe"
