#!/usr/bin/python3
"""Several-files-at-once benchmark of `dravik send` (not a test).

In one run it sends a tree of small files (1,000 files of 8 KiB in 20
folders under a folder "tree" unless told otherwise) to vsftpd, in passive
mode and in the clear, with
  - dravik 1    dravik send --connections=1,
  - dravik 3    dravik send --connections=3,
  - lftp -P 3   lftp -e "mirror -R --parallel=3" (three connections),
  - lftp -P 1   the same with one connection (on request: --lftp-one),
over the upload benchmark's emulated link (100 Mbit/s, 50 ms round trip,
bench/upload/emulated_link.py) and on loopback. The clients take turns within
each round, their order turning with each round; after every upload each
file of the tree is checked by SHA-256 on the server's disk (a Dravik upload
that differs or fails ends the run, a peer's round is left out) and the tree
removed. It prints each client's median files/s with its range, and the
ratios the targets name, each as the median and range of the rounds' own
ratios: dravik 3 / dravik 1 and dravik 3 / lftp -P 3 on the link, dravik 3 /
dravik 1 on loopback.

Last, once per network, the server's own limit: vsftpd with max_per_ip=2, and
dravik send --connections=3 to a profile saved in a settings folder of its
own (no password asked: the anonymous log-in takes the settings' address).
The run must exit 0 having asked nothing (standard input is closed and it has
no terminal), every file must land whole, and the settings file must then
hold the profile's connectionlimit 2.

    bench/parallel/run_parallel_bench.py [BUILD_DIR] [--rounds N]
        [--files N] [--networks link,loopback] [--lftp-one] [--dravik PROGRAM]

The link needs root (network namespaces) and the [bench] section of
scripts/debian-packages.txt. Everything lives in a temporary folder that is
deleted at the end, the namespaces with it.
"""

import argparse
import contextlib
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "upload"))
import emulated_link  # noqa: E402
from run_upload_bench import (ANONYMOUS_PASSWORD_SETTING, Failed, Invocation, Loopback, Vsftpd,  # noqa: E402
                              environment_of, sha256_of, spread, timed, write_random)

FOLDERS = 20
FILE_SIZE = 8 * 1024
PROFILE = "limited"
TARGETS = {  # (network, client, against): the least ratio of the medians
    ("link", "dravik 3", "dravik 1"): 2.5,
    ("link", "dravik 3", "lftp -P 3"): 1.2,
    ("loopback", "dravik 3", "dravik 1"): 1.0,
}


def make_tree(root, count):
    """count files spread over FOLDERS folders; {path below root: SHA-256}."""
    digests = {}
    for i in range(count):
        folder = os.path.join(root, "d%02d" % (i % FOLDERS))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "f%04d.bin" % i)
        write_random(path, FILE_SIZE)
        digests[os.path.relpath(path, root)] = sha256_of(path)
    return digests


def wrong_on_server(server, digests):
    """The first file of the tree the server lacks or holds otherwise, named;
    None when all are equal. The server's tree is removed either way."""
    landed = os.path.join(server.root, "tree")
    wrong = None
    for name, digest in sorted(digests.items()):
        path = os.path.join(landed, name)
        if not os.path.isfile(path):
            wrong = wrong or "%s missing" % path
        elif sha256_of(path) != digest:
            wrong = wrong or "%s differs" % path
    shutil.rmtree(landed, ignore_errors=True)
    return wrong


def send(dravik, network, server, tree, connections):
    url = "ftp://%s@%s:%d" % (server.user, network.host, server.port)
    argv = [dravik, "send", "--quiet", "--passive", "--tls=off", "--ascii=", "--existing=replace",
            "--password-stdin", "--connections=%d" % connections, url, tree]
    return Invocation(network.in_client(argv), server.password + "\n", ANONYMOUS_PASSWORD_SETTING % server.password)


def mirror(network, server, tree, parallel):
    script = ("set ftp:passive-mode on; set ftp:ssl-allow no; set net:max-retries 1; "
              "mirror -R --parallel=%d '%s' tree; quit" % (parallel, tree))
    return Invocation(network.in_client(["lftp", "-u", "%s,%s" % (server.user, server.password), "-p",
                                         str(server.port), "-e", script, network.host]))


def clients(dravik, network, server, tree, lftp_one):
    made = {
        "dravik 1": send(dravik, network, server, tree, 1),
        "dravik 3": send(dravik, network, server, tree, 3),
        "lftp -P 3": mirror(network, server, tree, 3),
    }
    if lftp_one:
        made["lftp -P 1"] = mirror(network, server, tree, 1)
    return made


def limited_profile(network, server):
    """The settings file of a saved anonymous profile for the server."""
    return (ANONYMOUS_PASSWORD_SETTING % server.password + '\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\%s]\n'
            '"address"="%s:%d"\n"anonymous"=dword:00000001\n' % (PROFILE, network.host, server.port))


