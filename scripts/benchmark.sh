#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Measures every figure of docs/performance.md in one run and prints each target as a ratio of
# figures from this same run, so the verdict holds on whatever machine runs it: builds the
# release tree, runs the benchmark program (repeated, medians), then times the command-line tool
# on generated 16-byte lines with one job and with every core beside a host making one export
# call per line (bench/export_lines.cpp) on the same input, re-keys the texts of those lines
# with one job, measures the tool's peak memory on
# those lines, on a large file of them and on one long line, and ends with the table of ratios
# (bench/ratios.py). A benchmark, not a test: it exits 0 whether targets are met or not, and
# non-zero only when something fails to run or two paths give different output.
#
#   scripts/benchmark.sh [benchmark program arguments]
#
# Settings (environment):
#   ENKRIPSI_BENCH_BUILD=DIR        build and run in DIR (a Release tree) instead of build/release
#   ENKRIPSI_BENCH_REPETITIONS=N    repetitions of each benchmark, medians reported (default 3)
#   ENKRIPSI_BENCH_RUNS=N           runs of each timing of the tool, median taken (default 5)
#   ENKRIPSI_BENCH_LINES=N          16-byte lines of the tool's input (default 1000000)
#   ENKRIPSI_BENCH_LINES_BIG=N      lines of the larger input the all-core ratio is also timed
#                                   on (default 5000000)
#   ENKRIPSI_BENCH_STARTS=N         starts of the tool on an empty input, this tree's and the
#                                   old revision's each (default 200)
#   ENKRIPSI_BENCH_OLD_REV=REV      the revision whose tool's start is the yardstick (default
#                                   40d1633); built once into build/bench-start-REV
#   ENKRIPSI_BENCH_BIG_MB=N         size of the large file and of the long line, MiB (default
#                                   128; 2048 for the 2 GB figures, which take minutes)
#   ENKRIPSI_BUILD_JOBS=N           parallel build jobs (default: one per core)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${ENKRIPSI_BENCH_BUILD:-build/release}
repetitions=${ENKRIPSI_BENCH_REPETITIONS:-3}
runs=${ENKRIPSI_BENCH_RUNS:-5}
lines=${ENKRIPSI_BENCH_LINES:-1000000}
lines_big=${ENKRIPSI_BENCH_LINES_BIG:-5000000}
starts=${ENKRIPSI_BENCH_STARTS:-200}
old_rev=${ENKRIPSI_BENCH_OLD_REV:-40d1633}
big_mb=${ENKRIPSI_BENCH_BIG_MB:-128}
if [[ $build == build/release ]]; then
  cmake --preset release >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "${ENKRIPSI_BUILD_JOBS:-$(nproc)}" --target enkripsi_bench enkripsi_tool enkripsi_export_lines \
  >/dev/null
# The PostgreSQL extension, where the server headers are (bench/postgresql.sh times it).
cmake --build "$build" -j "${ENKRIPSI_BUILD_JOBS:-$(nproc)}" --target enkripsi_postgresql \
  >/dev/null 2>&1 || echo "the PostgreSQL extension is not built: not measured" >&2
# The old revision's tool, for the start-up yardstick: a release build of the tool alone from
# that commit's tree, kept for later runs.
old_dir=build/bench-start-$old_rev
old_tool=$old_dir/build/tool/enkripsi
if [[ ! -x $old_tool ]] && git rev-parse --verify -q "$old_rev^{commit}" >/dev/null; then
  rm -rf "$old_dir"
  mkdir -p "$old_dir/src"
  git archive "$old_rev" | tar -x -C "$old_dir/src"
  cmake -S "$old_dir/src" -B "$old_dir/build" -DCMAKE_BUILD_TYPE=Release \
    -DENKRIPSI_BUILD_TESTS=OFF -DENKRIPSI_BUILD_BENCHMARKS=OFF -DENKRIPSI_INSTALL=OFF >/dev/null
  cmake --build "$old_dir/build" -j "${ENKRIPSI_BUILD_JOBS:-$(nproc)}" --target enkripsi_tool \
    >/dev/null
fi
[[ -x $old_tool ]] || echo "no tool of revision $old_rev: its start is not measured" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

echo "== Machine"
lscpu | grep -E '^(Model name|CPU family|Model|CPU\(s\)|Thread\(s\) per core|CPU max MHz):' |
  sed 's/  */ /g'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine moves the figures)"

