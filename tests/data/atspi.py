#!/usr/bin/python3
"""Drives the program as assistive technology does.

atspi.py press NAME   -- runs the first action of the element named NAME
atspi.py find NAME    -- succeeds once an element named NAME is showing
atspi.py states NAME  -- prints the element's state names

The application is the one named "Quillmoth" on the accessibility bus (the one with process
id $ATSPI_PID when that is set); the tree is polled for up to 15 seconds.
"""
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def application():
    desktop = Atspi.get_desktop(0)
    pid = int(os.environ.get("ATSPI_PID", "0"))
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_name() == "Quillmoth" and (not pid or app.get_process_id() == pid):
                return app
        except Exception:
            pass
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def find(name):
    app = application()
    if app is None:
        return None
    for node in walk(app):
        try:
            if node.get_name() == name and showing(node):
                return node
        except Exception:
            pass
    return None


def main():
    command, name = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + 15
    node = None
    while time.monotonic() < deadline:
        node = find(name)
        if node is not None:
            break
        time.sleep(0.1)
    if node is None:
        print(f"no showing element named {name!r}", file=sys.stderr)
        return 1
    if command == "press":
        if Atspi.Action.get_n_actions(node) == 0:
            print(f"{name!r} has no action", file=sys.stderr)
            return 1
        Atspi.Action.do_action(node, 0)
    elif command == "states":
        print(" ".join(s.value_nick for s in node.get_state_set().get_states()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
