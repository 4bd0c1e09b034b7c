#!/usr/bin/env bash
# Reproduces every figure of docs/performance.md in one command: builds the release tree, runs
# the benchmark program on the benchmarks the document quotes, then times the command-line tool
# on 1,000,000 generated lines of 16 printable bytes with one job and with every core, and
# measures its peak memory on that input and on one four times as large.
#   scripts/benchmark.sh            (ENKRIPSI_BENCH_BUILD=DIR builds and runs in DIR instead of
#                                    build/release; extra arguments go to the benchmark program)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${ENKRIPSI_BENCH_BUILD:-build/release}
if [[ $build == build/release ]]; then
  cmake --preset release >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target enkripsi_bench enkripsi_tool >/dev/null

echo "== Machine"
lscpu | grep -E '^(Model name|CPU\(s\)|Thread\(s\) per core):' | sed 's/  */ /g'

echo
echo "== Benchmark program"
# 8-bit CFB both ways and the independent-block work (CTR, CBC and block-CFB decryption) at
# 1 MiB on every kernel, the block transform, key schedule and S-box table, SHA-512, Base64,
# the export and the allocation counts.
filter='^BM_(EncryptCFB8bit|DecryptCFB8bit|EncryptCTR|DecryptCBC|DecryptCFBblock)/[a-z0-9]+/1048576$'
filter+='|^BM_Ice2|^BM_IceSBox|^BM_Sha512|^BM_Base64|^BM_EnkripsiExport|^BM_Allocations/'
"$build/bench/enkripsi_bench" --benchmark_filter="$filter" "$@"

echo
echo "== Command-line tool"
tool=$build/tool/enkripsi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same lines every run: 16 printable ASCII bytes each, from a fixed seed.
python3 - "$work" <<'PY'
import random, sys
rng = random.Random(20261222)
printable = bytes(range(0x20, 0x7F))
with open(sys.argv[1] + "/lines.txt", "wb") as f:
    for _ in range(1_000_000):
        f.write(bytes(rng.choice(printable) for _ in range(16)) + b"\n")
PY
for _ in 1 2 3 4; do cat "$work/lines.txt"; done >"$work/lines4.txt"
export ENKRIPSI_KEY_TEXT=${ENKRIPSI_KEY_TEXT-Kunci-8!}
cores=$(nproc)
# Prints seconds and peak resident memory (KiB) of one run.
timed() {
  local input=$1 output=$2
  shift 2
  /usr/bin/time -f '%e %M' -o "$work/time" "$tool" encrypt "$@" <"$input" >"$output"
  cat "$work/time"
}
read -r one one_kb < <(timed "$work/lines.txt" "$work/out1.txt" --jobs 1)
read -r all all_kb < <(timed "$work/lines.txt" "$work/outN.txt" --jobs "$cores")
read -r big big_kb < <(timed "$work/lines4.txt" /dev/null --jobs "$cores")
cmp -s "$work/out1.txt" "$work/outN.txt" || { echo "outputs of --jobs 1 and --jobs $cores differ"; exit 1; }
awk -v one="$one" -v all="$all" -v big="$big" -v cores="$cores" \
  -v one_kb="$one_kb" -v all_kb="$all_kb" -v big_kb="$big_kb" 'BEGIN {
  printf "1,000,000 lines, --jobs 1:   %6.2f s, peak %5.1f MB\n", one, one_kb / 1024
  printf "1,000,000 lines, --jobs %-3d  %6.2f s, peak %5.1f MB, %.1f times faster\n", cores, all, all_kb / 1024, one / all
  printf "4,000,000 lines, --jobs %-3d  %6.2f s, peak %5.1f MB\n", cores, big, big_kb / 1024
}'

# ---- Python package (python/) ----
echo
echo "== Python package"
# encrypt_many on the same 1,000,000 lines under the same key text (key_text=None reads
# ENKRIPSI_KEY_TEXT), the package installed from python/ into a virtual environment of Debian's
# Python as stage 35-python installs it; its time is set against the tool's --jobs 1 above.
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --no-build-isolation --no-index --no-deps --quiet \
  --disable-pip-version-check python/
"$work/venv/bin/python" - "$work/lines.txt" "$work/out1.txt" "$one" <<'PY'
import sys, time
import enkripsi
lines = open(sys.argv[1], "rb").read().split(b"\n")[:-1]
start = time.perf_counter()
texts = enkripsi.encrypt_many(lines, None)
seconds = time.perf_counter() - start
if texts != open(sys.argv[2]).read().split("\n")[:-1]:
    sys.exit("encrypt_many and the tool's --jobs 1 differ")
print(f"encrypt_many, 1,000,000 lines: {seconds:6.2f} s, "
      f"{seconds / float(sys.argv[3]):.2f} times the tool's --jobs 1")
PY
