#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Bounded libFuzzer runs of every fuzz target, side by side (ENKRIPSI_FUZZ_SECONDS each, default
# 60). Each run starts from the committed seed corpus and regressions, in a scratch copy, so the
# committed files change only by hand. A crash fails the stage and names the input to keep.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${ENKRIPSI_FUZZ_SECONDS:-60}

cmake --preset fuzz >/dev/null
# Only the fuzz targets: the rest of the tree is tested by the other stages.
mapfile -t fuzz_targets < <(cmake --build --preset fuzz --target help | grep -Eo '[a-z_0-9]+_fuzz' | sort -u)
cmake --build --preset fuzz -j "$(nproc)" --target "${fuzz_targets[@]}"

work=build/fuzz/runs
rm -rf "$work"
pids=()
targets=()
for exe in build/fuzz/fuzz/*_fuzz; do
  t=$(basename "$exe" _fuzz)
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp -r fuzz/corpus/"$t"/. "$work/$t/corpus/" 2>/dev/null || true
  [[ -d fuzz/regressions/$t ]] && cp -r fuzz/regressions/"$t"/. "$work/$t/corpus/"
  "$exe" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$work/$t/artifacts/" "$work/$t/corpus" >"$work/$t/log" 2>&1 &
  pids+=($!)
  targets+=("$t")
done

failed=0
for i in "${!pids[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: $(grep -Eo 'Done [0-9]+ runs.*' "$work/$t/log" | tail -n 1)"
  else
    failed=1
    echo "fuzz $t: FAILED; the input is in $work/$t/artifacts/ (keep it in fuzz/regressions/$t/)"
    tail -n 40 "$work/$t/log"
  fi
done
exit "$failed"
