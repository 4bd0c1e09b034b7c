#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# installed_consumers.sh BUILD_DIR SOURCE_DIR SCRATCH VERSION: installs the build's runtime and
# development files with cmake --install --prefix into SCRATCH, then builds the text consumer
# against that tree through find_package(enkripsi) with enkripsi::text and through pkg-config's
# enkripsi-text, and runs both.
set -euo pipefail
build=$1 source=$2 scratch=$3 version=$4
rm -rf "$scratch"
mkdir -p "$scratch/pc"
prefix=$scratch/prefix
for component in runtime dev; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
libdir=$(dirname "$(find "$prefix" -name enkripsi-text.pc)")/..
[[ -f $prefix/include/enkripsi/text.h ]] || { echo "no include/enkripsi/text.h installed" >&2; exit 1; }
want=$'encrypted atVS0o5yFqUwjPRsPCEd\ndecrypted Hello, enkripsi\nversion '"$version"
check() { # check NAME COMMAND...
  local name=$1 out
  shift
  out=$("$@") || { echo "$name: the consumer failed" >&2; exit 1; }
  [[ $out == "$want" ]] || { echo "$name: the consumer printed '$out'" >&2; exit 1; }
  echo "$name: passed"
}
cmake -S "$source/tests/consumers/find_package" -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  >/dev/null
cmake --build "$scratch/cmake" --target text_consumer >/dev/null
check "find_package(enkripsi), enkripsi::text" "$scratch/cmake/text_consumer"
PKG_CONFIG_LIBDIR=$libdir/pkgconfig make -s -C "$scratch/pc" \
  -f "$source/tests/consumers/pkg_config/Makefile" text_consumer
check "pkg-config enkripsi-text" env LD_LIBRARY_PATH="$libdir" "$scratch/pc/text_consumer"
