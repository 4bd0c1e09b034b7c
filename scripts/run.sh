#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The main job: installs what is missing, builds the tool in the release tree and runs its
# self-tests and an example encryption. Arguments, if any, are passed to the tool instead, in the
# caller's working directory (relative paths mean what they say there). Standard output carries
# the tool's output and nothing else: setup and build report on standard error.
#   ENKRIPSI_SKIP_SETUP=1   skip the package installation (scripts/setup.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A subshell: the build runs in the tree, the tool where it was called.
(
  if [[ ${ENKRIPSI_SKIP_SETUP-} != 1 ]]; then
    bash "$root/scripts/setup.sh"
  fi
  cd "$root"
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target enkripsi_tool
) >&2
tool=$root/build/release/tool/enkripsi
if [[ $# -gt 0 ]]; then
  exec "$tool" "$@"
fi
"$tool" selftest
# The example uses a throw-away key text; deployments configure their own.
ENKRIPSI_KEY_TEXT=${ENKRIPSI_KEY_TEXT-example} "$tool" encrypt "Hello, enkripsi"
