#!/usr/bin/python3
"""Looks at Dravik as a screen reader does: starts the program under a private
X server and the session bus this runs in (dbus-run-session), reads the
accessibility tree of the main window, the Options dialog and the Help window
over AT-SPI, prints it, and fails on any control without a name, on a main
window that is not a frame, and on an ASCII box that is not told ticked or not.

    dbus-run-session -- /usr/bin/python3 at_spi_tree.py PATH-TO-DRAVIK
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from private_desktop import X_SOCKETS, start_x_server, stop_x_server, wait_for, wait_for_accessibility_registry  # noqa: E402

# Roles a user acts on or reads a value from: each needs a name.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_LIST,
    pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE,
    pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LINK,
}


def child_named(parent_of, name, what):
    """The child of parent_of() called name, once it shows up."""
    def probe():
        parent = parent_of()
        for index in range(parent.childCount):
            child = parent.getChildAtIndex(index)
            if child is not None and child.name == name:
                return child
        return None
    return wait_for(f"{what} \"{name}\"", probe)


def application(name):
    return child_named(lambda: pyatspi.Registry.getDesktop(0), name, "application on the accessibility bus")


def window(app, title):
    return child_named(lambda: app, title, "window")


def walk(node, depth, problems, found):
    role = node.getRole()
    name = node.name or ""
    description = node.description or ""
    line = f"{'  ' * depth}{node.getRoleName()}: \"{name}\""
    if description:
        line += f" ({description})"
    if role == pyatspi.ROLE_PROGRESS_BAR:
        line += f" value {node.queryValue().currentValue}"
    print(line)
    found.append((role, name))
    if role in CONTROL_ROLES and not name.strip():
        problems.append(line.strip())
    # A table's cells are its data, not controls of their own.
    if role in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE):
        return
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, problems, found)


def check(frame, problems):
    found = []
    walk(frame, 0, problems, found)
    return found


def tick_problems(frame):
    """The ASCII box of each file row: ticked or not, a screen reader hears it."""
    for role, node in controls(frame):
        if role in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE):
            cells = [node.getChildAtIndex(index) for index in range(node.childCount)]
            said = {cell.name: cell.description for cell in cells if cell is not None}
            if "ASCII box ticked" not in said.get("notes.txt", ""):
                return [f"the ticked box of notes.txt is told as {said.get('notes.txt')!r}"]
            if "ASCII box not ticked" not in said.get("photo.bin", ""):
                return [f"the unticked box of photo.bin is told as {said.get('photo.bin')!r}"]
            return []
    return ["no file list"]


def press(frame, name):
    for role, node in controls(frame):
        if role == pyatspi.ROLE_PUSH_BUTTON and node.name.replace("&", "") == name:
            action = node.queryAction()
            for index in range(action.nActions):
                if action.getName(index) in ("Press", "press", "click"):
                    action.doAction(index)
                    return
    sys.exit(f"FAIL: no button \"{name}\" to press")


def controls(node):
    yield node.getRole(), node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from controls(child)


def main():
    program = sys.argv[1]
    wait_for_accessibility_registry()
    made_socket_folder = not os.path.isdir(X_SOCKETS)
    x_server, display = start_x_server()
    with tempfile.TemporaryDirectory() as folder:
        sent = os.path.join(folder, "notes.txt")
        with open(sent, "w") as file:
            file.write("hello\n")
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=folder,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        binary = os.path.join(folder, "photo.bin")
        with open(binary, "wb") as file:
            file.write(b"\x89PNG")
        dravik = subprocess.Popen([program, sent, binary, os.path.join(folder, "missing.bin")], env=env)
        try:
            problems = []
            app = application("Dravik")
            main_window = window(app, "Dravik")
            if main_window.getRole() != pyatspi.ROLE_FRAME:
                problems.append(f"the main window reads as a {main_window.getRoleName()}, not a frame")
            found = check(main_window, problems)
            problems += tick_problems(main_window)
            if (pyatspi.ROLE_PROGRESS_BAR, "Transfer progress") not in found:
                problems.append("the progress bar is not named \"Transfer progress\"")
            for title, leave in (("Options", "Cancel"), ("Help", "Close")):
                press(main_window, title)
                dialog = window(app, title)
                found = check(dialog, problems)
                links = [name for role, name in found if role == pyatspi.ROLE_LINK]
                if title == "Help" and len(links) != 5:
                    problems.append(f"the Help window's links read as {len(links)} links, not 5: {links}")
                press(dialog, leave)
            if problems:
                print("FAIL: controls without a name:\n  " + "\n  ".join(problems))
                return 1
            print("every control has a name")
            return 0
        finally:
            dravik.kill()
            dravik.wait()
            stop_x_server(x_server, made_socket_folder)


if __name__ == "__main__":
    sys.exit(main())
