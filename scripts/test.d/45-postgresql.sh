#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The PostgreSQL extension (db/postgresql) against a real PostgreSQL 15 server of its own, which
# tests/postgresql/test_extension.sh starts from Debian's postgresql-15 in a temporary folder
# and stops on every exit: the module's exported symbols first, then every function against the
# command-line tool; then the Debian package postgresql-15-enkripsi of dist/, when there. Builds
# the module and the tool in the release tree of the test command (ENKRIPSI_PG_BUILD=DIR: in DIR
# instead; ENKRIPSI_PG_DIST=DIR: the package of DIR instead of dist/).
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

# The Debian package that scripts/dist.sh made (stage 25 runs it first): its files where Debian's
# server looks, its dependencies, hardened and stripped as Debian builds, lintian clean, and the
# tests again on its own files (fewer rows: the same code, built another way).
version=$(sed -n 's/^project(enkripsi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=${ENKRIPSI_PG_DIST:-dist}/postgresql-15-enkripsi_${version}_$(dpkg --print-architecture).deb
if [[ ! -f $deb ]]; then
  echo "45-postgresql: no $deb (scripts/dist.sh makes it): the package is not checked"
else
  fail() {
    echo "45-postgresql: $deb: $*" >&2
    exit 1
  }
  packaged=$(mktemp -d)
  trap 'rm -rf "$packaged"' EXIT
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort | tr '\n' ' ')
  want="./usr/lib/postgresql/15/lib/enkripsi.so ./usr/share/doc/postgresql-15-enkripsi/changelog.gz"
  want+=" ./usr/share/doc/postgresql-15-enkripsi/copyright"
  want+=" ./usr/share/postgresql/15/extension/enkripsi--$version.sql"
  want+=" ./usr/share/postgresql/15/extension/enkripsi.control "
  [[ $files == "$want" ]] || fail "holds $files"
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == "postgresql-15, "*libc6* ]] || fail "depends on '$depends'"
  dpkg-deb -x "$deb" "$packaged/root"
  so=$packaged/root/usr/lib/postgresql/15/lib/enkripsi.so
  ! readelf -S "$so" | grep -qE '\.(symtab|debug_info|comment)' || fail "enkripsi.so is not stripped"
  segments=$(readelf -lW "$so")
  dynamic=$(readelf -dW "$so")
  imports=$(nm -D --undefined-only "$so")
  grep -q GNU_RELRO <<<"$segments" || fail "enkripsi.so: no RELRO"
  grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "enkripsi.so: no BIND_NOW"
  grep -qE ' __[a-z0-9_]+_chk@' <<<"$imports" || fail "enkripsi.so: no fortified call"
  grep -q ' __stack_chk_fail@' <<<"$imports" || fail "enkripsi.so: no stack protector"
  if ! lintian --fail-on error,warning "$deb" >"$packaged/lintian.log" 2>&1 ||
    grep -qE '^[EW]: ' "$packaged/lintian.log"; then
    fail "lintian: $(grep -E '^[EW]: ' "$packaged/lintian.log" || cat "$packaged/lintian.log")"
  fi
  mkdir "$packaged/module"
  cp "$so" "$packaged/root/usr/share/postgresql/15/extension"/enkripsi* "$packaged/module/"
  env -u ENKRIPSI_KEY_TEXT -u ENKRIPSI_KEY_FILE ENKRIPSI_PG_TEST_ROWS=2000 \
    bash tests/postgresql/test_extension.sh "$packaged/module" "$build/tool/enkripsi" >/dev/null
  echo "45-postgresql: $deb: files, dependencies, hardening, lintian and the tests passed"
fi
echo "45-postgresql: passed in $((SECONDS - start)) s"
