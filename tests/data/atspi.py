#!/usr/bin/python3
"""Drives the program as assistive technology does.

atspi.py press NAME   -- runs the "Press" action (else the first) of the element named NAME
atspi.py find NAME    -- succeeds once an element named NAME is showing
atspi.py states NAME  -- prints the element's state names
atspi.py actions NAME -- prints the names of the element's actions
atspi.py names        -- prints "role<TAB>name" of every showing element with a name
atspi.py texts        -- prints every name and description of the showing elements, one a line
atspi.py watch SECONDS
                      -- prints "ready", then for SECONDS every name that starts showing, as
                         "milliseconds<TAB>name" (polled every 50 ms)
atspi.py menu WINDOW [NAME]
                      -- right-clicks the X window WINDOW (xdotool), catches the pop-up menu that
                         shows, prints one line per item ("name<TAB>shortcut<TAB>checked"; "-" for
                         a separator), then runs the item named NAME and closes the menu

The application is the one named "Quillmoth" on the accessibility bus (the one with process
id $ATSPI_PID when that is set); the tree is polled for up to 15 seconds.
"""
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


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


def menu_items(menu):
    items = []
    for i in range(menu.get_child_count()):
        child = menu.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role() == Atspi.Role.SEPARATOR:
            items.append(("-", None, ""))
            continue
        shortcut = ""
        try:
            if Atspi.Action.get_n_actions(child) > 0:
                shortcut = Atspi.Action.get_key_binding(child, 0) or ""
        except Exception:
            pass
        checked = child.get_state_set().contains(Atspi.StateType.CHECKED)
        items.append((child.get_name(), child, f"{shortcut}\t{'checked' if checked else ''}"))
    return items


def popup_menu(window, pick):
    shown = []

    def on_showing(event):
        try:
            if event.detail1 == 1 and event.source.get_role() == Atspi.Role.POPUP_MENU and not shown:
                shown.append(event.source)
                Atspi.event_quit()
        except Exception:
            pass

    listener = Atspi.EventListener.new(on_showing)
    listener.register("object:state-changed:showing")
    subprocess.run(["xdotool", "mousemove", "--window", window, "11", "11", "click", "3"], check=True)
    GLib.timeout_add_seconds(15, Atspi.event_quit)
    Atspi.event_main()
    listener.deregister("object:state-changed:showing")
    if not shown:
        print("no pop-up menu showed", file=sys.stderr)
        return 1
    # The menu's items are created as it fills; read them once the count settles.
    items, previous = [], -1
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        items = menu_items(shown[0])
        if items and len(items) == previous:
            break
        previous = len(items)
        time.sleep(0.2)
    for name, _, rest in items:
        print(name if name == "-" else f"{name}\t{rest}")
    sys.stdout.flush()
    if pick:
        chosen = [node for name, node, _ in items if name == pick]
        if not chosen:
            print(f"no menu item named {pick!r}", file=sys.stderr)
            return 1
        Atspi.Action.do_action(chosen[0], 0)
        # An item run over AT-SPI leaves the menu open, unless a window the item opened took
        # the focus from it; then Escape would close that window instead.
        time.sleep(0.3)
        try:
            still_open = showing(shown[0])
        except Exception:
            still_open = False
        if still_open:
            subprocess.run(["xdotool", "key", "Escape"], check=False)
    return 0


def showing_names(app):
    names = []
    for node in walk(app):
        try:
            node.clear_cache()
            name = node.get_name()
            if name and showing(node):
                names.append((node.get_role_name(), name))
        except Exception:
            pass
    return names


def names():
    deadline = time.monotonic() + 15
    app = application()
    while app is None and time.monotonic() < deadline:
        time.sleep(0.1)
        app = application()
    if app is None:
        print("no application", file=sys.stderr)
        return 1
    for role, name in showing_names(app):
        print(f"{role}\t{name}")
    return 0


def print_showing(lines):
    """Prints lines(node) for every showing node of the application; nodes that vanish or
    cannot answer are skipped."""
    app = application()
    if app is None:
        print("no application", file=sys.stderr)
        return 1
    for node in walk(app):
        try:
            node.clear_cache()
            if showing(node):
                for line in lines(node):
                    print(line)
        except Exception:
            pass
    return 0


def texts():
    """The showing nodes' names and descriptions, one line each."""
    return print_showing(lambda node: [text.replace("\n", " ")
                                       for text in (node.get_name(), node.get_description()) if text])


def contents():
    """The text held by the showing text fields and views (a report, a log), one line each."""
    def text(node):
        count = Atspi.Text.get_character_count(node)
        return [Atspi.Text.get_text(node, 0, count).replace("\n", " | ")] if count > 0 else []
    return print_showing(text)


def watch(seconds):
    app = application()
    if app is None:
        print("no application", file=sys.stderr)
        return 1
    before = {name for _, name in showing_names(app)}
    print("ready", flush=True)
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        now = {name for _, name in showing_names(app)}
        for name in sorted(now - before):
            print(f"{int((time.monotonic() - start) * 1000)}\t{name}", flush=True)
        before = now
        time.sleep(0.05)
    return 0


def main():
    command = sys.argv[1]
    if command == "names":
        return names()
    if command == "contents":
        return contents()
    if command == "texts":
        return texts()
    if command == "watch":
        return watch(float(sys.argv[2]))
    name = sys.argv[2]
    if command == "menu":
        return popup_menu(name, sys.argv[3] if len(sys.argv) > 3 else None)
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
        # Qt Quick lists "SetFocus" before "Press" on some elements (menu items): run the press.
        actions = [Atspi.Action.get_action_name(node, i).lower() for i in range(Atspi.Action.get_n_actions(node))]
        Atspi.Action.do_action(node, actions.index("press") if "press" in actions else 0)
    elif command == "states":
        print(" ".join(s.value_nick for s in node.get_state_set().get_states()))
    elif command == "actions":
        print(" ".join(Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
