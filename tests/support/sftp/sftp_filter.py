#!/usr/bin/python3
"""Fault injection between sshd and OpenSSH's sftp-server, for the tests.

sshd runs this as the session's command; it starts the real sftp-server and
passes every SFTP packet on, unless a rule of --rules FILE says otherwise:
  fail RENAME GLOB [COUNT]      answer SSH_FX_FAILURE to a rename whose new name
                                (a path from the login folder, "www/index.htm")
                                matches GLOB, without renaming anything
  fail OPEN GLOB [COUNT]        the same for opening a file to write
  drop WRITE GLOB BYTES [COUNT] kill the session (the TCP connection drops) once
                                a file matching GLOB received BYTES
COUNT is how many times the rule fires over all sessions (default 1, 0 for
always); what fired is kept in --state FILE, which the tests remove with the rules.
"""
import argparse
import fcntl
import fnmatch
import os
import signal
import struct
import subprocess
import sys
import threading

FXP_OPEN, FXP_WRITE, FXP_RENAME, FXP_EXTENDED = 3, 6, 18, 200
FXP_STATUS, FXP_HANDLE = 101, 102
FX_FAILURE = 4
PFLAG_WRITE = 0x02


def read_exact(stream, n):
    data = b""
    while len(data) < n:
        chunk = stream.read(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_packet(stream):
    head = read_exact(stream, 4)
    if head is None:
        return None
    (length,) = struct.unpack(">I", head)
    body = read_exact(stream, length)
    return None if body is None else head + body


def string_at(data, pos):
    (n,) = struct.unpack(">I", data[pos:pos + 4])
    return data[pos + 4:pos + 4 + n], pos + 4 + n


class Rules:
    def __init__(self, rules, state, root):
        self.rules_path = rules
        self.state_path = state
        self.root = root.rstrip("/") + "/"

    def relative(self, path):
        p = path.decode("utf-8", "replace")
        if p.startswith(self.root):
            p = p[len(self.root):]
        for prefix in ("~/", "./", "/~/"):
            if p.startswith(prefix):
                p = p[len(prefix):]
        return p

    def take(self, kind, op, path, received=None):
        """The first live rule matching, counted as fired; or None."""
        try:
            with open(self.rules_path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError:
            return None
        rel = self.relative(path)
        with open(self.state_path, "a+", encoding="utf-8") as state:
            fcntl.flock(state, fcntl.LOCK_EX)
            state.seek(0)
            fired = state.read().splitlines()
            for number, line in enumerate(lines):
                words = line.split()
                if len(words) < 3 or words[0] != kind or words[1].upper() != op:
                    continue
                if not fnmatch.fnmatchcase(rel, words[2]):
                    continue
                if kind == "drop":
                    if received is None or received < int(words[3]):
                        continue
                    count = int(words[4]) if len(words) > 4 else 1
                else:
                    count = int(words[3]) if len(words) > 3 else 1
                if count and fired.count(str(number)) >= count:
                    continue
                state.write("%d\n" % number)
                state.flush()
                return words
        return None


def drop_connection():
    """Kills this session's sshd processes (not the listener): the TCP connection goes."""
    pid = os.getppid()
    while pid > 1:
        try:
            with open("/proc/%d/stat" % pid) as f:
                stat = f.read()
        except OSError:
            break
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        try:
            with open("/proc/%d/stat" % parent) as f:
                parent_stat = f.read()
            parent_name = parent_stat[parent_stat.index("(") + 1:parent_stat.rindex(")")]
        except OSError:
            parent_name = ""
        if name == "sshd" and parent_name == "sshd":
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        pid = parent
    os._exit(1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rules", required=True)
    ap.add_argument("--state", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("server", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.server[1:] if args.server and args.server[0] == "--" else args.server
    rules = Rules(args.rules, args.state, args.root)

    server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    out = sys.stdout.buffer
    out_lock = threading.Lock()
    opens = {}    # request id -> path opened for writing
    handles = {}  # handle -> path
    written = {}  # handle -> bytes received

    def to_client(packet):
        with out_lock:
            out.write(packet)
            out.flush()

    def refuse(request_id, text):
        msg = text.encode()
        body = struct.pack(">BII", FXP_STATUS, request_id, FX_FAILURE) + \
            struct.pack(">I", len(msg)) + msg + struct.pack(">I", 0)
        to_client(struct.pack(">I", len(body)) + body)

    def from_server():
        while True:
            packet = read_packet(server.stdout)
            if packet is None:
                break
            kind = packet[4]
            if kind == FXP_HANDLE:
                (request_id,) = struct.unpack(">I", packet[5:9])
                handle, _ = string_at(packet, 9)
                if request_id in opens:
                    handles[handle] = opens.pop(request_id)
                    written[handle] = 0
            elif kind == FXP_STATUS:
                (request_id,) = struct.unpack(">I", packet[5:9])
                opens.pop(request_id, None)
            to_client(packet)
        os._exit(0)

    threading.Thread(target=from_server, daemon=True).start()
    inp = sys.stdin.buffer
    while True:
        packet = read_packet(inp)
        if packet is None:
            break
        kind = packet[4]
        forward = True
        if kind == FXP_OPEN:
            (request_id,) = struct.unpack(">I", packet[5:9])
            path, pos = string_at(packet, 9)
            (pflags,) = struct.unpack(">I", packet[pos:pos + 4])
            if pflags & PFLAG_WRITE:
                if rules.take("fail", "OPEN", path):
                    refuse(request_id, "open refused by the test's rule")
                    forward = False
                else:
                    opens[request_id] = path
        elif kind == FXP_WRITE:
            handle, pos = string_at(packet, 9)
            (offset,) = struct.unpack(">Q", packet[pos:pos + 8])
            data, _ = string_at(packet, pos + 8)
            if handle in handles:
                written[handle] = max(written[handle], offset + len(data))
                if rules.take("drop", "WRITE", handles[handle], written[handle]):
                    drop_connection()
        elif kind in (FXP_RENAME, FXP_EXTENDED):
            (request_id,) = struct.unpack(">I", packet[5:9])
            pos = 9
            if kind == FXP_EXTENDED:
                request, pos = string_at(packet, pos)
                if request != b"posix-rename@openssh.com":
                    pos = None
            if pos is not None:
                _, pos = string_at(packet, pos)
                new_path, _ = string_at(packet, pos)
                if rules.take("fail", "RENAME", new_path):
                    refuse(request_id, "rename refused by the test's rule")
                    forward = False
        if forward:
            server.stdin.write(packet)
            server.stdin.flush()
    server.stdin.close()
    server.wait()


if __name__ == "__main__":
    main()
