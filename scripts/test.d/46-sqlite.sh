#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Debian package of the SQLite extension, libsqlite3-mod-enkripsi, from dist/ as
# scripts/dist.sh made it (the packaging stage runs it first): its fields, its files, the
# module stripped and hardened and exporting its entry point alone, lintian without an error or
# a warning, apt able to install it; then the module as installed, loaded by its name alone
# from the library folder into the sqlite3 shell and Python's sqlite3, against the known
# answers of tests/data/enkripsi.vec. Builds nothing; takes seconds. ENKRIPSI_SQLITE_DEB names
# another package file.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
root=$PWD
version=$(sed -n 's/^project(enkripsi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb=${ENKRIPSI_SQLITE_DEB:-dist/libsqlite3-mod-enkripsi_${version}_$arch.deb}
failures=0
fail() {
  echo "46-sqlite: FAIL: $*" >&2
  failures=$((failures + 1))
}
[[ -f $deb ]] || {
  echo "46-sqlite: no $deb: run scripts/dist.sh first (stage 25-packaging does)" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# ---- The package ----
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == libsqlite3-mod-enkripsi && $(field Version) == "$version" ]] ||
  fail "package name or version: $(field Package) $(field Version)"
[[ $(field Section) == libs ]] || fail "section '$(field Section)'"
[[ $(field Multi-Arch) == same ]] || fail "Multi-Arch '$(field Multi-Arch)'"
for d in 'libsqlite3-0 (>= 3.31)' libc6 libstdc++6; do
  field Depends | grep -qF -- "$d" || fail "does not depend on $d: $(field Depends)"
done
# The text API is linked in: no package of enkripsi is needed beside it.
! field Depends | grep -q libenkripsi || fail "depends on the library: $(field Depends)"
lib=./usr/lib/$multiarch
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$scratch/files"
printf '%s\n' "$lib/mod_enkripsi.so" ./usr/share/lintian/overrides/libsqlite3-mod-enkripsi \
  ./usr/share/doc/libsqlite3-mod-enkripsi/changelog.gz \
  ./usr/share/doc/libsqlite3-mod-enkripsi/copyright | sort |
  cmp -s - "$scratch/files" || fail "holds: $(cat "$scratch/files")"
[[ $(dpkg-deb --info "$deb" triggers) == "activate-noawait ldconfig" ]] ||
  fail "does not trigger ldconfig"

dpkg-deb -x "$deb" "$scratch/root"
module=$scratch/root/usr/lib/$multiarch/mod_enkripsi.so
! readelf -S "$module" | grep -qE '\.(symtab|debug_info|comment)' || fail "the module is not stripped"
segments=$(readelf -lW "$module")
dynamic=$(readelf -dW "$module")
imports=$(nm -D --undefined-only "$module")
exports=$(nm -D --defined-only "$module" | awk '{ print $3 }')
grep -q GNU_RELRO <<<"$segments" || fail "no RELRO"
grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "no BIND_NOW"
grep -qF 'Library soname: [mod_enkripsi.so]' <<<"$dynamic" || fail "SONAME: $dynamic"
grep -q ' __stack_chk_fail@' <<<"$imports" || fail "no stack protector"
grep -qE ' __[a-z0-9_]+_chk@' <<<"$imports" || fail "no fortified call"
# SQLite's functions come through the table it hands the entry point, never from libsqlite3.
! grep -q sqlite3 <<<"$imports" || fail "imports from SQLite: $(grep sqlite3 <<<"$imports")"
[[ $exports == sqlite3_extension_init ]] || fail "exports: $exports"

if ! lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
  grep -qE '^[EW]: ' "$scratch/lintian.log"; then
  fail "lintian: $(grep -E '^[EW]: ' "$scratch/lintian.log" || cat "$scratch/lintian.log")"
fi
apt-get install -s -q "$root/$deb" >"$scratch/apt.log" 2>&1 ||
  fail "apt-get cannot install it: $(tail -5 "$scratch/apt.log")"
grep -q '^Inst libsqlite3-mod-enkripsi ' "$scratch/apt.log" || fail "apt-get would not install it"

# ---- The module as installed, loaded by name ----
# The first record of each key text of the known answers that the environment can hold.
mapfile -t vectors < <(awk -F' = ' '
  $1 == "KeyText" { key = $2 } $1 == "Input" { input = $2 }
  $1 == "Output" && key !~ /00/ && length(input) <= 64 { print key "|" input "|" $2 }
' tests/data/enkripsi.vec)
((${#vectors[@]} > 0)) || fail "no known answers read"
export LD_LIBRARY_PATH=$scratch/root/usr/lib/$multiarch
unset ENKRIPSI_KEY_TEXT ENKRIPSI_KEY_FILE ENKRIPSI_OLD_KEY_TEXT ENKRIPSI_OLD_KEY_FILE
for v in "${vectors[@]}"; do
  IFS="|" read -r key input output <<<"$v"
  got=$(cd "$scratch" && sqlite3 -bail :memory: '.load mod_enkripsi' \
    "SELECT enkripsi_encrypt(X'$input', X'$key'), hex(enkripsi_decrypt('$output', X'$key'))")
  [[ $got == "$output|$input" ]] || fail "sqlite3, key $key, input $input: $got"
done
IFS="|" read -r key input output <<<"${vectors[0]}"
got=$(cd "$scratch" && /usr/bin/python3 - "$key" "$input" <<'PY'
import sqlite3, sys
db = sqlite3.connect(":memory:")
db.enable_load_extension(True)
db.load_extension("mod_enkripsi")
key, data = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2])
print(db.execute("SELECT enkripsi_encrypt(?, ?)", (data, key)).fetchone()[0])
PY
)
[[ $got == "$output" ]] || fail "Python's sqlite3: $got"

if ((failures > 0)); then
  echo "46-sqlite: $failures failed" >&2
  exit 1
fi
echo "46-sqlite: passed: package, lintian, the module by name in sqlite3 and Python (${#vectors[@]} known answers, $((SECONDS - start)) s)"
