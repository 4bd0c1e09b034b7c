#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The PostgreSQL extension (db/postgresql) against a real PostgreSQL 15 server of its own, which
# tests/postgresql/test_extension.sh starts from Debian's postgresql-15 in a temporary folder
# and stops on every exit: the module's exported symbols first, then every function against the
# command-line tool. Builds the module and the tool in the release tree of the test command
# (ENKRIPSI_PG_BUILD=DIR: in DIR instead).
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
build=${ENKRIPSI_PG_BUILD:-build/ci-release}
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake --preset ci-release -B "$build" >/dev/null
fi
cmake --build "$build" -j "${ENKRIPSI_JOBS:-$(nproc)}" --target enkripsi_postgresql enkripsi_tool \
  >/dev/null
module=$build/db/postgresql/enkripsi.so
[[ -f $module ]] || { echo "45-postgresql: no $module (pg_config or the server headers missing?)" >&2; exit 1; }

# The server looks up the magic block, _PG_init and the functions; nothing else is exported,
# the text API linked in included.
exported=$(nm -D --defined-only "$module" | awk '{ print $3 }' | sort | tr '\n' ' ')
want="Pg_magic_func _PG_init"
for f in decrypt decrypt_text encrypt encrypt_text rekey; do
  want+=" enkripsi_pg_$f pg_finfo_enkripsi_pg_$f"
done
want=$(tr ' ' '\n' <<<"$want" | sort | tr '\n' ' ')
[[ $exported == "$want" ]] ||
  { echo "45-postgresql: enkripsi.so exports '$exported', want '$want'" >&2; exit 1; }

env -u ENKRIPSI_KEY_TEXT -u ENKRIPSI_KEY_FILE \
  bash tests/postgresql/test_extension.sh "$build/db/postgresql" "$build/tool/enkripsi"
echo "45-postgresql: passed in $((SECONDS - start)) s"
