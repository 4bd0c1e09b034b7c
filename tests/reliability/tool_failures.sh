#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The command-line tool when things go wrong: missing and unreadable files, a missing or useless
# enkripsi.ini, wrong use, closed standard descriptors, output that cannot be written. Each
# failure must name its cause on stderr, exit with the documented status (1 failure, 2 wrong
# use) and leave an --output-file as it was: never half-written.
#   tool_failures.sh TOOL SCRATCH_DIR
set -uo pipefail
tool=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 2
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# expect STATUS STDERR_PART -- ARGS...: runs the tool with stdin from $stdin_file.
stdin_file=/dev/null
expect() {
  local status=$1 part=$2
  shift 3
  "$tool" "$@" <"$stdin_file" >out.txt 2>err.txt
  local got=$?
  [[ $got == "$status" ]] || fail "$* exited $got, not $status: $(cat err.txt)"
  grep -qF -- "$part" err.txt || fail "$*: stderr lacks '$part': $(cat err.txt)"
  grep -q '^enkripsi: ' err.txt || fail "$*: stderr lacks the 'enkripsi: ' prefix"
}

# Whether a temporary of an output file is left in this folder: NAME.enkripsi-XXXXXX, the name
# cut short (down to nothing, a dot file) for the longest names.
temporary_left() {
  [[ -n $(find . -maxdepth 1 -name '*.enkripsi-*' -print -quit) ]]
}

# The target keeps its old content, and no temporary file is left beside it.
unchanged() {
  [[ $(cat target.txt) == "old content" ]] || fail "$1: --output-file changed: $(head -c 80 target.txt)"
  temporary_left && fail "$1: a temporary was left behind"
  return 0
}

export ENKRIPSI_KEY_TEXT=example

# ---- Files that cannot be read ----
echo "old content" >target.txt
expect 1 "cannot read missing.txt" -- encrypt --input-file missing.txt --output-file target.txt
unchanged "missing input file"
mkdir folder
expect 1 "error reading folder" -- encrypt --input-file folder --output-file target.txt
unchanged "a folder as input file"
expect 1 "cannot read the key file" -- encrypt --key-file folder --output-file target.txt x
unchanged "a folder as key file"
expect 1 "cannot write" -- encrypt --output-file no/such/folder/out.txt x
expect 1 "cannot write" -- encrypt --output-file folder x

# ---- Bad data after good data: what was written so far must not reach the target ----
# A Base64 file of well over one read piece whose last quad is broken.
head -c 600000 /dev/zero | "$tool" encrypt --input-file /dev/stdin >good.b64 || fail "encrypt"
{ head -c 800000 good.b64; printf '@@@@\n'; } >bad.b64
expect 1 "not a Base64 text" -- decrypt --input-file bad.b64 --output-file target.txt
unchanged "decrypt of a file with a broken end"
expect 1 "text 1" -- decrypt --output-file target.txt "not base64!"
unchanged "decrypt of a text that is not Base64"

# A success replaces the target as a whole.
"$tool" encrypt --output-file target.txt "Hello, enkripsi" || fail "encrypt to a file"
[[ $(cat target.txt) == "atVS0o5yFqUwjPRsPCEd" ]] || fail "the target was not replaced"
temporary_left && fail "a temporary was left after success"
"$tool" encrypt --output-file /dev/null x || fail "a device as --output-file"

# rekey: many chunks of good lines, then one that is no Base64; a guard that does not hold; a
# key text from a descriptor that is not open. The target stays as it was each time.
printf 'example\n' >old.key
printf 'Rahasia!\n' >new.key
echo "old content" >target.txt
seq 1 300000 | "$tool" encrypt --jobs 4 >stored.b64 || fail "encrypt seq"
{ cat stored.b64; printf 'Yw=\n'; } >stored-bad.b64
stdin_file=stored-bad.b64
expect 1 "line 300001" -- rekey --old-key-file old.key -k new.key --no-verify -o target.txt
unchanged "rekey of lines whose last is no Base64"
pair="$(head -n 1 stored.b64):1"  # the first line's text and its value
stdin_file=stored.b64
expect 1 "the old key text does not match" -- rekey --old-key-file new.key -k old.key \
  --verify "$pair" -o target.txt
unchanged "rekey from the wrong old key text"
grep -q Rahasia err.txt && fail "a key text in the guard's message"
expect 1 "descriptor 9 of --old-key-fd" -- rekey --old-key-fd 9 -k new.key --no-verify -o target.txt
unchanged "rekey with a closed --old-key-fd"
expect 2 "--no-verify" -- rekey --old-key-file old.key -k new.key -o target.txt
unchanged "rekey without --verify"
stdin_file=/dev/null
"$tool" rekey --old-key-file old.key -k new.key --verify "$pair" <stored.b64 >rekeyed.b64 ||
  fail "rekey"
"$tool" decrypt -k new.key <rekeyed.b64 | cmp -s - <(seq 1 300000) || fail "rekeyed lines"

