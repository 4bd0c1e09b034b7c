#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The 64-bit Windows stage: enkripsi.dll and enkripsi.exe for x86-64 (preset mingw64-release),
# checked as stage 20 checks the 32-bit ones (it runs here with ENKRIPSI_WINDOWS_BITS=64: export
# table, imports, the Windows host built for x86-64 on the known answers, the failures and the
# reference rules, msgAll's dialogs, the tool) under Wine's 64-bit loader; then the 64-bit DLL's
# dialog as a real window, driven by real key and pointer events, through stage 40's cases with
# the dialog driver built for x86-64.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${ENKRIPSI_MINGW64_BUILD:-build/mingw64-release}

# Wine runs 64-bit programs only with its 64-bit loader (Debian's wine64).
[[ -x /usr/lib/wine/wine64 ]] || command -v wine64 >/dev/null ||
  { echo "21-windows64: Wine's 64-bit loader is missing (Debian package wine64)" >&2; exit 1; }

ENKRIPSI_WINDOWS_BITS=64 ENKRIPSI_MINGW64_BUILD=$build bash scripts/test.d/20-windows.sh
# The build above is configured, so stage 40 builds its driver and the DLL in it.
ENKRIPSI_DIALOG_MINGW_BUILD=$build bash scripts/test.d/40-dialog-wine.sh
echo "21-windows64: passed"
