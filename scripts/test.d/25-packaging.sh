#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The packaging stage: makes every release artifact with scripts/dist.sh, then uses each one as
# its users do.
#   - Debian packages: lintian finds no error and no warning; metadata and file lists, the
#     copyright file, the library's symbols, the ldconfig trigger, hardened binaries,
#     installability (apt-get simulation), contents extracted into a scratch root and consumed
#     from there (CMake package, pkg-config, the Pascal unit, the tool);
#   - the build without the dialog: no X11 library needed, exactly the two exports, msgAll 0;
#     installed with cmake --install --prefix into another folder than the configured prefix,
#     moved from there, and consumed through find_package and pkg-config;
#   - a host project that adds the source tree (add_subdirectory) or fetches the source archive
#     (FetchContent);
#   - the Windows release archives (32- and 64-bit): their files, the tool stripped and the texts
#     with CRLF line ends, the MSVC import library read back and linked by an MSVC-style host,
#     the MinGW import library linked by a MinGW host, the 32-bit register flavour called in
#     that convention, all run under Wine;
#   - the Python wheel is there (stage 35 installs and tests it).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=${ENKRIPSI_JOBS:-$(nproc)}
fail() {
  echo "25-packaging: $*" >&2
  exit 1
}
say() { echo "25-packaging: $*"; }

