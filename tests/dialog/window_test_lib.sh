# SPDX-License-Identifier: BSD-2-Clause
# shellcheck shell=bash
# Shared by the real-window dialog stages (scripts/test.d/30-dialog-x11.sh, 40-dialog-wine.sh,
# 70-valgrind.sh): a private Xvfb, a dialog shown by the test driver, real input through XTEST
# (xdotool) and checks of the modal result. Source it; set DRIVER (an array: the command that
# runs the driver) before calling dialog_open.

# shellcheck source=../../scripts/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"

failures=0
cases=0
tmp_dir=$(mktemp -d)
other_pids=()  # further programs the stage started (a window manager)
# The screen of every private server here; the centring check works from it.
screen_w=1024
screen_h=768

cleanup() {
  if [[ -n ${driver_pid:-} ]] && kill -0 "$driver_pid" 2>/dev/null; then kill "$driver_pid" 2>/dev/null || true; fi
  local p
  for p in "${other_pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  xvfb_stop_all
  rm -rf "$tmp_dir"
}
trap cleanup EXIT

# start_xvfb [LOG-NAME]: starts Xvfb on the first free display number from 90 and exports
# DISPLAY; its output goes to $tmp_dir/LOG-NAME.log (xvfb.log).
start_xvfb() {
  xvfb_start "${screen_w}x${screen_h}x24" 90 190 "$tmp_dir/${1:-xvfb}.log" || exit 1
}

# lost_display_case NAME [PREFIX...]: a dialog on a second private Xvfb, which is ended
# while the dialog is open. The driver, a host that prints after the call returns, must report
# result 0 with the reason, keep its own Xlib handlers and exit normally. PREFIX runs the driver
# (valgrind, for one).
lost_display_case() {
  case_name=$1
  shift
  cases=$((cases + 1))
  local main_display=$DISPLAY main_xvfb=$xvfb_pid
  start_xvfb "xvfb-$case_name"
  local lost_xvfb=$xvfb_pid
  local out="$tmp_dir/$case_name.out" err="$tmp_dir/$case_name.err" status=0
  timeout 120 "$@" "${DRIVER[@]}" --caption "$case_name" --text "The display goes away" \
    --buttons 2 --style 3 --icon 3 >"$out" 2>"$err" &
  local pid=$!
  [[ -n $(find_window "^$case_name\$" 60) ]] || fail "the dialog did not appear"
  sleep 0.3
  xvfb_stop "$lost_xvfb"
  xvfb_pid=$main_xvfb xvfb_display=$main_display
  export DISPLAY=$main_display
  wait "$pid" || status=$?
  expect_equal "the host goes on (exit status)" "$status" 0
  expect_equal "result" "$(sed -n 's/^result //p' "$out")" 0
  grep -q '^why: the connection to the display was lost' "$err" || fail "reason: $(cat "$err")"
  expect_equal "the host's own Xlib handlers" "$(sed -n 's/^host handlers //p' "$out")" kept
}

