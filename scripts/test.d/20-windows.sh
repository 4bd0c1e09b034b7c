#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Windows stage of one width, 32-bit unless ENKRIPSI_WINDOWS_BITS=64 (stage 21 runs it so):
# cross-builds enkripsi.dll and enkripsi.exe with MinGW-w64 (i686, or x86_64), on 32-bit in both
# flavours (stdcall, and Object Pascal's register convention), checks each DLL's export table
# against entry/exports.txt and that it needs no DLL beyond Windows' own, then runs the Windows
# test host of that width (in each flavour's convention) and the tool under Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib/xvfb.sh
source scripts/lib/xvfb.sh
bits=${ENKRIPSI_WINDOWS_BITS:-32}
case $bits in
  32)
    stage_name=20-windows preset=mingw-release triple=i686-w64-mingw32 format=pei-i386
    build=${ENKRIPSI_MINGW_BUILD:-build/mingw-release}
    ;;
  64)
    stage_name=21-windows64 preset=mingw64-release triple=x86_64-w64-mingw32 format=pei-x86-64
    build=${ENKRIPSI_MINGW64_BUILD:-build/mingw64-release}
    ;;
  *) echo "20-windows: ENKRIPSI_WINDOWS_BITS is 32 or 64, not '$bits'" >&2; exit 2 ;;
esac
jobs=$(nproc)

# The register convention's flavour exists on 32-bit Windows only (64-bit has one convention).
dll=$build/entry/enkripsi.dll
exe=$build/tool/enkripsi.exe
dlls=("$dll")
targets=(enkripsi_library enkripsi_tool)
if [[ $bits == 32 ]]; then
  register_dll=$build/entry/register/enkripsi.dll
  dlls+=("$register_dll")
  targets+=(enkripsi_library_register)
fi

# GoogleTest is not packaged for MinGW; this stage tests through its own host program.
cmake --preset "$preset" -B "$build" -DENKRIPSI_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

objdump=$triple-objdump
fail() { echo "$stage_name: $*" >&2; exit 1; }

# Exports: exactly the committed list, in every flavour.
want=$(awk '!/^[[:space:]]*(#|$)/ {print $1}' entry/exports.txt | sort)
for bin in "${dlls[@]}"; do
  got=$("$objdump" -p "$bin" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
  [[ "$got" == "$want" ]] || fail "exports of $bin: [${got//$'\n'/ }], committed: [${want//$'\n'/ }]"
done
echo "$stage_name: exports match: ${got//$'\n'/ }"

# Every binary is of this width.
for bin in "${dlls[@]}" "$exe"; do
  "$objdump" -f "$bin" | grep -q "file format $format\$" || fail "$bin is not $format"
done

# Imports: Windows' own DLLs only, so nothing of the compiler's runtime has to be shipped.
system_dlls='^(kernel32|user32|gdi32|msvcrt|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|imm32|uxtheme|dwmapi|msimg32|winmm|version|ws2_32|ntdll|shlwapi|gdiplus|usp10)\.dll$'
for bin in "${dlls[@]}" "$exe"; do
  while read -r name; do
    grep -qiE "$system_dlls" <<<"$name" || fail "$(basename "$bin") needs $name"
  done < <("$objdump" -p "$bin" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
echo "$stage_name: only Windows' own DLLs are imported"

# The Windows host of this width, and a folder per way of configuring KeyText.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
"$triple-gcc" -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -Iinclude \
  -o "$stage/win32_host.exe" tests/hosts/win32_host.c
"$triple-gcc" -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -Iinclude \
  -o "$stage/win32_linked.exe" tests/hosts/win32_linked.c -L"$build/entry" -lenkripsi
for d in env ini bare folder; do
  mkdir -p "$stage/$d"
  cp "$dll" "$exe" "$stage/win32_host.exe" "$stage/win32_linked.exe" tests/data/enkripsi.vec \
    "$stage/$d/"
done
# The register flavour, as a deployment puts it: the same file name, in the host's folder.
if [[ $bits == 32 ]]; then
  for d in register_env register_bare; do
    mkdir -p "$stage/$d"
    cp "$register_dll" "$stage/win32_host.exe" tests/data/enkripsi.vec "$stage/$d/"
  done
fi
printf '[enkripsi]\r\nKeyText=Rahasia!\r\n' >"$stage/ini/enkripsi.ini"
mkdir "$stage/folder/enkripsi.ini"  # a folder in the ini file's place

export WINEPREFIX=$stage/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
timeout 300 wineboot -i >/dev/null 2>&1 || fail "wineboot failed"

run() {  # run DIR ENV... -- PROGRAM ARGS...
  local dir=$1; shift
  local envs=()
  while [[ $1 != -- ]]; do envs+=("$1"); shift; done
  shift
  (cd "$stage/$dir" && env "${envs[@]}" timeout 120 wine "$@")
}
run env ENKRIPSI_KEY_TEXT=example -- win32_host.exe enkripsi.vec 6578616D706C65 msgAll
run env ENKRIPSI_KEY_TEXT=example -- win32_linked.exe
run env ENKRIPSI_KEY_TEXT= -- win32_host.exe enkripsi.vec -
run ini -u ENKRIPSI_KEY_TEXT -- win32_host.exe enkripsi.vec 5261686173696121
run bare -u ENKRIPSI_KEY_TEXT -- win32_host.exe unconfigured
run folder -u ENKRIPSI_KEY_TEXT -- win32_host.exe unusable "(a folder)"
if [[ $bits == 32 ]]; then
  run register_env ENKRIPSI_KEY_TEXT=example -- win32_host.exe --register enkripsi.vec \
    6578616D706C65 msgAll
  run register_bare -u ENKRIPSI_KEY_TEXT -- win32_host.exe --register unconfigured
fi

# msgAll's real dialogs in each flavour's convention, on a private X server. Wine's processes
# of the runs above have no display; they must end first.
end_wine() { timeout 30 wineserver -k 2>/dev/null || true; timeout 30 wineserver -w 2>/dev/null || true; }
end_wine
trap 'end_wine; xvfb_stop_all; rm -rf "$stage"' EXIT
xvfb_start 1024x768x24 110 190 "$stage/xvfb.log"
run env -- win32_host.exe dialogs
if [[ $bits == 32 ]]; then run register_env -- win32_host.exe --register dialogs; fi
end_wine
xvfb_stop
unset DISPLAY  # the runs below have no display, as those above

# The tool gives what the DLL gives (the same known answer).
run env -- enkripsi.exe selftest | tr -d '\r'
out=$(run env ENKRIPSI_KEY_TEXT=example -- enkripsi.exe encrypt "Hello, enkripsi" | tr -d '\r')
[[ $out == "atVS0o5yFqUwjPRsPCEd" ]] || fail "enkripsi.exe encrypt gave '$out'"
out=$(printf 'A\r\nAB\n' | run ini -u ENKRIPSI_KEY_TEXT -- enkripsi.exe encrypt --jobs 2 | tr -d '\r')
want_lines=$(grep -A2 '^KeyText = 5261686173696121$' tests/data/enkripsi.vec |
  awk '/^Input = 41$/{getline; print $3} /^Input = 4142$/{getline; print $3}')
[[ $out == "$want_lines" ]] || fail "enkripsi.exe encrypt (stdin, ini) gave '$out', want '$want_lines'"
echo "$stage_name: passed"
