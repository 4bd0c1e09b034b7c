#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Remakes docs/dialog-*.png: each of the five looks with every icon and with one, two and three
# buttons, plus all five side by side, shown by the X11 shell under a private Xvfb.
# Run after any change to a look: bash scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ENKRIPSI_DIALOG_BUILD:-build/release}
if [[ ! -x $build/dialog/dialog_driver ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target dialog_driver
  build=build/release
fi
driver=$build/dialog/dialog_driver

# shellcheck source=lib/xvfb.sh
source scripts/lib/xvfb.sh
tmp=$(mktemp -d)
cleanup() {
  xvfb_stop_all
  rm -rf "$tmp"
}
trap cleanup EXIT
xvfb_start 1280x800x24 91 191
# A calm backdrop, so the rounded corners show against something other than black.
backdrop='#5B7A99'
convert -size 1280x800 "xc:$backdrop" "$tmp/backdrop.png"
timeout 10 display -window root "$tmp/backdrop.png" || true
xdotool mousemove 0 0

# shot FILE DRIVER-ARGS...: shows one dialog and saves it with a margin of backdrop.
shot() {
  local file=$1
  shift
  local out="$tmp/driver.out"
  timeout 20 "$driver" "$@" >"$out" 2>&1 &
  local pid=$!
  for _ in $(seq 1 100); do grep -q '^layout-end' "$out" && break; sleep 0.05; done
  local x y w h
  read -r _ x y w h < <(grep '^onscreen' "$out")
  sleep 0.6
  local m=14
  import -window root -crop "$((w + 2 * m))x$((h + 2 * m))+$((x - m))+$((y - m))" +repage "$file"
  xdotool key Escape
  sleep 0.1
  # Dialogs without a cancel button (one button) ignore Escape: Enter closes those.
  kill -0 "$pid" 2>/dev/null && xdotool key Return
  wait "$pid" || true
}

names=(winxp macos deepblue protein blueglass)
labels=(WinXP MacOS DeepBlue Protein BlueGlass)
mkdir -p docs
for style in 0 1 2 3 4; do
  name=${names[$style]}
  shot "$tmp/$name-1.png" --style "$style" --icon 1 --buttons 1 --caption "Informasi" \
    --text "Data berhasil disimpan."
  shot "$tmp/$name-2.png" --style "$style" --icon 3 --buttons 2 --caption "Peringatan" \
    --text "Perubahan pada dokumen \"Laporan Keuangan 2024.xls\" belum disimpan. Apakah Anda ingin menyimpannya sebelum menutup aplikasi?"
  shot "$tmp/$name-3.png" --style "$style" --icon 4 --buttons 3 --caption "Kesalahan" \
    --text "Koneksi ke server terputus. Coba sambungkan lagi?"
  shot "$tmp/$name-help.png" --style "$style" --help-icon 1 --buttons 2 --caption "Bantuan" \
    --text "Apakah Anda ingin membuka panduan pengguna?"
  # One picture per look: the four dialogs in two rows.
  convert -background "$backdrop" -gravity center \
    \( "$tmp/$name-1.png" "$tmp/$name-help.png" +append \) \
    \( "$tmp/$name-3.png" "$tmp/$name-2.png" +append \) -append "docs/dialog-$name.png"
  cp "$tmp/$name-2.png" "$tmp/overview-$style.png"
  echo "docs/dialog-$name.png (${labels[$style]})"
done
convert -background "$backdrop" -gravity center \
  \( "$tmp/overview-0.png" "$tmp/overview-1.png" +append \) \
  \( "$tmp/overview-2.png" "$tmp/overview-3.png" +append \) \
  "$tmp/overview-4.png" -append docs/dialog-looks.png
echo "docs/dialog-looks.png"
