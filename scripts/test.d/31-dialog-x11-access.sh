#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The X11 dialog for every reader and every host, as real windows under a private Xvfb: a long
# unbroken text is wrapped and drawn inside the button row's width at 96, 144 and 192 dpi;
# Alt+Space and Super+Space press no button; Alt and a button's letter choose it, the letters
# underlined while Alt is held; the window's hints (its process, machine, the
# host's class, modal only to a host's window); no click on the host's window reaches the host,
# then or after; the icon's named bell; the copied text handed to a clipboard manager; the box
# as a screen reader finds it over AT-SPI, and nothing said where there is no AT-SPI. The
# cases about a host's window run without and then with a window manager (openbox).
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS

build=${ENKRIPSI_DIALOG_BUILD:-build/ci-release}
if [[ ! -x $build/dialog/dialog_driver || ! -e $build/entry/libenkripsi.so ]]; then
  cmake --preset ci-release >/dev/null
  cmake --build --preset ci-release -j "$(nproc)" --target dialog_driver enkripsi_library
  build=build/ci-release
fi
DRIVER=("$build/dialog/dialog_driver")
library=$(realpath "$build/entry/libenkripsi.so")

# shellcheck source=../../tests/dialog/window_test_lib.sh
source tests/dialog/window_test_lib.sh
# shellcheck source=../../tests/dialog/x11_access_cases.sh
source tests/dialog/x11_access_cases.sh

probe=$tmp_dir/x11_probe
cc -std=c11 -D_DEFAULT_SOURCE -Wall -Wextra -Werror -Iinclude \
  tests/dialog/x11_probe.c -o "$probe" -lX11 -ldl
# The same host as a toolkit that serves ATK itself.
# shellcheck disable=SC2046 # pkg-config's words are the compiler's arguments
cc -std=c11 -D_DEFAULT_SOURCE -DPROBE_OWNS_ATK -Wall -Wextra -Werror -Iinclude \
  tests/dialog/x11_probe.c -o "$probe-atk" $(pkg-config --cflags --libs atk) -lX11 -ldl

# Only the buses the cases start: none of the caller's desktop.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
export XDG_RUNTIME_DIR=$tmp_dir/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

start_xvfb
set_xft_dpi() { echo "Xft.dpi: $1" | xrdb -nocpp -merge -; }

long_text_cases set_xft_dpi
modifier_space_cases
access_key_cases
hint_cases
host_input_case host-input
bell_cases
clipboard_manager_cases
accessibility_cases

start_window_manager
hint_cases wm
host_input_case host-input-wm

echo "dialog-x11-access: $cases cases, $failures failures in $((SECONDS - started)) s"
[[ $failures -eq 0 ]]
