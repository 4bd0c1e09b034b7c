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
    extents X Y W H                  (the dialog's, on the screen)

then listens for focus changes and presses Tab (xdotool) until one is announced: "focus
follows Tab" when it names the button those presses lead to; moves the focus to the last button
itself ("grab focus NAME: STATES" once it has it, or after 5 seconds); and at last does the
"click" action of the button named by --click (printing "clicked NAME"). Exits 1 when no such
dialog appears within --wait seconds.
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
    extents = dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print(f"extents {extents.x} {extents.y} {extents.width} {extents.height}")
    sys.stdout.flush()

    # The box's events reach a listener once the box has learnt of it, a moment after the
    # registration: Tab is pressed until a move of the focus is announced, and the button
    # announced must be the one that many presses of Tab lead to from "Ya".
    buttons = [c.name for c in children if c.getRoleName() == "push button"]
    tabs = [0]
    focused = []

    def on_focus(event):
        if event.detail1 == 1 and event.source is not None:
            focused.append(event.source.name)
            pyatspi.Registry.stop()

    def press_tab():
        if focused or tabs[0] >= 5:
            pyatspi.Registry.stop()
            return False
        subprocess.run(["xdotool", "key", "Tab"], check=False)
        tabs[0] += 1
        return True

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(700, press_tab)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    if not focused:
        print("focus: none announced after", tabs[0], "Tab")
    elif focused[0] == buttons[tabs[0] % len(buttons)]:
        print("focus follows Tab")
    else:
        print("focus announced on", focused[0], "after", tabs[0], "Tab")
    sys.stdout.flush()

    # A reader moves the focus itself: to the last button.
    last = children[-1]
    last.queryComponent().grabFocus()
    deadline = time.monotonic() + 5
    while not last.getState().contains(pyatspi.STATE_FOCUSED) and time.monotonic() < deadline:
        time.sleep(0.05)
    print(f"grab focus {last.name}: " + states(last))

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
