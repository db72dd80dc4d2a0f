#!/usr/bin/python3
"""Loopback FTP server for the tests (Debian's python3-pyftpdlib).

Prints "PORT <n>" once it listens, then serves until terminated. Every command
but PASS is appended to --command-log so tests can check the order of operations.
--drop-after-bytes N closes the whole connection once an upload has received N
bytes (--drop-count times, default once) to simulate a line that goes away.
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--command-log", default="")
    p.add_argument("--drop-after-bytes", type=int, default=-1)
    p.add_argument("--drop-count", type=int, default=1)
    p.add_argument("--tls-cert", default="")
    args = p.parse_args()

    state = {"drops": args.drop_count if args.drop_after_bytes >= 0 else 0}

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    base = FTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    class DroppingDTP(DTPHandler):
        def handle_read(self):
            DTPHandler.handle_read(self)
            if (state["drops"] > 0 and self.receive
                    and self.tot_bytes_received >= args.drop_after_bytes):
                state["drops"] -= 1
                cmd = self.cmd_channel
                self.close()
                cmd.close()

        handle_read_event = handle_read  # the loop calls this name

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            if args.command_log and cmd != "PASS":
                with open(args.command_log, "a", encoding="utf-8") as f:
                    f.write(line.rstrip("\r\n") + "\n")
            return base.pre_process_command(self, line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.banner = "zeze test FTP server ready."
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_DTPHandler

        # pyftpdlib 1.5.7 drops a data connection whose TLS handshake is still
        # running when the client sends its next command first (as curl does);
        # fixed upstream by treating an accepting connection as readable.
        class AcceptingTLSDTP(TLS_DTPHandler):
            def readable(self):
                return self._ssl_accepting or TLS_DTPHandler.readable(self)

        Handler.dtp_handler = AcceptingTLSDTP
        Handler.certfile = args.tls_cert
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    elif args.drop_after_bytes >= 0:
        Handler.dtp_handler = DroppingDTP

    server = FTPServer(("127.0.0.1", args.port), Handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
