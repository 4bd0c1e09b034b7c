# SPDX-License-Identifier: BSD-2-Clause
# shellcheck shell=bash
# The cases of scripts/test.d/31-dialog-x11-access.sh, on top of window_test_lib.sh. They need
# DRIVER, $probe (tests/dialog/x11_probe.c built) and $library (libenkripsi.so).
# shellcheck disable=SC2154 # the stage and window_test_lib.sh set what is read here

# text_pixels IMAGE X0 Y0 X1 Y1: "COUNT RIGHTMOST" of the pixels in the box [X0, X1) x [Y0, Y1)
# of IMAGE (any format ImageMagick reads) that stand out from the box's most common colour, the
# background: the text drawn there. RIGHTMOST is -1 when there are none.
text_pixels() {
  convert "$1" -depth 8 ppm:- | /usr/bin/python3 -c '
import sys
from collections import Counter
data = sys.stdin.buffer.read()
fields, at = [], 0
while len(fields) < 4:  # P6, width, height, maximum, each after blanks or comments
    while data[at:at + 1].isspace() or data[at:at + 1] == b"#":
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
        at += 1
    start = at
    while not data[at:at + 1].isspace():
        at += 1
    fields.append(data[start:at])
at += 1
width = int(fields[1])
x0, y0, x1, y1 = (int(v) for v in sys.argv[1:5])
pixels = [(x, data[at + 3 * (y * width + x):at + 3 * (y * width + x) + 3])
          for y in range(y0, y1) for x in range(x0, x1)]
background = Counter(p for _, p in pixels).most_common(1)[0][0]
ink = [x for x, p in pixels if sum(abs(a - b) for a, b in zip(p, background)) > 150]
print(len(ink), max(ink) if ink else -1)
' "${@:2}"
}

# long_text_cases SET-DPI: one unbroken run of 4,000 "W"s (about 40,000 pixels of glyphs) and a
# Base64 value of 4,500 characters, at 96, 144 and 192 dpi: the box is at least as wide as one
# with a text of 300 "W"s and fits the screen, text is drawn, and none of it runs past the right
# edge of the button row.
long_text_cases() {
  local set_dpi=$1 dpi kind text wide_w
  local w4000 b64
  w4000=$(printf 'W%.0s' $(seq 1 4000))
  b64=$(head -c 3375 /dev/urandom | base64 -w 0)
  [[ ${#b64} -eq 4500 ]] || fail "the Base64 value has ${#b64} characters"
  for dpi in 96 144 192; do
    "$set_dpi" "$dpi"
    wide_w=
    for kind in wide w4000 b64; do
      case $kind in
        wide) text=$(printf 'W%.0s' $(seq 1 300)) ;;
        w4000) text=$w4000 ;;
        b64) text=$b64 ;;
      esac
      dialog_open "long-$kind-$dpi" --buttons 2 --style 0 --text "$text" || continue
      if [[ $kind == wide ]]; then
        wide_w=$win_w
      elif ((win_w < ${wide_w:-0} || win_w > screen_w)); then
        fail "window $win_w wide, against $wide_w with 300 W and a screen of $screen_w"
      else
        echo "ok   [$case_name] window $win_w wide, at least as with 300 W ($wide_w)"
      fi
      local tx ty tw th bx by bw
      read -r tx ty tw th <<<"$rect_title"
      read -r _ by _ _ <<<"${rect_button_1:-0 0 0 0}"
      read -r bx _ bw _ <<<"${rect_button_2:-0 0 0 0}"
      # Read again while the box may still be painting (a slow build, a busy machine).
      local count right
      for _ in $(seq 1 20); do
        xwd -silent -id "$win" >"$tmp_dir/$case_name.xwd"
        read -r count right < <(text_pixels "$tmp_dir/$case_name.xwd" "$tx" $((ty + th)) \
          $((tx + tw)) "$by")
        ((count >= 1000)) && break
        sleep 0.2
      done
      if ((count < 1000)); then
        fail "$count text pixels in the message area"
      else
        echo "ok   [$case_name] $count text pixels"
      fi
      if ((right >= bx + bw)); then
        fail "text at x $right, past the buttons' right edge $((bx + bw))"
      else
        echo "ok   [$case_name] text ends at x $right, within the buttons' right edge $((bx + bw))"
      fi
      keys Escape
      expect_result 2
    done
  done
  "$set_dpi" 96
  return 0
}

