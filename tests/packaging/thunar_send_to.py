#!/usr/bin/python3
"""Right-clicks files and folders in a real Thunar, unpacked from its Debian
package, under a private X server and the session bus this runs in
(dbus-run-session), and chooses Send To > Dravik from the context menu, as
the package installs it. A stand-in for Dravik records each start's
arguments. Thunar starts the program once for the selected folders and once
for the files; every selected path must arrive whole, as one argument.

Arguments: THUNAR_FOLDER (what scripts/fetch-test-servers unpacked: its
thunar/ and thunar-data/), PACKAGE_SHARE (the installed package's usr/share).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from private_desktop import WAIT_S, X_SOCKETS, start_x_server, stop_x_server, wait_for, wait_for_accessibility_registry  # noqa: E402

FILES = [b"two  words.txt", b"it's \"quoted\" $HOME.txt", b"r\xe9sum\xe9 latin-1.bin", b"-dash.txt"]
FOLDERS = [b"a folder", b"caf\xe9 folder"]
CASES = [("files", FILES), ("folders", FOLDERS), ("a mix", FILES + FOLDERS)]
# Records its arguments, each ended by a NUL byte, in a file of its own per start.
STAND_IN = b'#!/bin/sh\nprintf \'%s\\0\' "$@" > "$DRAVIK_STARTS/$$.part" && mv "$DRAVIK_STARTS/$$.part" "$DRAVIK_STARTS/$$"\n'


def find(node, accept, depth=0):
    """The first node below node (itself included) that accept takes."""
    if node is None or depth > 40:
        return None
    try:
        if accept(node):
            return node
        for index in range(node.childCount):
            found = find(node.getChildAtIndex(index), accept, depth + 1)
            if found:
                return found
    except Exception:  # a node that went away while it was read
        return None
    return None


def recorded_starts(starts):
    """The arguments of each start of the stand-in that has written them whole."""
    received = []
    for start in sorted(os.listdir(starts)):
        if not start.endswith(".part"):
            with open(os.path.join(starts, start), "rb") as record:
                received.append(record.read().split(b"\0")[:-1])
    return received


def send_to_dravik(environment, thunar, folder, starts, expected):
    """Selects everything in folder, chooses Send To > Dravik and returns the
    arguments of each start of the program, once every expected path came or
    the wait ran out."""
    program = subprocess.Popen([thunar, folder], env=environment)
    try:
        shown = os.path.basename(folder) + " - Thunar"
        wait_for("Thunar window", lambda: find(pyatspi.Registry.getDesktop(0),
                                                 lambda n: n.getRole() == pyatspi.ROLE_FRAME and n.name == shown))
        app = find(pyatspi.Registry.getDesktop(0),
                   lambda n: n.getRole() == pyatspi.ROLE_APPLICATION and n.name.lower() == "thunar")
        windows = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", shown],
                                 env=environment, capture_output=True, text=True, check=True).stdout.split()
        # No window manager: the keys go where the input focus is set.
        subprocess.run(["xdotool", "windowfocus", "--sync", windows[-1]], env=environment, check=True)
        count = len(os.listdir(folder))
        subprocess.run(["xdotool", "key", "ctrl+a"], env=environment, check=True)
        wait_for(f"selection of {count} items", lambda: find(
            app, lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR and n.name.startswith("Selection:")))
        # Shift+F10 opens the context menu of the selection, as a right-click on it does.
        subprocess.run(["xdotool", "key", "shift+F10"], env=environment, check=True)
        send_to = wait_for("Send To menu", lambda: find(
            app, lambda n: n.getRole() == pyatspi.ROLE_MENU and n.name == "Send To"))
        item = wait_for("Dravik in Send To", lambda: find(
            send_to, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and n.name == "Dravik"))
        item.queryAction().doAction(0)
        # Thunar starts the program in the background, once for the folders
        # and once for the files: under load that may take a while.
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            if set(path for start in recorded_starts(starts) for path in start) >= set(expected):
                break
            time.sleep(0.2)
        time.sleep(2)  # a start too many would come now
        return recorded_starts(starts)
    finally:
        program.terminate()
        program.wait()


def main():
    unpacked, package_share = sys.argv[1:3]
    thunar = os.path.join(unpacked, "thunar/usr/bin/thunar")
    if not os.access(thunar, os.X_OK):
        raise SystemExit(f"FAIL: {thunar} is missing; ./test unpacks it (scripts/fetch-test-servers)")
    failures = []
    made_socket_folder = not os.path.isdir(X_SOCKETS)
    x_server, display = start_x_server()
    work = tempfile.mkdtemp()
    try:
        os.environ["DISPLAY"] = display
        wait_for_accessibility_registry()
        stand_ins = os.path.join(work, "bin")
        os.makedirs(stand_ins)
        with open(os.path.join(stand_ins, "dravik"), "wb") as stand_in:
            stand_in.write(STAND_IN)
        os.chmod(os.path.join(stand_ins, "dravik"), 0o755)
        for name, selection in CASES:
            folder = os.path.join(work, "sent " + name.replace(" ", "-"))
            starts = os.path.join(work, "starts " + name)
            os.makedirs(starts)
            os.makedirs(folder)
            for entry in selection:
                path = os.path.join(os.fsencode(folder), entry)
                if entry in FOLDERS:
                    os.mkdir(path)
                else:
                    open(path, "wb").close()
            environment = dict(os.environ, DISPLAY=display, DRAVIK_STARTS=starts,
                               PATH=stand_ins + ":" + os.environ["PATH"],
                               XDG_DATA_DIRS=":".join([package_share, os.path.join(unpacked, "thunar-data/usr/share"),
                                                       "/usr/share"]),
                               XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"),
                               XDG_CACHE_HOME=os.path.join(work, "cache"))
            environment.pop("QT_QPA_PLATFORM", None)
            expected = sorted(os.path.join(os.fsencode(folder), entry) for entry in selection)
            received = send_to_dravik(environment, thunar, folder, starts, expected)
            every = sorted(path for start in received for path in start)
            print(f"{name}: {len(received)} start(s): {received}")
            if every != expected:
                failures.append(f"{name}: Dravik got {received}, not each of {expected} once")
    finally:
        stop_x_server(x_server, made_socket_folder)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("FAIL:\n  " + "\n  ".join(failures))
        return 1
    print("Send To > Dravik gave every file and folder as an argument of its own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
