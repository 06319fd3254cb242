"""A pyftpdlib server on 127.0.0.1 (or --address=ADDRESS, ::1 for IPv6) with a
system-chosen port, for the tests. --perm=LETTERS gives the user pyftpdlib's
permissions (all of "elradfmwMT" by default; without "f" no rename), and
--without=COMMAND makes it a server that neither offers nor takes COMMAND.

Arguments: the folder to serve, the user name and the password; then,
optionally, a certificate and a key file (PEM), which make the server require
TLS (AUTH TLS) for the log-in and for every data connection. The port is
printed on standard output as soon as the server listens; the log goes to
standard error.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    args = sys.argv[1:]
    options = {"address": "127.0.0.1", "perm": "elradfmwMT", "without": None}
    while args and args[0].startswith("--"):
        name, value = args.pop(0)[2:].split("=", 1)
        options[name] = value
    root, user, password = args[0:3]
    logging.basicConfig(stream=sys.stderr, level=logging.INFO)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm=options["perm"])
    handler = FTPHandler
    if options["without"]:
        handler.proto_cmds = {name: value for name, value in FTPHandler.proto_cmds.items()
                              if name != options["without"]}
    if len(args) > 4:
        from pyftpdlib.handlers import TLS_FTPHandler
        handler = TLS_FTPHandler
        handler.certfile, handler.keyfile = args[3:5]
        handler.tls_control_required = True
        handler.tls_data_required = True
    handler.authorizer = authorizer
    server = FTPServer((options["address"], 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
