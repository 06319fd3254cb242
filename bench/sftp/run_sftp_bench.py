#!/usr/bin/python3
"""SFTP upload benchmark of Dravik against other SFTP clients (not a test).

In one run, against OpenSSH's sshd (the tests' launcher, bench_sshd_server,
internal-sftp), every client logging in with the same key, it uploads
  - one file of random data (1 GiB unless --big-mib says otherwise), and
  - 500 files of 8 KiB,
  - a folder of 1,000 files of 8 KiB in 20 sub-folders (the "tree"
    workload: the run's clients only),
with
  - dravik           Dravik's SFTP store (dravik_sftp_driver),
  - dravik-run-N     Dravik's whole upload run (dravik_sftp_run_driver), N files
                     at once on its one SSH session (N sibling stores; its log-ins
                     are checked to be one),
  - dravik-run-N-logins  the same with N stores of their own, each its own SSH
                     session and log-in (how several files went before), for
                     comparison,
  - sftp             OpenSSH's sftp -b, its own choice of cipher,
  - sftp aes128-ctr  the same with aes128-ctr and hmac-sha2-256, the best
                     libssh2 1.10 offers, so that the cost of the cipher is
                     told from the cost of the client,
  - curl             curl -T sftp:// (one invocation, one connection),
  - lftp             lftp's mput over sftp:// (its connect program: ssh).
The clients take turns within each round (their order turns too). Every
upload is checked on the server's disk by size and SHA-256: a wrong file or a
failure of Dravik ends the run, a peer's round with either is left out and
counted. It prints each client's median and range (min-max) of MB/s
(files/s for the small files) and CPU seconds (the client's process and
those it waited for, start-up included), and the ratios the targets name:
Dravik's rate and CPU against OpenSSH sftp's for the big file, its files/s
against the best peer's for the small ones, each dravik-run-N's files/s
against dravik-run-1's, as the median and range of the ratios within a round,
and at the end the cipher and MAC each SSH client settled on (Dravik's from
its driver, OpenSSH's from ssh -v against the same sshd). sftp_crypto_cost,
beside the driver, shows what those methods cost this CPU.

With --link the runs go over the emulated link of bench/upload
(100 Mbit/s, 50 ms round trip, network namespaces named with "sftp" and
this process's id, removed after the run); the defaults then shrink to a
150 MiB file and 100 small files.

    bench/sftp/run_sftp_bench.py [BUILD_DIR] [--big-mib N] [--rounds N]
        [--small-count N] [--tree-count N] [--clients a,b] [--workloads big,small,tree] [--link]

The peers are in the [bench] section of scripts/debian-packages.txt
(OpenSSH's sftp comes with openssh-client).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "upload"))
import emulated_link  # noqa: E402
from run_upload_bench import Loopback, sha256_of, write_random  # noqa: E402

SMALL_SIZE = 8 * 1024
CLIENTS = ("dravik", "sftp", "sftp aes128-ctr", "curl", "lftp")
SAME_AS_LIBSSH2 = ["-o", "Ciphers=aes128-ctr", "-o", "MACs=hmac-sha2-256"]


class Server:
    """The tests' sshd, kept until its standard input closes."""

    def __init__(self, build, network):
        self.process = subprocess.Popen(
            network.in_server([os.path.join(build, "bench/sftp/bench_sshd_server"), network.host]),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 7:
            sys.exit("sshd did not start")
        port, self.user, self.root, self.key, self.fingerprint, key_type, key = line
        self.port = int(port)
        self.host_key = key_type + " " + key

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def ssh_options(server, known_hosts):
    return ["-F", "/dev/null", "-i", server.key, "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
            "-o", "UserKnownHostsFile=" + known_hosts, "-o", "StrictHostKeyChecking=yes"]


def run_connections(client):
    """dravik-run-N[-logins]: N files at once, and whether each has a session of its own."""
    name = client[len("dravik-run-"):]
    return int(name.split("-")[0]), name.endswith("-logins")


def command_for(client, build, server, network, files, work):
    """The command line of one upload; files may name folders for the run's clients."""
    known_hosts = os.path.join(work, "known_hosts")
    with open(known_hosts, "w") as f:
        f.write("[%s]:%d %s\n" % (network.host, server.port, server.host_key))
    if client == "dravik":
        return [os.path.join(build, "bench/sftp/dravik_sftp_driver"), network.host, str(server.port), server.user,
                server.key, server.fingerprint, server.root, *files]
    if client.startswith("dravik-run-"):
        connections, own = run_connections(client)
        return [os.path.join(build, "bench/sftp/dravik_sftp_run_driver"), *(["--own-sessions"] if own else []),
                network.host, str(server.port), server.user, server.key, server.fingerprint, server.root,
                str(connections), *files]
    if client.startswith("sftp"):
        batch = os.path.join(work, "batch")
        with open(batch, "w") as f:
            f.writelines('put "%s"\n' % path for path in files)
        ciphers = SAME_AS_LIBSSH2 if client != "sftp" else []
        return ["sftp", "-q", *ssh_options(server, known_hosts), *ciphers, "-b", batch, "-P", str(server.port),
                "%s@%s:%s" % (server.user, network.host, server.root)]
    if client == "curl":
        return ["curl", "-sS", "--key", server.key, "--pubkey", server.key + ".pub", "--hostpubsha256",
                server.fingerprint[len("SHA256:"):], "-T", "{%s}" % ",".join(files),
                "sftp://%s@%s:%d%s/" % (server.user, network.host, server.port, server.root)]
    connect = "ssh -a -x " + " ".join(ssh_options(server, known_hosts))
    script = "set sftp:connect-program '%s'; set net:max-retries 1; open -u %s,none sftp://%s:%d; cd %s; mput %s" % (
        connect, server.user, network.host, server.port, server.root, " ".join(files))
    return ["lftp", "-c", script]


def openssh_methods(server, network, work, options=()):
    """What OpenSSH's client settles on with this sshd (ssh -v's kex lines)."""
    known_hosts = os.path.join(work, "known_hosts")
    command = network.in_client(["ssh", "-v", *ssh_options(server, known_hosts), *options, "-p", str(server.port),
                                 "%s@%s" % (server.user, network.host), "-s", "sftp"])
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    for line in result.stderr.splitlines():
        if "kex: client->server cipher:" in line:
            return line.split("cipher:", 1)[1].strip()
    return "unknown (ssh -v said no cipher)"


def print_methods(server, network, work, clients, dravik_security):
    print("\nnegotiated (client to server):")
    if "dravik" in clients:
        print("  %-16s %s" % ("dravik", dravik_security or "unknown"))
    if "sftp" in clients:
        print("  %-16s %s" % ("sftp", openssh_methods(server, network, work)))
    if "sftp aes128-ctr" in clients:
        print("  %-16s %s" % ("sftp aes128-ctr", openssh_methods(server, network, work, SAME_AS_LIBSSH2)))


def run_once(client, build, server, network, items, expected, work, said=None):
    """Wall seconds and CPU seconds of one upload, or None when it failed.
    expected: (local file, its path on the server below the root), every one
    checked; `said` gets the client's standard output."""
    for name in os.listdir(server.root):
        path = os.path.join(server.root, name)
        shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    command = network.in_client(command_for(client, build, server, network, items, work))
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = process.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace")
    if said is not None:
        said.append(out)
    if process.returncode != 0:
        print("  %s failed (exit %d): %s" % (client, process.returncode, errors.strip()[:300]))
        return None
    if client.startswith("dravik-run-"):
        connections, own = run_connections(client)
        if "log-ins %d\n" % (connections if own else 1) not in out:
            print("  %s logged in another number of times: %s" % (client, out.strip()))
            return None
    for path, remote in expected:
        copy = os.path.join(server.root, remote)
        if not os.path.exists(copy) or sha256_of(copy) != sha256_of(path):
            print("  %s: %s differs on the server" % (client, remote))
            return None
    return wall, usage.ru_utime + usage.ru_stime


def summary(values):
    return "%9.1f (%.1f-%.1f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--big-mib", type=int)
    parser.add_argument("--small-count", type=int)
    parser.add_argument("--tree-count", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--clients", default=",".join(CLIENTS))
    parser.add_argument("--workloads", default="big,small")
    parser.add_argument("--link", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    clients = args.clients.split(",")
    big_mib = args.big_mib or (150 if args.link else 1024)
    small_count = args.small_count or (100 if args.link else 500)
    work = tempfile.mkdtemp(prefix="dravik-sftp-bench-")
    os.chmod(work, 0o755)  # the unprivileged sshd reads nothing here, but the clients' namespace may be another
    network = emulated_link.EmulatedLink("sftp") if args.link else Loopback()
    server = None
    try:
        server = Server(build, network)
        workloads = {}
        if "big" in args.workloads:
            path = os.path.join(work, "big.bin")
            write_random(path, big_mib << 20)
            workloads["big"] = ([path], [(path, "big.bin")], big_mib << 20)
        if "small" in args.workloads:
            folder = os.path.join(work, "small")
            os.mkdir(folder)
            paths = [os.path.join(folder, "f%04d.bin" % i) for i in range(small_count)]
            for path in paths:
                write_random(path, SMALL_SIZE)
            workloads["small"] = (paths, [(p, os.path.basename(p)) for p in paths], SMALL_SIZE * small_count)
        if "tree" in args.workloads:
            tree = os.path.join(work, "tree")
            expected = []
            for i in range(args.tree_count):
                remote = os.path.join("tree", "d%02d" % (i % 20), "f%04d.bin" % i)
                os.makedirs(os.path.dirname(os.path.join(work, remote)), exist_ok=True)
                write_random(os.path.join(work, remote), SMALL_SIZE)
                expected.append((os.path.join(work, remote), remote))
            workloads["tree"] = ([tree], expected, SMALL_SIZE * args.tree_count)
        dravik_said = []
        for workload, (items, expected, total) in workloads.items():
            # A folder goes only through the run's clients.
            takers = [c for c in clients if workload != "tree" or c.startswith("dravik-run-")]
            results = {client: [] for client in takers}
            failed = {client: 0 for client in takers}
            rounds = []  # each round's files/s by client
            for round_number in range(args.rounds):
                order = takers[round_number % len(takers):] + takers[:round_number % len(takers)]
                rounds.append({})
                for client in order:
                    said = dravik_said if client == "dravik" else None
                    result = run_once(client, build, server, network, items, expected, work, said)
                    if result is None:
                        if client.startswith("dravik"):
                            sys.exit("Dravik failed: the run ends")
                        failed[client] += 1
                        continue
                    results[client].append(result)
                    rounds[-1][client] = len(expected) / result[0]
            unit = "MB/s" if workload == "big" else "files/s"
            shape = {"big": "%d MiB" % big_mib, "small": "%d x 8 KiB" % small_count,
                     "tree": "%d x 8 KiB in 20 folders" % args.tree_count}[workload]
            print("\n%s: %s, %d rounds%s" % (workload, shape, args.rounds, ", emulated link" if args.link else ""))
            print("  %-16s %22s %22s" % ("client", unit + " median (range)", "CPU s median (range)"))
            rates = {}
            for client in takers:
                if not results[client]:
                    print("  %-16s all rounds failed" % client)
                    continue
                rate = [(total / 1e6 if workload == "big" else len(expected)) / wall for wall, _ in results[client]]
                cpu = [c for _, c in results[client]]
                rates[client] = (statistics.median(rate), statistics.median(cpu))
                note = " (%d failed)" % failed[client] if failed[client] else ""
                print("  %-16s %22s %22s%s" % (client, summary(rate), "%.3f (%.3f-%.3f)" % (
                    statistics.median(cpu), min(cpu), max(cpu)), note))
            if workload != "big" and "dravik-run-1" in rates:
                for client in takers:
                    if client.startswith("dravik-run-") and client != "dravik-run-1":
                        ratios = [r[client] / r["dravik-run-1"] for r in rounds if client in r and "dravik-run-1" in r]
                        print("  %s / dravik-run-1: files/s %.2f x (%.2f-%.2f), within each round" % (
                            client, statistics.median(ratios), min(ratios), max(ratios)))
            if "dravik" not in rates:
                continue
            dravik_rate, dravik_cpu = rates["dravik"]
            if workload == "big" and "sftp" in rates:
                print("  dravik / sftp: rate %.2f x, CPU %.2f x (targets: rate >= 1.0, CPU <= 1.2)" % (
                    dravik_rate / rates["sftp"][0], dravik_cpu / rates["sftp"][1]))
                if "sftp aes128-ctr" in rates:
                    print("  dravik / sftp aes128-ctr: rate %.2f x, CPU %.2f x" % (
                        dravik_rate / rates["sftp aes128-ctr"][0], dravik_cpu / rates["sftp aes128-ctr"][1]))
            peers = {c: r for c, r in rates.items() if not c.startswith("dravik")}
            if workload == "small" and peers:
                best = max(peers, key=lambda c: peers[c][0])
                print("  dravik / best peer (%s): files/s %.2f x (target >= 1.0)" % (best, dravik_rate / peers[best][0]))
        security = [line[len("security "):] for text in dravik_said[-1:] for line in text.splitlines()
                    if line.startswith("security ")]
        print_methods(server, network, work, clients, security[0] if security else None)
    finally:
        if server:
            server.stop()
        network.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
