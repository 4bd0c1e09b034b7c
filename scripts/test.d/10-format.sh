#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The tree is clang-format clean (.clang-format at the root), so formatting never shows up in a
# review, and every source file says its licence in its first comment (the SPDX line, within its
# first three lines), so a file copied out of the tree still carries it. Fails with the files and
# lines that differ; `clang-format -i FILE` mends the first.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "10-format: the files above are not clang-format clean" >&2
  exit 1
fi
echo "10-format: ${#files[@]} files clang-format clean"

mapfile -t sources < <(git ls-files '*.c' '*.h' '*.cpp' '*.py' '*.pyi' '*.sh' '*.cmake' '*.pas' \
  '*.js' '*.mjs' '*.cjs' '*.ts' '*.sql' '*CMakeLists.txt' '*Makefile' '*.toml' '*.pc.in' \
  '*.cmake.in' 'tool/completions/*')
missing=0
for f in "${sources[@]}"; do
  if ! head -n 3 "$f" | grep -q 'SPDX-License-Identifier: BSD-2-Clause'; then
    echo "$f: no SPDX-License-Identifier line in its first comment" >&2
    missing=1
  fi
done
if ((missing)); then
  echo "10-format: the files above do not say their licence" >&2
  exit 1
fi
echo "10-format: ${#sources[@]} source files say their licence"
