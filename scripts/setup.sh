#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs what the build and the tests need on Debian 12, and nothing that is already there.
# Safe to run again; run as root (or with sudo available). Without either it names the missing
# packages to install and fails. ENKRIPSI_SKIP_SETUP=1 skips it all.
set -euo pipefail
[[ ${ENKRIPSI_SKIP_SETUP-} == 1 ]] && exit 0

packages=(
  build-essential cmake ninja-build python3 time
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang clang-format shellcheck libclang-rt-14-dev valgrind
  libx11-dev libxft-dev libxext-dev libfontconfig-dev fonts-dejavu-core
  libatk1.0-dev libatk-bridge2.0-dev at-spi2-core dbus python3-pyatspi
  xvfb xdotool xclip x11-apps x11-xserver-utils openbox imagemagick
  fpc
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  llvm lld pkgconf dpkg-dev lintian
  wine wine32:i386 wine64
  python3-dev python3-venv python3-pip python3-setuptools python3-wheel python3-pybind11
  python3-pytest python3-mypy
  groff-base zsh
  postgresql-15 postgresql-server-dev-15
  libsqlite3-dev sqlite3
)
# The npm package: Debian's Node, npm and Node's headers only where no Node is installed (one
# from elsewhere, with its own npm and headers, stays as it is); tsc to check its types.
command -v node >/dev/null || packages+=(nodejs npm libnode-dev); packages+=(node-typescript)

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]] && ! command -v sudo >/dev/null; then
  echo "setup: missing Debian packages: ${missing[*]}" >&2
  echo "setup: not root and no sudo: install them as root, e.g." >&2
  echo "  su -c 'dpkg --add-architecture i386 && apt-get update && apt-get install ${missing[*]}'" >&2
  echo "setup: then run again (or set ENKRIPSI_SKIP_SETUP=1 to go on without them)" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}" >&2
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' \
    && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q >&2
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q \
  "${missing[@]}" >&2
