#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Linux dialog under valgrind memcheck: many_dialogs_host shows 259 message boxes through
# libenkripsi.so's msgAll in one process (every button count 0 to 255, icon kinds and styles out
# of range, zero bytes inside the texts, a message of 1 MB last) under a private Xvfb, while a
# closer here sends each one the window manager's close. No crash, every result 2, no leak and
# no uninitialised read; and one dialog whose X server ends while it is open. (The export's 10,000 calls and the tool's batch mode run under valgrind
# in ctest: reliability_many_calls_valgrind, reliability_tool_batch_valgrind.)
# ENKRIPSI_VALGRIND_BUILD overrides the build directory; ENKRIPSI_DIALOG_COUNT the number shown.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${ENKRIPSI_VALGRIND_BUILD:-build/ci-release}
if [[ ! -x $build/tests/reliability/many_dialogs_host || ! -x $build/dialog/dialog_driver ]]; then
  cmake --preset ci-release >/dev/null
  cmake --build --preset ci-release -j "$(nproc)" --target many_dialogs_host dialog_driver \
    enkripsi_library
  build=build/ci-release
fi
library=$(ls "$build"/entry/libenkripsi.so)
count=${ENKRIPSI_DIALOG_COUNT:-259}

# shellcheck source=../../tests/dialog/window_test_lib.sh
source tests/dialog/window_test_lib.sh
start_xvfb

# Closes every dialog of the host as soon as it is mapped, as a window manager's close does.
close_dialogs() {
  while kill -0 "$1" 2>/dev/null; do
    for w in $(xdotool search --onlyvisible --name '^rel-dialog' 2>/dev/null); do
      "$build/dialog/dialog_driver" --send-wm-delete "$w" >/dev/null 2>&1 || true
    done
    sleep 0.05
  done
}

log=${ENKRIPSI_VALGRIND_LOG:-$tmp_dir/valgrind.log}
timeout 1200 valgrind --quiet --error-exitcode=3 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
  --suppressions=tests/reliability/x11.supp --log-file="$log" \
  "$build/tests/reliability/many_dialogs_host" "$library" "$count" >"$tmp_dir/host.out" &
host_pid=$!
close_dialogs "$host_pid" &
closer_pid=$!
status=0
wait "$host_pid" || status=$?
wait "$closer_pid" || true
cat "$tmp_dir/host.out"
if [[ $status -ne 0 ]]; then
  echo "FAIL: many_dialogs_host under valgrind exited $status" >&2
  cat "$log" >&2
  exit 1
fi
# A connection that breaks while the dialog is open: nothing leaked, no invalid access.
failures=0
DRIVER=("$build/dialog/dialog_driver")
lost_display_case lost-display-valgrind valgrind --quiet --error-exitcode=3 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
  --suppressions=tests/reliability/x11.supp
if [[ $failures -ne 0 ]]; then
  cat "$tmp_dir/lost-display-valgrind.err" >&2
  exit 1
fi
echo "valgrind: dialogs clean"