# Starts openbox on the current display and waits until it manages the screen: it announces
# itself as the window manager first and names its theme once that is loaded, the slow part of
# its start, after which it takes up new windows.
start_window_manager() {
  openbox --sm-disable >"$tmp_dir/openbox.log" 2>&1 &
  other_pids+=("$!")
  local i
  for i in $(seq 1 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
      xprop -root _OB_THEME 2>/dev/null | grep -q '='; then
      sleep 0.2
      return 0
    fi
    sleep 0.1
  done
  echo "openbox did not start: $(cat "$tmp_dir/openbox.log")" >&2
  exit 1
}

# owner_case NAME DRIVER-ARGS...: under a window manager, a dialog shown while a window of the
# host's own is active belongs to that window: transient for it, and a click on it (or asking
# the window manager to raise it) leaves the dialog above it with the keyboard focus.
# MODAL_STATE=1 checks the modal state and the dialog window type too; WITHOUT_WM=1 (no window
# manager to stack or focus) only the hints.
owner_case() {
  local name=$1
  shift
  dialog_open "$name" --owner-window 1 "$@" || return 0
  local host
  host=$(find_window '^host-window$' 5)
  [[ -n $host ]] || { fail "no host window"; close_dialog; return 0; }
  expect_equal "transient for the host's window" \
    "$(xprop -id "$win" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*# //p')" "$(printf '0x%x' "$host")"
  if [[ -n ${MODAL_STATE:-} ]]; then
    expect_equal "modal state" "$(xprop -id "$win" _NET_WM_STATE | sed 's/.* = //')" _NET_WM_STATE_MODAL
    expect_equal "dialog window type" "$(xprop -id "$win" _NET_WM_WINDOW_TYPE | sed 's/.* = //')" \
      _NET_WM_WINDOW_TYPE_DIALOG
  fi
  if [[ -n ${WITHOUT_WM:-} ]]; then
    keys Escape
    expect_result 2
    return 0
  fi
  # A point of the host's window outside the dialog: one of its corners.
  local geo hx hy hw hh px py corner
  geo=$(xdotool getwindowgeometry --shell "$host")
  hx=$(sed -n 's/^X=//p' <<<"$geo") hy=$(sed -n 's/^Y=//p' <<<"$geo")
  hw=$(sed -n 's/^WIDTH=//p' <<<"$geo") hh=$(sed -n 's/^HEIGHT=//p' <<<"$geo")
  for corner in "15 15" "$((hw - 15)) 15" "15 $((hh - 15))" "$((hw - 15)) $((hh - 15))"; do
    read -r px py <<<"$corner"
    px=$((hx + px)) py=$((hy + py))
    ((px < win_x || px >= win_x + win_w || py < win_y || py >= win_y + win_h)) && break
  done
  xdotool mousemove --sync "$px" "$py" click 1
  sleep 0.5
  xdotool windowraise "$host" 2>/dev/null || true
  sleep 0.5
  local stacking
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  local above=no w seen_host=
  for w in $stacking; do
    [[ $((w)) == "$host" ]] && seen_host=1
    [[ -n $seen_host && $((w)) == "$((win))" ]] && above=yes
  done
  [[ -z $seen_host ]] && above="host window not managed"
  expect_equal "dialog above the host's window after a click on it" "$above" yes
  expect_equal "keyboard focus on the dialog" "$(xdotool getwindowfocus 2>/dev/null)" "$win"
  keys Escape
  expect_result 2
}

# dpi_cases SET-DPI: the same dialog at 96, 144 and 192 dpi, set by the command SET-DPI N before
# each: the window (as laid out and as it is on the screen) grows with the DPI, and the dialog
# still works there.
dpi_cases() {
  local set_dpi=$1 dpi
  local -A width height
  for dpi in 96 144 192; do
    "$set_dpi" "$dpi"
    dialog_open "dpi-$dpi" --buttons 3 --style 3 --icon 3 --text "Simpan perubahan pada dokumen?" || continue
    read -r _ width[$dpi] height[$dpi] < <(tr -d '\r' <"$tmp_dir/dpi-$dpi.out" | grep '^window ')
    expect_equal "window size on the screen" "$win_w $win_h" "${width[$dpi]} ${height[$dpi]}"
    keys Return
    expect_result 1
  done
  "$set_dpi" 96
  case_name="dpi-scaling"
  cases=$((cases + 1))
  for dpi in 144 192; do
    [[ -n ${width[$dpi]:-} && -n ${width[96]:-} ]] || { fail "no size at $dpi dpi"; continue; }
    # Within 10 % of the DPI's ratio to 96: text widths follow their fonts' hinting.
    local w=$((width[$dpi] * 9600 / (width[96] * dpi))) h=$((height[$dpi] * 9600 / (height[96] * dpi)))
    if ((w < 90 || w > 110 || h < 90 || h > 110)); then
      fail "at $dpi dpi ${width[$dpi]} x ${height[$dpi]} against ${width[96]} x ${height[96]} at 96"
    else
      echo "ok   [$case_name] $dpi dpi: ${width[$dpi]} x ${height[$dpi]} (96 dpi: ${width[96]} x ${height[96]})"
    fi
  done
}

# find_window NAME-REGEX SECONDS: the first viewable window whose name matches, once there is
# one (empty when none appears in time). xdotool's search gives up on an X error when a window
# goes away while it walks the tree (any other client's window closing at that moment), so it
# is asked again until the time is up rather than trusted to wait by itself.
find_window() {
  local deadline=$((SECONDS + $2)) found
  while :; do
    found=$(timeout 10 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [[ -n $found || $SECONDS -ge $deadline ]] && break
    sleep 0.1
  done
  echo "$found"
}

fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

# dialog_open NAME DRIVER-ARGS...: shows a dialog whose caption is "NAME" (unless the
# arguments give one) and waits until it is on screen with the keyboard focus.
# Sets: win (window id), win_x win_y (position), rect_<part> ("x y w h", window-relative)
# for parts close, title, button_1 ...; onscreen (where the model placed it).
dialog_open() {
  case_name=$1
  shift
  cases=$((cases + 1))
  win_x=0 win_y=0 win_w=0 win_h=0
  local out="$tmp_dir/$case_name.out"
  : >"$out"
  local caption_args=(--caption "$case_name")
  [[ -n ${dialog_caption:-} ]] && caption_args=()
  timeout "${DIALOG_TIMEOUT:-25}" "${DRIVER[@]}" "${caption_args[@]}" "$@" >"$out" 2>"$tmp_dir/$case_name.err" &
  driver_pid=$!
  local i
  for i in $(seq 1 "${DIALOG_START_TRIES:-200}"); do
    grep -q '^layout-end' "$out" 2>/dev/null && break
    sleep 0.05
  done
  unset "${!rect_@}"
  local what a b c d e
  while read -r what a b c d e; do
    case $what in
      close | title) printf -v "rect_$what" '%s' "$a $b $c $d" ;;
      button) printf -v "rect_button_$a" '%s' "$b $c $d $e" ;;
      onscreen) onscreen="$a $b $c $d" ;;
    esac
  done < <(tr -d '\r' <"$out")
  local caption=${dialog_caption:-$case_name}
  win=$(find_window "^${caption}\$" "${DIALOG_FIND_TIMEOUT:-10}")
  if [[ -z $win ]]; then
    fail "no window named '$caption' appeared"
    echo "driver output:" >&2
    cat "$out" "$tmp_dir/$case_name.err" >&2
    echo "windows:" >&2
    local w
    for w in $(xdotool search --name . 2>/dev/null); do echo "  $w $(xdotool getwindowname "$w")" >&2; done
    # Why the named window is not viewable: its map state, size and parents.
    for w in $(xdotool search --name "^${caption}\$" 2>/dev/null); do
      xwininfo -id "$w" 2>/dev/null | grep -E 'Map State|Override|Width|Height|Absolute' | sed 's/^ */    /' >&2
      xwininfo -children -id "$w" 2>/dev/null | grep -E 'Parent window|children' | sed 's/^ */    /' >&2
    done
    [[ -n ${DIALOG_DUMP_TREE:-} ]] && xwininfo -root -tree >"$DIALOG_DUMP_TREE.$case_name" 2>&1
    close_dialog
    return 1
  fi
  for i in $(seq 1 100); do
    [[ $(xdotool getwindowfocus 2>/dev/null) == "$win" ]] && break
    # Without a window manager, the test hands out the keyboard focus as one would.
    [[ -n ${DIALOG_GIVE_FOCUS:-} && $i -ge 10 ]] && xdotool windowfocus "$win" 2>/dev/null
    sleep 0.05
  done
  # Give the dialog a moment to paint and settle after taking the focus.
  sleep "${DIALOG_SETTLE:-0.15}"
  read_geometry
}

