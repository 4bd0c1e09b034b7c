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
