#!/usr/bin/env python3
"""Network speed of `ombrix run` beside CPython: TCP throughput on loopback (16 MB
sent, 16 MB received, MB/s) and TLS handshakes per second, each against the same
servers run here on 127.0.0.1. Times are taken on the server side, from the first
byte (or accept) to the last, so start-up of the client does not count.

    bench/net.py [--build build] [--mb 16] [--handshakes 40]
"""

import argparse
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

OMBRIX_PRELUDE = """import wifi, socketpool, ssl
pool = socketpool.SocketPool(wifi.radio)
def new_socket():
    return pool.socket()
def tls_context(ca):
    ctx = ssl.create_default_context()
    ctx.load_verify_locations(cadata=ca)
    return ctx
"""

CPYTHON_PRELUDE = """import socket, ssl
def new_socket():
    return socket.socket()
def tls_context(ca):
    ctx = ssl.create_default_context(cadata=ca)
    return ctx
"""

CLIENT = """
import sys
PORT_SINK, PORT_SOURCE, PORT_TLS, TOTAL, HANDSHAKES = %d, %d, %d, %d, %d
CA = %r
chunk = bytes(65536)
s = new_socket()
s.connect(("127.0.0.1", PORT_SINK))
sent = 0
while sent < TOTAL:
    s.sendall(chunk)
    sent += len(chunk)
s.close()
s = new_socket()
s.connect(("127.0.0.1", PORT_SOURCE))
buf = bytearray(65536)
got = 0
while got < TOTAL:
    n = s.recv_into(buf)
    if n == 0:
        break
    got += n
s.send(b"k")
s.close()
ctx = tls_context(CA)
for i in range(HANDSHAKES):
    t = ctx.wrap_socket(new_socket(), server_hostname="localhost")
    t.connect(("127.0.0.1", PORT_TLS))
    t.send(b"x")
    t.recv_into(buf, 1)
    t.close()
print(got)
"""


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    return s


class Servers:
    def __init__(self, total, handshakes, cert_dir):
        self.total, self.handshakes = total, handshakes
        self.sink, self.source, self.tls = listener(), listener(), listener()
        self.tls_ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls_ctx.load_cert_chain(os.path.join(cert_dir, "server.pem"), os.path.join(cert_dir, "server.key"))
        self.times = {}
        self.threads = [threading.Thread(target=f, daemon=True) for f in (self.run_sink, self.run_source, self.run_tls)]
        for t in self.threads:
            t.start()

    def ports(self):
        return tuple(s.getsockname()[1] for s in (self.sink, self.source, self.tls))

    def run_sink(self):
        conn, _ = self.sink.accept()
        got, start = 0, None
        while got < self.total:
            data = conn.recv(1 << 20)
            if not data:
                break
            if start is None:
                start = time.perf_counter()
            got += len(data)
        self.times["send"] = time.perf_counter() - start
        conn.close()

    def run_source(self):
        conn, _ = self.source.accept()
        chunk = bytes(1 << 20)
        start = time.perf_counter()
        sent = 0
        while sent < self.total:
            conn.sendall(chunk[:min(len(chunk), self.total - sent)])
            sent += min(len(chunk), self.total - sent)
        conn.recv(1)
        self.times["recv"] = time.perf_counter() - start
        conn.close()

    def run_tls(self):
        start = None
        for i in range(self.handshakes):
            conn, _ = self.tls.accept()
            if start is None:
                start = time.perf_counter()
            with self.tls_ctx.wrap_socket(conn, server_side=True) as t:
                t.recv(1)
                t.send(b"y")
        self.times["tls"] = time.perf_counter() - start

    def join(self):
        for t in self.threads:
            t.join(300)
        for s in (self.sink, self.source, self.tls):
            s.close()


def make_certs(d):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=d, check=True, capture_output=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Bench CA")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=localhost")
    with open(os.path.join(d, "ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "ext")


def measure(cmd, prelude, total, handshakes, cert_dir):
    servers = Servers(total, handshakes, cert_dir)
    with open(os.path.join(cert_dir, "ca.pem")) as f:
        ca = f.read()
    src = prelude + CLIENT % (servers.ports() + (total, handshakes, ca))
    path = os.path.join(cert_dir, "client.py")
    with open(path, "w") as f:
        f.write(src)
    r = subprocess.run(cmd + [path], capture_output=True, timeout=600)
    servers.join()
    if r.returncode != 0 or r.stdout.strip() != str(total).encode():
        sys.exit("client failed: %r %r" % (r.stdout, r.stderr[-500:]))
    mb = total / 1e6
    return mb / servers.times["send"], mb / servers.times["recv"], handshakes / servers.times["tls"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    ap.add_argument("--mb", type=int, default=16)
    ap.add_argument("--handshakes", type=int, default=40)
    args = ap.parse_args()
    total = args.mb * 1024 * 1024
    with tempfile.TemporaryDirectory() as d:
        make_certs(d)
        rows = [("ombrix", measure([os.path.join(args.build, "ombrix"), "run"], OMBRIX_PRELUDE, total,
                                   args.handshakes, d)),
                ("CPython", measure(["/usr/bin/python3"], CPYTHON_PRELUDE, total, args.handshakes, d))]
    print("%-8s %14s %14s %16s" % ("", "send MB/s", "receive MB/s", "TLS handshakes/s"))
    for name, (send, recv, tls) in rows:
        print("%-8s %14.1f %14.1f %16.1f" % (name, send, recv, tls))


if __name__ == "__main__":
    main()
