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

# Under load a Thunar may take dbind's own 25 s to register on the
# accessibility bus before its window can be found.
WAIT_S = 60
FILES = [b"two  words.txt", b"it's \"quoted\" $HOME.txt", b"r\xe9sum\xe9 latin-1.bin", b"-dash.txt"]
FOLDERS = [b"a folder", b"caf\xe9 folder"]
CASES = [("files", FILES), ("folders", FOLDERS), ("a mix", FILES + FOLDERS)]
# Records its arguments, each ended by a NUL byte, in a file of its own per start.
STAND_IN = b'#!/bin/sh\nprintf \'%s\\0\' "$@" > "$DRAVIK_STARTS/$$.part" && mv "$DRAVIK_STARTS/$$.part" "$DRAVIK_STARTS/$$"\n'


def wait_for(what, probe, seconds=WAIT_S):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    raise SystemExit(f"FAIL: no {what} within {seconds} s")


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


def start_x_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                               "-screen", "0", "1280x1024x24"], pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        raise SystemExit("FAIL: Xvfb did not start")
    return server, ":" + display


def send_to_dravik(environment, thunar, folder):
    """Selects everything in folder and chooses Send To > Dravik."""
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
    finally:
        time.sleep(2)  # Thunar may start the program a second time
        program.terminate()
        program.wait()


def main():
    unpacked, package_share = sys.argv[1:3]
    thunar = os.path.join(unpacked, "thunar/usr/bin/thunar")
    if not os.access(thunar, os.X_OK):
        raise SystemExit(f"FAIL: {thunar} is missing; ./test unpacks it (scripts/fetch-test-servers)")
    failures = []
    x_sockets = "/tmp/.X11-unix"
    made_socket_folder = not os.path.isdir(x_sockets)
    x_server, display = start_x_server()
    work = tempfile.mkdtemp()
    try:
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
            os.environ["DISPLAY"] = display
            send_to_dravik(environment, thunar, folder)
            received = []
            for start in sorted(os.listdir(starts)):
                with open(os.path.join(starts, start), "rb") as record:
                    received.append(record.read().split(b"\0")[:-1])
            expected = sorted(os.path.join(os.fsencode(folder), entry) for entry in selection)
            every = sorted(path for start in received for path in start)
            print(f"{name}: {len(received)} start(s): {received}")
            if every != expected:
                failures.append(f"{name}: Dravik got {received}, not each of {expected} once")
    finally:
        x_server.terminate()
        x_server.wait()
        shutil.rmtree(work, ignore_errors=True)
        if made_socket_folder:
            try:
                os.rmdir(x_sockets)
            except OSError:
                pass
    if failures:
        print("FAIL:\n  " + "\n  ".join(failures))
        return 1
    print("Send To > Dravik gave every file and folder as an argument of its own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
