#!/usr/bin/env bash
# The tree is clang-format clean (.clang-format at the root), so formatting never shows up in a
# review. Fails with the files and lines that differ; `clang-format -i FILE` mends them.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "10-format: the files above are not clang-format clean" >&2
  exit 1
fi
echo "10-format: ${#files[@]} files clang-format clean"
