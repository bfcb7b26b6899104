#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each for SECONDS
# (default 30) on a fresh copy of its seed corpus.  Exits 1 when a target
# finds anything (a crash, a sanitizer report, a broken rule, a leak, a hang
# or running out of memory), leaving the input in build-fuzz/fuzz-findings/;
# 0 when nothing was found.  Works from any directory.
#
#   scripts/fuzz.sh [SECONDS]
#
# JOBS (default: every core) sets how many compilations run at once, as in
# scripts/test.sh.
# A finding replays alone: build-fuzz/bin/plugin_fuzzer FILE (or
# scanner_fuzzer).
set -euo pipefail

seconds=${1:-30}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS]   (a whole number above 0; default 30)" >&2
  exit 2
fi

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$top/build-fuzz
targets=(plugin scanner)

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATE_FUZZ=ON -DBUILD_TESTING=OFF \
  -DUPDATE_WERROR=ON \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzzer}"

findings=$build/fuzz-findings
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
  # The committed seeds stay as they are; the run grows a copy.
  corpus=$build/fuzz-corpus/$target
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp -R "$top/fuzz/corpus/$target/." "$corpus/"
  echo "== fuzzing $target for ${seconds}s"
  if ASAN_OPTIONS=detect_leaks=1 \
     UBSAN_OPTIONS=print_stacktrace=1 \
     "$build/bin/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/$target-" "$corpus" \
       >"$build/fuzz-$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$build/fuzz-$target.log" || true
  else
    status=1
    echo "$target: FINDING (log: $build/fuzz-$target.log)" >&2
    tail -n 40 "$build/fuzz-$target.log" >&2
  fi
done
exit "$status"
