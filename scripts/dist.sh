#!/usr/bin/env bash
# Makes every release artifact into dist/ (emptied first):
#   libenkripsi0_V_ARCH.deb, libenkripsi-dev_V_ARCH.deb, enkripsi_V_ARCH.deb  (CPack, `package`
#       preset, prefix /usr);
#   enkripsi-V-win32.zip  the Windows release archive: enkripsi.dll (stdcall) and its .def, the
#       import libraries for MinGW (libenkripsi.dll.a) and MSVC (enkripsi.lib), the flavour for
#       Object Pascal's register convention as register/enkripsi.dll, the C headers enkripsi.h
#       and enkripsi_helpers.h, enkripsi.pas, the tool enkripsi.exe, README.txt, CHANGELOG.md
#       and MIGRATING.md (from the MinGW-w64 build, build/mingw-release);
#   enkripsi-V-*.whl  the Python package (python/), built with Debian's Python;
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

# Debian packages.
cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs"
rm -rf build/package/cpack
cpack --config build/package/CPackConfig.cmake -B build/package/cpack >/dev/null
cp build/package/cpack/*.deb dist/

# The Windows release archive.
mingw=build/mingw-release
cmake --preset mingw-release -B "$mingw" -DENKRIPSI_BUILD_TESTS=OFF >/dev/null
cmake --build "$mingw" -j "$jobs" --target enkripsi_library enkripsi_library_register \
  enkripsi_tool
win=$stage/enkripsi-$version-win32
mkdir -p "$win/register"
cp "$mingw/entry/enkripsi.dll" "$mingw/entry/enkripsi.def" "$mingw/entry/libenkripsi.dll.a" \
  "$mingw/tool/enkripsi.exe" include/enkripsi.h include/enkripsi_helpers.h pascal/enkripsi.pas \
  "$win/"
# Same name, its own folder: a host loads it as enkripsi.dll. Only Pascal hosts call this way, so
# it needs no import library.
cp "$mingw/entry/register/enkripsi.dll" "$win/register/"
# MSVC links against the stdcall names (_enkripsi@8); the library maps them to the undecorated
# exports, as the MinGW one does.
llvm-dlltool -m i386 -k -d "$mingw/entry/enkripsi.def" -D enkripsi.dll -l "$win/enkripsi.lib"
sed 's/\r*$/\r/' docs/WINDOWS-README.txt >"$win/README.txt"
cp CHANGELOG.md docs/MIGRATING.md "$win/"
(cd "$stage" && cmake -E tar cf "$root/dist/enkripsi-$version-win32.zip" --format=zip \
  "enkripsi-$version-win32")

# The Python package.
/usr/bin/python3 -m pip wheel --no-build-isolation --no-deps --no-index --quiet \
  --disable-pip-version-check -w dist python/

# The source.
git archive --format=tar.gz --prefix="enkripsi-$version/" -o "dist/enkripsi-$version.tar.gz" HEAD

(cd dist && sha256sum -- *.deb *.zip *.whl *.tar.gz >SHA256SUMS)
echo "dist: made"
find dist -mindepth 1 -maxdepth 1 -printf '  %f\n' | sort
