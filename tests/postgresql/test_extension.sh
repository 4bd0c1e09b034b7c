#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The PostgreSQL extension against a real server: a private PostgreSQL 15 cluster (cluster.sh)
# with the extension built in MODULE_DIR, every function checked against the known answers of
# tests/data/enkripsi.vec and against the command-line tool TOOL on 200,000 rows of random
# bytes, in plain and in parallel plans; NULLs, texts that are not Base64, unusable key files,
# the settings' rules, a column re-keyed in one UPDATE behind the README's guard, code page 1252
# texts, a key file replaced between statements, the server's log free of every key text, and
# the extension dropped and created again.
#
#   test_extension.sh MODULE_DIR TOOL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
module_dir=$(cd "$1" && pwd)
tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
rows=${ENKRIPSI_PG_TEST_ROWS:-200000}
# shellcheck source=tests/postgresql/cluster.sh
source "$here/cluster.sh"

work=$(mktemp -d)
chmod 755 "$work"
trap 'pg_cluster_stop; rm -rf "$work"' EXIT
fail() {
  echo "postgresql: $*" >&2
  exit 1
}
say() { echo "postgresql: $*"; }

pg_cluster_start "$work/cluster" "$module_dir"
sql() { pg_psql -At "$@"; }
# check NAME WANT SQL: the query's output must be WANT.
check() {
  local got
  got=$(sql -c "$3") || fail "$1: the query failed: $3"
  [[ $got == "$2" ]] || fail "$1: got '$got', want '$2' from: $3"
}
# check_error NAME SQLSTATE SQL PATTERN...: the statements (run after SETUP_SQL, when set) fail
# with an ERROR of that SQLSTATE whose text holds every PATTERN (fixed strings).
check_error() {
  local name=$1 state=$2 statements=$3 out pattern
  shift 3
  if out=$(printf '\\set VERBOSITY verbose\n%s\n%s\n' "${setup_sql:-}" "$statements" |
    pg_psql -At 2>&1); then
    fail "$name: no error from: $statements"
  fi
  [[ $out == *"ERROR:  $state: "* ]] || fail "$name: not SQLSTATE $state: $out"
  for pattern in "$@"; do
    [[ $out == *"$pattern"* ]] || fail "$name: the error does not say '$pattern': $out"
  done
}

# Key files as the server's account owns them, mode 0600. The key texts are made for this run,
# so that the log check below looks for texts that appear nowhere else.
keys=$work/keys
mkdir -p "$keys"
chmod 755 "$keys"
# key_file NAME: writes standard input to the key file NAME, owned by the server's account.
key_file() {
  cat >"$keys/$1"
  chmod 600 "$keys/$1"
  [[ $(id -u) -ne 0 ]] || chown "$PG_OWNER:" "$keys/$1"
}
random_text() { od -An -N12 -tx1 /dev/urandom | tr -d ' \n'; }
old_key=kunci-lama-$(random_text)
new_key=kunci-baru-$(random_text)
other_key=kunci-lain-$(random_text)
printf '%s\n' "$old_key" | key_file old.key
printf '%s\r\n' "$new_key" | key_file new.key
printf '%s\n' "$other_key" | key_file other.key

# The data, and the tool's texts of it under the old and the new key text.
data=$work/data
mkdir -p "$data"
python3 "$here/make_data.py" "$data" "$rows" "$here/../data/enkripsi.vec"
"$tool" encrypt -k "$keys/old.key" <"$data/values.txt" >"$data/old.txt"
"$tool" encrypt -k "$keys/new.key" <"$data/values.txt" >"$data/new.txt"
"$tool" encrypt -k "$keys/old.key" <"$data/cp1252.bytes" >"$data/cp1252_old.txt"
paste "$data/values.copy" "$data/old.txt" "$data/new.txt" >"$data/rows.copy"
paste "$data/cp1252.txt" "$data/cp1252_old.txt" >"$data/cp1252.copy"
for f in "$data"/vec_keys/*; do key_file "vec_${f##*/}" <"$f"; done