# Alt+Space and Super+Space on the focused button (the default, "Ya") press nothing; Space
# alone still does.
modifier_space_cases() {
  local combo
  for combo in alt+space super+space; do
    dialog_open "space-with-${combo%%+*}" --buttons 2 --style 1 --text "$combo presses nothing" && {
      keys "$combo"
      still_open "$combo" && { keys space; expect_result 1; }
    }
  done
  return 0
}

# Alt with a button's access key (the first letter of "Ya", "Tidak", "Cancel") chooses it; the
# letter alone does nothing; holding Alt underlines the letters (it changes the buttons' pixels
# and nothing else).
access_key_cases() {
  local r combo result
  for r in "alt+y 1" "alt+t 2" "alt+c 2" "alt+shift+t 2"; do
    read -r combo result <<<"$r"
    dialog_open "access-${combo//+/-}" --buttons 3 --style 0 --text "$combo chooses" && {
      keys t y c
      still_open "t, y and c without Alt" && { keys "$combo"; expect_result "$result"; }
    }
  done
  dialog_open access-underline --buttons 3 --style 0 --text "Alt underlines" && {
    xwd -silent -id "$win" | convert xwd:- "$tmp_dir/plain.png"
    xdotool keydown Alt_L
    sleep 0.3
    xwd -silent -id "$win" | convert xwd:- "$tmp_dir/held.png"
    xdotool keyup Alt_L
    # The pixels that Alt changed: in the buttons, and only there.
    local part x y w h in_buttons=0 changed
    for part in button_1 button_2 button_3; do
      local var="rect_$part"
      read -r x y w h <<<"${!var}"
      convert "$tmp_dir/plain.png" -crop "${w}x$h+$x+$y" +repage "$tmp_dir/plain-$part.png"
      convert "$tmp_dir/held.png" -crop "${w}x$h+$x+$y" +repage "$tmp_dir/held-$part.png"
      changed=$(compare -metric AE "$tmp_dir/plain-$part.png" "$tmp_dir/held-$part.png" null: 2>&1 ||
        true)
      [[ $changed =~ ^[0-9]+$ ]] || { fail "compare: $changed"; changed=0; }
      in_buttons=$((in_buttons + changed))
    done
    changed=$(compare -metric AE "$tmp_dir/plain.png" "$tmp_dir/held.png" null: 2>&1 || true)
    [[ $changed =~ ^[0-9]+$ ]] || { fail "compare: $changed"; changed=-1; }
    if ((in_buttons > 0 && changed == in_buttons)); then
      echo "ok   [$case_name] Alt held changes $changed pixels, all in the buttons"
    else
      fail "Alt held changes $changed pixels, $in_buttons of them in the buttons"
    fi
    keys Escape
    expect_result 2
  }
  return 0
}

# probe_open NAME ARGS...: the probe's host (its own window, then msgAll) shows a box captioned
# NAME; waits for it as dialog_open does. Sets win, host_win and the window's geometry.
probe_open() {
  case_name=$1
  shift
  cases=$((cases + 1))
  local out="$tmp_dir/$case_name.out"
  timeout 30 "$probe" host "$library" "$@" >"$out" 2>"$tmp_dir/$case_name.err" &
  driver_pid=$!
  win=$(find_window "^${case_name}\$" 15)
  host_win=$(sed -n 's/^owner //p' "$out")
  if [[ -z $win || -z $host_win ]]; then
    fail "no box from the probe's host: $(cat "$out" "$tmp_dir/$case_name.err")"
    close_dialog
    return 1
  fi
  for _ in $(seq 1 100); do
    [[ $(xdotool getwindowfocus 2>/dev/null) == "$win" ]] && break
    sleep 0.05
  done
  sleep 0.15
  read_geometry
}

