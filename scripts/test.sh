#!/usr/bin/env bash
# Builds and runs the whole test suite: every stage must pass. Used by CI as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
stage() { printf '\n==== %s ====\n' "$*"; }

# Optimised build with warnings as errors, then the same sources under ASan and UBSan.
for preset in ci-release ci-debug-asan; do
  stage "native build and tests: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --preset "$preset" -j "$jobs"
done

# Further stages (the 32-bit Windows build under Wine, real-window dialog tests) add
# themselves as scripts/test.d/NN-name.sh; each one exits non-zero on failure.
if [[ -d scripts/test.d ]]; then
  for s in scripts/test.d/*.sh; do
    [[ -e $s ]] || continue
    stage "$(basename "$s" .sh)"
    bash "$s"
  done
fi
