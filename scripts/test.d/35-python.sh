#!/usr/bin/env bash
# The Python package: installed offline from python/ into a fresh virtual environment of
# Debian's own /usr/bin/python3 (another Python may come first on PATH), with the build tools
# and pytest from Debian's packages, then its pytest suite run from outside the source tree, so
# that the installed package is the one tested; then a run under valgrind, which sees every write
# of the binding into its result objects. ENKRIPSI_PYTHON_VENV keeps the environment in
# that folder instead of a temporary one.
set -euo pipefail
cd "$(dirname "$0")/../.."
python=/usr/bin/python3

venv=${ENKRIPSI_PYTHON_VENV:-}
if [[ -z $venv ]]; then
  venv=$(mktemp -d)
  trap 'rm -rf "$venv"' EXIT
fi
"$python" -m venv --clear --system-site-packages "$venv"
# No index: everything the build needs is installed already.
"$venv/bin/python" -m pip install --no-build-isolation --no-index --no-deps --quiet \
  --disable-pip-version-check "$PWD/python"
# Neither a key text of the caller's nor an ini file's may reach the tests unasked.
root=$PWD
(cd "$venv" && env -u ENKRIPSI_KEY_TEXT "$venv/bin/python" -m pytest -q -p no:cacheprovider \
  "$root/python/tests")
# The interpreter's own allocator off, so that each object is a block of its own for memcheck.
PYTHONMALLOC=malloc valgrind -q --error-exitcode=1 --leak-check=full \
  --errors-for-leak-kinds=definite --show-leak-kinds=definite \
  "$venv/bin/python" "$root/python/tests/memcheck.py"
