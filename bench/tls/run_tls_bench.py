#!/usr/bin/python3
"""Upload benchmark of Dravik's FTP client over explicit TLS (not a test).

In one run, against the same vsftpd on 127.0.0.1 that requires TLS for the
log-in and every data connection (require_ssl_reuse, a certificate of a
private CA made for the run), in passive mode, it uploads
  - one 1 GiB file of random data, and
  - 500 files of 8 KiB,
with Dravik's client (dravik_tls_upload_driver: AUTH TLS, one log-in, one
StoreFileSync per file, each data connection resuming the control session)
and with `curl --ssl-reqd -T` (one invocation per workload, so one control
connection), both on TLS 1.3 with TLS_AES_256_GCM_SHA384. It prints MB/s
(files/s for the small files), CPU seconds and peak memory, as medians with
their ranges over the rounds, the ratios Dravik/curl, and checks every
uploaded file's SHA-256 on the server's disk.

    bench/tls/run_tls_bench.py [BUILD_DIR] [--big-mib N] [--repeat N]

Passive mode only: curl 7.88 cannot make an active data connection over TLS
("sa_addr inet_ntop() failed"), so active mode has no peer to compare with.

BUILD_DIR is the CMake build directory (default: build). The clients take
turns in every round (default 5 rounds). Everything lives in a temporary
folder that is deleted at the end.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "upload"))
from run_upload_bench import SMALL_COUNT, SMALL_SIZE, sha256_of, timed, write_random  # noqa: E402

CIPHER = "TLS_AES_256_GCM_SHA384"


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


def dravik(build, server, mode, files):
    driver = os.path.join(build, "bench", "tls", "dravik_tls_upload_driver")
    return timed([driver, server.ca, server.port, server.user, server.password, mode, *files])[:3]


def curl(server, files, target_dir):
    local = files[0] if len(files) == 1 else os.path.join(os.path.dirname(files[0]),
                                                          "{" + ",".join(os.path.basename(f) for f in files) + "}")
    command = ["curl", "-s", "-S", "--ssl-reqd", "--cacert", server.ca, "--tlsv1.3", "--tls13-ciphers", CIPHER,
               "--user", "%s:%s" % (server.user, server.password), "-T", local,
               "ftp://127.0.0.1:%s/%s/" % (server.port, target_dir)]
    return timed(command)[:3]


def check(server, target_dir, files):
    for f in files:
        uploaded = os.path.join(server.root, target_dir, os.path.basename(f))
        if not os.path.exists(uploaded) or sha256_of(uploaded) != sha256_of(f):
            sys.exit("%s arrived damaged (%s of %d bytes)" % (
                uploaded, os.path.getsize(uploaded) if os.path.exists(uploaded) else "none", os.path.getsize(f)))
        os.remove(uploaded)


def spread(values):
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--big-mib", type=int, default=1024)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    server = TlsServer(os.path.join(build, "bench", "tls", "tls_bench_server"))
    try:
        with tempfile.TemporaryDirectory() as folder:
            big = os.path.join(folder, "big.bin")
            write_random(big, args.big_mib << 20)
            small_dir = os.path.join(folder, "small")
            os.mkdir(small_dir)
            small = []
            for i in range(SMALL_COUNT):
                small.append(os.path.join(small_dir, "s%03d.bin" % i))
                write_random(small[-1], SMALL_SIZE)
            for name in ("dravik", "curl"):
                os.makedirs(os.path.join(server.root, name), mode=0o777, exist_ok=True)
                os.chmod(os.path.join(server.root, name), 0o777)
            print("vsftpd with TLS required on 127.0.0.1:%s; %d rounds; curl with %s" %
                  (server.port, args.repeat, CIPHER))
            for workload, files, unit, amount in (("1 GiB" if args.big_mib == 1024 else "%d MiB" % args.big_mib,
                                                   [big], "MB/s", (args.big_mib << 20) / 1e6),
                                                  ("%d x 8 KiB" % SMALL_COUNT, small, "files/s", SMALL_COUNT)):
                for mode in ("passive",):
                    results = {"dravik": [], "curl": []}
                    for _ in range(args.repeat):
                        for name in ("dravik", "curl"):
                            target = os.path.join(name)
                            if name == "dravik":
                                # The driver stores under the file's own name in the log-in folder.
                                wall, cpu, peak = dravik(build, server, mode, files)
                                check(server, "", files)
                            else:
                                wall, cpu, peak = curl(server, files, target)
                                check(server, target, files)
                            results[name].append((amount / wall, cpu, peak / 1024))
                    print("\n%s, %s:" % (workload, mode))
                    for name in ("dravik", "curl"):
                        rows = results[name]
                        print("  %-7s %s %s   CPU s %s   peak MiB %s" % (
                            name, unit, spread([r[0] for r in rows]), spread([r[1] for r in rows]),
                            spread([r[2] for r in rows])))
                    ratio = [d[0] / c[0] for d, c in zip(results["dravik"], results["curl"])]
                    cpu = [d[1] / c[1] for d, c in zip(results["dravik"], results["curl"])]
                    print("  dravik/curl: rate %s, CPU %s" % (spread(ratio), spread(cpu)))
    finally:
        server.stop()


if __name__ == "__main__":
    main()
