#!/usr/bin/python3
"""Upload benchmark of Dravik's FTP client over explicit TLS (not a test).

In one run, against the same vsftpd on 127.0.0.1 that requires TLS for the
log-in and every data connection (require_ssl_reuse, a certificate of a
private CA made for the run), in passive mode, it uploads
  - one 1 GiB file of random data, and
  - 500 files of 8 KiB,
with Dravik's client (dravik_tls_upload_driver: AUTH TLS, one log-in, one
StoreFileSync per file, each data connection resuming the control session)
and with peers, all on TLS 1.3 with TLS_AES_256_GCM_SHA384:
  - curl --ssl-reqd -T, one invocation for the big file;
  - lftp (GnuTLS) with ftp:ssl-force and ftp:ssl-protect-data, one
    invocation and one log-in for the big file and one for all the small
    files (mput): the fair peer, doing what Dravik does;
  - curl one invocation per small file: a log-in and a full TLS handshake per
    file, so it shows what one connection per file costs rather than a like
    peer (one curl invocation for many files leaves every file after the
    first empty on this vsftpd).
It prints MB/s (files/s for the small files), CPU seconds and peak memory, as
medians with their ranges over the rounds, the ratios Dravik/peer, and
checks every uploaded file's SHA-256 on the server's disk.

    bench/tls/run_tls_bench.py [BUILD_DIR] [--big-mib N] [--repeat N] [--only big|small]

Passive mode only: curl 7.88 cannot make an active data connection over TLS
("sa_addr inet_ntop() failed"), so active mode has no peer to compare with.

BUILD_DIR is the CMake build directory (default: build). The clients take
turns in every round (default 5 rounds). Everything lives in a temporary
folder that is deleted at the end.
"""

import argparse
import functools
import os
import shlex
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "upload"))
from run_upload_bench import SMALL_COUNT, SMALL_SIZE, Failed, Invocation, sha256_of, timed, write_random  # noqa: E402

CIPHER = "TLS_AES_256_GCM_SHA384"


def timed_run(command):
    """Wall s, CPU s and peak KiB of the command, which needs no settings
    folder of its own."""
    return timed(Invocation(command), tempfile.gettempdir())[:3]


