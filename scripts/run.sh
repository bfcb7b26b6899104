#!/usr/bin/env bash
# Builds the product and applies the sample script to a fresh store in the
# default place (records.db in the current directory, here build/), then
# shows what the store holds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" -j "$(nproc)" >/dev/null
cd "$top/build"
rm -f records.db
bin/update-apply "$top/examples/sample.upd"
bin/update-apply dump
