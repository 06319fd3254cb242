#!/usr/bin/python3
"""Upload benchmark of Dravik against other FTP clients (not a test).

In one run, on 127.0.0.1, against vsftpd and pure-ftpd, in passive and in
active mode, it uploads
  - one file of random data (1 GiB unless --big-mib says otherwise), and
  - 500 files of 8 KiB,
with
  - dravik 128K  Dravik's client with the program's chunk size (128 KiB, as
                 the window and dravik send use),
  - window       the main window itself, offscreen, in-process, sent with OK,
  - dravik check Dravik's client at 128 KiB speaking the window's dialogue:
                 FEAT after the log-in, and each file's delivery check (its
                 SIZE sent ahead of the next command),
  - dravik 1514  Dravik's client with its default 1514-byte chunks,
  - dravik send  the program's command line (BUILD_DIR/app/dravik unless
                 --dravik names another), every file of a workload in one
                 invocation, the password on standard input, with
                 settings and state folders of its own (the settings
                 holding only the anonymous log-in's password),
  - curl         (-T, one invocation per workload, so one connection),
  - lftp         (mput, TLS off as for the others),
  - ncftpput,
  - ftplib       Python's ftplib, storbinary with 64 KiB blocks,
and on request (--clients) plain loop: a tight loop over plain sockets with
1514-byte chunks, the ceiling of that chunk size (loopback only), and
"dravik NK" for any N: Dravik's client with N KiB chunks (to weigh another
chunk size against the program's).
The clients take turns within each round (their order turns too), so a busy
machine slows all of them alike. Every upload is checked on the server's disk
by size and SHA-256: a wrong file or a failure of Dravik ends the run, a
peer's round with either is left out and counted. It prints, per server, mode
and workload, each client's median and range (min-max) of MB/s (files/s for
the small files) and CPU seconds, its peak memory, and the ratios that the
targets name: Dravik's rate and CPU against curl's for the big file, and the
small-file rate against the best peer's; the window's run alone against
curl's for the big file; and dravik send's rate and CPU against the best
peer's and curl's on both workloads. Process figures include each program's
start; the Dravik drivers also report the run alone (log-in to QUIT,
or OK to the end of the run), which is what "through the window as through the
client" compares. The window's run alone is set against the best peer too: it
is what a user waits for once the window is open. It is also set against
dravik check's run alone: the client saying what the window says, so that the
ratio is the window's own cost and not that of the commands it adds.
Last, it measures the CPU a blocking call uses while it waits 10 s on a
server that never answers.

With --link the same runs go over an emulated link of 100 Mbit/s at 50 ms
round trip (emulated_link.py): the servers in one network namespace, the
clients in another, both made for the run and removed after it, also after
a failure or Ctrl-C. Before the runs it checks the link: the round trip by
ping, the rate by one plain TCP upload. For the small files it also prints
round trips per file: the client's whole time (start, log-in and QUIT
included) over files times the round trip. The defaults shrink to a run of
a few minutes per round: a 150 MiB file (about 13 s at the link's rate) and
100 small files.

    bench/upload/run_upload_bench.py [BUILD_DIR] [--big-mib N] [--rounds N]
        [--servers vsftpd,pure-ftpd] [--modes passive,active] [--clients a,b]
        [--workloads big,small] [--small-count N] [--dravik PROGRAM] [--link]

BUILD_DIR is the CMake build folder (default: build); the servers come
unpacked from their Debian packages in BUILD_DIR/test-servers (./test or
scripts/setup puts them there). The peers are in the [bench] section of
scripts/debian-packages.txt. Everything lives in a temporary folder that is
deleted at the end.
"""

import argparse
import collections
import contextlib
import hashlib
import os
import random
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import emulated_link