version=$(sed -n 's/^project(enkripsi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
scratch=$(mktemp -d)
# Wine's server of this stage's own prefix (made below) ends with the stage.
end_wine() { [[ ${WINEPREFIX:-} != "$scratch/prefix" ]] || timeout 30 wineserver -k 2>/dev/null || true; }
trap 'end_wine; rm -rf "$scratch"' EXIT
# Every consumer encrypts the known answer of enkripsi.vec (key text "example") and calls
# msgAll where no display can open.
export ENKRIPSI_KEY_TEXT=example
unset DISPLAY
want_consumer=$'encrypted atVS0o5yFqUwjPRsPCEd\nmsgAll 0\nversion '"$version"
check_consumer() { # check_consumer NAME COMMAND...
  local name=$1 out
  shift
  out=$("$@") || fail "$name: the consumer failed"
  [[ $out == "$want_consumer" ]] || fail "$name: the consumer printed '$out'"
  say "$name: passed"
}
want_text_consumer=$'encrypted atVS0o5yFqUwjPRsPCEd\ndecrypted Hello, enkripsi\nversion '"$version"
check_text_consumer() { # check_text_consumer NAME COMMAND...
  local name=$1 out
  shift
  out=$("$@") || fail "$name: the text consumer failed"
  [[ $out == "$want_text_consumer" ]] || fail "$name: the text consumer printed '$out'"
  say "$name: passed"
}
# build_consumers NAME PREFIX LIBDIR: the CMake and the pkg-config consumer against an installed
# tree (PREFIX as installed, or staged under a scratch root with PKG_CONFIG_SYSROOT_DIR set).
build_consumers() {
  local name=$1 prefix=$2 libdir=$3 dir=$scratch/consumers-$1
  mkdir -p "$dir/pc"
  cmake -S tests/consumers/find_package -B "$dir/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$dir/cmake" >/dev/null
  check_consumer "$name, find_package(enkripsi)" "$dir/cmake/consumer"
  PKG_CONFIG_LIBDIR=$libdir/pkgconfig make -s -C "$dir/pc" -f "$root/tests/consumers/pkg_config/Makefile"
  check_consumer "$name, pkg-config" env LD_LIBRARY_PATH="$libdir" "$dir/pc/consumer"
  # The C interface of the texts, through enkripsi::text and enkripsi-text.pc.
  cmake --build "$dir/cmake" --target text_consumer >/dev/null
  check_text_consumer "$name, find_package(enkripsi), enkripsi::text" "$dir/cmake/text_consumer"
  PKG_CONFIG_LIBDIR=$libdir/pkgconfig make -s -C "$dir/pc" \
    -f "$root/tests/consumers/pkg_config/Makefile" text_consumer
  check_text_consumer "$name, pkg-config enkripsi-text" env LD_LIBRARY_PATH="$libdir" \
    "$dir/pc/text_consumer"
}

# As the README runs it.
ENKRIPSI_JOBS=$jobs scripts/dist.sh

ls dist/enkripsi-"$version"-*.whl >/dev/null || fail "no Python wheel in dist/"

# ---- The Debian packages ----
for p in libenkripsi$major libenkripsi$major-dialog libenkripsi-dev enkripsi; do
  deb=dist/${p}_${version}_$arch.deb
  [[ -f $deb ]] || fail "no $deb"
  for f in Package Version Architecture Maintainer Section Priority Description; do
    [[ -n $(dpkg-deb -f "$deb" "$f") ]] || fail "$deb: no $f field"
  done
  [[ $(dpkg-deb -f "$deb" Package) == "$p" && $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
    fail "$deb: package name or version"
  # A synopsis under 80 characters, then an extended description of indented lines.
  synopsis=$(dpkg-deb -f "$deb" Description | sed -n 1p)  # reads it all: no SIGPIPE under pipefail
  ((${#synopsis} > 0 && ${#synopsis} < 80)) || fail "$deb: synopsis '$synopsis'"
  dpkg-deb -f "$deb" Description | tail -n +2 | grep -qv '^ ' && fail "$deb: unindented description"
  [[ $(dpkg-deb -f "$deb" Description | wc -l) -gt 3 ]] || fail "$deb: no extended description"
  # Everything below /usr (beside the root folder itself), owned by root.
  dpkg-deb -c "$deb" | awk '$2 != "root/root" || ($6 != "./" && $6 !~ /^\.\/usr\//) { print; bad = 1 } END { exit bad }' ||
    fail "$deb: a file outside /usr or not owned by root"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 $7 $8 }' | sort >"$scratch/$p.files"
done
lib=./usr/lib/$multiarch
runtime=dist/libenkripsi${major}_${version}_$arch.deb
dev=dist/libenkripsi-dev_${version}_$arch.deb
tool=dist/enkripsi_${version}_$arch.deb
dialog=dist/libenkripsi$major-dialog_${version}_$arch.deb
printf '%s\n' "$lib/libenkripsi.so.$major->libenkripsi.so.$version" "$lib/libenkripsi.so.$version" \
  "$lib/libenkripsi-text.so.$major->libenkripsi-text.so.$version" "$lib/libenkripsi-text.so.$version" \
  "./usr/share/doc/libenkripsi$major/changelog.gz" "./usr/share/doc/libenkripsi$major/copyright" |
  sort | cmp -s - "$scratch/libenkripsi$major.files" ||
  fail "$runtime holds: $(cat "$scratch/libenkripsi$major.files")"
# The message box's module, alone in the library's private folder.
printf '%s\n' "$lib/enkripsi/enkripsi-dialog-x11.so" "./usr/share/doc/libenkripsi$major-dialog/changelog.gz" \
  "./usr/share/doc/libenkripsi$major-dialog/copyright" |
  sort | cmp -s - "$scratch/libenkripsi$major-dialog.files" ||
  fail "$dialog holds: $(cat "$scratch/libenkripsi$major-dialog.files")"
for f in ./usr/include/enkripsi.h ./usr/include/enkripsi_helpers.h \
  "$lib/libenkripsi.so->libenkripsi.so.$major" \
  ./usr/include/enkripsi/text.h "$lib/libenkripsi-text.so->libenkripsi-text.so.$major" \
  "$lib/pkgconfig/enkripsi-text.pc" \
  "$lib/pkgconfig/enkripsi.pc" "$lib/cmake/enkripsi/enkripsi-config.cmake" \
  "$lib/cmake/enkripsi/enkripsi-config-version.cmake" "$lib/cmake/enkripsi/enkripsi-targets.cmake" \
  ./usr/share/enkripsi/pascal/enkripsi.pas; do
  grep -qxF -- "$f" "$scratch/libenkripsi-dev.files" || fail "$dev lacks $f"
done
for f in ./usr/bin/enkripsi ./usr/share/man/man1/enkripsi.1.gz \
  ./usr/share/bash-completion/completions/enkripsi ./usr/share/zsh/vendor-completions/_enkripsi \
  ./usr/share/doc/enkripsi/README.md \
  ./usr/share/doc/enkripsi/CHANGELOG.md ./usr/share/doc/enkripsi/docs/MIGRATING.md; do
  grep -qxF -- "$f" "$scratch/enkripsi.files" || fail "$tool lacks $f"
done
dups=$(cat "$scratch"/*.files | sort | uniq -d)
[[ -z $dups ]] || fail "files in two packages: $dups"
# Dependencies: found by dpkg-shlibdeps; the development files need exactly this runtime; the
# runtime tells packages built against it what to depend on (shlibs, and symbols with the
# version that brought each one), and has dpkg run ldconfig once through its trigger, with no
# maintainer script of its own.
# The library and the tool need nothing of X11 and only recommend the message box's module;
# the module depends on the X11 libraries it is linked with. The tool has the C++ runtime linked
# in (it starts faster so), the library and the module take the system's.
for p in "$runtime" "$tool" "$dialog"; do
  dpkg-deb -f "$p" Depends | grep -qw libc6 || fail "$p does not depend on libc6"
done
for p in "$runtime" "$dialog"; do
  dpkg-deb -f "$p" Depends | grep -qw libstdc++6 || fail "$p does not depend on libstdc++6"
done
for p in "$runtime" "$tool"; do
  ! dpkg-deb -f "$p" Depends | grep -Eiw 'libx[a-z0-9-]*|libxcb[a-z0-9-]*|libfontconfig1|libfreetype6' ||
    fail "$p depends on an X11 library: $(dpkg-deb -f "$p" Depends)"
  [[ $(dpkg-deb -f "$p" Recommends) == "libenkripsi$major-dialog" ]] ||
    fail "$p recommends '$(dpkg-deb -f "$p" Recommends)'"
done
for d in libx11-6 libxft2 libxext6 libfontconfig1 libatk1.0-0 libatk-bridge2.0-0; do
  dpkg-deb -f "$dialog" Depends | grep -qw "$d" || fail "$dialog does not depend on $d"
done
dpkg-deb -f "$dialog" Depends | grep -qF "libenkripsi$major (= $version)" ||
  fail "$dialog does not depend on libenkripsi$major (= $version)"
[[ $(dpkg-deb -f "$dialog" Section) == libs ]] || fail "$dialog: section '$(dpkg-deb -f "$dialog" Section)'"
[[ $(dpkg-deb -f "$dev" Depends) == "libenkripsi$major (= $version)" ]] ||
  fail "$dev depends on '$(dpkg-deb -f "$dev" Depends)'"
want_shlibs="libenkripsi $major libenkripsi$major (>= $version)
libenkripsi-text $major libenkripsi$major (>= $version)"
[[ $(dpkg-deb --info "$runtime" shlibs) == "$want_shlibs" ]] ||
  fail "$runtime shlibs: $(dpkg-deb --info "$runtime" shlibs)"
[[ $(dpkg-deb --info "$runtime" triggers) == "activate-noawait ldconfig" ]] ||
  fail "$runtime does not trigger ldconfig"
# (dpkg-gensymbols writes the libraries in the order of their SONAMEs.)
want_symbols="libenkripsi-text.so.$major libenkripsi$major #MINVER#
* Build-Depends-Package: libenkripsi-dev
 ENKRIPSI_TEXT_$major@ENKRIPSI_TEXT_$major 0.1.0
$(grep -v '^#' textapi/symbols.txt | LC_ALL=C sort | sed "s/.*/ &@ENKRIPSI_TEXT_$major 0.1.0/")
libenkripsi.so.$major libenkripsi$major #MINVER#
* Build-Depends-Package: libenkripsi-dev
 ENKRIPSI_$major@ENKRIPSI_$major 0.1.0
 enkripsi@ENKRIPSI_$major 0.1.0
 msgAll@ENKRIPSI_$major 0.1.0"
[[ $(dpkg-deb --info "$runtime" symbols) == "$want_symbols" ]] ||
  fail "$runtime symbols: $(dpkg-deb --info "$runtime" symbols)"
dpkg-deb -e "$runtime" "$scratch/control"
members=$(find "$scratch/control" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')
[[ $members == "control md5sums shlibs symbols triggers " ]] || fail "$runtime control files: $members"
# Two architectures of the library and of the development files install side by side.
for p in "$runtime" "$dev" "$dialog"; do
  [[ $(dpkg-deb -f "$p" Multi-Arch) == same ]] || fail "$p: Multi-Arch '$(dpkg-deb -f "$p" Multi-Arch)'"
done
# Every package's changelog, and its copyright file in Debian's machine-readable form with the
# licence text of LICENSE (the continuation lines unindented, " ." an empty line).
licence=$(tail -n +3 LICENSE)
for p in "$runtime" "$dev" "$tool" "$dialog"; do
  name=$(dpkg-deb -f "$p" Package)
  dpkg-deb --fsys-tarfile "$p" | tar -xO "./usr/share/doc/$name/changelog.gz" | gzip -dc |
    head -1 | grep -qx "$name ($version) unstable; urgency=medium" || fail "$p: Debian changelog"
  dpkg-deb --fsys-tarfile "$p" | tar -xO "./usr/share/doc/$name/copyright" >"$scratch/copyright"
  head -1 "$scratch/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$p: copyright is not in the machine-readable format"
  grep -qE '^Copyright: [0-9]{4}(-[0-9]{4})? the enkripsi authors$' "$scratch/copyright" ||
    fail "$p: copyright names no years and holder"
  text=$(sed -n '/^License: BSD-2-Clause$/,$p' "$scratch/copyright" | tail -n +2 |
    sed 's/^ \.$//; s/^ //')
  [[ $text == "$licence" ]] || fail "$p: the copyright's licence text is not LICENSE's"
done
# Stripped as Debian ships binaries, and hardened as Debian builds them: read-only relocations
# bound at load (RELRO, BIND_NOW), fortified libc calls (__*_chk), the stack protector.
for packaged in "$runtime ./usr/lib/$multiarch/libenkripsi.so.$version" \
  "$runtime ./usr/lib/$multiarch/libenkripsi-text.so.$version" "$tool ./usr/bin/enkripsi" \
  "$dialog ./usr/lib/$multiarch/enkripsi/enkripsi-dialog-x11.so"; do
  read -r p f <<<"$packaged"
  dpkg-deb --fsys-tarfile "$p" | tar -xO "$f" >"$scratch/binary"
  ! readelf -S "$scratch/binary" | grep -qE '\.(symtab|debug_info|comment)' || fail "$f is not stripped"
  # (Read whole first: grep -q ending a pipe early would fail it under pipefail.)
  segments=$(readelf -lW "$scratch/binary")
  dynamic=$(readelf -dW "$scratch/binary")
  imports=$(nm -D --undefined-only "$scratch/binary")
  grep -q GNU_RELRO <<<"$segments" || fail "$f: no RELRO"
  grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "$f: no BIND_NOW"
  grep -qE ' __[a-z0-9_]+_chk@' <<<"$imports" || fail "$f: no fortified call"
  grep -q ' __stack_chk_fail@' <<<"$imports" || fail "$f: no stack protector"
done
# lintian, Debian's package checker: no error and no warning on any package.
if ! lintian --fail-on error,warning "$runtime" "$dev" "$tool" "$dialog" >"$scratch/lintian.log" 2>&1 ||
  grep -qE '^[EW]: ' "$scratch/lintian.log"; then
  fail "lintian: $(grep -E '^[EW]: ' "$scratch/lintian.log" || cat "$scratch/lintian.log")"
fi
# Installable here: apt resolves every dependency (a simulation; nothing is installed).
apt-get install -s -q "$root/$runtime" "$root/$dev" "$root/$tool" "$root/$dialog" >"$scratch/apt.log" 2>&1 ||
  fail "apt-get cannot install the packages: $(tail -5 "$scratch/apt.log")"
for p in libenkripsi$major libenkripsi-dev enkripsi libenkripsi$major-dialog; do
  grep -q "^Inst $p " "$scratch/apt.log" || fail "apt-get would not install $p"
done
say "Debian packages: lintian, metadata, file lists, copyright, symbols, hardening and dependencies passed"

# The packages' contents in a scratch root, used from there.
deb_root=$scratch/debroot
for p in "$runtime" "$dev" "$tool" "$dialog"; do dpkg-deb -x "$p" "$deb_root"; done
readelf -d "$deb_root/usr/lib/$multiarch/libenkripsi.so.$major" |
  grep -q "Library soname: \[libenkripsi.so.$major\]" || fail "packaged library: wrong SONAME"
out=$("$deb_root/usr/bin/enkripsi" encrypt "Hello, enkripsi")
[[ $out == atVS0o5yFqUwjPRsPCEd ]] || fail "packaged tool gave '$out'"
"$deb_root/usr/bin/enkripsi" selftest >/dev/null || fail "packaged tool: selftest"
# The packaged library and tool link no X11 library; the tool finds the packaged module from
# its own place (no display here: it says so), and without the module it names the package.
cmake "-DFILES=$deb_root/usr/lib/$multiarch/libenkripsi.so.$major;$deb_root/usr/bin/enkripsi" \
  -DTOOL="$deb_root/usr/bin/enkripsi" -P tests/dialog/check_no_x11.cmake
out=$("$deb_root/usr/bin/enkripsi" dialog --text "Simpan?" 2>&1) && fail "dialog without a display ran"
[[ $out == *"DISPLAY is not set"* ]] || fail "packaged tool's dialog said '$out'"
mv "$deb_root/usr/lib/$multiarch/enkripsi" "$scratch/module-aside"
out=$("$deb_root/usr/bin/enkripsi" dialog --text "Simpan?" 2>&1) && fail "dialog without its module ran"
if [[ ! -e /usr/lib/$multiarch/enkripsi/enkripsi-dialog-x11.so ]]; then
  [[ $out == *"libenkripsi$major-dialog"* ]] || fail "packaged tool without its module said '$out'"
fi
mv "$scratch/module-aside" "$deb_root/usr/lib/$multiarch/enkripsi"
gzip -dc "$deb_root/usr/share/man/man1/enkripsi.1.gz" | grep -q '^\.TH ENKRIPSI 1' ||
  fail "packaged manual page"
# The package's pkg-config file names its prefix, /usr, as a distribution's package does.
grep -qx 'prefix=/usr' "$deb_root/usr/lib/$multiarch/pkgconfig/enkripsi.pc" ||
  fail "packaged enkripsi.pc: $(head -1 "$deb_root/usr/lib/$multiarch/pkgconfig/enkripsi.pc")"
export PKG_CONFIG_SYSROOT_DIR=$deb_root
build_consumers "packages" "$deb_root/usr" "$deb_root/usr/lib/$multiarch"
unset PKG_CONFIG_SYSROOT_DIR
if command -v fpc >/dev/null; then
  mkdir -p "$scratch/pascal/units"
  fpc -Mdelphi -O1 -v0 -Fu"$deb_root/usr/share/enkripsi/pascal" -FU"$scratch/pascal/units" \
    -FE"$scratch/pascal" -Fl"$deb_root/usr/lib/$multiarch" tests/hosts/pascal_host.pas >/dev/null
  LD_LIBRARY_PATH=$deb_root/usr/lib/$multiarch "$scratch/pascal/pascal_host" \
    tests/data/enkripsi.vec 6578616D706C65 || fail "Pascal host against the packages"
  say "packages, Pascal unit: passed"
fi

# ---- Without the dialog, installed with cmake --install ----
# Into another folder than the prefix it was configured with, and then moved: the CMake package
# and the pkg-config file find the tree from where they lie.
nodialog=build/no-dialog
prefix=$scratch/moved
cmake --preset ci-release -B "$nodialog" -DENKRIPSI_WITH_DIALOG=OFF -DENKRIPSI_BUILD_TESTS=OFF \
  -DENKRIPSI_BUILD_BENCHMARKS=OFF -DCMAKE_INSTALL_PREFIX=/nonexistent/enkripsi >/dev/null
cmake --build "$nodialog" -j "$jobs" >/dev/null
cmake --install "$nodialog" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$prefix"
plib=$prefix/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$nodialog/CMakeCache.txt")
for f in "$plib/libenkripsi.so.$version" "$plib/libenkripsi.so.$major" "$plib/libenkripsi.so" \
  "$prefix/include/enkripsi.h" "$prefix/include/enkripsi_helpers.h" "$prefix/bin/enkripsi" \
  "$plib/libenkripsi-text.so.$major" "$prefix/include/enkripsi/text.h" "$plib/pkgconfig/enkripsi-text.pc" \
  "$prefix/share/enkripsi/pascal/enkripsi.pas" \
  "$plib/pkgconfig/enkripsi.pc" "$plib/cmake/enkripsi/enkripsi-config.cmake" \
  "$prefix/share/doc/enkripsi/README.md" "$prefix/share/doc/enkripsi/LICENSE" \
  "$prefix/share/man/man1/enkripsi.1.gz"; do
  [[ -e $f ]] || fail "cmake --install did not install $f"
done
for bin in "$plib/libenkripsi.so.$major" "$prefix/bin/enkripsi"; do
  if readelf -d "$bin" | grep NEEDED | grep -Ei 'libX|fontconfig|freetype'; then
    fail "$bin needs a display library"
  fi
  ! ldd "$bin" | grep -Ei 'libX11|libXft' || fail "$bin loads X11"
done
cmake -DLIBRARY="$plib/libenkripsi.so.$major" -DLIST="$root/entry/exports.txt" -DNODE="ENKRIPSI_$major" \
  -P tests/entry/check_exports.cmake
cmake -DLIBRARY="$plib/libenkripsi-text.so.$major" -DLIST="$root/textapi/symbols.txt" \
  -DNODE="ENKRIPSI_TEXT_$major" -DHEADER="$prefix/include/enkripsi/text.h" \
  -DSONAME="libenkripsi-text.so.$major" -P tests/textapi/check_symbols.cmake
out=$("$prefix/bin/enkripsi" dialog --text "Simpan?" 2>&1) && fail "dialog without the dialog ran"
[[ $out == *"this build has none"* ]] || fail "tool without the dialog said '$out'"
build_consumers "installed tree without the dialog" "$prefix" "$plib"
say "without the dialog: no X11 library, two exports, msgAll 0, the tool says so"

# ---- The source as a part of another build: this tree, and the source archive ----
cmake -S tests/consumers/add_subdirectory -B "$scratch/subdir" -DENKRIPSI_SOURCE_DIR="$root" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/subdir" -j "$jobs" --target consumer >/dev/null
check_consumer "add_subdirectory" "$scratch/subdir/consumer"
cmake -S tests/consumers/add_subdirectory -B "$scratch/fetch" -DCMAKE_BUILD_TYPE=Release \
  -DENKRIPSI_URL="$root/dist/enkripsi-$version.tar.gz" >/dev/null
cmake --build "$scratch/fetch" -j "$jobs" --target consumer >/dev/null
check_consumer "FetchContent of the source archive" "$scratch/fetch/consumer"

# ---- The Windows release archive ----
zip=dist/enkripsi-$version-win32.zip
top=enkripsi-$version-win32
want_files=$(printf "$top/%s\n" README.txt LICENSE.txt enkripsi.dll enkripsi.def libenkripsi.dll.a \
  enkripsi.lib register/enkripsi.dll enkripsi.h enkripsi_helpers.h enkripsi.pas enkripsi.exe \
  CHANGELOG.md MIGRATING.md | sort)
got_files=$(python3 -c 'import sys, zipfile; [print(n) for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/")]' "$zip" | sort)
[[ $got_files == "$want_files" ]] || fail "$zip holds: ${got_files//$'\n'/ }"
win=$scratch/win
mkdir -p "$win"
python3 -m zipfile -e "$zip" "$win"
win=$win/$top
# The MSVC import library maps the stdcall names a host links to the undecorated exports.
imports=$(llvm-readobj "$win/enkripsi.lib")
for s in enkripsi@8 msgAll@20; do
  grep -B3 "Symbol: _$s$" <<<"$imports" | grep -q "Name type: undecorate" ||
    fail "enkripsi.lib: _$s is not imported by its undecorated name"
done
[[ $(grep -c "Format: COFF-import-file" <<<"$imports") -eq 2 ]] || fail "enkripsi.lib: not two imports"
want_exports=$(awk '!/^[[:space:]]*(#|$)/ {print $1}' entry/exports.txt | sort)
for dll in enkripsi.dll register/enkripsi.dll; do
  got=$(i686-w64-mingw32-objdump -p "$win/$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
  [[ $got == "$want_exports" ]] || fail "$dll exports [${got//$'\n'/ }]"
done
# A host built as MSVC builds it, and a MinGW host, each through its import library.
msvc=tests/consumers/msvc
clang --target=i686-pc-windows-msvc -ffreestanding -fno-builtin -O2 -Wall -Wextra -Werror \
  -I"$msvc/include" -I"$win" -c "$msvc/msvc_host.c" -o "$scratch/msvc_host.obj"
llvm-dlltool -m i386 -k -d "$msvc/kernel32.def" -l "$scratch/kernel32.lib"
llvm-dlltool -m i386 -d "$msvc/msvcrt.def" -l "$scratch/msvcrt.lib"  # __try's handler
lld-link /nologo /entry:start /subsystem:console /nodefaultlib /out:"$win/msvc_host.exe" \
  "$scratch/msvc_host.obj" "$win/enkripsi.lib" "$scratch/kernel32.lib" "$scratch/msvcrt.lib"
names=$(i686-w64-mingw32-objdump -p "$win/msvc_host.exe" | sed -n '/DLL Name: enkripsi.dll/,/^$/p' |
  awk 'NF == 3 && $2 == 0 { print $3 }' | sort | tr '\n' ' ')
[[ $names == "enkripsi msgAll " ]] || fail "the MSVC host imports '$names' from enkripsi.dll"
i686-w64-mingw32-gcc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -I"$win" \
  -o "$win/win32_linked.exe" tests/hosts/win32_linked.c -L"$win" -lenkripsi
# The test host calling in the register convention, beside the archive's register flavour.
i686-w64-mingw32-gcc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -I"$win" -Itests/hosts \
  -o "$win/register/win32_host.exe" tests/hosts/win32_host.c
cp tests/data/enkripsi.vec "$win/register/"
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 300 wineboot -i >/dev/null 2>&1 || fail "wineboot failed"
# Through the header's MSVC helpers: a text released in the DLL's C runtime, and a failure
# turned from its structured exception into an error code and message.
out=$(cd "$win" && timeout 120 wine msvc_host.exe | tr -d '\r') || fail "MSVC host under Wine"
[[ $out == $'encrypted atVS0o5yFqUwjPRsPCEd\nmsgAll 0\nreleased' ]] || fail "MSVC host under Wine: '$out'"
out=$(cd "$win" && env -u ENKRIPSI_KEY_TEXT timeout 120 wine msvc_host.exe | tr -d '\r') ||
  fail "MSVC host under Wine, no key text"
[[ $out == "failed 126 KeyText is not configured: "* ]] || fail "MSVC host, no key text: '$out'"
(cd "$win" && timeout 120 wine win32_linked.exe) || fail "MinGW host under Wine"
(cd "$win/register" && timeout 120 wine win32_host.exe --register enkripsi.vec 6578616D706C65 \
  msgAll) || fail "register flavour under Wine"
out=$(cd "$win" && timeout 120 wine enkripsi.exe encrypt "Hello, enkripsi" | tr -d '\r')
[[ $out == atVS0o5yFqUwjPRsPCEd ]] || fail "the archive's enkripsi.exe gave '$out'"
say "Windows archive: files, import libraries, MSVC, MinGW and register-convention hosts under Wine passed"

# ---- The 64-bit Windows release archive ----
zip=dist/enkripsi-$version-win64.zip
top=enkripsi-$version-win64
want_files=$(printf "$top/%s\n" README.txt LICENSE.txt enkripsi.dll enkripsi.def libenkripsi.dll.a \
  enkripsi.lib enkripsi.h enkripsi_helpers.h enkripsi.pas enkripsi.exe CHANGELOG.md MIGRATING.md |
  sort)
got_files=$(python3 -c 'import sys, zipfile; [print(n) for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/")]' "$zip" | sort)
[[ $got_files == "$want_files" ]] || fail "$zip holds: ${got_files//$'\n'/ }"
win64=$scratch/win64
mkdir -p "$win64"
python3 -m zipfile -e "$zip" "$win64"
win64=$win64/$top
for f in enkripsi.dll enkripsi.exe; do
  x86_64-w64-mingw32-objdump -f "$win64/$f" | grep -q 'file format pei-x86-64$' || fail "win64 $f is not x86-64"
done
got=$(x86_64-w64-mingw32-objdump -p "$win64/enkripsi.dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
[[ $got == "$want_exports" ]] || fail "win64 enkripsi.dll exports [${got//$'\n'/ }]"
# Both archives: the tool without symbols or debugging sections, every text with CRLF line ends.
for dir in "$win" "$win64"; do
  # grep reads it all: with -q it would stop at the first symbol, and objdump's broken pipe
  # would then fail the pipeline and hide the finding.
  if x86_64-w64-mingw32-objdump -h -t "$dir/enkripsi.exe" |
    grep -E '\.debug_|^\[ *[0-9]+\]\(sec' >/dev/null; then
    fail "$dir/enkripsi.exe is not stripped"
  fi
  for f in README.txt LICENSE.txt enkripsi.def enkripsi.h enkripsi_helpers.h enkripsi.pas CHANGELOG.md \
    MIGRATING.md; do
    ! grep -qv $'\r$' "$dir/$f" || fail "$(basename "$dir")/$f has a line without CRLF"
  done
  cmp -s <(sed 's/$/\r/' LICENSE) "$dir/LICENSE.txt" || fail "$(basename "$dir")/LICENSE.txt is not LICENSE"
done
# The MSVC import library names the exports as they are: x86-64 has no decoration.
imports=$(llvm-readobj "$win64/enkripsi.lib")
[[ $(grep -c "Format: COFF-import-file" <<<"$imports") -eq 2 ]] || fail "win64 enkripsi.lib: not two imports"
for s in enkripsi msgAll; do
  grep -B3 "Symbol: $s$" <<<"$imports" | grep -q "Name type: name" ||
    fail "win64 enkripsi.lib: $s is not imported by its name"
done
# An MSVC-style host (clang in MSVC's mode for x86-64, lld-link) and a MinGW-w64 host, each
# through its import library, and the tool, under Wine's 64-bit loader.
sed 's/@[0-9]*$//' "$msvc/kernel32.def" >"$scratch/kernel32-64.def"
printf 'LIBRARY msvcrt.dll\nEXPORTS\n  __C_specific_handler\n' >"$scratch/msvcrt-64.def"  # __try's handler
llvm-dlltool -m i386:x86-64 -d "$scratch/kernel32-64.def" -l "$scratch/kernel32-64.lib"
llvm-dlltool -m i386:x86-64 -d "$scratch/msvcrt-64.def" -l "$scratch/msvcrt-64.lib"
clang --target=x86_64-pc-windows-msvc -ffreestanding -fno-builtin -O2 -Wall -Wextra -Werror \
  -I"$msvc/include" -I"$win64" -c "$msvc/msvc_host.c" -o "$scratch/msvc_host64.obj"
lld-link /nologo /entry:start /subsystem:console /nodefaultlib /out:"$win64/msvc_host.exe" \
  "$scratch/msvc_host64.obj" "$win64/enkripsi.lib" "$scratch/kernel32-64.lib" "$scratch/msvcrt-64.lib"
x86_64-w64-mingw32-gcc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -I"$win64" \
  -o "$win64/win32_linked.exe" tests/hosts/win32_linked.c -L"$win64" -lenkripsi
out=$(cd "$win64" && timeout 120 wine msvc_host.exe | tr -d '\r') || fail "64-bit MSVC host under Wine"
[[ $out == $'encrypted atVS0o5yFqUwjPRsPCEd\nmsgAll 0\nreleased' ]] || fail "64-bit MSVC host: '$out'"
out=$(cd "$win64" && env -u ENKRIPSI_KEY_TEXT timeout 120 wine msvc_host.exe | tr -d '\r') ||
  fail "64-bit MSVC host under Wine, no key text"
[[ $out == "failed 126 KeyText is not configured: "* ]] || fail "64-bit MSVC host, no key text: '$out'"
(cd "$win64" && timeout 120 wine win32_linked.exe) || fail "64-bit MinGW host under Wine"
out=$(cd "$win64" && timeout 120 wine enkripsi.exe encrypt "Hello, enkripsi" | tr -d '\r')
[[ $out == atVS0o5yFqUwjPRsPCEd ]] || fail "the 64-bit archive's enkripsi.exe gave '$out'"
say "64-bit Windows archive: files, x86-64, import libraries, MSVC and MinGW hosts under Wine passed"
say "passed"
