#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The shell scripts (scripts/, the stages in scripts/test.d/, the libraries they source and the
# test scripts under tests/) are shellcheck clean at its default severity, with the settings of
# .shellcheckrc. Fails with every finding; a line that is right as it stands carries a
# `# shellcheck disable=SCnnnn` with its reason.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t files < <(git ls-files 'scripts/*.sh' 'tests/*.sh')
if ! shellcheck "${files[@]}"; then
  echo "11-shellcheck: the findings above are in the shell scripts" >&2
  exit 1
fi
echo "11-shellcheck: ${#files[@]} shell scripts clean"

# Every script the README names, and every stage, runs as the README shows it (`scripts/x.sh`),
# so git must hold it with its run bit: a checkout without it fails only for the user.
mapfile -t named < <(grep -o '[A-Za-z0-9_./-]*\.sh' README.md | sort -u)
not_executable=()
for f in "${named[@]}" scripts/test.d/*.sh; do
  mode=$(git ls-files -s -- "$f" | cut -d' ' -f1)
  [[ -z $mode || $mode == 100755 ]] || not_executable+=("$f")
done
if ((${#not_executable[@]})); then
  echo "11-shellcheck: git holds these without a run bit (git update-index --chmod=+x):" \
    "${not_executable[*]}" >&2
  exit 1
fi
echo "11-shellcheck: every script the README names and every stage is executable in git"
