#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The X11 dialog as a real window under a private Xvfb, driven by real key and pointer events
# (xdotool through XTEST): Enter, Escape, clicks, the close button, focus, button counts,
# Alt+F4, the window manager's close, centring, dragging, Ctrl+C into the CLIPBOARD, the
# dialog at 96, 144 and 192 dpi (Xft.dpi), an X server that ends while the dialog is open, a
# dialog transient for the focused window of its process; then the common cases again under a
# window manager (openbox), with a dialog that belongs to the host's window.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${ENKRIPSI_DIALOG_BUILD:-build/ci-release}
if [[ ! -x $build/dialog/dialog_driver ]]; then
  cmake --preset ci-release >/dev/null
  cmake --build --preset ci-release -j "$(nproc)" --target dialog_driver
  build=build/ci-release
fi
DRIVER=("$build/dialog/dialog_driver")

# shellcheck source=../../tests/dialog/window_test_lib.sh
source tests/dialog/window_test_lib.sh
start_xvfb

run_common_cases

case_name=no-display
cases=$((cases + 1))
got=$(env -u DISPLAY timeout 10 "${DRIVER[@]}" --text t --caption c 2>"$tmp_dir/nodisplay.err" | sed -n 's/^result //p')
expect_equal "result without a display" "$got" 0
grep -q 'why: .*DISPLAY' "$tmp_dir/nodisplay.err" || fail "no reason given: $(cat "$tmp_dir/nodisplay.err")"

# Fonts and metrics follow the display's DPI as the desktop tells Xft (the Xft.dpi resource).
set_xft_dpi() { echo "Xft.dpi: $1" | xrdb -nocpp -merge -; }
dpi_cases set_xft_dpi

# The X server ends while a dialog is open: msgAll returns 0 and the host goes on.
lost_display_case lost-display

dialog_open wm-delete --buttons 1 --style 2 --text "The window manager's close gives 2" && {
  "${DRIVER[@]}" --send-wm-delete "$win"
  expect_result 2
}

# Ctrl+C: caption, message and button captions, from code page 1252 to UTF-8 (0xE9 is é).
dialog_caption="Salin $(printf 'caf\xc3\xa9')"
dialog_open clipboard --buttons 3 --style 0 --icon 1 --caption-hex 53616C696E20636166E9 \
  --text-hex 42617269732073617475E90A6261726973206475612080 && {
  keys ctrl+c
  sleep 0.2
  got=$(timeout 5 xclip -o -selection clipboard -target UTF8_STRING 2>&1 || true)
  expected=$(printf -- '---------------------------\nSalin caf\xc3\xa9\n---------------------------\nBaris satu\xc3\xa9\nbaris dua \xe2\x82\xac\n---------------------------\nYa   Tidak   Cancel\n---------------------------')
  expect_equal "clipboard text" "$got" "$expected"
  keys Escape
  expect_result 2
}
unset dialog_caption

# The command-line tool shows the same dialog, prints the result and says it in its exit status:
# Enter is "Ya" (result 1, status 0), Tab and Space "Tidak" (result 2, status 1). Its UTF-8
# caption reaches the box as code page 1252, so the window's name (UTF-8 again) reads "Café €",
# not "CafÃ© â‚¬".
tool_case() {
  local want_result=$1 want_status=$2
  shift 2
  case_name="tool, result $want_result"
  cases=$((cases + 1))
  if [[ ! -x $build/tool/enkripsi ]]; then
    fail "no tool in $build"
    return
  fi
  LC_ALL=C timeout 25 "$build/tool/enkripsi" dialog --text "Shown by the tool" \
    --caption "tool-dialog Café €" --icon 3 --style 4 --buttons 2 \
    >"$tmp_dir/tool.out" 2>"$tmp_dir/tool.err" &
  local tool_pid=$! win status=0
  win=$(timeout 10 xdotool search --sync --onlyvisible --name '^tool-dialog' 2>/dev/null | head -n 1) || true
  if [[ -n $win ]]; then
    expect_equal "the caption through code page 1252" "$(xdotool getwindowname "$win")" \
      "tool-dialog Café €"
    for _ in $(seq 1 40); do
      [[ $(xdotool getwindowfocus 2>/dev/null) == "$win" ]] && break
      xdotool windowfocus "$win" 2>/dev/null || true
      sleep 0.05
    done
    sleep 0.15
    keys "$@"
  else
    fail "the tool's dialog did not appear: $(cat "$tmp_dir/tool.err")"
  fi
  wait "$tool_pid" || status=$?
  expect_equal "exit status" "$status" "$want_status"
  expect_equal "printed result" "$(cat "$tmp_dir/tool.out")" "$want_result"
}
tool_case 1 0 Return
tool_case 2 1 Tab space

# Without a window manager the host's window is the one with the keyboard focus.
WITHOUT_WM=1 MODAL_STATE=1 owner_case owner-focus --buttons 2 --style 0 --text "I belong to the focused window"

# Under a real window manager: the dialog belongs to the host's active window and stays above
# it, and the common cases hold there too.
start_window_manager
MODAL_STATE=1 owner_case owner-modal --buttons 2 --style 1 --icon 1 --text "I belong to the host's window"
run_common_cases

echo "dialog-x11: $cases cases, $failures failures"
[[ $failures -eq 0 ]]
