#!/usr/bin/env bash
# The main job: installs what is missing, builds the release tree and runs the tool's
# self-tests and an example encryption. Arguments, if any, are passed to the tool instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
tool=build/release/tool/enkripsi
if [[ $# -gt 0 ]]; then
  exec "$tool" "$@"
fi
"$tool" selftest
# The example uses a throw-away key text; deployments configure their own.
ENKRIPSI_KEY_TEXT=${ENKRIPSI_KEY_TEXT-example} "$tool" encrypt "Hello, enkripsi"