echo
echo "== Benchmark program ($repetitions repetitions in random order, medians)"
# The library's paths at 1 MiB on every kernel and the plain path beside them, the plain C ICE2,
# the many-text 8-bit CFB per lane count beside the one-text path, the text cipher's batch
# beside its one-text path and on one thread beside every core, the block transform, key
# schedule and S-box table, SHA-512, Base64, the export and the allocation counts. The
# repetitions of all of them run in random order, so that a spell of other work on the machine
# falls on both figures of a ratio alike rather than on one of them.
filter='^BM_(EncryptCFB8bit|DecryptCFB8bit|EncryptCTR|DecryptCBC|DecryptCFBblock)/[a-z0-9]+/1048576$'
filter+='|^BM_EncryptCFB8bitTexts/.*/16$|^BM_EncryptCFB8bitTexts/(one-text|.*default)/1024$'
filter+='|^BM_TextCipher|^BM_Reference|^BM_Ice2|^BM_IceSBox|^BM_IceBlocks/|^BM_Sha512|^BM_Base64|^BM_EnkripsiExport|^BM_Allocations/'
"$build/bench/enkripsi_bench" --benchmark_filter="$filter" \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json "$@" |
  grep -Ev '_(mean|stddev|cv) '

echo
echo "== Command-line tool ($runs runs of each, medians)"
tool=$build/tool/enkripsi
export_lines=$build/bench/enkripsi_export_lines
# The same lines every run: 16 printable ASCII bytes each, from a fixed seed. The large file is
# those lines again and again; the long line is one line of printable bytes.
python3 - "$work" "$lines" "$big_mb" "$lines_big" <<'PY'
import random, sys
work, lines, big = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) << 20
lines_big = int(sys.argv[4])
rng = random.Random(20261222)
printable = bytes(range(0x20, 0x7F))
block = b"".join(bytes(rng.choice(printable) for _ in range(16)) + b"\n" for _ in range(lines))
with open(work + "/lines.txt", "wb") as f:
    f.write(block)
with open(work + "/big.txt", "wb") as f:
    for _ in range(0, big, len(block)):
        f.write(block)