# Every statement in the log, as an administrator may have it: no key text may reach it.
sql -c "ALTER SYSTEM SET log_statement = 'all'" -c "SELECT pg_reload_conf()" >/dev/null
sql <<EOF
CREATE EXTENSION enkripsi;
CREATE TABLE t (id int PRIMARY KEY, v bytea, cp1252 bool, s_old text, s_new text);
\\copy t FROM '$data/rows.copy'
CREATE TABLE vec (key text, input text, output text);
\\copy vec FROM '$data/vec.copy'
CREATE TABLE cp1252 (value text, stored text);
\\copy cp1252 FROM '$data/cp1252.copy'
ANALYZE;
EOF
check "data" "$rows" "SELECT count(*) FROM t"

# Known answers: each key text of the vectors, every input both ways.
for f in "$keys"/vec_*; do
  name=${f##*/vec_}
  check "known answers, $name" "0|t" "SET enkripsi.key_file = '$f';
    SELECT count(*) FILTER (WHERE enkripsi_encrypt(decode(input, 'hex')) <> output
                              OR enkripsi_decrypt(output) <> decode(input, 'hex')),
           count(*) > 0 FROM vec WHERE key = '$name'"
done
say "known answers of enkripsi.vec: passed"

# The tool's texts, in a plain plan and in parallel plans with workers.
set_old="SET enkripsi.key_file = '$keys/old.key';"
set_rekey="SET enkripsi.key_file = '$keys/new.key'; SET enkripsi.old_key_file = '$keys/old.key';"
# The text forms on the rows whose bytes are a code page 1252 text: the tool's texts of the bytes.
all_rows="SELECT count(*) FILTER (WHERE enkripsi_encrypt(v) IS DISTINCT FROM s_old),
  count(*) FILTER (WHERE enkripsi_decrypt(s_old) IS DISTINCT FROM v),
  count(*) FILTER (WHERE cp1252 AND enkripsi_encrypt(convert_from(v, 'WIN1252'), 'WIN1252')
                                    IS DISTINCT FROM s_old),
  count(*) FILTER (WHERE cp1252 AND enkripsi_decrypt(s_old, 'WIN1252')
                                    IS DISTINCT FROM convert_from(v, 'WIN1252')),
  count(*) FILTER (WHERE cp1252) > $rows / 4, count(*) FROM t"
rekey_rows="SELECT count(*) FILTER (WHERE enkripsi_rekey(s_old) IS DISTINCT FROM s_new),
  count(*) FROM t"
serial="SET max_parallel_workers_per_gather = 0;"
parallel="SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0;
  SET min_parallel_table_scan_size = 0; SET max_parallel_workers_per_gather = 4;"
check "the tool's texts" "0|0|0|0|t|$rows" "$serial $set_old $all_rows"
check "rekey, the tool's texts" "0|$rows" "$serial $set_rekey $rekey_rows"
for query in "$set_old $all_rows" "$set_rekey $rekey_rows"; do
  plan=$(sql -c "$parallel ${query%%SELECT*} EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) SELECT${query#*SELECT}")
  [[ $plan =~ Workers\ Launched:\ ([0-9]+) && ${BASH_REMATCH[1]} -gt 0 ]] ||
    fail "parallel: no worker launched: $plan"
done
check "parallel, the tool's texts" "0|0|0|0|t|$rows" "$parallel $set_old $all_rows"
check "parallel, rekey" "0|$rows" "$parallel $set_rekey $rekey_rows"
say "$rows rows against the tool, plain and parallel plans: passed"

# NULL in, NULL out: never a call, so not even a missing key file is an error.
check "NULL" "t|t|t|t|t|t|2" "RESET enkripsi.key_file;
  SELECT enkripsi_encrypt(NULL::bytea) IS NULL, enkripsi_encrypt(NULL::text, 'WIN1252') IS NULL,
    enkripsi_encrypt('x'::text, NULL) IS NULL, enkripsi_decrypt(NULL) IS NULL,
    enkripsi_decrypt(NULL, 'WIN1252') IS NULL, enkripsi_rekey(NULL) IS NULL,
    (SELECT count(*) FROM (VALUES (NULL::bytea), (NULL)) n(v) WHERE enkripsi_encrypt(v) IS NULL)"
check "NULL rows" "3|1" "$set_old
  SELECT count(*), count(enkripsi_decrypt(s)) FROM (VALUES (NULL), ('Yw=='), (NULL)) n(s)"
say "NULLs: passed"

# A stored text that is not canonical Base64.
setup_sql="$set_rekey"
for bad in "abc" "ab=c" "Yw=" "Yw===" "Yw==Yw==" "Y w==" "#abc" "YWJj\\n" "YWJj\\r\\n" "\\tYWJj"; do
  for call in "enkripsi_decrypt(E'$bad')" "enkripsi_decrypt(E'$bad', 'WIN1252')" \
    "enkripsi_rekey(E'$bad')"; do
    check_error "not Base64: $call" 22P02 "SELECT $call;" "not Base64"
  done
done
check_error "not Base64 in a column" 22P02 "SELECT count(enkripsi_decrypt(s))
  FROM (VALUES ('Yw=='), ('Y2A='), ('Y2A')) n(s);" "not Base64"
unset setup_sql
say "texts that are not Base64 (22P02): passed"

# Settings and key files that cannot be used: each ERROR names the setting, the file and the
# reason, and no key text.
check_error "not set" 55000 "RESET enkripsi.key_file; SELECT enkripsi_encrypt('\\x41');" \
  "enkripsi.key_file is not set"
check_error "old key not set" 55000 "SET enkripsi.key_file = '$keys/new.key';
  RESET enkripsi.old_key_file; SELECT enkripsi_rekey('Yw==');" "enkripsi.old_key_file is not set"
: | key_file empty.key
head -c 65537 /dev/zero | tr '\0' k | key_file large.key
printf '%s\n' "$old_key" | key_file shared.key
chmod 644 "$keys/shared.key"
printf '%s\n' "$old_key" | key_file group.key
chmod 640 "$keys/group.key"
mkdir "$keys/folder.key"
# name|SQLSTATE|reason
cases=("missing.key|58P01|No such file or directory" "empty.key|F0000|empty"
  "large.key|F0000|64 KiB" "shared.key|F0000|mode 0644" "group.key|F0000|mode 0640"
  "folder.key|F0000|Is a directory")
if [[ $(id -u) -eq 0 ]]; then
  printf '%s\n' "$old_key" >"$keys/root.key"
  chmod 600 "$keys/root.key"
  cases+=("root.key|F0000|not owned by the server's account")
fi
for item in "${cases[@]}"; do
  IFS='|' read -r name state reason <<<"$item"
  for call in "SET enkripsi.key_file = '$keys/$name'; SELECT enkripsi_encrypt('\\x41');" \
    "SET enkripsi.key_file = '$keys/$name'; SELECT enkripsi_decrypt('Yw==', 'WIN1252');"; do
    check_error "key file $name" "$state" "$call" "enkripsi.key_file" "$keys/$name" "$reason"
  done
  check_error "old key file $name" "$state" "SET enkripsi.key_file = '$keys/new.key';
    SET enkripsi.old_key_file = '$keys/$name'; SELECT enkripsi_rekey('Yw==');" \
    "enkripsi.old_key_file" "$keys/$name" "$reason"
done
say "unusable key files: passed"

# The settings: file names only, for superusers alone; the prefix is the extension's.
check "SHOW" "$keys/old.key" "SET enkripsi.key_file = '$keys/old.key'; SHOW enkripsi.key_file"
check_error "reserved prefix" 42602 "LOAD 'enkripsi'; SET enkripsi.key_text = 'x';" \
  "enkripsi.key_text"
sql -c "CREATE ROLE tamu LOGIN" -c "GRANT SELECT ON t TO tamu" -c "LOAD 'enkripsi'" \
  -c "ALTER SYSTEM SET enkripsi.key_file = '$keys/old.key'" -c "SELECT pg_reload_conf()" >/dev/null
tamu() { "$pg_bin/psql" -X -q -h "$PG_SOCKET" -U tamu -d postgres -v ON_ERROR_STOP=1 -At "$@"; }
# With the module loaded (by a first call), a non-superuser's SET is refused.
for statement in "SET enkripsi.key_file = '$keys/new.key'" \
  "SET enkripsi.old_key_file = '$keys/new.key'" \
  "SELECT set_config('enkripsi.key_file', '$keys/new.key', false)" \
  "ALTER SYSTEM SET enkripsi.key_file = '$keys/new.key'"; do
  if out=$(tamu -c "SELECT enkripsi_encrypt(v) IS NULL FROM t WHERE id = 1" -c "$statement" 2>&1); then
    fail "a non-superuser could run: $statement"
  fi
  [[ $out == *"permission denied"* ]] || fail "non-superuser: $statement: $out"
done
# Before the module is loaded the server keeps the value as a placeholder, and drops it (with a
# warning) when the module defines the setting: the configured key file stays in force.
got=$(tamu -c "SET enkripsi.key_file = '$keys/new.key'" \
  -c "SELECT enkripsi_encrypt(v) = s_old FROM t WHERE id = 1" -c "SHOW enkripsi.key_file" 2>&1)
[[ $got == *"permission denied"*$'\nt\n'"$keys/old.key" ]] ||
  fail "non-superuser: a SET before the first call: $got"
# With the module in session_preload_libraries (as the README advises), even that first SET is
# refused.
sql -c "ALTER SYSTEM SET session_preload_libraries = 'enkripsi'" -c "SELECT pg_reload_conf()" \
  >/dev/null
if out=$(tamu -c "SET enkripsi.key_file = '$keys/new.key'" 2>&1); then
  fail "a non-superuser's first SET passed with the module preloaded"
fi
[[ $out == *"permission denied"* ]] || fail "non-superuser, module preloaded: $out"
sql -c "ALTER SYSTEM RESET session_preload_libraries" -c "SELECT pg_reload_conf()" >/dev/null
say "settings (SHOW, superusers only, reserved prefix): passed"

# A key file replaced between two statements of one transaction is seen by the second, even in
# a PL/pgSQL function whose expression (and its cached key) lives on through the transaction;
# a setting changed between them too.
sql <<EOF >"$work/replaced.txt"
CREATE FUNCTION text_of(value bytea) RETURNS text LANGUAGE plpgsql
  AS \$\$ BEGIN RETURN enkripsi_encrypt(value); END \$\$;
BEGIN;
SET LOCAL enkripsi.key_file = '$keys/swap.key';
\\! cp -p "$keys/old.key" "$keys/swap.key.tmp" && mv "$keys/swap.key.tmp" "$keys/swap.key"
SELECT text_of(v) = s_old FROM t WHERE id = 1;
\\! cp -p "$keys/new.key" "$keys/swap.key.tmp" && mv "$keys/swap.key.tmp" "$keys/swap.key"
SELECT text_of(v) = s_new FROM t WHERE id = 1;
SET LOCAL enkripsi.key_file = '$keys/old.key';
SELECT text_of(v) = s_old FROM t WHERE id = 1;
COMMIT;
EOF
[[ $(tr '\n' ' ' <"$work/replaced.txt") == "t t t " ]] ||
  fail "a replaced key file or a changed setting: $(cat "$work/replaced.txt")"
say "key file replaced, setting changed within a transaction: passed"

# Code page 1252 texts: the host's bytes, as the tool encrypts them.
check "WIN1252" "0|6" "$set_old SELECT count(*) FILTER (WHERE enkripsi_encrypt(value, 'WIN1252')
  <> stored OR enkripsi_decrypt(stored, 'WIN1252') <> value), count(*) FROM cp1252"
