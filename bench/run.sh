#!/usr/bin/env bash
# Builds everything in Release mode in its own build folder (build-bench, or
# BENCH_BUILD_DIR) and compares update-apply with the ways a user would
# otherwise load the same data.  Arguments go to compare.py:
#   --groups G --items I    the large script (default 1000 x 1000)
#   --small-groups G        the small one for the memory check (default 100)
#   --mid-groups G,G        the middle sizes, against the exclusive ceiling
#                           (default 100,300)
#   --rounds N              best of N (default 3)
#   --paired-rounds N       rounds for the four paired targets (default 9)
# With --server first, server_compare.py measures the same on a throwaway
# PostgreSQL server instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$top/build-bench}
"$top/scripts/deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DUPDATE_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
compare=compare.py
if [ "${1:-}" = "--server" ]; then
  compare=server_compare.py
  shift
fi
exec python3 -B "$top/bench/$compare" --build "$build" "$@"