# The larger input: the same lines again and again, lines_big of them (17 bytes each).
with open(work + "/lines_big.txt", "wb") as f:
    for _ in range(lines_big // lines):
        f.write(block)
    f.write(block[: (lines_big % lines) * 17])
table = bytes(printable[b % len(printable)] for b in range(256))
with open(work + "/long.txt", "wb") as f:
    chunk = 1 << 20
    for _ in range(big // chunk):
        f.write(rng.randbytes(chunk).translate(table))
    f.write(b"\n")
PY
export ENKRIPSI_KEY_TEXT=${ENKRIPSI_KEY_TEXT-Kunci-8!}

# One run: "seconds peak-KiB" of a command reading input into output. The time is the shell's
# microsecond clock around the run (GNU time's own figure has hundredths, a tenth of an all-core
# run); the peak comes from GNU time.
timed() {
  local input=$1 output=$2 start end
  shift 2
  # Truncating the last run's output would be timed with this one: remove it first.
  [[ -f $output ]] && rm -f -- "$output"
  start=${EPOCHREALTIME/[^0-9]/}  # microseconds, whatever the locale's decimal point
  if ! /usr/bin/time -f '%M' -o "$work/time" "$@" <"$input" >"$output" 2>"$work/stderr"; then
    echo "failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  end=${EPOCHREALTIME/[^0-9]/}
  awk -v us=$((end - start)) -v kb="$(tail -n 1 "$work/time")" 'BEGIN { printf "%.4f %d\n", us / 1e6, kb }'
}
# The median time and the largest peak of lines of "seconds peak-KiB".
median() {
  sort -n | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { print t[int((NR + 1) / 2)], m }'
}
# rekey's key texts in files, never on a command line: the old one is the lines' key text. Its
# guard is the first line's text and value.
printf '%s\n' "$ENKRIPSI_KEY_TEXT" >"$work/old.key"
printf '%s\n' "Kunci-baru-9?" >"$work/new.key"
# The four timings of the lines, taken in turn, run after run, so that a change in the
# machine's speed during the runs (other work starting or ending) moves all four alike. rekey
# reads the texts that encrypt --jobs 1 has just written.
for ((i = 0; i < runs; i++)); do
  timed "$work/lines.txt" "$work/out_export.txt" "$export_lines" >>"$work/times_export"
  timed "$work/lines.txt" "$work/out1.txt" "$tool" encrypt --jobs 1 >>"$work/times_one"
  timed "$work/lines.txt" "$work/outN.txt" "$tool" encrypt --jobs "$cores" >>"$work/times_all"
  ((i > 0)) || pair="$(head -n 1 "$work/out1.txt"):$(head -n 1 "$work/lines.txt")"
  timed "$work/out1.txt" "$work/rekeyed.txt" "$tool" rekey --jobs 1 --old-key-file "$work/old.key" \
    --key-file "$work/new.key" --verify "$pair" >>"$work/times_rekey"
done
read -r export_s export_kb < <(median <"$work/times_export")
read -r one one_kb < <(median <"$work/times_one")
read -r all all_kb < <(median <"$work/times_all")
read -r rekey rekey_kb < <(median <"$work/times_rekey")
"$tool" decrypt --key-file "$work/new.key" <"$work/rekeyed.txt" | cmp -s - "$work/lines.txt" ||
  { echo "the re-keyed texts do not decrypt to the lines under the new key text" >&2; exit 1; }
for out in out1 outN; do
  cmp -s "$work/out_export.txt" "$work/$out.txt" ||
    { echo "the tool ($out) and one export call per line give different output" >&2; exit 1; }
done
# The all-core ratio on the larger input, its two timings taken in turn as above.
for ((i = 0; i < runs; i++)); do
  timed "$work/lines_big.txt" "$work/big1.txt" "$tool" encrypt --jobs 1 >>"$work/times_big_one"
  timed "$work/lines_big.txt" "$work/bigN.txt" "$tool" encrypt --jobs "$cores" >>"$work/times_big_all"
done
read -r one_big _ < <(median <"$work/times_big_one")
read -r all_big _ < <(median <"$work/times_big_all")
cmp -s "$work/big1.txt" "$work/bigN.txt" ||
  { echo "the tool gives different output with --jobs 1 and --jobs $cores" >&2; exit 1; }
rm -f "$work/big1.txt" "$work/bigN.txt"

# The tool's start on an empty input, this tree's and the old revision's: rounds of 20 starts
# of each in turn, so that other work on the machine falls on both alike; seconds per start.
start_s="" start_old_s=""
# Microseconds of 20 starts of the tool $1.
start_round() {
  local start end k
  start=${EPOCHREALTIME/[^0-9]/}
  for ((k = 0; k < 20; k++)); do "$1" encrypt </dev/null >/dev/null; done
  end=${EPOCHREALTIME/[^0-9]/}
  echo $((end - start))
}
if [[ -x $old_tool ]]; then
  new_us=0 old_us=0
  for ((i = 0; i < starts; i += 20)); do
    new_us=$((new_us + $(start_round "$tool")))
    old_us=$((old_us + $(start_round "$old_tool")))
  done
  rounds=$(((starts + 19) / 20 * 20))
  start_s=$(awk -v us="$new_us" -v n="$rounds" 'BEGIN { printf "%.6f", us / n / 1e6 }')
  start_old_s=$(awk -v us="$old_us" -v n="$rounds" 'BEGIN { printf "%.6f", us / n / 1e6 }')
fi

read -r big big_kb < <(timed "$work/big.txt" /dev/null "$tool" encrypt --jobs "$cores")
read -r long long_kb < <(timed "$work/long.txt" /dev/null "$tool" encrypt --jobs "$cores")

# The Python package's batch (python/): encrypt_many on the same lines under the same key text
# (key_text=None reads ENKRIPSI_KEY_TEXT), the package installed into a virtual environment of
# Debian's Python as stage 35-python installs it, its output checked equal to the per-call
# export's. Prints the median seconds of $runs runs, or nothing when the package is not there.
python_encrypt_many() {
  [[ -d python ]] || return 0
  if ! /usr/bin/python3 -m venv --system-site-packages "$work/venv" ||
    ! "$work/venv/bin/python" -m pip install --no-build-isolation --no-index --no-deps --quiet \
      --disable-pip-version-check python/ >&2; then
    echo "the Python package did not install" >&2
    return 0
  fi
  "$work/venv/bin/python" - "$work/lines.txt" "$work/out_export.txt" "$runs" <<'PY'
import statistics, sys, time
import enkripsi
lines = open(sys.argv[1], "rb").read().split(b"\n")[:-1]
want = open(sys.argv[2]).read().split("\n")[:-1]
times = []
for _ in range(int(sys.argv[3])):
    start = time.perf_counter()
    texts = enkripsi.encrypt_many(lines, None)
    times.append(time.perf_counter() - start)
    if texts != want:
        sys.exit("encrypt_many and one export call per line differ")
print(f"{statistics.median(times):.3f}")
PY
}
python_s=$(python_encrypt_many)

# The npm package's batch (node/): encryptMany on the same lines under the same key text
# (keyText null reads ENKRIPSI_KEY_TEXT), the package packed and installed offline as stage
# 37-node does, its output checked equal to the per-call export's. Each run of it follows a run
# of the tool's --jobs 1 on the same lines, started from the same Node process, so that both
# see the machine as it is at the time. Prints the median seconds of $runs runs of each,
# "node tool", or nothing when the package or Node is not there.
node_encrypt_many() {
  [[ -d node ]] && command -v node >/dev/null || return 0
  local tgz
  # shellcheck source=scripts/lib/node_package.sh
  source scripts/lib/node_package.sh
  if ! tgz=$(node_package "$PWD" "$work/npm" "${ENKRIPSI_BUILD_JOBS:-$(nproc)}") ||
    ! (mkdir -p "$work/node" && cd "$work/node" && npm init -y >/dev/null &&
      npm install --offline --no-audit --no-fund --silent "$tgz") >&2; then
    echo "the npm package did not install" >&2
    return 0
  fi
  local tool_path
  tool_path=$(realpath "$tool")
  (cd "$work/node" && node - "$work/lines.txt" "$work/out_export.txt" "$runs" "$tool_path" \
    "$work/out_node_tool.txt" <<'JS'
const { closeSync, openSync, readFileSync } = require('node:fs');
const { spawnSync } = require('node:child_process');
const { encryptMany } = require('enkripsi');
const [linesFile, wantFile, runs, tool, toolOut] = process.argv.slice(2);
const data = readFileSync(linesFile);
const lines = [];
for (let at = 0, end; (end = data.indexOf(10, at)) >= 0; at = end + 1) {
  lines.push(data.subarray(at, end));
}
const want = readFileSync(wantFile, 'latin1').split('\n').slice(0, -1);
const median = (times) => times.sort((a, b) => a - b)[(times.length - 1) >> 1];
(async () => {
  const nodeTimes = [];
  const toolTimes = [];
  for (let i = 0; i < Number(runs); i++) {
    const input = openSync(linesFile, 'r');
    const output = openSync(toolOut, 'w');
    let start = process.hrtime.bigint();
    const run = spawnSync(tool, ['encrypt', '--jobs', '1'], { stdio: [input, output, 'inherit'] });
    toolTimes.push(Number(process.hrtime.bigint() - start) / 1e9);
    closeSync(input);
    closeSync(output);
    if (run.status !== 0) {
      console.error(`the tool failed: ${run.status ?? run.signal}`);
      process.exit(1);
    }
    start = process.hrtime.bigint();
    const texts = await encryptMany(lines, null);
    nodeTimes.push(Number(process.hrtime.bigint() - start) / 1e9);
    if (texts.length !== want.length || texts.some((text, k) => text !== want[k])) {
      console.error('encryptMany and one export call per line differ');
      process.exit(1);
    }
  }
  console.log(`${median(nodeTimes).toFixed(3)} ${median(toolTimes).toFixed(3)}`);
})();
JS
  )
}
read -r node_s node_tool_s <<<"$(node_encrypt_many)" || true

# The PostgreSQL extension on the same lines, checked against the tool's texts of them
# (bench/postgresql.sh): "serial parallel pgcrypto workers", or nothing when it is not built.
pg_figures=""
if [[ -f $build/db/postgresql/enkripsi.so ]]; then
  pg_figures=$(bash bench/postgresql.sh "$build/db/postgresql" "$work/lines.txt" "$work/out1.txt" \
    "$work/old.key" "$runs")
fi
read -r pg_serial pg_parallel pg_pgcrypto pg_workers <<<"$pg_figures" || true

awk -v lines="$lines" -v cores="$cores" -v big_mb="$big_mb" \
  -v export_s="$export_s" -v one="$one" -v all="$all" -v big="$big" -v long="$long" \
  -v export_kb="$export_kb" -v one_kb="$one_kb" -v all_kb="$all_kb" -v big_kb="$big_kb" \
  -v long_kb="$long_kb" -v python_s="$python_s" -v rekey="$rekey" -v rekey_kb="$rekey_kb" \
  -v node_s="$node_s" -v node_tool_s="$node_tool_s" \
  -v pg_serial="${pg_serial:-}" -v pg_parallel="${pg_parallel:-}" -v pg_pgcrypto="${pg_pgcrypto:-}" \
  -v pg_workers="${pg_workers:-}" -v lines_big="$lines_big" -v one_big="$one_big" \
  -v all_big="$all_big" -v start_s="$start_s" -v start_old_s="$start_old_s" -v old_rev="$old_rev" 'BEGIN {
  printf "%d lines of 16 bytes:\n", lines
  printf "  one export call per line   %7.3f s  %6.2f us/line  peak %6.1f MB\n", export_s, export_s * 1e6 / lines, export_kb / 1024
  printf "  tool --jobs 1              %7.3f s  %6.2f us/line  peak %6.1f MB  %.2f times the export\n", one, one * 1e6 / lines, one_kb / 1024, export_s / one
  printf "  tool --jobs %-4d           %7.3f s  %6.2f us/line  peak %6.1f MB  %.2f times --jobs 1\n", cores, all, all * 1e6 / lines, all_kb / 1024, one / all
  printf "  tool rekey --jobs 1        %7.3f s  %6.2f us/line  peak %6.1f MB  %.2f times encrypt --jobs 1\n", rekey, rekey * 1e6 / lines, rekey_kb / 1024, one / rekey
  if (python_s != "") printf "  Python encrypt_many        %7.2f s  %6.2f us/line                  %.2f times the export\n", python_s, python_s * 1e6 / lines, export_s / python_s
  else print "  Python encrypt_many        not measured (no package)"
  if (node_s != "") printf "  Node encryptMany           %7.2f s  %6.2f us/line                  %.2f times tool --jobs 1 (%.3f s, run in turn with it)\n", node_s, node_s * 1e6 / lines, node_tool_s / node_s, node_tool_s
  else print "  Node encryptMany           not measured (no package or no Node)"
  if (pg_serial != "") {
    printf "  PostgreSQL enkripsi_encrypt %6.3f s  %6.2f us/row   count(enkripsi_encrypt(v)), no parallel worker\n", pg_serial, pg_serial * 1e6 / lines
    printf "  PostgreSQL, %d workers      %7.3f s  %6.2f us/row   %.2f times no worker\n", pg_workers, pg_parallel, pg_parallel * 1e6 / lines, pg_serial / pg_parallel
    printf "  PostgreSQL pgcrypto AES     %6.3f s  %6.2f us/row   count(encrypt(v, key, '"'"'aes'"'"')), a yardstick\n", pg_pgcrypto, pg_pgcrypto * 1e6 / lines
  } else print "  PostgreSQL extension       not measured (not built)"
  printf "%d lines of 16 bytes:\n", lines_big
  printf "  tool --jobs 1              %7.3f s  %6.2f us/line\n", one_big, one_big * 1e6 / lines_big
  printf "  tool --jobs %-4d           %7.3f s  %6.2f us/line  %.2f times --jobs 1\n", cores, all_big, all_big * 1e6 / lines_big, one_big / all_big
  if (start_s != "") printf "tool start, empty input:    %7.2f ms; revision %s: %.2f ms, %.2f times this one\n", start_s * 1e3, old_rev, start_old_s * 1e3, start_old_s / start_s
  else print "tool start, empty input:    not measured (no old revision)"
  printf "tool --jobs %d, %d MiB file of those lines: %7.2f s, peak %6.1f MB\n", cores, big_mb, big, big_kb / 1024
  printf "tool --jobs %d, one line of %d MiB:        %7.2f s, peak %6.1f MB\n", cores, big_mb, long, long_kb / 1024
}'

cat >"$work/tool.json" <<EOF
{"cores": $cores, "lines": $lines, "export_lines_s": $export_s, "jobs1_s": $one,
 "jobsN_s": $all, "lines_big": $lines_big, "jobs1_big_s": $one_big, "jobsN_big_s": $all_big,
 "start_s": ${start_s:-null}, "start_old_s": ${start_old_s:-null}, "start_old_rev": "$old_rev", "rekey_jobs1_s": $rekey, "python_encrypt_many_s": ${python_s:-null},
 "node_encrypt_many_s": ${node_s:-null}, "node_jobs1_s": ${node_tool_s:-null},
 "pg_serial_s": ${pg_serial:-null}, "pg_parallel_s": ${pg_parallel:-null},
 "pg_pgcrypto_s": ${pg_pgcrypto:-null}, "pg_workers": ${pg_workers:-null},
 "peak_lines_mb": $(((one_kb > all_kb ? one_kb : all_kb) / 1024)),
 "peak_big_file_mb": $((big_kb / 1024)), "peak_big_file_mb_label": " ($big_mb MiB)",
 "peak_long_line_mb": $((long_kb / 1024)), "peak_long_line_mb_label": " ($big_mb MiB)"}
EOF

echo
echo "== Ratios (all from this run)"
python3 bench/ratios.py "$work/bench.json" "$work/tool.json"