check "UTF8 form" "0" "$set_old SELECT count(*) FROM t WHERE id <= 1000
  AND enkripsi_encrypt(encode(v, 'hex'), 'UTF8') <> enkripsi_encrypt(convert_to(encode(v, 'hex'), 'UTF8'))"
setup_sql=$set_old
check_error "no such character in WIN1252" 22P05 "SELECT enkripsi_encrypt('漢', 'WIN1252');" \
  "WIN1252"
check_error "no such byte in WIN1252" 22P05 \
  "SELECT enkripsi_decrypt(enkripsi_encrypt('\\x81'::bytea), 'WIN1252');" "WIN1252"
check_error "NUL in a text" 22021 \
  "SELECT enkripsi_decrypt(enkripsi_encrypt('\\x4100'::bytea), 'WIN1252');" "0x00"
check_error "unknown encoding" 22023 "SELECT enkripsi_encrypt('a', 'NO-SUCH-CODE');" \
  "NO-SUCH-CODE"
unset setup_sql
say "code page 1252 texts: passed"

# A column re-keyed in one UPDATE, behind the README's guard: the known row (id 1) must decrypt
# to its value through the re-key before anything changes. A wrong old key file fails the
# guard and changes nothing; the right one re-keys every row; a second run fails the guard.
known=$(sed -n '1s/^1\t\\\\x\([0-9a-f]*\)\t.*$/\1/p' "$data/values.copy")
guarded_rekey() {
  sql <<EOF
BEGIN;
SET LOCAL enkripsi.old_key_file = '$keys/$1';
SET LOCAL enkripsi.key_file = '$keys/new.key';
DO \$\$
BEGIN
  IF (SELECT enkripsi_decrypt(enkripsi_rekey(s_old)) FROM t WHERE id = 1)
      IS DISTINCT FROM '\\x$known'::bytea THEN
    RAISE EXCEPTION 'the known row does not decrypt under the old key file: nothing was changed';
  END IF;
END
\$\$;
UPDATE t SET s_old = enkripsi_rekey(s_old);
COMMIT;
EOF
}
sql -c "ALTER TABLE t ADD COLUMN s_before text" -c "UPDATE t SET s_before = s_old" >/dev/null
for wrong in other.key new.key; do
  if out=$(guarded_rekey "$wrong" 2>&1); then fail "the guard let $wrong through"; fi
  [[ $out == *"the known row does not decrypt"* ]] || fail "guard, $wrong: $out"
  check "guard, $wrong: nothing changed" 0 "SELECT count(*) FROM t WHERE s_old <> s_before"
