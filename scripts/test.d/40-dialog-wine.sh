#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Win32 dialog of enkripsi.dll as a real window under Wine and a private Xvfb (the 32-bit
# DLL here; stage 21 runs this on the 64-bit build through ENKRIPSI_DIALOG_MINGW_BUILD),
# driven by real key and pointer events (xdotool through XTEST): the same cases as the X11
# stage, plus Ctrl+C reaching the X CLIPBOARD through Wine's clipboard bridge, the dialog at
# 96, 144 and 192 dpi (Wine's LogPixels) and, under a window manager (openbox), a dialog owned
# by the host's active window.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${ENKRIPSI_DIALOG_MINGW_BUILD:-build/mingw-release}
# GoogleTest is not packaged for MinGW: only the library and the driver are built here.
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake --preset mingw-release -B "$build" -DENKRIPSI_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target dialog_driver enkripsi_library

# shellcheck source=../../tests/dialog/window_test_lib.sh
source tests/dialog/window_test_lib.sh
stage="$tmp_dir/win"
mkdir -p "$stage"
cp "$build/dialog/dialog_driver.exe" "$build/entry/enkripsi.dll" "$stage/"

export WINEPREFIX="$tmp_dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start_xvfb
# The first start of a prefix takes a while; the dialogs should not pay for it.
timeout 240 wineboot -i >/dev/null 2>&1 || { echo "wineboot failed" >&2; exit 1; }

# Wine is slower to start a program than a native one, and much slower on a loaded or small
# machine; the waits only end early, so generous ones cost nothing where it is fast.
DIALOG_START_TRIES=1200
DIALOG_FIND_TIMEOUT=60
DIALOG_TIMEOUT=150
DIALOG_GIVE_FOCUS=1
DIALOG_SETTLE=0.3
DIALOG_GRACE=0.6
DRIVER=(wine "$stage/dialog_driver.exe" --via-dll "$(winepath -w "$stage/enkripsi.dll" 2>/dev/null)")

run_common_cases

dialog_caption="Salin $(printf 'caf\xc3\xa9')"
dialog_open clipboard --buttons 3 --style 0 --icon 1 --caption-hex 53616C696E20636166E9 \
  --text-hex 42617269732073617475E90A6261726973206475612080 && {
  keys ctrl+c
  sleep 0.5
  got=$(timeout 5 xclip -o -selection clipboard -target UTF8_STRING 2>&1 | tr -d '\r' || true)
  expected=$(printf -- '---------------------------\nSalin caf\xc3\xa9\n---------------------------\nBaris satu\xc3\xa9\nbaris dua \xe2\x82\xac\n---------------------------\nYa   Tidak   Cancel\n---------------------------')
  expect_equal "clipboard text" "$got" "$expected"
  keys Escape
  expect_result 2
}
unset dialog_caption

# Fonts and metrics follow the DPI the window gets (Wine's LogPixels setting).
set_wine_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
dpi_cases set_wine_dpi

# Under a real window manager: the dialog is owned by the host's active window and stays above
# it when that window is clicked.
start_window_manager
owner_case owner --buttons 2 --style 0 --icon 1 --text "I belong to the host's window"

timeout 30 wineserver -k 2>/dev/null || true
echo "dialog-wine: $cases cases, $failures failures"
[[ $failures -eq 0 ]]
