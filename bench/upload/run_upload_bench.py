#!/usr/bin/python3
"""Upload benchmark of Dravik's FTP client (not a test).

In one run, against the same vsftpd on 127.0.0.1, in passive and in active
mode, it uploads
  - one 1 GiB file of random data, and
  - 500 files of 8 KiB,
with Dravik's client (dravik_upload_driver: one log-in, one StoreFileSync per
file), with curl (-T, one invocation per workload, so one connection), and
with a tight loop over plain sockets with the same 1514-byte chunking
(plain_upload_loop, the ceiling of this design). It prints MB/s (files/s for
the small files), CPU seconds and peak memory of each, the ratios, checks
every uploaded file's size and SHA-256 on the server's disk, and measures the
CPU a blocking call uses while it waits 10 s on a server that never answers.

    bench/upload/run_upload_bench.py [BUILD_DIR] [--big-mib N] [--repeat N]

curl 7.88 in passive mode may stall up to a second before each data
connection after the first; its passive small-file rate is then no fair peer,
and the active one is the comparison that counts.

BUILD_DIR is the CMake build directory (default: build). Each workload runs
--repeat rounds (default 3), the clients taking turns, and the best counts, as
the machine may be busy. Everything lives in
a temporary folder that is deleted at the end.
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

SMALL_COUNT = 500
SMALL_SIZE = 8 * 1024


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


def timed(command):
    """Runs command under /usr/bin/time: (wall s, cpu s, peak KiB)."""
    fmt = "%e %U %S %M"
    result = subprocess.run(["/usr/bin/time", "-f", fmt, *command], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    last = result.stderr.strip().splitlines()[-1]
    if result.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command[:6]), result.stderr))
    wall, user, system, peak = last.split()
    return float(wall), float(user) + float(system), int(peak)


class Server:
    def __init__(self, helper):
        self.process = subprocess.Popen([helper, "vsftpd"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 4:
            sys.exit("the server did not start")
        self.port, self.user, self.password, self.root = line

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def check_and_clear(server, files):
    for path, digest in files:
        landed = os.path.join(server.root, os.path.basename(path))
        if os.path.getsize(landed) != os.path.getsize(path) or sha256_of(landed) != digest:
            sys.exit("MISMATCH: %s on the server differs from the original" % landed)
        os.remove(landed)


def clients(build, server, mode, paths):
    creds = [server.port, server.user, server.password, mode]
    url = "ftp://%s:%s@127.0.0.1:%s/" % (server.user, server.password, server.port)
    curl = ["curl", "-sS", "--ftp-pasv"] if mode == "passive" else ["curl", "-sS", "-P", "127.0.0.1"]
    glob = paths[0] if len(paths) == 1 else "{" + ",".join(paths) + "}"
    return [
        ("dravik", [os.path.join(build, "bench/upload/dravik_upload_driver"), *creds, *paths]),
        ("plain loop", [os.path.join(build, "bench/upload/plain_upload_loop"), *creds, *paths]),
        ("curl", curl + ["-T", glob, url]),
    ]


def run_workload(build, server, mode, files, label, unit, repeat):
    """Best rate, least CPU and largest peak of `repeat` interleaved rounds."""
    paths = [p for p, _ in files]
    total = sum(os.path.getsize(p) for p in paths)
    results = {}
    for _ in range(repeat):
        for name, command in clients(build, server, mode, paths):
            wall, cpu, peak = timed(command)
            check_and_clear(server, files)
            rate = total / wall / 1e6 if unit == "MB/s" else len(paths) / wall
            best = results.get(name, (0.0, float("inf"), 0))
            results[name] = (max(best[0], rate), min(best[1], cpu), max(best[2], peak))
    for name, (rate, cpu, peak) in results.items():
        print("  %-8s %-6s %-10s %9.1f %-7s cpu %6.2f s  peak %7.1f MiB" %
              (mode, label, name, rate, unit, cpu, peak / 1024))
    d, p, c = results["dravik"], results["plain loop"], results["curl"]
    print("  %-8s %-6s dravik/plain loop: rate x%.2f, cpu x%.2f;  dravik/curl: rate x%.2f, cpu x%.2f" %
          (mode, label, d[0] / p[0], d[1] / p[1] if p[1] else float("inf"), d[0] / c[0],
           d[1] / c[1] if c[1] else float("inf")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--big-mib", type=int, default=1024)
    parser.add_argument("--repeat", type=int, default=3, help="rounds per workload; the best counts")
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    work = tempfile.mkdtemp(prefix="dravik-upload-bench-")
    server = None
    try:
        big = os.path.join(work, "big.bin")
        write_random(big, args.big_mib << 20)
        big_files = [(big, sha256_of(big))]
        small_dir = os.path.join(work, "small")
        os.mkdir(small_dir)
        small_files = []
        for i in range(SMALL_COUNT):
            path = os.path.join(small_dir, "f%03d.bin" % i)
            write_random(path, SMALL_SIZE)
            small_files.append((path, sha256_of(path)))

        server = Server(os.path.join(build, "bench/upload/bench_ftp_server"))
        print("vsftpd on 127.0.0.1:%s; %d MiB file, %d files of %d KiB" %
              (server.port, args.big_mib, SMALL_COUNT, SMALL_SIZE // 1024))
        for mode in ("passive", "active"):
            run_workload(build, server, mode, big_files, "big", "MB/s", args.repeat)
            run_workload(build, server, mode, small_files, "small", "files/s", args.repeat)
        print("  all uploaded files checked: sizes and SHA-256 equal")

        wait = subprocess.run([os.path.join(build, "bench/upload/dravik_upload_driver"), "--silent-wait", "10"],
                              capture_output=True, text=True)
        found = re.search(r"wall=(\S+) cpu=(\S+) result=(\S+) error=(.*)", wait.stdout)
        if not found:
            sys.exit("the silent wait failed: " + wait.stdout + wait.stderr)
        wall, cpu = float(found.group(1)), float(found.group(2))
        print("  blocking wait on a silent server: %.2f s wall, %.4f s cpu (%.3f %% of one core), ended with %s" %
              (wall, cpu, 100 * cpu / wall, found.group(4)))
    finally:
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