done
guarded_rekey old.key >/dev/null || fail "the guarded re-key failed"
check "re-keyed column" "0|$rows" "SELECT count(*) FILTER (WHERE s_old IS DISTINCT FROM s_new),
  count(*) FROM t"
if out=$(guarded_rekey old.key 2>&1); then fail "a second re-key passed the guard"; fi
check "second run: nothing changed" 0 "SELECT count(*) FROM t WHERE s_old <> s_new"
say "column re-keyed in one UPDATE behind the guard: passed"

# Dropped and created again, the extension works as before.
sql -c "DROP EXTENSION enkripsi" >/dev/null
check "dropped" "0" "SELECT count(*) FROM pg_proc WHERE proname LIKE 'enkripsi%'"
sql -c "CREATE EXTENSION enkripsi" >/dev/null
check "created again" "t" "$set_old SELECT enkripsi_encrypt(v) = s_before FROM t WHERE id = 1"
say "DROP EXTENSION and CREATE EXTENSION again: passed"

# The server's log: every statement is there, and no key text.
grep -q 'statement: .*enkripsi_rekey' "$PG_LOG" || fail "the log holds no statement"
for text in "$old_key" "$new_key" "$other_key"; do
  ! grep -qF "$text" "$PG_LOG" || fail "a key text appears in the server's log"
done
say "server log with log_statement = 'all' holds no key text: passed"
