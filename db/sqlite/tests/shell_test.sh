#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The SQLite extension in the sqlite3 shell, loaded as its users load it (".load ./mod_enkripsi"
# beside the module, the suffix left to the shell), against the command-line tool's output:
# a column encrypted and decrypted, NULLs, an error for a text that is not Base64, and a column
# re-keyed in one UPDATE after a check of a known row. The environment names the module
# (ENKRIPSI_SQLITE_MODULE), the shell (ENKRIPSI_SQLITE_SHELL) and the tool (ENKRIPSI_TOOL).
set -euo pipefail
module=${ENKRIPSI_SQLITE_MODULE:?}
shell=${ENKRIPSI_SQLITE_SHELL:-sqlite3}
tool=${ENKRIPSI_TOOL:?}
unset ENKRIPSI_KEY_TEXT ENKRIPSI_KEY_FILE ENKRIPSI_OLD_KEY_TEXT ENKRIPSI_OLD_KEY_FILE
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$module" "$work/mod_enkripsi.so"
cd "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# sql DB SQL...: the shell's output of the statements, the extension loaded first.
sql() {
  local db=$1
  shift
  "$shell" -bail -batch "$db" ".load ./mod_enkripsi" "$@"
}

printf '%s\n' 'Hello, enkripsi' 'Rahasia' 'Grüße, 東京' 'a line with  two blanks' >lines.txt
ENKRIPSI_KEY_TEXT=example "$tool" encrypt <lines.txt >stored.txt
ENKRIPSI_KEY_TEXT='Rahasia!' "$tool" encrypt <lines.txt >rekeyed.txt
printf 'example\n' >old.key
chmod 600 old.key

# A column of values encrypted, with the key from the environment and as an argument.
sql t.db "CREATE TABLE t(id INTEGER PRIMARY KEY, value TEXT, secret TEXT)"
while IFS= read -r line; do
  sql t.db "INSERT INTO t(value) VALUES ('${line//\'/\'\'}')"
done <lines.txt
sql t.db "INSERT INTO t(value) VALUES (NULL)"
ENKRIPSI_KEY_TEXT=example sql t.db "UPDATE t SET secret = enkripsi_encrypt(value)"
got=$(sql t.db "SELECT secret FROM t WHERE value IS NOT NULL ORDER BY id")
[[ $got == "$(cat stored.txt)" ]] || fail "encrypted column: $got"
got=$(sql t.db "SELECT enkripsi_encrypt(value, 'example') FROM t WHERE id <= 4 ORDER BY id")
[[ $got == "$(cat stored.txt)" ]] || fail "key argument: $got"
got=$(sql t.db "SELECT count(*) FROM t WHERE secret IS NULL AND value IS NULL")
[[ $got == 1 ]] || fail "NULL row: $got"
got=$(ENKRIPSI_KEY_TEXT=example sql t.db \
  "SELECT CAST(enkripsi_decrypt(secret) AS TEXT) FROM t WHERE secret IS NOT NULL ORDER BY id")
[[ $got == "$(cat lines.txt)" ]] || fail "decrypted column: $got"
got=$(ENKRIPSI_KEY_TEXT=example sql t.db \
  "SELECT id FROM t WHERE secret = enkripsi_encrypt('Rahasia')")
[[ $got == 2 ]] || fail "search by equality: $got"

# A stored text that is not Base64: an error that says so, and the shell's status.
if out=$(sql t.db "SELECT enkripsi_decrypt('not Base64!', 'example')" 2>&1); then
  fail "decrypting a text that is not Base64 succeeded: $out"
fi
[[ $out == *"enkripsi_decrypt: the stored text is not Base64"* ]] || fail "message: $out"
# No key configured: the error names the sources.
if out=$(sql t.db "SELECT enkripsi_encrypt('x')" 2>&1); then
  fail "encrypting without a key text succeeded: $out"
fi
[[ $out == *ENKRIPSI_KEY_TEXT*ENKRIPSI_KEY_FILE*enkripsi.ini* ]] || fail "message: $out"

# The column re-keyed in one transaction: the known row checked first, under the old key file
# and the new key text, as the tool's rekey re-keys the same stored texts.
ENKRIPSI_KEY_TEXT='Rahasia!' "$tool" rekey --old-key-file old.key \
  --verify "$(head -n1 stored.txt):Hello, enkripsi" <stored.txt >tool-rekeyed.txt
cmp -s rekeyed.txt tool-rekeyed.txt || fail "the tool's rekey differs from its encrypt"
# The guard of the README: a CHECK that fails unless the known row holds, the shell stopped by
# -bail, the transaction rolled back with it.
rotate() {
  "$shell" -bail -batch t.db <<'SQL'
.load ./mod_enkripsi
BEGIN;
CREATE TEMP TABLE guard(known_row_holds CHECK (known_row_holds IS 1));
INSERT INTO guard VALUES ((SELECT CAST(enkripsi_decrypt(enkripsi_rekey(secret)) AS TEXT)
  = 'Hello, enkripsi' FROM t WHERE id = 1));
UPDATE t SET secret = enkripsi_rekey(secret);
COMMIT;
SQL
}
printf 'not the old one\n' >wrong.key
if out=$(ENKRIPSI_OLD_KEY_FILE=wrong.key ENKRIPSI_KEY_TEXT='Rahasia!' rotate 2>&1); then
  fail "rotation under a wrong old key text succeeded: $out"
fi
[[ $out == *"CHECK constraint failed"* ]] || fail "wrong old key: $out"
got=$(sql t.db "SELECT secret FROM t WHERE secret IS NOT NULL ORDER BY id")
[[ $got == "$(cat stored.txt)" ]] || fail "column after the failed check: $got"
ENKRIPSI_OLD_KEY_FILE=old.key ENKRIPSI_KEY_TEXT='Rahasia!' rotate || fail "rotation failed"
got=$(sql t.db "SELECT secret FROM t WHERE secret IS NOT NULL ORDER BY id")
[[ $got == "$(cat tool-rekeyed.txt)" ]] || fail "re-keyed column: $got"
got=$(sql t.db "SELECT count(*) FROM t WHERE secret IS NULL")
[[ $got == 1 ]] || fail "NULL after rekey: $got"
# With both key texts as arguments, back again.
sql t.db "UPDATE t SET secret = enkripsi_rekey(secret, 'Rahasia!', 'example')"
got=$(sql t.db "SELECT secret FROM t WHERE secret IS NOT NULL ORDER BY id")
[[ $got == "$(cat stored.txt)" ]] || fail "re-keyed back: $got"

if ((failures > 0)); then
  echo "shell_test: $failures failed" >&2
  exit 1
fi
echo "shell_test: passed"
