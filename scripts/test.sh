#!/usr/bin/env bash
# Builds and runs every test: a plain build, the Debian packages (whose
# build runs the plain suite again) checked by lintian, unpacked and used,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the Windows build's suite under wine, and a short run of each fuzz target.
# Warnings are errors here.  FUZZ_SECONDS (default 30) sets how long each
# fuzzer runs; 0 skips them.  JOBS (default: every core) sets how many
# builds and tests run at once.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
"$top/scripts/deps.sh"

suite() {  # build-dir, cmake options...
  local dir=$1; shift
  cmake -S "$top" -B "$top/$dir" -DBUILD_TESTING=ON -DUPDATE_WERROR=ON "$@" >/dev/null
  cmake --build "$top/$dir" -j "$jobs"
  ctest --test-dir "$top/$dir" -j "$jobs" --output-on-failure
}

echo "== tests"
suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== Debian packages"
DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" "$top/scripts/check_package.sh"
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  suite build-asan -DCMAKE_BUILD_TYPE=Debug -DUPDATE_SANITIZE=ON
echo "== tests of the Windows DLL, under wine"
WINEDEBUG=-all WINEPREFIX="$top/build-win32/wineprefix" \
  suite build-win32 -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i686-w64-mingw32.cmake"
echo "== Windows ZIP"
"$top/scripts/check_zip.sh" "$top/build-win32"

seconds=${FUZZ_SECONDS:-30}
if [ "$seconds" -gt 0 ] && [ -x "$top/scripts/fuzz.sh" ]; then
  echo "== fuzzing, ${seconds}s a target"
  "$top/scripts/fuzz.sh" "$seconds"
fi
