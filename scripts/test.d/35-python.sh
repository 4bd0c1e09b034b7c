#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Python package: installed offline from python/ into a fresh virtual environment of
# Debian's own /usr/bin/python3 (another Python may come first on PATH), with the build tools
# and pytest from Debian's packages, then its pytest suite run from outside the source tree, so
# that the installed package is the one tested; then a run under valgrind, which sees every
# write of the binding into its result objects; last the wheel, as the artifact script makes
# it, installed alone into an environment without Debian's packages. ENKRIPSI_PYTHON_VENV keeps
# the first environment in that folder instead of a temporary one.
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
(cd "$venv" && env -u ENKRIPSI_KEY_TEXT -u ENKRIPSI_KEY_FILE "$venv/bin/python" -m pytest -q \
  -p no:cacheprovider "$root/python/tests")
# The interpreter's own allocator off, so that each object is a block of its own for memcheck.
PYTHONMALLOC=malloc valgrind -q --error-exitcode=1 --leak-check=full \
  --errors-for-leak-kinds=definite --show-leak-kinds=definite \
  "$venv/bin/python" "$root/python/tests/memcheck.py"

# The wheel needs nothing beside it: the library is linked in.
wheels=$(mktemp -d)
trap 'rm -rf "$wheels"; [[ -n ${ENKRIPSI_PYTHON_VENV:-} ]] || rm -rf "$venv"' EXIT
"$python" -m pip wheel --no-build-isolation --no-deps --no-index --quiet \
  --disable-pip-version-check -w "$wheels" "$root/python"
"$python" -m venv "$wheels/venv"
"$wheels/venv/bin/python" -m pip install --no-index --quiet --disable-pip-version-check \
  "$wheels"/enkripsi-*.whl
(cd "$wheels" && "$wheels/venv/bin/python" -c '
import enkripsi
assert enkripsi.encrypt(b"Hello, enkripsi", b"example") == "atVS0o5yFqUwjPRsPCEd"
assert enkripsi.decrypt_many(["Y2BP"], b"example") == [b"ABC"]
')
echo "35-python: passed (package, valgrind, wheel)"
