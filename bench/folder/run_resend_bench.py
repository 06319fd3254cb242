#!/usr/bin/python3
"""A folder sent a second time with a few files changed (not a test).

In one run, on 127.0.0.1 in passive mode, against vsftpd (no MLST: SIZE and
MDTM) and pure-ftpd (MLST and MLSD), each round
  1. sends the tree of the folder benchmark (2,000 files of 1 KiB in 20
     folders) with `dravik send` to a server that holds nothing: the first
     send;
  2. changes 20 of its files, spread over the folders, a second or more
     after that send: 10 keep their size (new bytes), 10 grow; each gets
     its new modification time as any edit gives it;
  3. sends it again, from the server's copy as the first send left it
     (restored before each client), with
       - dravik changed    `dravik send --existing=changed` (one connection,
                           the command line's default),
       - dravik changed 3  the same with --connections=3 (the window's
                           default),
       - lftp only-newer   `lftp -e "mirror -R --only-newer"`;
     the three take turns, the order turning with each round.
After every send each file on the server's disk is checked by SHA-256
against the local one. It prints each round's seconds, the medians with
their ranges, and the ratios the targets name: the first send's time over
each second send's, and lftp's second send's over Dravik's.

    bench/folder/run_resend_bench.py [BUILD_DIR] [--rounds N] [--servers vsftpd,pure-ftpd]
        [--dravik PROGRAM]

BUILD_DIR is the CMake build folder (default: build); the servers come as for
bench/upload/run_upload_bench.py (pure-ftpd needs root). Everything lives in
a temporary folder that is deleted at the end.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "upload"))
from run_folder_bench import FOLDERS, FILES_PER_FOLDER, FILE_SIZE, make_tree, sha256_of  # noqa: E402
from run_upload_bench import (ANONYMOUS_PASSWORD_SETTING, SERVERS, Invocation, Loopback,  # noqa: E402
                              timed)

CHANGED = 20
# The tree as made long before it is sent, as files usually are.
MADE_AGO = 24 * 3600


def dravik_send(dravik, server, tree, *options):
    send = [dravik, "send", "--quiet", "--passive", "--tls=off", "--ascii=", *options, "--password-stdin",
            "ftp://%s@127.0.0.1:%d" % (server.user, server.port), tree]
    return Invocation(send, server.password + "\n", ANONYMOUS_PASSWORD_SETTING % server.password)


def lftp_only_newer(server, tree):
    script = ("set ftp:passive-mode on; set ftp:ssl-allow no; set net:max-retries 1; "
              "mirror -R --only-newer '%s' tree; quit" % tree)
    return Invocation(["lftp", "-u", "%s,%s" % (server.user, server.password), "-p", str(server.port), "-e", script,
                       "127.0.0.1"])


def second_sends(dravik, server, tree):
    return [
        ("dravik changed", dravik_send(dravik, server, tree, "--existing=changed", "--connections=1")),
        ("dravik changed 3", dravik_send(dravik, server, tree, "--existing=changed", "--connections=3")),
        ("lftp only-newer", lftp_only_newer(server, tree)),
    ]


def reset_tree(tree, originals):
    """The local tree as first made: its bytes and its old times."""
    old = time.time() - MADE_AGO
    for name, data in originals.items():
        path = os.path.join(tree, name)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (old, old))


def change_some(tree, names, rng):
    """CHANGED files spread over the folders: half keep their size. Their
    digests, all files', are returned."""
    picked = rng.sample(names, CHANGED)
    for i, name in enumerate(picked):
        with open(os.path.join(tree, name), "wb") as f:
            f.write(os.urandom(FILE_SIZE if i % 2 == 0 else FILE_SIZE + 100 + i))
    return {name: sha256_of(os.path.join(tree, name)) for name in names}


def check(server, digests, client):
    landed = os.path.join(server.root, "tree")
    for name, digest in digests.items():
        path = os.path.join(landed, name)
        if not os.path.isfile(path) or sha256_of(path) != digest:
            sys.exit("MISMATCH after %s: %s on the server differs from the local file" % (client, path))


def restore(server, snapshot):
    landed = os.path.join(server.root, "tree")
    shutil.rmtree(landed, ignore_errors=True)
    copy_as_is(snapshot, landed)


def copy_as_is(source, target):
    """With the times, which the second send compares, and the owner, whom
    the server writes as."""
    subprocess.run(["cp", "-a", source, target], check=True)


def send(invocation, work, what):
    try:
        return timed(invocation, work)[0]
    except Exception as failure:  # run_upload_bench.Failed
        sys.exit("%s: %s" % (what, failure))


def bench_server(server, build_work, dravik, tree, originals, rounds, rng):
    names = sorted(originals)
    snapshot = os.path.join(build_work, "snapshot")
    times = {}
    for round_number in range(rounds):
        reset_tree(tree, originals)
        shutil.rmtree(os.path.join(server.root, "tree"), ignore_errors=True)
        first = send(dravik_send(dravik, server, tree, "--existing=replace"), build_work, "first send")
        check(server, {n: sha256_of(os.path.join(tree, n)) for n in names}, "the first send")
        times.setdefault("dravik first send", []).append(first)
        print("  round %d  %-18s %7.3f s" % (round_number + 1, "dravik first send", first), flush=True)
        shutil.rmtree(snapshot, ignore_errors=True)
        copy_as_is(os.path.join(server.root, "tree"), snapshot)
        # Edits come after the send, as they do; the server's times have whole seconds.
        time.sleep(1.1)
        digests = change_some(tree, names, rng)
        clients = second_sends(dravik, server, tree)
        turn = round_number % len(clients)
        for name, invocation in clients[turn:] + clients[:turn]:
            restore(server, snapshot)
            wall = send(invocation, build_work, name)
            check(server, digests, name)
            times.setdefault(name, []).append(wall)
            print("  round %d  %-18s %7.3f s" % (round_number + 1, name, wall), flush=True)
    return times


def report(times):
    for name, values in times.items():
        print("  %-18s median %7.3f s  (range %.3f .. %.3f)" % (name, statistics.median(values), min(values),
                                                               max(values)))
    first = statistics.median(times["dravik first send"])
    lftp = statistics.median(times["lftp only-newer"])
    for name in ("dravik changed", "dravik changed 3"):
        second = statistics.median(times[name])
        print("  %-18s first send / it: x%.2f (target 5)   lftp only-newer / it: x%.2f (target 1.0)" %
              (name, first / second, lftp / second))
    print("  every file on the server checked after every send: SHA-256 equal to the local one")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--servers", default="vsftpd,pure-ftpd")
    parser.add_argument("--dravik")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    dravik = os.path.abspath(args.dravik or os.path.join(build, "app/dravik"))
    if not shutil.which("lftp"):
        sys.exit("lftp is missing: scripts/install-packages bench")
    rng = random.Random(2027)
    work = tempfile.mkdtemp(prefix="dravik-resend-bench-")
    try:
        tree = os.path.join(work, "tree")
        make_tree(tree)
        originals = {}
        for folder, _, files in os.walk(tree):
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    originals[os.path.relpath(path, tree)] = f.read()
        for server_name in args.servers.split(","):
            server = SERVERS[server_name](build, work, Loopback())
            try:
                print("%s on 127.0.0.1:%d, passive; %d files of %d bytes in %d folders, %d changed for the "
                      "second send" % (server_name, server.port, FOLDERS * FILES_PER_FOLDER, FILE_SIZE, FOLDERS,
                                       CHANGED), flush=True)
                report(bench_server(server, work, dravik, tree, originals, args.rounds, rng))
            finally:
                server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