# ---- Wrong use: status 2 ----
echo "old content" >target.txt
expect 2 "missing value: --input-file" -- encrypt --input-file
expect 2 "--jobs wants a number" -- encrypt --jobs abc
expect 2 "--jobs wants a number" -- encrypt --jobs 99999
expect 2 "--buttons wants a number" -- dialog --text t --buttons 1x
expect 2 "exclude each other" -- encrypt --input-file good.b64 x --output-file target.txt
unchanged "wrong use with an --output-file"
expect 2 "takes exactly one text" -- decrypt --output-file target.txt Yw== Yw==
unchanged "two texts for a raw output file"

# ---- Closed standard descriptors ----
# A descriptor the caller closed is never handed to a file of the tool's (the output's temporary
# read as standard input, the bar drawn into the output): a closed standard input is an error to
# read, not an empty input that would replace the target with nothing; a closed standard output
# is an error to write; a closed standard error swallows the messages and the bar.
#   closed FD STATUS STDERR_PART WANT -- ARGS...: runs the tool with descriptor FD closed (stdin
# from $stdin_file otherwise); target.txt must then hold what the file WANT holds.
closed() {
  local fd=$1 status=$2 part=$3 want=$4 got=0
  shift 5
  echo "old content" >target.txt
  case $fd in
    0) "$tool" "$@" <&- >out.txt 2>err.txt || got=$? ;;
    1) "$tool" "$@" <"$stdin_file" >&- 2>err.txt || got=$? ;;
    2) "$tool" "$@" <"$stdin_file" >out.txt 2>&- || got=$? ;;
  esac
  [[ $got == "$status" ]] || fail "$* with descriptor $fd closed exited $got, not $status: $(cat err.txt)"
  if [[ -n $part ]]; then
    grep -qF -- "enkripsi: $part" err.txt || fail "$* with descriptor $fd closed: stderr lacks '$part': $(cat err.txt)"
  fi
  cmp -s target.txt "$want" || fail "$* with descriptor $fd closed: target.txt holds $(head -c 80 target.txt | od -An -c | head -n 2)"
  temporary_left && fail "$* with descriptor $fd closed: a temporary was left behind"
  rm -f err.txt
}
echo "old content" >old.txt
echo "atVS0o5yFqUwjPRsPCEd" >hello.b64
ebadf="Bad file descriptor"
closed 0 0 "" hello.b64 -- encrypt -o target.txt "Hello, enkripsi"
closed 0 1 "error reading the input: $ebadf" old.txt -- encrypt -o target.txt
closed 0 1 "error reading standard input: $ebadf" old.txt -- encrypt --input-file - -o target.txt
closed 0 1 "cannot read /dev/stdin: $ebadf" old.txt -- encrypt --input-file /dev/stdin -o target.txt
closed 0 1 "error reading text 1: $ebadf" old.txt -- decrypt -o target.txt
closed 0 1 "error reading standard input: $ebadf" old.txt -- decrypt --input-file - -o target.txt
closed 0 1 "error reading the input: $ebadf" old.txt -- decrypt
closed 1 1 "cannot write standard output: $ebadf" old.txt -- encrypt x
closed 1 0 "" hello.b64 -- encrypt -o target.txt "Hello, enkripsi"
closed 1 1 "cannot write /dev/stdout: $ebadf" old.txt -- encrypt -o /dev/stdout x
# Inputs large enough for a bar: the target holds what a run without one writes.
head -c 1200000 /dev/urandom >big.bin
"$tool" encrypt --no-progress --input-file big.bin >big.b64 || fail "encrypt big.bin"
seq 1 200000 >lines.txt
"$tool" encrypt --no-progress <lines.txt >lines.b64 || fail "encrypt lines.txt"
closed 2 0 "" big.b64 -- encrypt --progress --input-file big.bin -o target.txt
stdin_file=lines.txt
closed 2 0 "" lines.b64 -- encrypt --progress -o target.txt
stdin_file=/dev/null
closed 2 1 "" old.txt -- decrypt --input-file bad.b64 -o target.txt

# ---- Output that cannot be written: every command that prints, into a full device and into a
# closed standard output, exits 1 with the reason ----
printf 'Yw==\n' >one.txt
printing=("--help" "-h" "--version" "-V" "encrypt --help" "decrypt -h" "selftest --help"
  "dialog --help" "selftest" "encrypt x" "encrypt -o - x" "decrypt Yw==" "decrypt --raw Yw=="
  "encrypt" "encrypt --jobs 2" "encrypt --input-file -" "decrypt" "decrypt --raw"
  "decrypt --input-file -")
for args in "${printing[@]}"; do
  read -ra words <<<"$args"
  got=0
  "$tool" "${words[@]}" <one.txt >/dev/full 2>err.txt || got=$?
  [[ $got == 1 ]] || fail "$args >/dev/full exited $got, not 1"
  grep -q '^enkripsi: .*No space left on device$' err.txt || fail "$args >/dev/full: stderr: $(cat err.txt)"
  got=0
  "$tool" "${words[@]}" <one.txt >&- 2>err.txt || got=$?
  [[ $got == 1 ]] || fail "$args >&- exited $got, not 1"
  grep -q "^enkripsi: .*$ebadf\$" err.txt || fail "$args >&-: stderr: $(cat err.txt)"