# box_pid: the process that shows the box (timeout runs it as its child).
box_pid() { ps -o pid= --ppid "$driver_pid" | tr -d ' '; }

# prop WINDOW NAME: the value of one property as xprop prints it after " = ".
prop() { xprop -id "$1" "$2" 2>/dev/null | sed -n 's/^[^=]* = //p'; }

# hint_cases [SUFFIX]: a box with no host's window carries its process and machine, the
# library's class and no modal state; one shown by a host with a window carries the host's
# class and is modal to it.
hint_cases() {
  local suffix=${1:+-$1}
  dialog_open "hints-alone$suffix" --buttons 2 --style 2 --text "No window of the host" && {
    expect_equal "_NET_WM_PID" "$(prop "$win" _NET_WM_PID)" "$(box_pid)"
    expect_equal "WM_CLIENT_MACHINE" "$(prop "$win" WM_CLIENT_MACHINE)" "\"$(hostname)\""
    expect_equal "WM_CLASS" "$(prop "$win" WM_CLASS)" '"enkripsi-dialog", "Enkripsi"'
    case $(prop "$win" _NET_WM_STATE) in
      *MODAL*) fail "modal without a window to be modal to" ;;
      *) echo "ok   [$case_name] not modal" ;;
    esac
    keys Escape
    expect_result 2
  }
  probe_open "hints-owner$suffix" "A host's window is mine" "hints-owner$suffix" 1 0 2 && {
    expect_equal "_NET_WM_PID" "$(prop "$win" _NET_WM_PID)" "$(box_pid)"
    expect_equal "WM_CLIENT_MACHINE" "$(prop "$win" WM_CLIENT_MACHINE)" "\"$(hostname)\""
    expect_equal "WM_CLASS" "$(prop "$win" WM_CLASS)" '"probe-host", "ProbeHost"'
    case $(prop "$win" _NET_WM_STATE) in
      *_NET_WM_STATE_MODAL*) echo "ok   [$case_name] modal" ;;
      *) fail "not modal to the host's window: $(prop "$win" _NET_WM_STATE)" ;;
    esac
    expect_equal "transient for the host's window" \
      "$(xprop -id "$win" WM_TRANSIENT_FOR | sed -n 's/.*# //p')" "$host_win"
    keys Escape
    expect_result 2
  }
  return 0
}

# host_input_case NAME: clicks and a key on the host's window while the box is open reach the
# host neither then nor after msgAll returns.
host_input_case() {
  probe_open "$1" "Clicks on my host go nowhere" "$1" 3 3 2 || return 0
  local hx hy
  hx=$(xdotool getwindowgeometry --shell "$host_win" | sed -n 's/^X=//p')
  hy=$(xdotool getwindowgeometry --shell "$host_win" | sed -n 's/^Y=//p')
  # A corner of the host's window, outside the centred box.
  xdotool mousemove --sync $((hx + 12)) $((hy + 12)) click 1 sleep 0.1 click 1 sleep 0.1 \
    click --repeat 2 3
  xdotool key --delay 30 x
  sleep 0.3
  xdotool windowfocus "$win" 2>/dev/null || true
  sleep 0.2
  keys Escape
  expect_result 2
  expect_equal "input the host got" "$(sed -n 's/^host input //p' "$tmp_dir/$case_name.out")" 0
  return 0
}