def limit_case(build, dravik, network, work, tree, digests):
    """dravik send --connections=3 to a server that takes 2 at once; a line
    saying what came of it, or exits saying what went wrong."""
    server = Vsftpd(build, work, network, "max_per_ip=2")
    try:
        argv = network.in_client([dravik, "send", "--passive", "--tls=off", "--ascii=", "--existing=replace",
                                  "--connections=3", PROFILE, tree])
        invocation = Invocation(argv, None, limited_profile(network, server))
        with environment_of(invocation, work) as env:
            done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env,
                                  start_new_session=True, timeout=1800)
            with open(os.path.join(env["XDG_CONFIG_HOME"], "dravik", "registry.reg")) as f:
                settings = f.read()
        wrong = wrong_on_server(server, digests)
    finally:
        server.stop()
    said = done.stdout + done.stderr
    if done.returncode != 0:
        sys.exit("LIMIT: dravik send exited %d:\n%s" % (done.returncode, said[-3000:]))
    if wrong:
        sys.exit("LIMIT: %s" % wrong)
    if "?" in said:
        sys.exit("LIMIT: a question was put:\n%s" % said[-3000:])
    limit = re.search(r'"connectionlimit"=dword:([0-9a-f]{8})', settings)
    if not limit or int(limit.group(1), 16) != 2:
        sys.exit("LIMIT: the profile holds no connectionlimit 2:\n%s" % settings)
    return ("max_per_ip=2: dravik send --connections=3 exit 0, no question, %d files checked, the profile's "
            "connectionlimit 2" % len(digests))


def open_network(name):
    if name == "loopback":
        return Loopback(), "loopback (127.0.0.1)"
    link = emulated_link.EmulatedLink("parallel2")
    try:
        round_trip = link.round_trip_ms()
    except BaseException:
        link.close()
        raise
    return link, "emulated link, %d Mbit/s, %d ms (ping round trip %.1f ms)" % (
        emulated_link.RATE_MBIT, emulated_link.DELAY_MS, round_trip)


def report(label, rounds, network_name):
    """rounds: each round's {client: files/s}, a client left out where it failed."""
    print("\n%s:" % label)
    rates = {}
    for each in rounds:
        for name, rate in each.items():
            rates.setdefault(name, []).append(rate)
    for name, values in rates.items():
        print("  %-10s files/s %s" % (name, spread(values, "%7.1f")))
    for (where, client, against), least in TARGETS.items():
        if where != network_name or client not in rates or against not in rates:
            continue
        ratios = [each[client] / each[against] for each in rounds if client in each and against in each]
        median = statistics.median(rates[client]) / statistics.median(rates[against])
        print("  %s / %s: x%.2f of the medians, rounds x%s (target at least x%.1f: %s)" % (
            client, against, median, spread(ratios, "%.2f"), least,
            "met" if median >= least else "MISSED"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--networks", default="link,loopback")
    parser.add_argument("--lftp-one", action="store_true", help="also lftp mirror with one connection")
    parser.add_argument("--dravik", help="the program measured (default: BUILD/app/dravik)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    dravik = os.path.abspath(args.dravik or os.path.join(build, "app/dravik"))
    networks = args.networks.split(",")
    needed = ["lftp"] + (["ping", "vde_switch", "wirefilter"] if "link" in networks else [])
    for tool in needed:
        if not shutil.which(tool):
            sys.exit("%s is missing: install the [bench] section of scripts/debian-packages.txt" % tool)
    if "link" in networks and os.geteuid() != 0:
        sys.exit("the emulated link needs root to make network namespaces")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended by SIGTERM"))

    work = tempfile.mkdtemp(prefix="dravik-parallel-bench-")
    opened, servers = {}, {}
    try:
        tree = os.path.join(work, "tree")
        digests = make_tree(tree, args.files)
        for name in networks:
            opened[name] = open_network(name)
            servers[name] = Vsftpd(build, work, opened[name][0])
        print("%d files of %d KiB in %d folders, vsftpd, passive, in the clear; load %s; %d rounds" % (
            len(digests), FILE_SIZE // 1024, FOLDERS, open("/proc/loadavg").read().strip(), args.rounds))
        rounds = {name: [] for name in networks}
        for round_number in range(args.rounds):
            for name in networks:
                rounds[name].append({})
                network, server = opened[name][0], servers[name]
                made = clients(dravik, network, server, tree, args.lftp_one)
                names = list(made)
                turn = round_number % len(names)
                for client in names[turn:] + names[:turn]:
                    try:
                        wall, failure = timed(made[client], work)[0], None
                    except Failed as error:
                        wall, failure = None, str(error)
                    wrong = wrong_on_server(server, digests)
                    if (failure or wrong) and client.startswith("dravik"):
                        sys.exit("%s on the %s: %s" % (client, name, failure or "MISMATCH: " + wrong))
                    if failure or wrong:
                        print("  %s on the %s left out: %s" % (client, name, failure or wrong), flush=True)
                        continue
                    rounds[name][-1][client] = len(digests) / wall
                    print("  round %d %-8s %-10s %7.1f files/s" % (round_number + 1, name, client,
                                                                   len(digests) / wall), flush=True)
        for name in networks:
            report(opened[name][1], rounds[name], name)
        print("\nevery landed file checked by SHA-256 on the server's disk")
        for name in networks:
            print("%s: %s" % (name, limit_case(build, dravik, opened[name][0], work, tree, digests)))
    finally:
        for server in servers.values():
            with contextlib.suppress(Exception):
                server.stop()
        for network, _ in opened.values():
            network.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