done

# A named output that fails while the run writes into it (a device written in place, full) is
# named in the message, whichever way the texts come in and however far the run has got.
#   full_output INPUT ARGS...: runs the tool with stdin from INPUT and -o /dev/full.
full_output() {
  local input=$1 got=0
  shift
  "$tool" "$@" -o /dev/full <"$input" >out.txt 2>err.txt || got=$?
  [[ $got == 1 ]] || fail "$* -o /dev/full <$input exited $got, not 1"
  grep -qx 'enkripsi: cannot write /dev/full: No space left on device' err.txt ||
    fail "$* -o /dev/full <$input: stderr: $(cat err.txt)"
}
for args in "encrypt x" "decrypt Yw==" "encrypt" "encrypt --jobs 2" "encrypt --input-file -" \
  "decrypt" "decrypt --raw" "decrypt --input-file -"; do
  read -ra words <<<"$args"
  full_output one.txt "${words[@]}"
done
# Output of many buffers: the first write into the device fails, long before the end.
full_output lines.txt encrypt --jobs 2
full_output lines.txt encrypt --input-file -

# The dialog's printed result is its answer: one that cannot be written is a failure (4), not
# "Ya". It needs a display: a private Xvfb, and xdotool to press Enter.
no_display=0
env -u DISPLAY "$tool" dialog t >/dev/null 2>&1 || no_display=$?
if [[ $no_display != 3 ]]; then
  echo "tool_failures: the dialog's result not checked: this build has no dialog" >&2
elif ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "tool_failures: the dialog's result not checked: no Xvfb or xdotool" >&2
else
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>display.txt 2>xvfb.log &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null' EXIT
  for _ in $(seq 1 100); do
    [[ -s display.txt ]] && break
    sleep 0.1
  done
  sinks=(full closed)
  if [[ ! -s display.txt ]]; then
    echo "tool_failures: the dialog's result not checked: Xvfb did not start: $(cat xvfb.log)" >&2
    sinks=()
  fi
  DISPLAY=:$(tr -d '\n' <display.txt)
  export DISPLAY
  # The system's font library keeps memory of its own to the end, which LeakSanitizer (in a
  # sanitizer build) would report, ending the tool with its own status.
  echo "leak:libfontconfig.so" >lsan.supp
  lsan="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$PWD/lsan.supp"
  for sink in "${sinks[@]}"; do
    got=0
    if [[ $sink == full ]]; then
      LSAN_OPTIONS=$lsan timeout 30 "$tool" dialog --caption tool-failures-dialog --text t >/dev/full 2>err.txt &
    else
      LSAN_OPTIONS=$lsan timeout 30 "$tool" dialog --caption tool-failures-dialog --text t >&- 2>err.txt &
    fi
    pid=$!
    win=$(timeout 15 xdotool search --sync --onlyvisible --name '^tool-failures-dialog$' 2>/dev/null | head -n 1) || true
    if [[ -z $win ]]; then
      fail "the dialog did not appear on $DISPLAY: $(cat err.txt xvfb.log)"
      kill "$pid" 2>/dev/null
    else
      for _ in $(seq 1 40); do
        [[ $(xdotool getwindowfocus 2>/dev/null) == "$win" ]] && break
        xdotool windowfocus "$win" 2>/dev/null || true
        sleep 0.05
      done
      sleep 0.15
      xdotool key Return
    fi
    wait "$pid" || got=$?
    [[ $got == 4 ]] || fail "dialog, its result into a $sink standard output, exited $got, not 4: $(cat err.txt)"
    grep -q '^enkripsi: error writing standard output: ' err.txt || fail "dialog into a $sink standard output: stderr: $(cat err.txt)"
  done
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  trap - EXIT
  unset DISPLAY
fi

# ---- enkripsi.ini beside the program: missing, useless, unreadable ----
unset ENKRIPSI_KEY_TEXT
mkdir bin
cp "$tool" bin/enkripsi
tool=$PWD/bin/enkripsi
expect 1 "enkripsi.ini" -- encrypt x
printf '[enkripsi]\nOtherKey=1\n' >bin/enkripsi.ini
expect 1 "enkripsi.ini" -- encrypt x
rm bin/enkripsi.ini
mkdir bin/enkripsi.ini
expect 1 "enkripsi.ini" -- encrypt x
rmdir bin/enkripsi.ini
printf 'KeyText=example\n' >bin/enkripsi.ini
chmod 000 bin/enkripsi.ini
if [[ ! -r bin/enkripsi.ini ]]; then  # not when run as root, who reads it anyway
  expect 1 "enkripsi.ini" -- encrypt x
fi
chmod 644 bin/enkripsi.ini
"$tool" encrypt "Hello, enkripsi" >out.txt || fail "the ini's key text"
[[ $(cat out.txt) == "atVS0o5yFqUwjPRsPCEd" ]] || fail "the ini's key text gave $(cat out.txt)"

exit "$failed"
