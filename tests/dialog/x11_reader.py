#!/usr/bin/python3
# SPDX-License-Identifier: BSD-2-Clause
"""A screen reader's look at one open message box, through AT-SPI (pyatspi), for
scripts/test.d/31-dialog-x11-access.sh.

    x11_reader.py CAPTION

Finds the application whose dialog is named CAPTION and prints what a reader is told:

    application
    dialog CAPTION | states ...
    label NAME | text TEXT | states ...
    push button NAME | actions click | states ...

then listens for focus changes, presses Tab (xdotool) and prints "focus NAME" for the button
that announced it got the focus, and at last does the "click" action of the button named by
--click (printing "clicked NAME"). Exits 1 when no such dialog appears within --wait seconds.
"""

import argparse
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

STATES = [
    (pyatspi.STATE_ACTIVE, "active"),
    (pyatspi.STATE_MODAL, "modal"),
    (pyatspi.STATE_FOCUSABLE, "focusable"),
    (pyatspi.STATE_FOCUSED, "focused"),
    (pyatspi.STATE_IS_DEFAULT, "default"),
    (pyatspi.STATE_SHOWING, "showing"),
]


def find_dialog(caption, seconds):
    deadline = time.monotonic() + seconds
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == caption:
                    return app, window
        if time.monotonic() > deadline:
            return None, None
        time.sleep(0.2)


def states(node):
    have = node.getState()
    return " ".join(name for state, name in STATES if have.contains(state))


def describe(node):
    parts = [f"{node.getRoleName()} {node.name}"]
    try:
        parts.append("text " + node.queryText().getText(0, -1))
    except NotImplementedError:
        pass
    try:
        action = node.queryAction()
        parts.append("actions " + ",".join(action.getName(i) for i in range(action.nActions)))
    except NotImplementedError:
        pass
    parts.append("states " + states(node))
    return " | ".join(parts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("caption")
    parser.add_argument("--click", required=True)
    parser.add_argument("--wait", type=float, default=15, help="seconds to look for the dialog")
    args = parser.parse_args()

    app, dialog = find_dialog(args.caption, args.wait)
    if dialog is None:
        print("no dialog named", args.caption)
        return 1
    print(app.getRoleName())
    print(describe(dialog))
    children = list(dialog)
    for child in children:
        print(describe(child))
    sys.stdout.flush()

    focused = []

    def on_focus(event):
        if event.detail1 == 1 and event.source is not None:
            focused.append(event.source.name)
            pyatspi.Registry.stop()

    def give_up():
        pyatspi.Registry.stop()
        return False

    def press_tab():
        subprocess.run(["xdotool", "key", "Tab"], check=False)
        return False

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(300, press_tab)
    GLib.timeout_add(8000, give_up)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    print("focus " + (focused[0] if focused else "(none announced)"))

    for child in children:
        name = child.name
        if name == args.click:
            # The box closes at once: its objects have gone after this.
            child.queryAction().doAction(0)
            print("clicked " + name)
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
