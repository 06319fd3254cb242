"""What the tests that drive a desktop program over AT-SPI share: an Xvfb of
their own, a wait for a condition with a ceiling that a loaded machine does
not reach, and the accessibility registry running before the program starts.
They run under a session bus of their own (dbus-run-session), on which the
accessibility bus and its registry start when first asked for.
"""
import os
import subprocess
import sys
import time

import pyatspi

X_SOCKETS = "/tmp/.X11-unix"
# Under load a program may take many seconds to show up on the accessibility bus.
WAIT_S = 60


def wait_for(what, probe, seconds=WAIT_S):
    """probe()'s first answer that is not None; fails the test after seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found is not None:
            return found
        time.sleep(0.1)
    sys.exit(f"FAIL: no {what} within {seconds} s")


def wait_for_accessibility_registry():
    """Asks for the registry until it answers. A program that starts while the
    accessibility bus and its registry are still coming up may wait for them
    the 25 s its own calls allow (dbind's), and then be missing from the tree."""
    def answers():
        try:
            return pyatspi.Registry.getDesktop(0).childCount
        except Exception:  # the bus or the registry not up yet
            return None
    wait_for("accessibility registry", answers)


def start_x_server():
    """Xvfb on a free display; stop it with stop_x_server."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                               "-screen", "0", "1280x1024x24"], pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        sys.exit("FAIL: Xvfb did not start")
    return server, ":" + display


def stop_x_server(server, made_socket_folder):
    """Ends Xvfb so that it removes its socket and lock (a kill would leave
    them), and the socket folder when it made it and no other server uses it."""
    server.terminate()
    server.wait()
    if made_socket_folder:
        try:
            os.rmdir(X_SOCKETS)
        except OSError:
            pass
