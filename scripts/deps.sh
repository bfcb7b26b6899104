#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is
# missing.  Safe to run again: it does nothing on a machine that has them.
set -euo pipefail

packages=(
  cmake make g++ binutils pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  postgresql libpq-dev
  nlohmann-json3-dev help2man bash-completion
  # man -l renders the manual page in its test.
  man-db
  clang libclang-rt-14-dev
  python3 time
  dpkg-dev file
  # The Debian packages: their build and their check.
  build-essential debhelper lintian
  jq python3-csvkit csvkit
  # The Windows build: the cross compiler, GoogleTest's sources, and wine
  # (with its 32-bit part) to run the tests.
  g++-mingw-w64-i686 googletest wine wine32:i386
  # SQLite for the Windows DLL, made from Debian's source package
  # (scripts/fetch_sqlite.sh): apt-get source needs dpkg-dev, the
  # amalgamation tcl, and the ZIP check unzips with cmake and reads
  # resources with strings (binutils).
  tcl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  if [[ " ${missing[*]} " == *:i386\ * ]] &&
     ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The PostgreSQL server refuses to run as root; the tests' throwaway
# clusters run as this unprivileged user (scripts/pg_cluster.py).
if [ "$(id -u)" -eq 0 ] && ! getent passwd update_test >/dev/null; then
  useradd --system --no-create-home --shell /usr/sbin/nologin update_test
fi