# The bell event of each icon, named for the sound theme; none for a box without an icon.
bell_cases() {
  case_name=bells
  local bells_out="$tmp_dir/bells.out" listener icon
  "$probe" bells 60 >"$bells_out" 2>&1 &
  listener=$!
  for _ in $(seq 1 100); do
    grep -q '^ready' "$bells_out" && break
    sleep 0.05
  done
  for icon in 0 1 3 4; do
    dialog_open "bell-icon-$icon" --buttons 1 --style 3 --icon "$icon" --text "Icon $icon" &&
      { keys Return; expect_result 1; }
  done
  sleep 0.2
  kill "$listener" 2>/dev/null || true
  wait "$listener" 2>/dev/null || true
  case_name=bells
  cases=$((cases + 1))
  expect_equal "named bells of icons none, information, warning, stop" \
    "$(grep '^bell' "$bells_out" | tr '\n' ' ')" \
    "bell dialog-information bell dialog-warning bell dialog-error "
  return 0
}

# Ctrl+C, then the box closes: a running clipboard manager got the text and serves it; without
# one the text went with the box.
clipboard_manager_cases() {
  local expected
  expected=$(printf -- '---------------------------\nclip-alone\n---------------------------\nKept only while I am open\n---------------------------\nYa   Tidak\n---------------------------')
  dialog_open clip-alone --buttons 2 --style 0 --text "Kept only while I am open" && {
    keys ctrl+c
    sleep 0.2
    expect_equal "the clipboard while open" \
      "$(timeout 5 xclip -o -selection clipboard -target UTF8_STRING 2>/dev/null || true)" "$expected"
    keys Escape
    expect_result 2
    expect_equal "the clipboard after, without a manager" \
      "$(timeout 5 xclip -o -selection clipboard -target UTF8_STRING 2>/dev/null || true)" ""
  }
  local manager_out="$tmp_dir/manager.out" manager
  "$probe" clipboard-manager 60 >"$manager_out" 2>&1 &
  manager=$!
  for _ in $(seq 1 100); do
    grep -q '^ready' "$manager_out" && break
    sleep 0.05
  done
  expected=$(printf -- '---------------------------\nclip-manager\n---------------------------\nKept by the clipboard manager\n---------------------------\nYa   Tidak   Cancel\n---------------------------')
  dialog_open clip-manager --buttons 3 --style 4 --text "Kept by the clipboard manager" && {
    keys ctrl+c
    sleep 0.2
    local bytes
    bytes=$(timeout 5 xclip -o -selection clipboard -target UTF8_STRING 2>/dev/null | wc -c)
    keys Escape
    expect_result 2
    expect_equal "the manager saved it" "$(sed -n 's/^saved //p' "$manager_out")" "$bytes bytes"
    expect_equal "the clipboard after the box" \
      "$(timeout 5 xclip -o -selection clipboard -target UTF8_STRING 2>/dev/null || true)" "$expected"
  }
  kill "$manager" 2>/dev/null || true
  wait "$manager" 2>/dev/null || true
  return 0
}

