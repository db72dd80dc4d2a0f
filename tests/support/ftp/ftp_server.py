#!/usr/bin/python3
"""Loopback FTP server for the tests (Debian's python3-pyftpdlib).

Prints "PORT <n>" once it listens, then serves until terminated. Every command
but PASS is appended to --command-log so tests can check the order of operations.
--drop-after-bytes N closes the whole connection once an upload has received N
bytes (--drop-count times, default once) to simulate a line that goes away.
--upload-limit N receives uploads at no more than N bytes a second (a slow line).

--rules FILE holds faults to inject, one a line, read again whenever the file
changes (counts and the login count start afresh then):
  fail CMD GLOB [COUNT]        answer "550" to CMD (STOR, RNFR, RNTO, DELE, ...)
                               whose argument, as a path from the login folder
                               ("www/index.htm"), matches GLOB
  drop CMD GLOB [COUNT]        close the control connection on that command
  dropdata GLOB BYTES [COUNT]  close everything once an upload to GLOB got BYTES
  cutdata GLOB BYTES [COUNT]   keep only the first BYTES of an upload to GLOB and
                               still answer "226" (a data connection reset that
                               the server took for the end of the file)
  maxlogins N                  refuse logins after the first N ("530")
COUNT is how many times the fault fires (default 1; 0 for always).
"""
import argparse
import fnmatch
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class Rules:
    def __init__(self, path, initial):
        self.path = path
        self.initial = initial
        self.stamp = None
        self.load(initial)

    def load(self, lines):
        self.rules = []
        self.max_logins = -1
        self.logins = 0
        for line in lines:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            kind = words[0]
            if kind == "maxlogins":
                self.max_logins = int(words[1])
            elif kind in ("fail", "drop"):
                count = int(words[3]) if len(words) > 3 else 1
                self.rules.append({"kind": kind, "cmd": words[1].upper(),
                                   "glob": words[2], "left": count})
            elif kind in ("dropdata", "cutdata"):
                count = int(words[3]) if len(words) > 3 else 1
                self.rules.append({"kind": kind, "glob": words[1],
                                   "bytes": int(words[2]), "left": count})

    def refresh(self):
        if not self.path:
            return
        try:
            st = os.stat(self.path)
            stamp = (st.st_mtime_ns, st.st_size, st.st_ino)
        except OSError:
            stamp = None
        if stamp == self.stamp:
            return
        self.stamp = stamp
        lines = list(self.initial)
        if stamp is not None:
            with open(self.path, encoding="utf-8") as f:
                lines += f.read().splitlines()
        self.load(lines)

    def take(self, kind, cmd, arg, received=None):
        """The first live rule of that kind matching, used up once; or None."""
        self.refresh()
        for r in self.rules:
            if r["kind"] != kind or r["left"] < 0:
                continue
            if cmd is not None and r["cmd"] != cmd:
                continue
            if not fnmatch.fnmatchcase(arg or "", r["glob"]):
                continue
            if received is not None and received < r["bytes"]:
                continue
            if r["left"] > 0:
                r["left"] -= 1
                if r["left"] == 0:
                    r["left"] = -1
            return r
        return None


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
    p.add_argument("--upload-limit", type=int, default=0)
    p.add_argument("--rules", default="")
    args = p.parse_args()

    initial = []
    if args.drop_after_bytes >= 0:
        initial.append("dropdata * %d %d" % (args.drop_after_bytes, args.drop_count))
    rules = Rules(args.rules, initial)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    base = FTPHandler
    base_dtp = DTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        base = TLS_FTPHandler

        # pyftpdlib 1.5.7 drops a data connection whose TLS handshake is still
        # running when the client sends its next command first (as curl does);
        # fixed upstream by treating an accepting connection as readable.
        class AcceptingTLSDTP(TLS_DTPHandler):
            def readable(self):
                return self._ssl_accepting or TLS_DTPHandler.readable(self)

        base_dtp = AcceptingTLSDTP
    elif args.upload_limit > 0:
        from pyftpdlib.handlers import ThrottledDTPHandler

        class SlowDTP(ThrottledDTPHandler):
            read_limit = args.upload_limit

        base_dtp = SlowDTP

    class DroppingDTP(base_dtp):
        def handle_read_event(self):
            base_dtp.handle_read_event(self)
            if not self.receive or self._closed:
                return
            cmd = self.cmd_channel
            target = getattr(cmd, "current_upload", "")
            if rules.take("dropdata", None, target, self.tot_bytes_received):
                self.close()
                cmd.close()

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            if args.command_log and cmd != "PASS":
                with open(args.command_log, "a", encoding="utf-8") as f:
                    f.write(line.rstrip("\r\n") + "\n")
            # Rules name paths from the login folder, whatever folder curl went to.
            target = arg or ""
            if target and self.authenticated and self.fs is not None:
                target = self.fs.ftpnorm(target).lstrip("/")
            if cmd in ("STOR", "APPE"):
                self.current_upload = target
            if cmd == "PASS" and not self.authenticated:
                rules.refresh()
                if 0 <= rules.max_logins <= rules.logins:
                    self.respond("530 Too many logins for this account.")
                    return None
            if rules.take("drop", cmd, target):
                self.close()
                return None
            if rules.take("fail", cmd, target):
                if cmd == "RNTO":
                    self._rnfr = None
                self.respond("550 Refused by the test server.")
                return None
            return base.pre_process_command(self, line, cmd, arg)

        def on_file_received(self, file):
            r = rules.take("cutdata", None, getattr(self, "current_upload", ""))
            if r is not None:
                os.truncate(file, min(r["bytes"], os.path.getsize(file)))
            return base.on_file_received(self, file)

        def on_login(self, username):
            rules.logins += 1
            return base.on_login(self, username)

    Handler.authorizer = authorizer
    Handler.banner = "zeze test FTP server ready."
    Handler.dtp_handler = DroppingDTP
    if args.tls_cert:
        Handler.certfile = args.tls_cert
        Handler.tls_control_required = True
        Handler.tls_data_required = True

    server = FTPServer(("127.0.0.1", args.port), Handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
