#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds a record store
# outside the tree against what was installed, once with
# find_package(UpdatePlugin) and once with pkg-config.  Each store must
# export record_store_export, and the installed update-apply must apply the
# sample script through it.
#
#   outside_store_test.sh CMAKE BUILD_DIR SOURCE_DIR SAMPLE_SCRIPT
set -euo pipefail
cmake=$1 build=$2 source=$3 sample=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

check_store() {  # how, library
  nm -D --defined-only "$2" | grep -qw record_store_export ||
    fail "$1: $2 does not export record_store_export"
  local out status=0
  out=$(LD_LIBRARY_PATH=$(dirname "$2") RECORD_STORE=$work/unused.db \
        "$prefix/bin/update-apply" "$sample" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "$1: update-apply exited $status: $out"
  # Our own store would have made this file; the outside one keeps nothing.
  [ ! -e "$work/unused.db" ] ||
    fail "$1: update-apply bound the installed store, not the outside one"
  echo "$1: store built and bound"
}

"$cmake" -S "$source/outside_store" -B "$work/with-cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake" --build "$work/with-cmake" >/dev/null
check_store find_package "$work/with-cmake/librecord_store.so"

mkdir -p "$work/with-pkg-config"
pkgconfig_dir=$(dirname "$(find "$prefix" -name update-plugin.pc)")
cflags=$(PKG_CONFIG_PATH=$pkgconfig_dir pkg-config --cflags update-plugin)
# shellcheck disable=SC2086  # the flags are words
cc -shared -fPIC $cflags "$source/outside_store/outside_store.c" \
  -o "$work/with-pkg-config/librecord_store.so"
check_store pkg-config "$work/with-pkg-config/librecord_store.so"