read_geometry() {
  local geo
  geo=$(xdotool getwindowgeometry --shell "$win" 2>/dev/null) || return 0
  win_x=$(sed -n 's/^X=//p' <<<"$geo")
  win_y=$(sed -n 's/^Y=//p' <<<"$geo")
  win_w=$(sed -n 's/^WIDTH=//p' <<<"$geo")
  win_h=$(sed -n 's/^HEIGHT=//p' <<<"$geo")
}

# centre_of PART: the screen coordinates of the middle of a part (close, title, button_N).
centre_of() {
  local var="rect_$1"
  local x y w h
  read -r x y w h <<<"${!var}"
  echo "$((win_x + x + w / 2)) $((win_y + y + h / 2))"
}

click() {
  local x y
  read -r x y <<<"$(centre_of "$1")"
  xdotool mousemove --sync "$x" "$y" click 1
}

keys() { xdotool key --delay 30 "$@"; }

# still_open: the dialog must not have closed.
still_open() {
  sleep "${DIALOG_GRACE:-0.4}"
  if ! kill -0 "$driver_pid" 2>/dev/null; then
    fail "the dialog closed after $*"
    return 1
  fi
}

# expect_result N: the dialog closes and the driver reports N.
expect_result() {
  local expected=$1
  local out="$tmp_dir/$case_name.out"
  if ! wait "$driver_pid"; then
    fail "the driver failed or timed out"
    cat "$tmp_dir/$case_name.err" >&2
  fi
  driver_pid=
  local got
  got=$(tr -d '\r' <"$out" | sed -n 's/^result //p')
  if [[ $got != "$expected" ]]; then
    fail "result '$got', expected $expected"
    cat "$tmp_dir/$case_name.err" >&2
  else
    echo "ok   [$case_name] result $got"
  fi
}

# close_dialog: ends a dialog that a failed check left open.
close_dialog() {
  if [[ -n ${driver_pid:-} ]] && kill -0 "$driver_pid" 2>/dev/null; then
    kill "$driver_pid" 2>/dev/null || true
    wait "$driver_pid" 2>/dev/null || true
  fi
  driver_pid=
}

# expect_equal WHAT GOT EXPECTED
expect_equal() {
  if [[ $2 != "$3" ]]; then
    fail "$1: got '$2', expected '$3'"
  else
    echo "ok   [$case_name] $1"
  fi
}

