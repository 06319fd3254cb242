"""An emulated link for the upload benchmark: 100 Mbit/s at 50 ms round trip
between two network namespaces made for the run and removed after it.

    client namespace                              server namespace
    fwd (CLIENT) --- veth, tbf 100 Mbit/s ---> fwd (SERVER)
    ret <- vde_switch <- wirefilter -d 50 <- vde_switch <- ret

Everything the clients send (the uploads, the commands) goes over the veth
pair, whose client end is shaped by tc's token bucket; everything the server
sends (replies, ACKs, active-mode connects) comes back through two
vde_switch taps joined by wirefilter, which holds each frame for the delay.
The kernel has no netem, so the delay cannot sit in the veth. Routes and
neighbours are fixed by hand (no ARP over the delayed path), and reverse-path
filtering is off, since each side sends out one device and hears on the other.
Nothing here touches the host's own interfaces: every device is made inside
one of the two namespaces, and vde_switch makes its tap in the namespace it
runs in.
"""

import contextlib
import ctypes
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

CLIENT, SERVER = "10.213.0.1", "10.213.0.2"
RATE_MBIT, DELAY_MS = 100, 50
CLONE_NEWNET = 0x40000000

_libc = ctypes.CDLL(None, use_errno=True)


def _setns(file):
    if _libc.setns(file.fileno(), CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), "setns")


@contextlib.contextmanager
def inside(namespace):
    """Runs the block's socket calls in namespace (only this thread moves;
    sockets made there stay there)."""
    with open("/proc/thread-self/ns/net") as home, open("/run/netns/" + namespace) as there:
        _setns(there)
        try:
            yield
        finally:
            _setns(home)


def _run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(command), result.stderr.strip()))
    return result.stdout


class EmulatedLink:
    """The two namespaces and the processes between them; close() removes
    them all (also after a failure half-way through making them)."""

    def __init__(self):
        # The checkout's folder and the process: runs from two checkouts at
        # once never meet in one namespace.
        checkout = os.path.basename(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
        tag = "%s-%d" % (checkout, os.getpid())
        self.client, self.server = "dravik-bench-client-" + tag, "dravik-bench-server-" + tag
        self.folder = tempfile.mkdtemp(prefix="dravik-bench-link-")
        self.processes, self.namespaces = [], []
        try:
            self._make()
        except BaseException:
            self.close()
            raise

    host, client_address = SERVER, CLIENT

    def client_side(self):
        return inside(self.client)

    def in_client(self, command):
        return ["ip", "netns", "exec", self.client, *command]

    def in_server(self, command):
        return ["ip", "netns", "exec", self.server, *command]

    def _make(self):
        for namespace in (self.client, self.server):
            _run("ip", "netns", "add", namespace)
            self.namespaces.append(namespace)
        _run("ip", "-n", self.client, "link", "add", "fwd", "type", "veth", "peer", "name", "fwd", "netns",
             self.server)
        for namespace in (self.client, self.server):
            self._start(self.in_server if namespace == self.server else self.in_client,
                        ["vde_switch", "-s", self._switch(namespace), "-t", "ret"])
        for namespace in (self.client, self.server):
            self._wait_for_tap(namespace)
        self._start(lambda c: c, ["wirefilter", "-v", "%s:%s" % (self._switch(self.server), self._switch(self.client)),
                                  "-d", str(DELAY_MS)])
        for namespace, own, peer, out in ((self.client, CLIENT, SERVER, "fwd"), (self.server, SERVER, CLIENT, "ret")):
            self._no_reverse_path_filter(namespace)
            for device in ("lo", "fwd", "ret"):
                _run("ip", "-n", namespace, "link", "set", device, "up")
            _run("ip", "-n", namespace, "address", "add", own + "/32", "dev", "fwd")
            _run("ip", "-n", namespace, "route", "add", peer + "/32", "dev", out)
        # The peer's device that a frame out of `out` lands on.
        _run("ip", "-n", self.client, "neigh", "add", SERVER, "lladdr", self._mac(self.server, "fwd"), "dev", "fwd",
             "nud", "permanent")
        _run("ip", "-n", self.server, "neigh", "add", CLIENT, "lladdr", self._mac(self.client, "ret"), "dev", "ret",
             "nud", "permanent")
        # A queue of about one round trip at the rate, as a real bottleneck
        # has; the bucket holds a few full-size segments.
        _run("ip", "netns", "exec", self.client, "tc", "qdisc", "add", "dev", "fwd", "root", "tbf", "rate",
             "%dmbit" % RATE_MBIT, "burst", "64kb", "latency", "%dms" % DELAY_MS)

    def _start(self, where, command):
        # A pipe on standard input: both programs read commands from it
        # and end when it closes.
        self.processes.append(subprocess.Popen(where(command), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                               stderr=open(os.path.join(self.folder, "%s.log" % command[0]), "a")))

    def _switch(self, namespace):
        return os.path.join(self.folder, "switch-" + ("server" if namespace == self.server else "client"))

    def _wait_for_tap(self, namespace):
        deadline = time.monotonic() + 10
        while subprocess.run(["ip", "-n", namespace, "link", "show", "ret"], capture_output=True).returncode != 0:
            if time.monotonic() > deadline or any(p.poll() is not None for p in self.processes):
                raise RuntimeError("vde_switch made no tap device in %s (see %s)" % (namespace, self.folder))
            time.sleep(0.05)

    @staticmethod
    def _no_reverse_path_filter(namespace):
        # /proc/sys/net is the namespace of the thread that opens it.
        with inside(namespace):
            for key in ("all", "default", "fwd", "ret"):
                with open("/proc/sys/net/ipv4/conf/%s/rp_filter" % key, "w") as f:
                    f.write("0")

    @staticmethod
    def _mac(namespace, device):
        return re.search(r"link/ether (\S+)", _run("ip", "-n", namespace, "link", "show", device)).group(1)

    def round_trip_ms(self):
        """The median of ten pings from the client to the server."""
        output = _run(*self.in_client(["ping", "-n", "-c", "10", "-i", "0.2", SERVER]))
        times = sorted(float(t) for t in re.findall(r"time=([\d.]+) ms", output))
        if len(times) < 8:
            raise RuntimeError("the link loses pings:\n" + output)
        return times[len(times) // 2]

    def send_rate_mbit(self, megabytes=40, warm_up=8):
        """One plain TCP upload over the link: the receiver's rate after the
        first warm_up megabytes (slow start), in Mbit/s."""
        with inside(self.server):
            listener = socket.create_server((SERVER, 0))
        with inside(self.client):
            sender = socket.socket()
        marks = []

        def receive():
            connection, _ = listener.accept()
            received = 0
            with connection:
                while True:
                    block = connection.recv(1 << 16)
                    if not block:
                        break
                    received += len(block)
                    if not marks and received >= warm_up << 20:
                        marks.append((time.monotonic(), received))
            marks.append((time.monotonic(), received))

        receiver = threading.Thread(target=receive)
        receiver.start()
        with listener, sender:
            sender.connect(listener.getsockname())
            block = os.urandom(1 << 16)
            for _ in range(megabytes << 4):
                sender.sendall(block)
            sender.shutdown(socket.SHUT_WR)
            receiver.join()
        (start, at_start), (end, at_end) = marks
        return (at_end - at_start) * 8 / 1e6 / (end - start)

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for namespace in self.namespaces:
            subprocess.run(["ip", "netns", "delete", namespace], capture_output=True)
        self.processes, self.namespaces = [], []
        subprocess.run(["rm", "-rf", self.folder])
