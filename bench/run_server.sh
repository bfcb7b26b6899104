#!/usr/bin/env bash
# Builds everything in Release mode (build-bench, or BENCH_BUILD_DIR) and
# compares update-apply on a PostgreSQL store with psql loading the same
# data on a throwaway cluster.  Arguments go to server_compare.py:
#   --groups G --items I    the large script (default 1000 x 1000)
#   --small-groups G        the small one for the memory check (default 100)
#   --rounds N              best of N (default 1)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$top/build-bench}
"$top/scripts/deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DUPDATE_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 8 >/dev/null
exec python3 -B "$top/bench/server_compare.py" --build "$build" "$@"