# The common cases, for any shell whose driver runs as DRIVER.
run_common_cases() {
  local r

  dialog_open enter --buttons 2 --style 0 --icon 1 --text "Enter gives Ya" && { keys Return; expect_result 1; }
  dialog_open tab-enter --buttons 2 --style 1 --text "Enter is the default's even when Tidak has the focus" && { keys Tab Return; expect_result 1; }
  dialog_open escape-2 --buttons 2 --style 2 --icon 3 --text "Escape gives 2" && { keys Escape; expect_result 2; }
  dialog_open escape-3 --buttons 3 --style 3 --icon 4 --text "Escape gives 2" && { keys Escape; expect_result 2; }
  local button result
  for r in "1 1" "2 2" "3 2"; do
    read -r button result <<<"$r"
    dialog_open "click-$button" --buttons 3 --style 4 --text "Click button $button" &&
      { click "button_$button"; expect_result "$result"; }
  done
  dialog_open close-button --buttons 2 --style 0 --text "The close button gives 2" && { click close; expect_result 2; }

  dialog_open count-0 --buttons 0 --style 2 --text "No buttons: only the close button ends me" && {
    [[ -z ${rect_button_1:-} ]] || fail "a button was laid out"
    keys Return Escape space Tab
    still_open "Enter, Escape, Space and Tab" && { click close; expect_result 2; }
  }
  dialog_open count-256 --buttons 256 --style 1 --text "256 is 0 buttons" && {
    [[ -z ${rect_button_1:-} ]] || fail "a button was laid out"
    keys Return
    still_open "Enter" && { click close; expect_result 2; }
  }
  dialog_open count-1 --buttons 1 --style 0 --icon 1 --text "One button: Escape does nothing" && {
    [[ -n ${rect_button_1:-} && -z ${rect_button_2:-} ]] || fail "not exactly one button"
    keys Escape
    still_open "Escape" && { keys Return; expect_result 1; }
  }
  dialog_open count-4 --buttons 4 --style 3 --text "The fourth button has no caption and no result" && {
    [[ -n ${rect_button_4:-} && -z ${rect_button_5:-} ]] || fail "not exactly four buttons"
    click button_4
    still_open "a click on the fourth button" && { click button_2; expect_result 2; }
  }
  dialog_open tab-focus --buttons 4 --style 4 --text "Tab and Shift+Tab move the focus, Space presses" && {
    keys Tab Tab Tab space
    still_open "Space on the fourth button" && {
      keys shift+Tab shift+Tab space
      expect_result 2
    }
  }
  dialog_open tab-wraps --buttons 3 --style 2 --text "Tab wraps around" && { keys Tab Tab Tab space; expect_result 1; }
  dialog_open press-elsewhere --buttons 2 --style 0 --text "A press counts only when released on the same button" && {
    local x1 y1 x2 y2
    read -r x1 y1 <<<"$(centre_of button_1)"
    read -r x2 y2 <<<"$(centre_of button_2)"
    xdotool mousemove --sync "$x1" "$y1" mousedown 1
    sleep 0.1
    xdotool mousemove --sync "$x2" "$y2" mouseup 1
    still_open "press on Ya, release on Tidak" && { keys Escape; expect_result 2; }
  }
  dialog_open alt-f4 --buttons 1 --style 1 --text "Alt+F4 gives 2" && { keys alt+F4; expect_result 2; }
  dialog_open centred --buttons 2 --style 3 --text "Opens centred" && {
    local ow oh
    read -r _ _ ow oh <<<"$onscreen"
    expect_equal "centred position" "$win_x $win_y" "$(((screen_w - ow) / 2)) $(((screen_h - oh) / 2))"
    expect_equal "size" "$win_w $win_h" "$ow $oh"
    keys Escape
    expect_result 2
  }
  dialog_open drag --buttons 2 --style 4 --text "The title bar drags the dialog" && {
    local x0=$win_x y0=$win_y tx ty th
    # shellcheck disable=SC2154 # dialog_open sets the rect_ variables through printf -v
    read -r tx ty _ th <<<"$rect_title"
    xdotool mousemove --sync $((win_x + tx + 40)) $((win_y + ty + th / 2)) mousedown 1
    sleep 0.1
    xdotool mousemove --sync $((win_x + tx + 90)) $((win_y + ty + th / 2 + 30))
    sleep 0.1
    xdotool mousemove --sync $((win_x + tx + 120)) $((win_y + ty + th / 2 + 60)) mouseup 1
    sleep 0.3
    read_geometry
    expect_equal "dragged by (80, 60)" "$win_x $win_y" "$((x0 + 80)) $((y0 + 60))"
    click button_1
    expect_result 1
  }
}
