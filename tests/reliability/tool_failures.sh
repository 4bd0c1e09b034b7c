#!/usr/bin/env bash
# The command-line tool when things go wrong: missing and unreadable files, a missing or useless
# enkripsi.ini, wrong use. Each failure must name its cause on stderr, exit with the documented
# status (1 failure, 2 wrong use) and leave an --output-file as it was: never half-written.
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

# The target keeps its old content, and no temporary file is left beside it.
unchanged() {
  [[ $(cat target.txt) == "old content" ]] || fail "$1: --output-file changed: $(head -c 80 target.txt)"
  compgen -G '*.enkripsi-partial' >/dev/null && fail "$1: a partial file was left behind"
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
compgen -G '*.enkripsi-partial' >/dev/null && fail "a partial file was left after success"
"$tool" encrypt --output-file /dev/null x || fail "a device as --output-file"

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
