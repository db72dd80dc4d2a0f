#!/usr/bin/python3
"""Loopback SMTP server for the tests (Debian's python3-aiosmtpd).

Prints "PORT <n>" once it listens. Every message received is written to
--spool as <n>.eml (the bytes as sent), and every login tried to --spool/logins.
--tls-cert PEM (certificate and key) offers STARTTLS; --user and --password
accept that login, only after STARTTLS. --data-delay S waits S seconds before
accepting a message (a slow server); a client gone meanwhile leaves nothing.
"""
import argparse
import asyncio
import os
import signal
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Spool:
    def __init__(self, folder, delay):
        self.folder = folder
        self.delay = delay
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if self.delay:
            await asyncio.sleep(self.delay)
        self.count += 1
        with open(os.path.join(self.folder, "%d.eml" % self.count), "wb") as f:
            f.write(envelope.original_content or envelope.content)
        return "250 OK"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--spool", required=True)
    ap.add_argument("--tls-cert")
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--data-delay", type=float, default=0)
    args = ap.parse_args()

    def authenticate(server, session, envelope, mechanism, auth_data):
        with open(os.path.join(args.spool, "logins"), "a") as f:
            f.write("%s %s\n" % (mechanism, "tls" if session.ssl else "clear"))
        if isinstance(auth_data, LoginPassword) and args.user and \
                auth_data.login.decode() == args.user and auth_data.password.decode() == args.password:
            return AuthResult(success=True)
        return AuthResult(success=False, handled=False)

    kwargs = {}
    if args.tls_cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls_cert)
        kwargs["tls_context"] = context
    if args.user:
        kwargs["authenticator"] = authenticate
        kwargs["auth_require_tls"] = True
    else:
        kwargs["auth_require_tls"] = False
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    controller = Controller(Spool(args.spool, args.data_delay), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print("PORT %d" % port, flush=True)
    signal.signal(signal.SIGTERM, lambda *a: (controller.stop(), sys.exit(0)))
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