# private_bus [CONFIG]: a session bus of the stage's own (the standard session configuration, or
# CONFIG), its address exported; its process goes with the stage's other programs.
private_bus() {
  local out config=(--session)
  [[ -n ${1:-} ]] && config=(--config-file="$1")
  out=$(dbus-daemon "${config[@]}" --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=${out%%$'\n'*}
  on_bus "${out##*$'\n'}"
}

# on_bus PID: a program that goes with the bus (and with the stage, if it ends first).
bus_pids=()
on_bus() {
  bus_pids+=("$1")
  other_pids+=("$1")
}

# end_bus: ends the stage's session bus and what runs on it.
end_bus() {
  local p q kept=()
  for p in "${bus_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for q in "${other_pids[@]}"; do
    for p in "${bus_pids[@]}"; do [[ $p == "$q" ]] && continue 2; done
    kept+=("$q")
  done
  other_pids=("${kept[@]}")
  bus_pids=()
  unset DBUS_SESSION_BUS_ADDRESS
}

# A reader on an AT-SPI bus sees the box: the application, the dialog named by its caption, the
# message as a label with its text, the three buttons with their click action, the focus and
# the default on "Ya", the dialog where its window is; Tab's move of the focus is announced,
# naming the button it went to; the reader moves the focus to "Cancel"; its click on "Tidak"
# gives 2.
# On a session bus without AT-SPI the box works as ever and says nothing about it; a bus that
# never answers is not waited for; without any bus it starts none.
accessibility_cases() {
  # No bus at all: the box starts none (D-Bus would launch one for the display, which would own
  # the display's session bus selection and outlive the box).
  local machine selection
  machine=$(cat /etc/machine-id 2>/dev/null || cat /var/lib/dbus/machine-id)
  selection=_DBUS_SESSION_BUS_SELECTION_$(id -un)_$machine
  dialog_open a11y-no-bus --buttons 2 --style 2 --text "No bus, none started" && {
    keys Escape
    expect_result 2
    expect_equal "owner of $selection" "$("$probe" owner "$selection")" 0x0
  }

  private_bus
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp_dir/at-spi.log" 2>&1 &
  on_bus "$!"
  for _ in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && break
    sleep 0.05
  done
  dialog_open a11y-box --buttons 3 --style 1 --icon 1 --text "Simpan perubahan pada dokumen?" && {
    timeout 30 /usr/bin/python3 tests/dialog/x11_reader.py a11y-box --click Tidak \
      >"$tmp_dir/reader.out" 2>&1 || true
    expect_result 2
    local expected
    expected=$(
      cat <<END
application
dialog a11y-box | states active modal showing
label Simpan perubahan pada dokumen? | text Simpan perubahan pada dokumen? | states showing
push button Ya | actions click | states focusable focused default showing
push button Tidak | actions click | states focusable showing
push button Cancel | actions click | states focusable showing
extents $win_x $win_y $win_w $win_h
focus follows Tab
grab focus Cancel: focusable focused showing
clicked Tidak
END
    )
    expect_equal "what the reader is told" "$(cat "$tmp_dir/reader.out")" "$expected"
  }
  # A host whose own toolkit serves ATK keeps it: the box does not publish itself beside it.
  probe="$probe-atk" probe_open a11y-other-toolkit "Mine is the host's" a11y-other-toolkit 1 1 2 && {
    timeout 30 /usr/bin/python3 tests/dialog/x11_reader.py a11y-other-toolkit --click Tidak \
      --wait 3 >"$tmp_dir/reader-other.out" 2>&1 || true
    keys Escape
    expect_result 2
    expect_equal "what the reader finds" "$(cat "$tmp_dir/reader-other.out")" \
      "no dialog named a11y-other-toolkit"
  }
  end_bus

  # A bus that takes connections and never answers: the box does not wait for it (the bridge
  # would, 25 seconds for its first call, with the box taking no input).
  /usr/bin/python3 -c '
import socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(8)
held = []
while True:
    held.append(server.accept()[0])
' "$tmp_dir/mute-bus" &
  on_bus "$!"
  for _ in $(seq 1 100); do
    [[ -S $tmp_dir/mute-bus ]] && break
    sleep 0.05
  done
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp_dir/mute-bus
  DIALOG_TIMEOUT=15 dialog_open a11y-mute-bus --buttons 2 --style 3 --text "A bus that never answers" &&
    { keys Escape; expect_result 2; }
  end_bus

  # The standard session bus without its services: no AT-SPI to be found or started.
  cat >"$tmp_dir/bare-bus.conf" <<END
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp_dir</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
END
  private_bus "$tmp_dir/bare-bus.conf"
  dialog_open a11y-no-registry --buttons 2 --style 0 --text "No reader here" && {
    keys Escape
    expect_result 2
    if grep -E 'AT-SPI|atk-bridge|dbind' "$tmp_dir/$case_name.err"; then
      fail "the bridge's warnings reached the host's standard error"
    else
      echo "ok   [$case_name] nothing said about the missing registry"
    fi
  }
  end_bus
  return 0
}