class TlsServer:
    def __init__(self, helper):
        self.process = subprocess.Popen([helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 5:
            sys.exit("the TLS server did not start")
        self.port, self.user, self.password, self.root, self.ca = line

    def stop(self):
        self.process.stdin.close()
        self.process.wait()


def dravik(build, server, files, target_dir):
    # The driver stores under the file's own name in the log-in folder.
    assert target_dir == ""
    driver = os.path.join(build, "bench", "tls", "dravik_tls_upload_driver")
    return timed_run([driver, server.ca, server.port, server.user, server.password, "passive", *files])


def curl_command(server, local, target_dir):
    return ["curl", "-s", "-S", "--ssl-reqd", "--cacert", server.ca, "--tlsv1.3", "--tls13-ciphers", CIPHER,
            "--user", "%s:%s" % (server.user, server.password), "-T", local,
            "ftp://127.0.0.1:%s/%s/" % (server.port, target_dir)]


def curl(server, files, target_dir):
    assert len(files) == 1, "one curl invocation for many files leaves all but the first empty"
    return timed_run(curl_command(server, files[0], target_dir))


def curl_per_file(server, files, target_dir):
    # One shell runs them all: its children's CPU adds up, the peak is the largest.
    loop = 'for f in "$@"; do "${CURL[@]}" -T "$f" "$URL" || exit 1; done'
    command = curl_command(server, "-", target_dir)
    script = "CURL=(%s); URL=%s; %s" % (" ".join(shlex.quote(a) for a in command[:-3]),
                                       shlex.quote(command[-1]), loop)
    return timed_run(["bash", "-c", script, "curl-per-file", *files])


def lftp(server, files, target_dir):
    script = ("set cmd:fail-exit true; set net:max-retries 1; set ftp:passive-mode true; "
              "set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file %s; "
              "set ssl:priority NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-256-GCM; "
              # Dravik sets no file times: no SITE UTIME round trip per file.
              "set ftp:use-site-utime false; set ftp:use-site-utime2 false; "
              "cd %s; mput %s; quit") % (server.ca, target_dir, " ".join(files))
    return timed_run(["lftp", "-u", "%s,%s" % (server.user, server.password), "-p", server.port, "-e", script,
                      "127.0.0.1"])


# The clients of each workload, Dravik first: name -> (run, folder on the server).
CLIENTS = {
    "big": {"dravik": (dravik, ""), "curl": (curl, "curl"), "lftp": (lftp, "lftp")},
    "small": {"dravik": (dravik, ""), "lftp": (lftp, "lftp"), "curl/file": (curl_per_file, "curl")},
}


def check(server, target_dir, files):
    for f in files:
        uploaded = os.path.join(server.root, target_dir, os.path.basename(f))
        if not os.path.exists(uploaded) or sha256_of(uploaded) != sha256_of(f):
            sys.exit("%s arrived damaged (%s of %d bytes)" % (
                uploaded, os.path.getsize(uploaded) if os.path.exists(uploaded) else "none", os.path.getsize(f)))
        os.remove(uploaded)


def spread(values):
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def run_workload(server, title, files, clients, unit, amount, rounds):
    results = {name: [] for name in clients}
    for _ in range(rounds):
        for name, (run, target) in clients.items():
            wall, cpu, peak = run(server, files, target)
            check(server, target, files)
            results[name].append((amount / wall, cpu, peak / 1024))
    print("\n%s, passive:" % title)
    for name, rows in results.items():
        print("  %-9s %s %s   CPU s %s   peak MiB %s" % (
            name, unit, spread([r[0] for r in rows]), spread([r[1] for r in rows]), spread([r[2] for r in rows])))
    ours = results["dravik"]
    for name, rows in results.items():
        if name == "dravik":
            continue
        rate = [d[0] / p[0] for d, p in zip(ours, rows)]
        cpu = [d[1] / p[1] for d, p in zip(ours, rows)]
        print("  dravik/%s: rate %s, CPU %s" % (name, spread(rate), spread(cpu)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--big-mib", type=int, default=1024)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--only", choices=("big", "small"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    clients = {workload: {name: (functools.partial(run, build) if run is dravik else run, target)
                          for name, (run, target) in by_name.items()}
               for workload, by_name in CLIENTS.items()}
    server = TlsServer(os.path.join(build, "bench", "tls", "tls_bench_server"))
    try:
        with tempfile.TemporaryDirectory() as folder:
            for target in ("curl", "lftp"):
                os.makedirs(os.path.join(server.root, target), mode=0o777, exist_ok=True)
                os.chmod(os.path.join(server.root, target), 0o777)
            print("vsftpd with TLS required on 127.0.0.1:%s; %d rounds; load before: %s" %
                  (server.port, args.repeat, open("/proc/loadavg").read().strip()))
            if args.only != "small":
                big = os.path.join(folder, "big.bin")
                write_random(big, args.big_mib << 20)
                run_workload(server, "1 GiB" if args.big_mib == 1024 else "%d MiB" % args.big_mib, [big],
                             clients["big"], "MB/s", (args.big_mib << 20) / 1e6, args.repeat)
                os.remove(big)
            if args.only != "big":
                small_dir = os.path.join(folder, "small")
                os.mkdir(small_dir)
                small = []
                for i in range(SMALL_COUNT):
                    small.append(os.path.join(small_dir, "s%03d.bin" % i))
                    write_random(small[-1], SMALL_SIZE)
                run_workload(server, "%d x 8 KiB" % SMALL_COUNT, small, clients["small"], "files/s", SMALL_COUNT,
                             args.repeat)
    except Failed as failure:
        sys.exit(str(failure))
    finally:
        server.stop()


if __name__ == "__main__":
    main()
