#!/usr/bin/env bash
# Builds a record store outside the tree against an installed tree, once
# with find_package(UpdatePlugin) and once with pkg-config.  Each store must
# export record_store_export, and the installed update-apply must apply the
# sample script through it.  The tree is staged under ROOT for PREFIX (as
# dpkg-deb -x or DESTDIR leave it), so the pkg-config file names PREFIX's
# paths and is read with PKG_CONFIG_SYSROOT_DIR.
#
#   outside_store_test.sh SAMPLE ROOT PREFIX                  a tree already staged
#   outside_store_test.sh SAMPLE --install CMAKE BUILD PREFIX  stages BUILD first
set -euo pipefail
sample=$1
source=$(cd "$(dirname "$0")" && pwd)/outside_store
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake=cmake
if [ "$2" = --install ]; then
  cmake=$3 root=$work/root prefix=$5
  DESTDIR=$root "$cmake" --install "$4" >/dev/null
else
  root=$(cd "$2" && pwd) prefix=$3
fi
installed=$root$prefix

check_store() {  # how, library
  nm -D --defined-only "$2" | grep -qw record_store_export ||
    fail "$1: $2 does not export record_store_export"
  local out status=0
  out=$(LD_LIBRARY_PATH=$(dirname "$2") RECORD_STORE=$work/unused.db \
        "$installed/bin/update-apply" "$sample" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "$1: update-apply exited $status: $out"
  # Our own store would have made this file; the outside one keeps nothing.
  [ ! -e "$work/unused.db" ] ||
    fail "$1: update-apply bound the installed store, not the outside one"
  echo "$1: store built and bound"
}

"$cmake" -S "$source" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$installed" >/dev/null
"$cmake" --build "$work/with-cmake" >/dev/null
check_store find_package "$work/with-cmake/librecord_store.so"

pc=$(find "$installed" -name update-plugin.pc)
[ -n "$pc" ] || fail "no update-plugin.pc under $installed"
pkg_config() {
  PKG_CONFIG_LIBDIR=$(dirname "$pc") PKG_CONFIG_PATH= pkg-config "$@" update-plugin
}
# As the installed system sees it: its own paths, not the staging root's
# (read trims the space pkg-config ends with).
read -r cflags < <(pkg_config --cflags)
[ "$cflags" = "-I$prefix/include/update-plugin" ] ||
  fail "pkg-config --cflags gives '$cflags', not -I$prefix/include/update-plugin"
plugindir=$(pkg_config --variable=plugindir)
[ -f "$root$plugindir/libupdate_plugin.so" ] ||
  fail "pkg-config's plugindir $plugindir does not hold the plug-in"

mkdir -p "$work/with-pkg-config"
cflags=$(PKG_CONFIG_SYSROOT_DIR=$root pkg_config --cflags)
# shellcheck disable=SC2086  # the flags are words
cc -shared -fPIC $cflags "$source/outside_store.c" \
  -o "$work/with-pkg-config/librecord_store.so"
check_store pkg-config "$work/with-pkg-config/librecord_store.so"
