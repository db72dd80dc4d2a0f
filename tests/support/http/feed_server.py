#!/usr/bin/python3
"""Loopback HTTP server for the feed capture tests (Python's own http.server).

Prints "PORT <n>" once it listens on 127.0.0.1, then serves --root until
terminated. Files are served with an ETag and a Last-Modified date and answer a
conditional GET with 304 (If-None-Match decides when given, as HTTP says).
Every request is appended to --log as "GET <path> inm=<If-None-Match>
ims=<If-Modified-Since>".

--rules FILE holds behaviours by path, one a line, read again whenever it changes:
  redirect PATH TARGET [CODE]   answer CODE (default 302) with Location: TARGET
  hang PATH                     take the request and never answer
  big PATH BYTES                stream BYTES of feed-like text with no length given
  status PATH CODE              answer CODE with a short body
  type PATH CONTENT-TYPE...     serve the file with this Content-Type
  novalidators PATH             serve the file without ETag and Last-Modified
"""
import argparse
import email.utils
import hashlib
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STOP = threading.Event()


class Rules:
    def __init__(self, path):
        self.path = path
        self.stamp = None
        self.rules = {}
        self.lock = threading.Lock()

    def get(self, url_path):
        with self.lock:
            try:
                stamp = os.stat(self.path).st_mtime_ns if self.path else None
            except OSError:
                stamp = None
            if stamp != self.stamp:
                self.stamp = stamp
                self.rules = {}
                if stamp is not None:
                    with open(self.path, encoding="utf-8") as f:
                        for line in f:
                            parts = line.split()
                            if len(parts) >= 2:
                                self.rules.setdefault(parts[1], []).append(parts)
            return self.rules.get(url_path, [])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "FeedTestServer/1"

    def log_message(self, fmt, *args):
        sys.stderr.write("%s\n" % (fmt % args))

    def record(self):
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as f:
            f.write("GET %s inm=%s ims=%s\n" % (
                self.path, self.headers.get("If-None-Match", ""), self.headers.get("If-Modified-Since", "")))

    def do_GET(self):
        self.record()
        path = self.path.split("?", 1)[0]
        rules = self.server.rules.get(path)
        kinds = {r[0]: r for r in rules}
        if "redirect" in kinds:
            r = kinds["redirect"]
            self.send_response(int(r[3]) if len(r) > 3 else 302)
            self.send_header("Location", r[2])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "hang" in kinds:
            STOP.wait(600)
            return
        if "status" in kinds:
            body = b"no feed here\n"
            self.send_response(int(kinds["status"][2]))
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if "big" in kinds:
            total = int(kinds["big"][2])
            self.send_response(200)
            self.send_header("Content-Type", "application/rss+xml")
            self.end_headers()
            head = b'<?xml version="1.0"?><rss version="2.0"><channel><title>Big</title>'
            self.wfile.write(head)
            sent = len(head)
            chunk = b"<item><title>filler</title><description>" + b"x" * 4000 + b"</description></item>"
            try:
                while sent < total and not STOP.is_set():
                    self.wfile.write(chunk)
                    sent += len(chunk)
                self.wfile.write(b"</channel></rss>")
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        local = os.path.normpath(os.path.join(self.server.root, path.lstrip("/")))
        if not local.startswith(self.server.root) or not os.path.isfile(local):
            self.send_error(404, "Not Found")
            return
        with open(local, "rb") as f:
            body = f.read()
        mtime = int(os.stat(local).st_mtime)
        etag = '"%s"' % hashlib.sha1(body).hexdigest()[:16]
        last_modified = email.utils.formatdate(mtime, usegmt=True)
        validators = "novalidators" not in kinds
        if validators:
            inm = self.headers.get("If-None-Match")
            ims = self.headers.get("If-Modified-Since")
            fresh = False
            if inm is not None:
                fresh = etag in [t.strip() for t in inm.split(",")]
            elif ims is not None:
                try:
                    fresh = mtime <= email.utils.parsedate_to_datetime(ims).timestamp()
                except (TypeError, ValueError):
                    fresh = False
            if fresh:
                self.send_response(304)
                self.send_header("ETag", etag)
                self.end_headers()
                return
        self.send_response(200)
        content_type = " ".join(kinds["type"][2:]) if "type" in kinds else "application/xml"
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        if validators:
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", last_modified)
        self.end_headers()
        self.wfile.write(body)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--rules", default="")
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = os.path.realpath(args.root)
    server.rules = Rules(args.rules)
    server.log_path = args.log
    server.log_lock = threading.Lock()
    print("PORT %d" % server.server_address[1], flush=True)
    import signal

    def stop(*_):
        STOP.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        STOP.set()


if __name__ == "__main__":
    main()
