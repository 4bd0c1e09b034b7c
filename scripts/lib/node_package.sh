#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The npm package enkripsi (node/) as scripts/dist.sh ships it. Source it, then call (or run
# this file with the same arguments):
#   node_package TREE OUT [JOBS]
# packs enkripsi-VERSION.tgz into the folder OUT and prints its path: node/ with LICENSE, the
# sources of the enkripsi tree TREE that the addon builds on in deps/enkripsi (the modules the
# tree's CMakeLists.txt adds, without tests, documents, bindings or the message box), and the
# addon for this platform, built from exactly those packed sources by the package's own build
# script and put in prebuilds/PLATFORM-ARCH/. VERSION is the tree's (its CMakeLists.txt), set in
# the packed package.json. Nothing is downloaded (npm pack --offline).

# A subshell of its own: any failing step ends it with its status, and its temporaries go.
node_package() (
  set -euo pipefail
  local tree=$1 out=$2 build_jobs=${3:-$(nproc)} stage pkg_version platform tgz
  pkg_version=$(sed -n 's/^project(enkripsi VERSION \([0-9.]*\).*/\1/p' "$tree/CMakeLists.txt")
  [[ -n $pkg_version ]] || { echo "node_package: no version in $tree/CMakeLists.txt" >&2; return 1; }
  mkdir -p "$out"
  tree=$(cd "$tree" && pwd) out=$(cd "$out" && pwd)
  stage=$(mktemp -d)
  trap 'rm -rf "$stage" "$stage.log"' EXIT
  # The package folder as it is in the tree, without what a build there left behind.
  (cd "$tree/node" && tar cf - --exclude=./build --exclude=./prebuilds --exclude=./deps \
    --exclude=./node_modules --exclude='*.tgz' .) | (cd "$stage" && tar xf -)
  mkdir -p "$stage/deps/enkripsi"
  local parts=(CMakeLists.txt LICENSE cmake include platform crypto keytext entry textapi tool db)
  if [[ $(git -C "$tree" rev-parse --show-toplevel 2>/dev/null) == "$(cd "$tree" && pwd -P)" ]]; then
    # The files git keeps, as they are in the work tree.
    (cd "$tree" && git ls-files -z -- "${parts[@]}" | tar cf - --null -T -) |
      (cd "$stage/deps/enkripsi" && tar xf -)
  else
    (cd "$tree" && tar cf - "${parts[@]}") | (cd "$stage/deps/enkripsi" && tar xf -)
  fi
  (cd "$stage" && npm pkg set "version=$pkg_version")
  # The prebuilt addon is the packed sources built as a user's machine would build them.
  platform=$(node -p 'process.platform + "-" + process.arch')
  ENKRIPSI_BUILD_JOBS=$build_jobs node "$stage/scripts/build.cjs" >"$stage.log" 2>&1 ||
    { cat "$stage.log" >&2; exit 1; }
  mkdir -p "$stage/prebuilds/$platform"
  strip --strip-unneeded -o "$stage/prebuilds/$platform/enkripsi.node" \
    "$stage/build/Release/enkripsi.node"
  rm -rf "$stage/build"
  tgz=$(cd "$stage" && npm pack --offline --silent --pack-destination "$out")
  echo "$out/$tgz"
)

# Run rather than sourced: pack as the arguments say.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  node_package "$@"
fi
