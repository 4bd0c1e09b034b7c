#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds and runs the whole test suite: every stage must pass. Used by CI as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
stages=0
stage() {
  printf '\n==== %s ====\n' "$*"
  stages=$((stages + 1))
}

# Optimised build with warnings as errors, then the same sources under ASan and UBSan.
for preset in ci-release ci-debug-asan; do
  stage "native build and tests: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --preset "$preset" -j "$jobs"
done

# Further stages, in order, as scripts/test.d/NN-name.sh (the tree clang-format clean, the shell
# scripts shellcheck clean, the 32-bit DLL under Wine, the packages and archives, the dialog as a
# real window on X11 and under Wine, the Python package, fuzzing, ThreadSanitizer, valgrind);
# each one exits non-zero on failure.
for s in scripts/test.d/*.sh; do
  stage "$(basename "$s" .sh)"
  bash "$s"
done

# Every stage exits the script on failure (set -e), so reaching here means all of them passed.
echo "stages: $stages passed, 0 failed"
