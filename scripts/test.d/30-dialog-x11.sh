#!/usr/bin/env bash
# The X11 dialog as a real window under a private Xvfb, driven by real key and pointer events
# (xdotool through XTEST): Enter, Escape, clicks, the close button, focus, button counts,
# Alt+F4, the window manager's close, centring, dragging, Ctrl+C into the CLIPBOARD, and an X
# server that ends while the dialog is open.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${ENKRIPSI_DIALOG_BUILD:-build/ci-release}
if [[ ! -x $build/dialog/dialog_driver ]]; then
  cmake --preset ci-release >/dev/null
  cmake --build --preset ci-release -j "$(nproc)" --target dialog_driver
  build=build/ci-release
fi
DRIVER=("$build/dialog/dialog_driver")

source tests/dialog/window_test_lib.sh
start_xvfb

run_common_cases

case_name=no-display
cases=$((cases + 1))
got=$(env -u DISPLAY timeout 10 "${DRIVER[@]}" --text t --caption c 2>"$tmp_dir/nodisplay.err" | sed -n 's/^result //p')
expect_equal "result without a display" "$got" 0
grep -q 'why: .*DISPLAY' "$tmp_dir/nodisplay.err" || fail "no reason given: $(cat "$tmp_dir/nodisplay.err")"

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

# The command-line tool shows the same dialog and prints the result: Tab to "Tidak", Space.
case_name=tool
cases=$((cases + 1))
if [[ -x $build/tool/enkripsi ]]; then
  timeout 25 "$build/tool/enkripsi" dialog --text "Shown by the tool" --caption tool-dialog \
    --icon 3 --style 4 --buttons 2 >"$tmp_dir/tool.out" 2>"$tmp_dir/tool.err" &
  tool_pid=$!
  win=$(timeout 10 xdotool search --sync --onlyvisible --name '^tool-dialog$' 2>/dev/null | head -n 1) || true
  if [[ -n $win ]]; then
    for _ in $(seq 1 40); do
      [[ $(xdotool getwindowfocus 2>/dev/null) == "$win" ]] && break
      xdotool windowfocus "$win" 2>/dev/null || true
      sleep 0.05
    done
    sleep 0.15
    keys Tab space
  else
    fail "the tool's dialog did not appear: $(cat "$tmp_dir/tool.err")"
  fi
  wait "$tool_pid" || fail "the tool failed: $(cat "$tmp_dir/tool.err")"
  expect_equal "tool prints the result" "$(cat "$tmp_dir/tool.out")" 2
else
  fail "no tool in $build"
fi

echo "dialog-x11: $cases cases, $failures failures"
[[ $failures -eq 0 ]]
