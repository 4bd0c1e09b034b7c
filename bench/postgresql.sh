#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The PostgreSQL extension's figures for scripts/benchmark.sh, on a server of its own
# (tests/postgresql/cluster.sh, Debian's postgresql-15 run from a temporary folder):
#
#   bench/postgresql.sh MODULE_DIR LINES TEXTS KEY_FILE RUNS
#
# LINES holds the values (one a line, printable ASCII), TEXTS the tool's Base64 text of each
# under the key text of KEY_FILE. The rows are loaded as bytea values, checked once to encrypt to
# the tool's texts, then timed in turn, RUNS times, after one run of each to warm up:
#   SELECT count(enkripsi_encrypt(v)) FROM t   with no parallel worker, and with 4 (forced)
#   SELECT count(encrypt(v, KEY, 'aes')) FROM t   pgcrypto, as a yardstick, no parallel worker
# Prints "SERIAL_S PARALLEL_S PGCRYPTO_S WORKERS" (the medians, and the workers launched in the
# parallel plan); exits non-zero when a text differs from the tool's or no worker is launched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
module_dir=$1 lines=$2 texts=$3 key_file=$4 runs=$5
# shellcheck source=tests/postgresql/cluster.sh
source "$root/tests/postgresql/cluster.sh"
# A folder of its own, open to the server's account.
work=$(mktemp -d)
chmod 755 "$work"
trap 'pg_cluster_stop; rm -rf "$work"' EXIT
pg_cluster_start "$work/cluster" "$module_dir"

# The key file as the server's account owns it; the values beside their texts for COPY (CSV
# with control characters as delimiter and quote, so that every printable byte stands as it is).
key=$work/bench.key
cp "$key_file" "$key"
chmod 600 "$key"
[[ $(id -u) -ne 0 ]] || chown "$PG_OWNER:" "$key"
paste -d $'\x01' "$lines" "$texts" >"$work/rows.csv"
sql() { pg_psql -At "$@"; }
sql >/dev/null <<EOF
CREATE EXTENSION enkripsi;
CREATE EXTENSION pgcrypto;
CREATE TABLE loaded (line text, s text);
\\copy loaded FROM '$work/rows.csv' WITH (FORMAT csv, DELIMITER E'\\x01', QUOTE E'\\x02')
CREATE TABLE t AS SELECT convert_to(line, 'UTF8') AS v, s FROM loaded;
DROP TABLE loaded;
VACUUM ANALYZE t;
EOF
rm -f "$work/rows.csv"
set_key="SET enkripsi.key_file = '$key';"
serial="SET max_parallel_workers_per_gather = 0;"
parallel="SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0;
  SET min_parallel_table_scan_size = 0; SET max_parallel_workers_per_gather = 4;"
differ=$(sql -c "$set_key $serial SELECT count(*) FROM t WHERE enkripsi_encrypt(v) <> s")
[[ $differ == 0 ]] || { echo "postgresql: $differ texts differ from the tool's" >&2; exit 1; }
plan=$(sql -c "$set_key $parallel EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF)
  SELECT count(enkripsi_encrypt(v)) FROM t")
[[ $plan =~ Workers\ Launched:\ ([0-9]+) && ${BASH_REMATCH[1]} -gt 0 ]] ||
  { echo "postgresql: no parallel worker launched: $plan" >&2; exit 1; }
workers=${BASH_REMATCH[1]}
# The texts have been checked: the timed table holds the values alone, as narrow as the rows of a
# column of 16-byte values are.
sql -c "CREATE TABLE values_only AS SELECT v FROM t" -c "DROP TABLE t" \
  -c "ALTER TABLE values_only RENAME TO t" -c "VACUUM ANALYZE t" >/dev/null

# One session, the three queries in turn, run after run; psql's \timing gives each one's time.
encrypt="SELECT count(enkripsi_encrypt(v)) FROM t;"
pgcrypto="SELECT count(encrypt(v, '\\x000102030405060708090a0b0c0d0e0f'::bytea, 'aes')) FROM t;"
{
  echo "$set_key"
  for ((i = 0; i <= runs; i++)); do
    printf '%s\n\\timing on\n%s\n\\timing off\n' "$serial" "$encrypt"
    printf '%s\n\\timing on\n%s\n\\timing off\n' "$parallel" "$encrypt"
    printf '%s\n\\timing on\n%s\n\\timing off\n' "$serial" "$pgcrypto"
  done
} | sql >"$work/times.txt"
# Every fourth line is a count, the others the times: serial, parallel, pgcrypto, run after
# run; the first run of each (the warm-up) is left out.
grep '^Time: ' "$work/times.txt" | awk -v workers="$workers" '
  { t[NR] = $2 / 1000 }
  function median(k,   n, i, j, v, tmp) {
    n = 0
    for (i = k + 3; i <= NR; i += 3) v[++n] = t[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { tmp = v[i]; v[i] = v[j]; v[j] = tmp }
    return v[int((n + 1) / 2)]
  }
  END { printf "%.4f %.4f %.4f %d\n", median(1), median(2), median(3), workers }'
