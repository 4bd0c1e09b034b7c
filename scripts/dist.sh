#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Makes every release artifact into dist/ (emptied first):
#   libenkripsi0_V_ARCH.deb, libenkripsi-dev_V_ARCH.deb, enkripsi_V_ARCH.deb, and
#       postgresql-15-enkripsi_V_ARCH.deb where the server headers are there (the target
#       debian_packages of the `package` preset, prefix /usr: cmake/packaging.cmake);
#   enkripsi-V-win32.zip  the 32-bit Windows release archive: enkripsi.dll (stdcall) and its
#       .def, the import libraries for MinGW (libenkripsi.dll.a) and MSVC (enkripsi.lib), the
#       flavour for Object Pascal's register convention as register/enkripsi.dll, the C headers
#       enkripsi.h and enkripsi_helpers.h, enkripsi.pas, the tool enkripsi.exe (stripped),
#       README.txt, LICENSE.txt, CHANGELOG.md and MIGRATING.md, every text with CRLF line ends
#       (from the MinGW-w64 build, build/mingw-release);
#   enkripsi-V-win64.zip  the same for 64-bit Windows, without the register flavour (x86-64
#       has one calling convention), from build/mingw64-release;
#   enkripsi-V-*.whl  the Python package (python/), built with Debian's Python;
#   enkripsi-V.tgz  the npm package (node/): the addon prebuilt for this platform (Linux x86-64)
#       in prebuilds/, and the sources to build it elsewhere (scripts/lib/node_package.sh);
#   enkripsi-V.tar.gz  the source of the commit checked out (git archive HEAD);
#   SHA256SUMS.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
jobs=${ENKRIPSI_JOBS:-$(nproc)}
version=$(sed -n 's/^project(enkripsi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "dist: no version in CMakeLists.txt" >&2; exit 1; }
rm -rf dist
mkdir dist
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Debian packages, compiled with Debian's hardening flags (dpkg-buildflags with every hardening
# feature: fortified libc calls, stack protector, read-only relocations bound at load), their
# pkg-config file naming the prefix /usr.
buildflags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake --preset package -DENKRIPSI_PKGCONFIG_RELOCATABLE=OFF \
  -DCMAKE_C_FLAGS="$(buildflags CPPFLAGS) $(buildflags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(buildflags CPPFLAGS) $(buildflags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(buildflags LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(buildflags LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(buildflags LDFLAGS)" >/dev/null
cmake --build --preset package -j "$jobs"
cmake --build --preset package --target debian_packages >/dev/null
cp build/package/debs/*.deb dist/

# The Windows release archives, one per width: windows_archive BITS PRESET BUILD.
windows_archive() {
  local bits=$1 preset=$2 build=$3 triple machine targets=(enkripsi_library enkripsi_tool)
  if [[ $bits == 32 ]]; then
    triple=i686-w64-mingw32 machine=i386
    targets+=(enkripsi_library_register)
  else
    triple=x86_64-w64-mingw32 machine=i386:x86-64
  fi
  cmake --preset "$preset" -B "$build" -DENKRIPSI_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
  local top=enkripsi-$version-win$bits
  local win=$stage/$top
  mkdir -p "$win"
  cp "$build/entry/enkripsi.dll" "$build/entry/libenkripsi.dll.a" "$win/"
  # The tool without its symbols and the debugging sections of the static runtime.
  "$triple-strip" -o "$win/enkripsi.exe" "$build/tool/enkripsi.exe"
  if [[ $bits == 32 ]]; then
    # Same name, its own folder: a host loads it as enkripsi.dll. Only Pascal hosts call this
    # way, so it needs no import library.
    mkdir -p "$win/register"
    cp "$build/entry/register/enkripsi.dll" "$win/register/"
  fi
  # MSVC links against the names the header declares (on 32-bit the stdcall names, _enkripsi@8,
  # which -k maps to the undecorated exports, as the MinGW import library does).
  local kill=()
  [[ $bits == 32 ]] && kill=(-k)
  llvm-dlltool -m "$machine" "${kill[@]}" -d "$build/entry/enkripsi.def" -D enkripsi.dll \
    -l "$win/enkripsi.lib"
  # Texts as Windows editors expect them, with CRLF line ends.
  local from to
  for from in "$build/entry/enkripsi.def" include/enkripsi.h include/enkripsi_helpers.h \
    pascal/enkripsi.pas docs/WINDOWS-README.txt LICENSE CHANGELOG.md docs/MIGRATING.md; do
    to=$(basename "$from")
    [[ $to == WINDOWS-README.txt ]] && to=README.txt
    [[ $to == LICENSE ]] && to=LICENSE.txt
    sed 's/\r*$/\r/' "$from" >"$win/$to"
  done
  (cd "$stage" && cmake -E tar cf "$root/dist/$top.zip" --format=zip "$top")
}
windows_archive 32 mingw-release build/mingw-release
windows_archive 64 mingw64-release build/mingw64-release

# The Python package.
/usr/bin/python3 -m pip wheel --no-build-isolation --no-deps --no-index --quiet \
  --disable-pip-version-check -w dist python/

# The npm package, the addon built from the very sources it carries, with Debian's hardening
# flags (CMake takes them from the environment).
# shellcheck source=scripts/lib/node_package.sh
source scripts/lib/node_package.sh
CFLAGS="$(buildflags CPPFLAGS) $(buildflags CFLAGS)" \
  CXXFLAGS="$(buildflags CPPFLAGS) $(buildflags CXXFLAGS)" LDFLAGS="$(buildflags LDFLAGS)" \
  node_package "$root" dist "$jobs" >/dev/null

# The source.
git archive --format=tar.gz --prefix="enkripsi-$version/" -o "dist/enkripsi-$version.tar.gz" HEAD

(cd dist && sha256sum -- *.deb *.zip *.whl *.tgz *.tar.gz >SHA256SUMS)
echo "dist: made"
find dist -mindepth 1 -maxdepth 1 -printf '  %f\n' | sort
