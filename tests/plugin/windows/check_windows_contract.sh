#!/usr/bin/env bash
# The Windows binary contract as the export and import tables show it:
# update_plugin.dll is PE32 for i386, exports exactly update_open, update_run
# and update_close by undecorated name, __stdcall, and imports only KERNEL32
# and the C runtime;
# record_store.dll exports every ordinal of record_store.def, none by name,
# and imports only KERNEL32 and the C runtime; with STORE_DEF, the .def the
# store was linked with, every function it exports by name is at its
# ordinal.  A stripped plug-in has no symbol table to show __stdcall by.
set -euo pipefail
objdump=$1 plugin=$2 store=$3 def=$4 store_def=${5:-}
fail() { echo "$*" >&2; exit 1; }

# The export names of a DLL, one a line.
export_names() {
  "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
                            on && /^\t\[/ {print $NF; next}
                            {on = 0}'
}
# The ordinals that a DLL's export address table fills, one a line.
export_ordinals() {
  "$objdump" -p "$1" | awk '/^Export Address Table/ {on = 1; next}
                            on && /\+base\[/ {
                              n = $0; sub(/.*\+base\[ */, "", n); sub(/\].*/, "", n)
                              rva = $0; sub(/.*\] */, "", rva); sub(/ .*/, "", rva)
                              if (rva != "0") print n; next}
                            /^$/ {on = 0}'
}

header=$("$objdump" -f "$plugin")
grep -q 'file format pei-i386' <<<"$header" || fail "$plugin: not PE32 ($header)"
grep -q 'architecture: i386' <<<"$header" || fail "$plugin: not for i386"

# The entry points are __stdcall: the symbol table still has their decorated
# names.
symbols=$("$objdump" -t "$plugin")
if ! grep -q 'no symbols' <<<"$symbols"; then
  for decorated in _update_open@4 _update_run@4 _update_close@0; do
    grep -q " $decorated\$" <<<"$symbols" || fail "$plugin: no $decorated, so not __stdcall"
  done
fi

names=$(export_names "$plugin" | sort | tr '\n' ' ')
[ "$names" = "update_close update_open update_run " ] ||
  fail "$plugin: exports '$names', want exactly update_close update_open update_run"
count=$(export_ordinals "$plugin" | wc -l)
[ "$count" -eq 3 ] || fail "$plugin: $count exports, want 3"

imported() { "$objdump" -p "$1" | awk '/DLL Name:/ {print tolower($3)}' | sort -u | tr '\n' ' '; }
for dll_file in "$plugin" "$store"; do
  for dll in $(imported "$dll_file"); do
    case $dll in kernel32.dll | msvcrt.dll) ;; *) fail "$dll_file: imports $dll" ;; esac
  done
done
imports=$(imported "$plugin")

want=$(awk '$2 ~ /^@[0-9]+$/ {print substr($2, 2)}' "$def" | sort -n | tr '\n' ' ')
[ -n "$want" ] || fail "$def: no ordinals"
have=$(export_ordinals "$store" | sort -n | tr '\n' ' ')
store_names=$(export_names "$store")
for ordinal in $want; do
  grep -qw "$ordinal" <<<"$have" || fail "$store: no export at ordinal $ordinal"
done
for name in $(awk '$2 ~ /^@[0-9]+$/ {print $1}' "$def"); do
  ! grep -qx "$name" <<<"$store_names" || fail "$store: exports $name by name"
done
if [ -n "$store_def" ]; then
  named=$("$objdump" -p "$store" | awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
                                    on && /^\t\[/ {n = $0; sub(/^\t\[ */, "", n); sub(/\].*/, "", n)
                                                    print n + 1, $NF; next}
                                    {on = 0}')
  while read -r name at rest; do
    [ -n "$name" ] || continue
    grep -qx "${at#@} $name" <<<"$named" || fail "$store: $name not exported by name at ${at#@}"
  done < <(awk '$2 ~ /^@[0-9]+$/ && $3 != "NONAME" {print $1, $2}' "$store_def")
fi
echo "binary contract holds: $names; imports $imports; store ordinals $want${store_def:+ and its host functions by name}"
