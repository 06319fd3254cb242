#!/usr/bin/python3
"""Folder upload benchmark of the Dravik window (not a test).

In one run, against the same vsftpd on 127.0.0.1 in passive mode, it sends a
tree of 2,000 small files (1 KiB each, in 20 sub-folders of 100 files under a
folder "tree") with the Dravik window given the folder as its command line
(bench/upload/window_upload_driver: OK, the whole run, the window's log,
progress and status included), with `lftp -e "mirror -R"` (one connection,
one file at a time, as Dravik sends them) and with `lftp -e "mirror -R -P 4"`
(four files at a time over four connections). Rounds take turns among the
three, the order turning with each round; it prints each round's files per
second, the medians with their ranges and the ratios Dravik / each lftp, and
checks every landed file's size and SHA-256 on the server's disk after each
upload.

    bench/folder/run_folder_bench.py [BUILD_DIR] [--rounds N]

BUILD_DIR is the CMake build directory (default: build). Everything lives in a
temporary folder that is deleted at the end.
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The loopback vsftpd of the upload benchmark.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "upload"))
from run_upload_bench import Loopback, Vsftpd  # noqa: E402

FOLDERS = 20
FILES_PER_FOLDER = 100
FILE_SIZE = 1024


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def make_tree(root):
    digests = {}
    for folder in range(FOLDERS):
        sub = os.path.join(root, "d%02d" % folder)
        os.makedirs(sub)
        for i in range(FILES_PER_FOLDER):
            path = os.path.join(sub, "f%03d.bin" % i)
            with open(path, "wb") as f:
                f.write(os.urandom(FILE_SIZE))
            digests[os.path.relpath(path, root)] = sha256_of(path)
    return digests


def check_and_clear(server, digests):
    landed = os.path.join(server.root, "tree")
    for name, digest in digests.items():
        path = os.path.join(landed, name)
        if not os.path.isfile(path) or sha256_of(path) != digest:
            sys.exit("MISMATCH: %s on the server differs from the original" % path)
    shutil.rmtree(landed)


def run(command):
    start = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    if result.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command[:3]), result.stderr))
    return wall


def lftp_mirror(server, tree, parallel):
    script = ("set ftp:passive-mode on; set ftp:ssl-allow no; set net:max-retries 1; "
              "mirror -R --parallel=%d '%s' tree; quit" % (parallel, tree))
    return ["lftp", "-u", "%s,%s" % (server.user, server.password), "-p", str(server.port), "-e", script,
            "127.0.0.1"]


def commands(build, server, tree):
    return [
        ("dravik", [os.path.join(build, "bench/upload/window_upload_driver"), str(server.port), server.user,
                    server.password, "passive", tree]),
        ("lftp", lftp_mirror(server, tree, 1)),
        ("lftp -P 4", lftp_mirror(server, tree, 4)),
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not shutil.which("lftp"):
        sys.exit("lftp is missing: scripts/install-packages bench")

    work = tempfile.mkdtemp(prefix="dravik-folder-bench-")
    server = None
    try:
        tree = os.path.join(work, "tree")
        digests = make_tree(tree)
        server = Vsftpd(build, work, Loopback())
        count = len(digests)
        print("vsftpd on 127.0.0.1:%s, passive; a tree of %d files of %d bytes in %d folders" %
              (server.port, count, FILE_SIZE, FOLDERS))
        rates = {}
        for round_number in range(args.rounds):
            clients = commands(build, server, tree)
            turn = round_number % len(clients)
            for name, command in clients[turn:] + clients[:turn]:
                wall = run(command)
                check_and_clear(server, digests)
                rates.setdefault(name, []).append(count / wall)
                print("  round %d  %-9s %7.0f files/s" % (round_number + 1, name, count / wall), flush=True)
        for name, values in rates.items():
            print("  %-9s median %7.0f files/s  (range %.0f .. %.0f)" %
                  (name, statistics.median(values), min(values), max(values)))
        for peer in ("lftp", "lftp -P 4"):
            print("  dravik / %s: x%.2f (medians)" % (peer, statistics.median(rates["dravik"]) /
                                                     statistics.median(rates[peer])))
        print("  all landed files checked: SHA-256 equal")
    finally:
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