SMALL_SIZE = 8 * 1024
SMALL_COUNT = 500
# The chunk size of the program's uploads (ftp::kProgramChunkSize).
PROGRAM_CHUNK = 128 * 1024
CLIENT = "dravik %dK" % (PROGRAM_CHUNK // 1024)
PEERS = ("curl", "lftp", "ncftpput", "ftplib")
DRAVIK = (CLIENT, "window", "dravik check", "dravik 1514", "dravik send", "plain loop")
CHUNK_LEVER = re.compile(r"dravik (\d+)K$")


def is_dravik(name):
    return name in DRAVIK or CHUNK_LEVER.match(name) is not None

# A client's command line, what it reads on standard input, and, when not
# None, the settings file (registry.reg) of the settings and state folders
# (XDG_CONFIG_HOME, XDG_STATE_HOME) it gets for this one invocation, so that
# no other saved profile, option or journal applies.
Invocation = collections.namedtuple("Invocation", "argv stdin settings", defaults=(None, None))

# The send command's only setting: the password of an anonymous log-in (the
# tests' vsftpd takes only those), which it takes from the settings and not
# from --password-stdin.
ANONYMOUS_PASSWORD_SETTING = 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\n"emailaddress"="%s"\n'

FTPLIB_UPLOAD = r"""
import ftplib, os, sys
host, port, user, password, mode = sys.argv[1:6]
ftp = ftplib.FTP()
ftp.connect(host, int(port))
ftp.login(user, password)
ftp.set_pasv(mode == "passive")
for path in sys.argv[6:]:
    with open(path, "rb") as f:
        ftp.storbinary("STOR " + os.path.basename(path), f, blocksize=65536)
ftp.quit()
"""


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_random(path, size):
    with open(path, "wb") as f:
        left = size
        while left:
            n = min(left, 1 << 20)
            f.write(os.urandom(n))
            left -= n


def free_port():
    """A free port below the system's own range, as the tests' launchers take:
    a port the system chose may belong to a test's scripted server or data
    listener by the time the server binds, and the start-up probe would then
    connect to that test's listener."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        first_ephemeral = int(f.read().split()[0])
    for _ in range(100):
        port = random.randrange(10000, first_ephemeral)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    sys.exit("no free port on 127.0.0.1")


class Loopback:
    """Servers and clients on 127.0.0.1 in this host's own namespace."""
    host = client_address = "127.0.0.1"

    def client_side(self):
        return contextlib.nullcontext()

    def in_client(self, command):
        return command

    def in_server(self, command):
        return command

    def close(self):
        pass


def wait_listening(network, port, process, name):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if process.poll() is not None:
            sys.exit("%s ended at start (exit %s)" % (name, process.returncode))
        try:
            with network.client_side():
                connection = socket.create_connection((network.host, port), timeout=1)
            with connection:
                connection.recv(100)
                return
        except OSError:
            time.sleep(0.05)
    sys.exit("%s does not listen on port %d" % (name, port))


class Vsftpd:
    """vsftpd through the tests' launcher (bench_ftp_server); line: one more
    configuration line ("max_per_ip=2")."""
    name = "vsftpd"

    def __init__(self, build, work, network, line=None):
        self.process = subprocess.Popen(
            network.in_server([os.path.join(build, "bench/upload/bench_ftp_server"), "vsftpd", network.host] +
                              ([line] if line else [])),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 4:
            sys.exit("vsftpd did not start")
        port, self.user, self.password, self.root = line
        self.port = int(port)

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


class PureFtpd:
    """pure-ftpd in the foreground from its unpacked package, one virtual user
    chrooted into a folder of its own."""
    name = "pure-ftpd"

    def __init__(self, build, work, network):
        unpacked = os.path.join(build, "test-servers/pure-ftpd/usr")
        program, pure_pw = os.path.join(unpacked, "sbin/pure-ftpd"), os.path.join(unpacked, "bin/pure-pw")
        if not os.path.exists(program):
            sys.exit("no pure-ftpd in %s: run scripts/setup first" % unpacked)
        if os.geteuid() != 0:
            sys.exit("pure-ftpd needs root to chroot its users")
        folder = os.path.join(work, "pure-ftpd")
        self.root = os.path.join(folder, "root")
        os.makedirs(self.root)
        os.chmod(self.root, 0o777)
        self.user, self.password = "bench", "bench"
        passwd, pdb = os.path.join(folder, "passwd"), os.path.join(folder, "pdb")
        # Written by hand: pure-pw hashes with a costly argon2id, which
        # would make every log-in take about a second of CPU.
        digest = subprocess.run(["openssl", "passwd", "-6", self.password], capture_output=True, text=True,
                                check=True).stdout.strip()
        with open(passwd, "w") as f:
            f.write("%s:%s:65534:65534::%s/./::::::::::::\n" % (self.user, digest, self.root))
        subprocess.run([pure_pw, "mkdb", pdb, "-f", passwd], check=True)
        self.port = free_port()
        # -E: no anonymous log-in; -A: chroot everyone; -H: no name look-ups.
        self.process = subprocess.Popen(
            network.in_server([program, "-S", "%s,%d" % (network.host, self.port), "-l", "puredb:" + pdb, "-E", "-A",
                               "-H"]),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        wait_listening(network, self.port, self.process, "pure-ftpd")

    def stop(self):
        with contextlib.suppress(ProcessLookupError):  # Ctrl-C may have ended it
            os.killpg(self.process.pid, 15)
        self.process.wait(timeout=30)


SERVERS = {"vsftpd": Vsftpd, "pure-ftpd": PureFtpd}


def client_commands(build, dravik, network, server, mode, paths, wanted):
    """{name: Invocation} of every client for these files, with the chunk
    levers among wanted; dravik is the program whose send command is
    measured."""
    host = network.host
    creds = [str(server.port), server.user, server.password, mode]
    driver = os.path.join(build, "bench/upload/dravik_upload_driver")
    url = "ftp://%s:%s@%s:%d/" % (server.user, server.password, host, server.port)
    glob = paths[0] if len(paths) == 1 else "{" + ",".join(paths) + "}"
    curl_mode = ["--ftp-pasv"] if mode == "passive" else ["-P", network.client_address]
    lftp_script = "set ftp:ssl-allow no; set ftp:passive-mode %s; set net:max-retries 1; mput %s; quit" % (
        "on" if mode == "passive" else "off", " ".join(paths))
    # In the clear and binary as for the others; the remote folder is the
    # log-in directory, where the others put their files too.
    send = [dravik, "send", "--quiet", "--" + mode, "--tls=off", "--ascii=", "--existing=replace",
            "--password-stdin", "ftp://%s@%s:%d" % (server.user, host, server.port), *paths]
    commands = {
        "window": [os.path.join(build, "bench/upload/window_upload_driver"), "--host", host, *creds, *paths],
        "dravik check": [driver, "--chunk", str(PROGRAM_CHUNK), "--check", "--host", host, *creds, *paths],
        "dravik 1514": [driver, "--host", host, *creds, *paths],
        "plain loop": [os.path.join(build, "bench/upload/plain_upload_loop"), *creds, *paths],
        "curl": ["curl", "-sS", *curl_mode, "-T", glob, url],
        "lftp": ["lftp", "-u", "%s,%s" % (server.user, server.password), "-p", str(server.port), "-e", lftp_script,
                 host],
        "ncftpput": ["ncftpput", "-u", server.user, "-p", server.password, "-P", str(server.port),
                     "-F" if mode == "passive" else "-E", host, ".", *paths],
        "ftplib": [sys.executable, "-c", FTPLIB_UPLOAD, host, str(server.port), server.user, server.password, mode,
                   *paths],
    }
    for name in [CLIENT, *wanted]:
        lever = CHUNK_LEVER.match(name)
        if lever:
            commands[name] = [driver, "--chunk", str(int(lever.group(1)) * 1024), "--host", host, *creds, *paths]
    invocations = {name: Invocation(command) for name, command in commands.items()}
    invocations["dravik send"] = Invocation(send, server.password + "\n", ANONYMOUS_PASSWORD_SETTING % server.password)
    return {name: i._replace(argv=network.in_client(i.argv)) for name, i in invocations.items()}


class Failed(Exception):
    """A client ended with an error; its text is the command and the end of
    the client's error output."""


@contextlib.contextmanager
def environment_of(invocation, work):
    """The environment the invocation runs in; its own folders, if any, are
    made in work and removed after it."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with contextlib.ExitStack() as folders:
        if invocation.settings is not None:
            for variable in ("XDG_CONFIG_HOME", "XDG_STATE_HOME"):
                env[variable] = folders.enter_context(tempfile.TemporaryDirectory(prefix="xdg-", dir=work))
            os.mkdir(os.path.join(env["XDG_CONFIG_HOME"], "dravik"))
            with open(os.path.join(env["XDG_CONFIG_HOME"], "dravik", "registry.reg"), "w") as f:
                f.write(invocation.settings)
        yield env


def timed(invocation, work):
    """Runs the invocation under /usr/bin/time: wall s, cpu s, peak KiB, and
    the run's own (wall, cpu) when the program prints them. The peak is what
    /usr/bin/time reports; wall and CPU are read here, to the microsecond
    rather than in its hundredths (a small-file run of a peer takes a few
    hundredths), CPU from wait4 on /usr/bin/time, which adds its own start,
    well under a millisecond. Raises Failed when it exits with an error."""
    command = invocation.argv
    with environment_of(invocation, work) as env, tempfile.TemporaryFile("w+") as out, \
            tempfile.TemporaryFile("w+") as err:
        started = time.monotonic()
        process = subprocess.Popen(["/usr/bin/time", "-f", "%M", *command],
                                   stdin=None if invocation.stdin is None else subprocess.PIPE, stdout=out, stderr=err,
                                   text=True, env=env)
        try:
            if invocation.stdin is not None:
                with contextlib.suppress(BrokenPipeError):  # it may end before reading
                    process.stdin.write(invocation.stdin)
                with contextlib.suppress(BrokenPipeError):
                    process.stdin.close()
            _, status, usage = os.wait4(process.pid, 0)
        except BaseException:
            process.kill()
            process.wait()
            raise
        wall = time.monotonic() - started
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read(), err.read()
    if process.returncode != 0:
        raise Failed("failed: %s\n%s" % (" ".join(command[:8]), stderr[-3000:]))
    run = re.search(r"run wall=(\S+) cpu=(\S+)", stdout)
    return (wall, usage.ru_utime + usage.ru_stime, int(stderr.strip().splitlines()[-1]),
            (float(run.group(1)), float(run.group(2))) if run else None)


def check_and_clear(server, files):
    """The first uploaded file that differs from its original, described; None
    when all are equal. The server's copies are removed either way."""
    wrong = None
    for path, size, digest in files:
        landed = os.path.join(server.root, os.path.basename(path))
        if not os.path.exists(landed):
            wrong = wrong or "%s missing" % landed
            continue
        if os.path.getsize(landed) != size or sha256_of(landed) != digest:
            wrong = wrong or "%s differs (%d bytes)" % (landed, os.path.getsize(landed))
        os.remove(landed)
    return wrong


class Figures:
    """Rates and CPU seconds of every round of one client on one workload."""

    def __init__(self):
        self.rates, self.cpus, self.peak, self.run_rates, self.run_cpus = [], [], 0, [], []
        self.left_out = 0  # rounds left out: the client failed, or an uploaded file was not the original

    def add(self, amount, wall, cpu, peak, run):
        self.rates.append(amount / wall)
        self.cpus.append(cpu)
        self.peak = max(self.peak, peak)
        if run:
            self.run_rates.append(amount / run[0])
            self.run_cpus.append(run[1])


def spread(values, fmt):
    return (fmt + " (" + fmt + "-" + fmt + ")") % (statistics.median(values), min(values), max(values))


def report(results, big_mib, small_count, round_trip):
    """round_trip: the link's in seconds, or None on loopback."""
    for (server, mode, workload), clients in results.items():
        unit = "MB/s" if workload == "big" else "files/s"
        print("\n%s, %s, %s:" % (server, mode, "%d MiB file" % big_mib if workload == "big"
                                 else "%d files of %d KiB" % (small_count, SMALL_SIZE // 1024)))
        for name in [n for n, f in clients.items() if not f.rates]:
            print("  %-12s no round counted: it failed or a file arrived wrong in every one" % name)
            del clients[name]
        for name, f in clients.items():
            line = "  %-12s %-7s %s   cpu s %s   peak %6.1f MiB" % (
                name, unit, spread(f.rates, "%7.1f"), spread(f.cpus, "%5.2f"), f.peak / 1024)
            if f.run_rates:
                line += "   run alone: %s, cpu %s" % (spread(f.run_rates, "%.1f"), spread(f.run_cpus, "%.2f"))
            if workload == "small" and round_trip:
                line += "   round trips/file %.2f" % (1 / (statistics.median(f.rates) * round_trip))
            if f.left_out:
                line += "   (%d round(s) left out: it failed or a file arrived wrong)" % f.left_out
            print(line)
        median = {name: statistics.median(f.rates) for name, f in clients.items()}
        cpu = {name: statistics.median(f.cpus) for name, f in clients.items()}
        for name in [n for n in median if CHUNK_LEVER.match(n) and n != CLIENT and CLIENT in median]:
            print("  %-12s / %s: %s x%.2f, cpu x%.2f" % (name, CLIENT, unit, median[name] / median[CLIENT],
                                                        cpu[name] / cpu[CLIENT]))
        if workload == "big" and "curl" in median:
            for name in (CLIENT, "window", "dravik 1514"):
                if name in median:
                    print("  %-12s / curl: rate x%.2f, cpu x%.2f" % (name, median[name] / median["curl"],
                                                                    cpu[name] / cpu["curl"]))
            if "window" in clients and clients["window"].run_rates:
                print("  window, its run alone / curl: rate x%.2f" % (
                    statistics.median(clients["window"].run_rates) / median["curl"]))
        peers = {n: r for n, r in median.items() if n in PEERS}
        if workload == "small" and peers:
            best = max(peers, key=peers.get)
            for name in (CLIENT, "window", "dravik check", "dravik 1514"):
                if name in median:
                    print("  %-12s / best peer (%s): files/s x%.2f" % (name, best, median[name] / peers[best]) +
                          (", / curl: x%.2f" % (median[name] / median["curl"]) if "curl" in median else ""))
            window_alone = clients["window"].run_rates if "window" in clients else []
            if window_alone:
                print("  window, its run alone / best peer (%s): files/s x%.2f" % (
                    best, statistics.median(window_alone) / peers[best]))
            for client, said in ((CLIENT, "client"), ("dravik check", "client with the window's check")):
                if window_alone and client in clients:
                    print("  window / %s, the runs alone: files/s x%.2f" % (
                        said, statistics.median(window_alone) / statistics.median(clients[client].run_rates)))
        if "dravik send" in median and peers:
            best = max(peers, key=peers.get)
            for said, peer in (("best peer (%s)" % best, best), ("curl", "curl")):
                if peer in median:
                    print("  dravik send  / %s: %s x%.2f, cpu x%.2f" % (
                        said, unit, median["dravik send"] / median[peer], cpu["dravik send"] / cpu[peer]))


def silent_wait(build):
    wait = subprocess.run([os.path.join(build, "bench/upload/dravik_upload_driver"), "--silent-wait", "10"],
                          capture_output=True, text=True)
    found = re.search(r"wall=(\S+) cpu=(\S+) result=(\S+) error=(.*)", wait.stdout)
    if not found:
        sys.exit("the silent wait failed: " + wait.stdout + wait.stderr)
    wall, cpu = float(found.group(1)), float(found.group(2))
    print("\nblocking wait on a silent server: %.2f s wall, %.4f s cpu (%.3f %% of one core), ended with %s" %
          (wall, cpu, 100 * cpu / wall, found.group(4)))


def has_send_command(dravik):
    """Whether this build of the program has the send command: a build from
    before it would take "send" for a file to list in its window."""
    try:
        shown = subprocess.run([dravik, "send", "--help"], capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return shown.returncode == 0 and "dravik send" in shown.stdout


def open_network(link):
    """The loopback, or the emulated link after checking its round trip and
    rate; returns (network, round trip in seconds or None)."""
    if not link:
        return Loopback(), None
    network = emulated_link.EmulatedLink()
    try:
        round_trip = network.round_trip_ms()
        rate = network.send_rate_mbit()
    except BaseException:
        network.close()
        raise
    print("emulated link: %d Mbit/s, %d ms; measured: ping round trip %.1f ms (median of 10), plain TCP upload "
          "%.1f Mbit/s of payload" % (emulated_link.RATE_MBIT, emulated_link.DELAY_MS, round_trip, rate))
    return network, round_trip / 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--big-mib", type=int)
    parser.add_argument("--small-count", type=int)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--servers", default="vsftpd,pure-ftpd")
    parser.add_argument("--modes", default="passive,active")
    parser.add_argument("--clients", help="default: all but plain loop")
    parser.add_argument("--workloads", default="big,small")
    parser.add_argument("--link", action="store_true", help="over an emulated link of 100 Mbit/s at 50 ms")
    parser.add_argument("--dravik", help="the program whose send command is measured (default: BUILD/app/dravik)")
    args = parser.parse_args()
    big_mib = args.big_mib or (150 if args.link else 1024)
    small_count = args.small_count or (100 if args.link else SMALL_COUNT)
    build = os.path.abspath(args.build)
    wanted = (args.clients or ",".join(n for n in DRAVIK + PEERS if n != "plain loop")).split(",")
    dravik = os.path.abspath(args.dravik or os.path.join(build, "app/dravik"))
    if "dravik send" in wanted and not has_send_command(dravik):
        if args.clients:
            sys.exit("%s has no send command: --dravik names a build that has one" % dravik)
        print("dravik send left out: %s has no send command (--dravik names a build that has one)" % dravik)
        wanted.remove("dravik send")
    needed = [t for t in ("curl", "lftp", "ncftpput") if t in wanted]
    if args.link:
        if "plain loop" in wanted:
            sys.exit("plain loop runs on loopback only")
        needed += ["ping", "vde_switch", "wirefilter"]
        if os.geteuid() != 0:
            sys.exit("--link needs root to make network namespaces")
    for tool in needed:
        if not shutil.which(tool):
            sys.exit("%s is missing: install the [bench] section of scripts/debian-packages.txt" % tool)
    # SIGTERM ends the run as Ctrl-C does: through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended by SIGTERM"))

    work = tempfile.mkdtemp(prefix="dravik-upload-bench-")
    network, servers = Loopback(), []
    try:
        workloads = {}
        if "big" in args.workloads:
            big = os.path.join(work, "big.bin")
            write_random(big, big_mib << 20)
            workloads["big"] = [(big, os.path.getsize(big), sha256_of(big))]
        if "small" in args.workloads:
            os.mkdir(os.path.join(work, "small"))
            workloads["small"] = []
            for i in range(small_count):
                path = os.path.join(work, "small", "f%03d.bin" % i)
                write_random(path, SMALL_SIZE)
                workloads["small"].append((path, SMALL_SIZE, sha256_of(path)))
        network, round_trip = open_network(args.link)
        for name in args.servers.split(","):
            servers.append(SERVERS[name](build, work, network))
        print("load before the run: %s; %d rounds" % (open("/proc/loadavg").read().strip(), args.rounds))

        results = {}
        for round_number in range(args.rounds):
            for server in servers:
                for mode in args.modes.split(","):
                    for workload, files in workloads.items():
                        paths = [p for p, _, _ in files]
                        amount = sum(s for _, s, _ in files) / 1e6 if workload == "big" else len(files)
                        commands = client_commands(build, dravik, network, server, mode, paths, wanted)
                        names = [n for n in commands if n in wanted]
                        turn = round_number % len(names)
                        for name in names[turn:] + names[:turn]:
                            try:
                                timing, failure = timed(commands[name], work), None
                            except Failed as error:
                                timing, failure = None, str(error)
                            # Also after a failure: a later client must not find its files.
                            wrong = check_and_clear(server, files)
                            key = (server.name, mode, workload)
                            figures = results.setdefault(key, {n: Figures() for n in names})[name]
                            if failure and is_dravik(name):
                                sys.exit(failure)
                            if wrong and is_dravik(name):
                                sys.exit("MISMATCH: %s, sent by %s to %s" % (wrong, name, server.name))
                            if failure or wrong:
                                # A peer's fault, not a figure of its speed.
                                print("%s to %s, %s: %s" % (name, server.name, mode, failure or wrong), flush=True)
                                figures.left_out += 1
                            else:
                                figures.add(amount, *timing)
            print("round %d done, load %s" % (round_number + 1, open("/proc/loadavg").read().split()[0]),
                  flush=True)
        report(results, big_mib, small_count, round_trip)
        print("\nall uploaded files checked by size and SHA-256; Dravik's were all equal")
        silent_wait(build)
    finally:
        for server in servers:
            with contextlib.suppress(Exception):
                server.stop()
        network.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
