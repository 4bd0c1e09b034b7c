#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Win32 dialog of enkripsi.dll as a real window under Wine and a private Xvfb (the 32-bit
# DLL here; stage 21 runs this on the 64-bit build through ENKRIPSI_DIALOG_MINGW_BUILD),
# driven by real key and pointer events (xdotool through XTEST): the same cases as the X11
# stage, plus Ctrl+C reaching the X CLIPBOARD through Wine's clipboard bridge, Alt+Space and
# the access keys, the icon's sound, an assistive client reading and pressing the box through
# oleacc (tests/hosts/win32_access_host.c), the dialog at 96, 144 and 192 dpi (Wine's
# LogPixels) with the message inside the margins, and, under a window manager (openbox), a
# dialog owned by the host's active window.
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
# The assistive client, with the C compiler of the build (32- or 64-bit as the DLL is).
cc=$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
"$cc" -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -Iinclude -Itests/hosts \
  -o "$stage/win32_access_host.exe" tests/hosts/win32_access_host.c -loleacc -lole32 -loleaut32 -luuid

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

# Alt+Space is the window menu's: it never presses the focused button. Escape closes the menu
# where the system opened one, then leaves the menu mode, then closes the dialog.
dialog_open alt-space --buttons 2 --style 0 --icon 1 --text "Alt+Space opens the window menu" && {
  keys alt+space
  still_open "Alt+Space" && {
    for _ in 1 2 3; do
      kill -0 "$driver_pid" 2>/dev/null || break
      keys Escape
      sleep 0.5
    done
    expect_result 2
  }
}

# Alt and a caption's first letter choose that button, wherever the focus is.
for r in "y 1" "t 2" "c 2"; do
  read -r letter result <<<"$r"
  dialog_open "access-$letter" --buttons 3 --style 4 --text "Alt+$letter chooses its button" &&
    { keys Tab "alt+$letter"; expect_result "$result"; }
done

# The access keys' letters are underlined while Alt is held, and only then.
dialog_open underline --buttons 3 --style 0 --text "Alt shows the access keys" && {
  read -r bx by bw bh <<<"${rect_button_2:-0 0 1 1}"
  crop="${bw}x${bh}+$((win_x + bx))+$((win_y + by))"
  # button_picture NAME: the second button ("Tidak") as it is on the screen now.
  button_picture() { import -window root -crop "$crop" +repage "$tmp_dir/underline-$1.png"; }
  # differing A B: how many pixels of the two pictures differ.
  differing() {
    compare -metric AE "$tmp_dir/underline-$1.png" "$tmp_dir/underline-$2.png" null: 2>&1 || true
  }
  button_picture before
  xdotool keydown alt
  sleep 0.5
  button_picture held
  xdotool keyup alt
  sleep 0.5
  button_picture after
  if [[ $(differing before held) == 0 ]]; then
    fail "nothing is underlined while Alt is held"
  else
    echo "ok   [$case_name] underlined while Alt is held"
  fi
  expect_equal "pixels changed after Alt's release" "$(differing before after)" 0
  keys Escape
  expect_result 2
}

# The icon's sound as the box opens, as the system's message box plays it (MessageBeep's type
# in a trace of that one call): information 0x40, warning 0x30, stop 0x10, none without an icon.
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d user32.MessageBeep /f \
  >/dev/null 2>&1
plain_driver=("${DRIVER[@]}")
DRIVER=(env WINEDEBUG=+relay "${plain_driver[@]}")
for r in "1 00000040" "3 00000030" "4 00000010" "0 none"; do
  read -r icon beep <<<"$r"
  dialog_open "sound-$icon" --buttons 2 --style 2 --icon "$icon" --text "The icon's sound" && {
    keys Escape
    expect_result 2
    got=$(tr -d '\r' <"$tmp_dir/sound-$icon.err" | sed -n 's/.*Call user32\.MessageBeep(\([0-9a-f]*\)).*/\1/p' | head -n 1)
    expect_equal "MessageBeep" "${got:-none}" "$beep"
  }
done
DRIVER=("${plain_driver[@]}")
wine reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f >/dev/null 2>&1 || true

# An assistive client in the host's process: it follows the focus by a WinEvent hook, reads
# the box's roles, names, states and keys through oleacc and presses "Tidak" by its default
# action (result 2).
case_name=access-client
cases=$((cases + 1))
if out=$(cd "$stage" && timeout 120 wine win32_access_host.exe 2>&1 | tr -d '\r'); then
  echo "ok   [$case_name] $out"
else
  fail "$out"
fi

# Fonts and metrics follow the DPI the window gets (Wine's LogPixels setting).
set_wine_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
dpi_cases set_wine_dpi

# ink_right PNG X Y W H: the rightmost column of text-dark pixels in that part of the picture
# (-1 for none).
ink_right() {
  convert "$1" ppm:- | python3 -c '
import sys
x0, y0, w, h = map(int, sys.argv[1:5])
data = sys.stdin.buffer.read()
header, rest = data.split(b"\n", 1)
size, rest = rest.split(b"\n", 1)
_, pix = rest.split(b"\n", 1)
W = int(size.split()[0])
right = -1
for y in range(y0, y0 + h):
    row = pix[(y * W + x0) * 3:(y * W + x0 + w) * 3]
    for i in range(w - 1, -1, -1):
        if sum(row[3 * i:3 * i + 3]) < 200:
            right = max(right, x0 + i)
            break
print(right)' "${@:2}"
}

# The message keeps the margins at every DPI: its text ends at the button row's right edge at
# the latest, and its widest line (a word too long for a line, broken between characters)
# reaches close to that edge, as the layout measured it.
long_text="Perubahan pada dokumen Laporan Keuangan belum disimpan. Superpanjangkatayangtidakmuatdalamsatubarisdanharusdipotongdiantarahurufhurufnya sampai selesai."
for dpi in 96 144 192; do
  set_wine_dpi "$dpi"
  dialog_open "margin-$dpi" --buttons 3 --style 0 --icon 0 --text "$long_text" || continue
  sleep 0.5
  import -window root "$tmp_dir/margin-$dpi.png"
  read -r bx by bw _ <<<"${rect_button_3:-0 0 0 0}"
  read -r _ ty _ th <<<"${rect_title:-0 0 0 0}"
  edge=$((win_x + bx + bw))  # the first column right of the button row
  right=$(ink_right "$tmp_dir/margin-$dpi.png" "$win_x" "$((win_y + ty + th))" "$((win_w - 8))" \
    "$((by - ty - th))")
  # The last character may stand a little short of the edge: up to the width of a wide one.
  if ((right >= edge || right < edge - 12 * dpi / 96)); then
    fail "at $dpi dpi the message ends at column $((right - win_x)), the buttons at $((edge - win_x))"
  else
    echo "ok   [$case_name] message ends at $((right - win_x)), the buttons at $((edge - win_x))"
  fi
  keys Escape
  expect_result 2
done
set_wine_dpi 96

# Under a real window manager: the dialog is owned by the host's active window and stays above
# it when that window is clicked.
start_window_manager
owner_case owner --buttons 2 --style 0 --icon 1 --text "I belong to the host's window"

timeout 30 wineserver -k 2>/dev/null || true
echo "dialog-wine: $cases cases, $failures failures"
[[ $failures -eq 0 ]]
