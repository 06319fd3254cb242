#!/usr/bin/python3
"""An SFTP version 3 server for the replies no OpenSSH gives, run by the
test sshd as its sftp subsystem on the folder given:
    scripted_sftp_server.py ROOT [BEHAVIOUR...]
It never offers posix-rename@openssh.com, and its RENAME never replaces a
file, as the draft has it. Behaviours:
    check-file             offers check-file (check-file-name: sha256, sha1)
    wrong-hash-algorithm   answers check-file with md5, whatever is asked
"""
import hashlib
import os
import struct
import sys

ROOT = sys.argv[1]
BEHAVIOURS = set(sys.argv[2:])
IN = sys.stdin.buffer
OUT = sys.stdout.buffer

OK, EOF_, NO_SUCH_FILE, PERMISSION_DENIED, FAILURE, BAD_MESSAGE, _, _, OP_UNSUPPORTED = range(9)


def read_exact(size):
    data = b""
    while len(data) < size:
        more = IN.read(size - len(data))
        if not more:
            sys.exit(0)
        data += more
    return data


class Fields:
    def __init__(self, data):
        self.data, self.at = data, 0

    def u32(self):
        self.at += 4
        return struct.unpack(">I", self.data[self.at - 4:self.at])[0]

    def u64(self):
        self.at += 8
        return struct.unpack(">Q", self.data[self.at - 8:self.at])[0]

    def string(self):
        size = self.u32()
        self.at += size
        return self.data[self.at - size:self.at]

    def attrs(self):
        flags = self.u32()
        found = {}
        if flags & 1:
            found["size"] = self.u64()
        if flags & 2:
            self.u64()
        if flags & 4:
            found["permissions"] = self.u32()
        if flags & 8:
            found["times"] = (self.u32(), self.u32())
        return found


def text(value):
    value = value if isinstance(value, bytes) else value.encode()
    return struct.pack(">I", len(value)) + value


def send(kind, payload):
    OUT.write(struct.pack(">IB", len(payload) + 1, kind) + payload)
    OUT.flush()


def status(rid, code, message=""):
    send(101, struct.pack(">II", rid, code) + text(message) + text(""))


def attributes(st):
    return struct.pack(">IQIII", 0x0D, st.st_size, st.st_mode, int(st.st_atime), int(st.st_mtime))


def resolved(path):
    path = path.decode("utf-8", "surrogateescape")
    return os.path.normpath(path if path.startswith("/") else os.path.join(ROOT, path))


def os_error(rid, error):
    status(rid, NO_SUCH_FILE if isinstance(error, FileNotFoundError) else FAILURE, error.strerror or "failure")


handles = {}


def check_file(rid, f):
    path, algorithms, start, length = resolved(f.string()), f.string().decode().split(","), f.u64(), f.u64()
    chosen = next((a for a in algorithms if a in ("sha256", "sha1")), None)
    if chosen is None:
        return status(rid, OP_UNSUPPORTED, "no such hash")
    if "wrong-hash-algorithm" in BEHAVIOURS:
        chosen = "md5"
    with open(path, "rb") as file:
        file.seek(start)
        data = file.read(length) if length else file.read()
    send(201, struct.pack(">I", rid) + text("check-file") + text(chosen) + hashlib.new(chosen, data).digest())


def serve(kind, rid, f):
    if kind == 16:  # REALPATH
        path = resolved(f.string())
        return send(104, struct.pack(">II", rid, 1) + text(path) + text(path) + struct.pack(">I", 0))
    if kind in (7, 17):  # LSTAT, STAT
        return send(105, struct.pack(">I", rid) + attributes(os.stat(resolved(f.string()))))
    if kind == 3:  # OPEN
        path, pflags = resolved(f.string()), f.u32()
        flags = (os.O_WRONLY if pflags & 2 else os.O_RDONLY) | (os.O_CREAT if pflags & 8 else 0) | (
            os.O_TRUNC if pflags & 0x10 else 0)
        handle = str(os.open(path, flags, 0o644)).encode()
        handles[handle] = int(handle)
        return send(102, struct.pack(">I", rid) + text(handle))
    if kind == 6:  # WRITE
        handle, offset, data = f.string(), f.u64(), f.string()
        os.pwrite(handles[handle], data, offset)
        return status(rid, OK)
    if kind == 8:  # FSTAT
        return send(105, struct.pack(">I", rid) + attributes(os.fstat(handles[f.string()])))
    if kind == 4:  # CLOSE
        os.close(handles.pop(f.string()))
        return status(rid, OK)
    if kind == 9:  # SETSTAT
        path, found = resolved(f.string()), f.attrs()
        if "times" in found:
            os.utime(path, found["times"])
        return status(rid, OK)
    if kind == 14:  # MKDIR
        os.mkdir(resolved(f.string()))
        return status(rid, OK)
    if kind == 13:  # REMOVE
        os.remove(resolved(f.string()))
        return status(rid, OK)
    if kind == 18:  # RENAME, never over an existing file
        source, target = resolved(f.string()), resolved(f.string())
        if os.path.lexists(target):
            return status(rid, FAILURE, "the target exists")
        os.rename(source, target)
        return status(rid, OK)
    if kind == 200 and f.string() == b"check-file-name" and "check-file" in BEHAVIOURS:
        return check_file(rid, f)
    return status(rid, OP_UNSUPPORTED, "not offered here")


def main():
    length = struct.unpack(">I", read_exact(4))[0]
    if read_exact(length)[0] != 1:
        sys.exit(1)
    extensions = text("check-file") + text("") if "check-file" in BEHAVIOURS else b""
    send(2, struct.pack(">I", 3) + extensions)
    while True:
        length = struct.unpack(">I", read_exact(4))[0]
        packet = read_exact(length)
        kind, rid = packet[0], struct.unpack(">I", packet[1:5])[0]
        try:
            serve(kind, rid, Fields(packet[5:]))
        except OSError as error:
            os_error(rid, error)


main()
