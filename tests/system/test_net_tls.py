"""TLS of `ombrix run` programs: a client against openssl s_server with a test
authority made here (verified session, data both ways; wrong host name, expired,
self-signed and unknown-authority certificates refused; the built-in bundle does
not know the test authority), a server reached by openssl s_client and curl, peers
that reset or stall during the handshake, and the argument rules of ssl."""

import os
import signal
import socket
import subprocess
import threading
import time

from board_harness import run_tests
from net_support import finish, free_port, run_program, send_line, socket_fds, start_program
from tls_support import SServer, TestCerts, wait_for_port

CERTS = None


def certs():
    global CERTS
    if CERTS is None:
        CERTS = TestCerts()
    return CERTS


CLIENT = """
import ssl
CA = %r
def attempt(ctx, host):
    s = ctx.wrap_socket(pool.socket(), server_hostname=host)
    s.settimeout(5)
    try:
        s.connect(("127.0.0.1", %d))
    except OSError as e:
        s.close()
        return e.args
    s.send(b"hello board\\n")
    buf = bytearray(64)
    got = bytearray()
    while not got.endswith(b"\\n"):
        n = s.recv_into(buf)
        if n == 0:
            break
        got += buf[:n]
    s.close()
    return bytes(got)
"""


def client_program(port, body):
    return CLIENT % (certs().text("ca.pem"), port) + body


def test_verified_session_with_data_both_ways(exe):
    port = free_port()
    with SServer(certs(), "server.pem", port, 3):
        r = run_program(exe, client_program(port, """
ctx = ssl.create_default_context()
ctx.load_verify_locations(cadata=CA)
print(attempt(ctx, "localhost"))
ctx.check_hostname = True
print(ctx.check_hostname, attempt(ctx, "localhost"))
s = ctx.wrap_socket(pool.socket(), server_hostname="localhost")
s.connect(("127.0.0.1", %d))
s.setblocking(False)
try:
    s.recv_into(bytearray(8))
except OSError as e:
    print("nothing yet", e.args)
s.setblocking(True)
s.send(b"abc\\n")
buf = bytearray(8)
n = 0
while n < 4:
    n += s.recv_into(memoryview(buf)[n:])
print(buf[:n])
s.close()
""" % port))
    assert r.returncode == 0 and r.stdout == (b"b'draob olleh\\n'\nTrue b'draob olleh\\n'\nnothing yet (11,)\n"
                                              b"bytearray(b'cba\\n')\n"), (r.stdout, r.stderr)


def test_session_over_a_socket_like_object(exe):
    port = free_port()
    with SServer(certs(), "server.pem", port, 1):
        r = run_program(exe, client_program(port, """
class Counting:
    type = 1
    def __init__(self):
        self.sock = pool.socket()
        self.sent = self.received = 0
    def connect(self, addr):
        self.sock.connect(addr)
    def send(self, data):
        n = self.sock.send(data)
        self.sent += n
        return n
    def recv_into(self, buf):
        n = self.sock.recv_into(buf)
        self.received += n
        return n
    def close(self):
        self.sock.close()
    def accept(self): pass
    def bind(self, a): pass
    def listen(self, n): pass
    def setsockopt(self, *a): pass
    def settimeout(self, t): self.sock.settimeout(t)
ctx = ssl.create_default_context()
ctx.load_verify_locations(cadata=CA)
c = Counting()
s = ctx.wrap_socket(c, server_hostname="localhost")
s.connect(("127.0.0.1", %d))
s.send(b"via python\\n")
buf = bytearray(32)
got = bytearray()
while not got.endswith(b"\\n"):
    got += buf[:s.recv_into(buf)]
s.close()
print(bytes(got), c.sent > 100, c.received > 500)
""" % port))
    assert r.returncode == 0 and r.stdout == b"b'nohtyp aiv\\n' True True\n", (r.stdout, r.stderr)


def refused(exe, cert, body):
    port = free_port()
    with SServer(certs(), cert, port, 1):
        r = run_program(exe, client_program(port, body))
    assert r.returncode == 0, r.stderr
    return r.stdout.decode()


VERIFY_WITH_CA = """
ctx = ssl.create_default_context()
ctx.load_verify_locations(cadata=CA)
print(attempt(ctx, "%s"))
"""


def test_wrong_host_name_is_refused(exe):
    assert refused(exe, "server.pem", VERIFY_WITH_CA % "otherhost") == "(-9984,)\n"


def test_expired_certificate_is_refused(exe):
    assert refused(exe, "expired.pem", VERIFY_WITH_CA % "localhost") == "(-9984,)\n"


def test_self_signed_certificate_is_refused(exe):
    assert refused(exe, "self.pem", VERIFY_WITH_CA % "localhost") == "(-9984,)\n"


def test_unknown_authority_is_refused(exe):
    assert refused(exe, "unknown.pem", VERIFY_WITH_CA % "localhost") == "(-9984,)\n"


def test_builtin_bundle_does_not_trust_the_test_authority(exe):
    out = refused(exe, "server.pem", """
ctx = ssl.create_default_context()
print(attempt(ctx, "localhost"))
""")
    assert out == "x509-crt-bundle:Failed to verify certificate\n(-12288,)\n", out


def test_empty_cadata_keeps_verification_on(exe):
    out = refused(exe, "server.pem", """
ctx = ssl.create_default_context()
ctx.load_verify_locations(cadata="")
print(attempt(ctx, "localhost"))
""")
    assert out == "(-30336,)\n", out


SERVER = """
import ssl
FILES = {"cert.pem": %r, "key.pem": %r}
class File:
    def __init__(self, name):
        self.data = FILES[name].encode()
    def read(self):
        return self.data
    def close(self):
        pass
def open(name, mode):
    assert mode == "rb"
    return File(name)

ctx = ssl.create_default_context()
ctx.load_cert_chain("cert.pem", "key.pem")
listener = pool.socket()
listener.bind(("127.0.0.1", %d))
listener.listen(2)
server = ctx.wrap_socket(listener, server_side=True)
print("listening")
"""


def test_server_reached_by_s_client_and_curl(exe):
    port = free_port()
    c = certs()
    proc = start_program(exe, SERVER % (c.text("server.pem"), c.text("server.key"), port) + """
for i in range(2):
    conn, peer = server.accept()
    buf = bytearray(256)
    got = bytearray()
    while b"\\n" not in got:
        got += buf[:conn.recv_into(buf)]
    if got.startswith(b"GET "):
        body = b"board says hi\\n"
        conn.send(b"HTTP/1.0 200 OK\\r\\nContent-Length: %d\\r\\n\\r\\n" % len(body) + body)
    else:
        conn.send(b"echo " + bytes(got))
    print(peer[0], bytes(got[:4]))
    conn.close()
""")
    assert proc.stdout.readline() == b"listening\n"
    s_client = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:%d" % port, "-CAfile", c.path("ca.pem"),
                               "-verify_return_error", "-servername", "localhost", "-quiet"],
                              input=b"line one\n", capture_output=True, timeout=20)
    curl = subprocess.run(["curl", "-sS", "--max-time", "20", "--cacert", c.path("ca.pem"),
                           "--resolve", "localhost:%d:127.0.0.1" % port, "https://localhost:%d/" % port],
                          capture_output=True, timeout=30)
    code, out, err = finish(proc)
    assert s_client.stdout == b"echo line one\n", (s_client.stdout, s_client.stderr[-400:])
    assert curl.returncode == 0 and curl.stdout == b"board says hi\n", (curl.stdout, curl.stderr)
    assert code == 0 and out == b"127.0.0.1 b'line'\n127.0.0.1 b'GET '\n", (out, err)


class BadPeer:
    """Accepts and either resets the connection after the client's first bytes or
    says nothing at all."""

    def __init__(self, mode):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.mode = mode
        self.running = True
        self.held = []
        self.thread = threading.Thread(target=self.loop, daemon=True)

    def loop(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            if self.mode == "reset":
                conn.settimeout(2)
                try:
                    conn.recv(10)
                except OSError:
                    pass
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                conn.close()
            else:
                self.held.append(conn)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.running = False
        self.thread.join(5)
        for c in self.held:
            c.close()
        self.sock.close()


def test_peers_that_reset_or_stall_mid_handshake(exe):
    with BadPeer("reset") as reset, BadPeer("stall") as stall:
        start = time.monotonic()
        proc = start_program(exe, """
import gc, ssl
N = 100
ctx = ssl.create_default_context()
def handshake(port, timeout):
    s = ctx.wrap_socket(pool.socket(), server_hostname="localhost")
    s.settimeout(timeout)
    try:
        s.connect(("127.0.0.1", port))
        return "connected"
    except OSError as e:
        return e.args[0]
    finally:
        s.close()
print(handshake(%d, 5), handshake(%d, 0.3))
results = set()
def leak_after(n):
    gc.collect()
    before = gc.mem_free()
    for i in range(n):
        results.add(handshake(%d, 5))
    gc.collect()
    return before - gc.mem_free()
leak_after(N)
print(sorted(results), abs(leak_after(N)) <= 32)
input()
""" % (reset.port, stall.port, reset.port))
        first = proc.stdout.readline()
        second = proc.stdout.readline()
        held = socket_fds(proc.pid)
        send_line(proc)
        code, out, err = finish(proc)
    assert code == 0, err
    assert first == b"104 116\n", first
    assert second == b"[104] True\n", second
    assert held == 0, held


def test_ctrl_c_ends_a_stalled_handshake(exe):
    with BadPeer("stall") as stall:
        proc = start_program(exe, """
import ssl
ctx = ssl.create_default_context()
s = ctx.wrap_socket(pool.socket(), server_hostname="localhost")
print("waiting")
s.connect(("127.0.0.1", %d))
print("not interrupted")
""" % stall.port)
        assert proc.stdout.readline() == b"waiting\n"
        time.sleep(0.3)
        proc.send_signal(signal.SIGINT)
        code, out, err = finish(proc, timeout=10)
    assert code == 1 and err.endswith(b"KeyboardInterrupt: \n") and out == b"", (code, out, err)


def test_argument_rules(exe):
    r = run_program(exe, """
import ssl
def show(f):
    try:
        r = f()
        print("accepted", type(r).__name__)
    except Exception as e:
        print(type(e).__name__, e.args)
ctx = ssl.SSLContext()
print(ctx.check_hostname, ssl.create_default_context().check_hostname)
show(lambda: ctx.wrap_socket(pool.socket()))
show(lambda: ctx.wrap_socket(pool.socket(pool.AF_INET, pool.SOCK_DGRAM), server_hostname="x"))
show(lambda: ctx.wrap_socket(pool.socket(), server_side=True, server_hostname="x"))
show(lambda: ctx.load_verify_locations(cafile="ca.pem"))
show(lambda: ctx.load_verify_locations(capath="/certs"))
show(lambda: ctx.load_verify_locations(cadata=b"bytes"))
ctx.load_verify_locations(cadata="not a certificate")
show(lambda: ctx.wrap_socket(pool.socket(), server_hostname="localhost"))
ctx.set_default_verify_paths()
show(lambda: ctx.wrap_socket(pool.socket(), server_hostname="localhost"))
ctx.check_hostname = False
show(lambda: ctx.wrap_socket(pool.socket()))
ctx.check_hostname = True
show(lambda: ctx.wrap_socket(pool.socket()))
s = ctx.wrap_socket(pool.socket(), server_hostname="localhost")
s.close()
show(lambda: s.send(b"x"))
show(lambda: s.recv_into(bytearray(3), 4))
""")
    assert r.returncode == 0, r.stderr
    assert r.stdout.decode() == """True True
ValueError ('check_hostname requires server_hostname',)
RuntimeError ('Invalid socket for TLS',)
ValueError ('Server side context cannot have hostname',)
NotImplementedError ('cafile',)
NotImplementedError ('capath',)
TypeError ('cadata must be of type str, not bytes',)
OSError (-8576,)
accepted SSLSocket
accepted SSLSocket
ValueError ('check_hostname requires server_hostname',)
OSError (9,)
ValueError ('buffer too small for requested bytes',)
""", r.stdout.decode()


if __name__ == "__main__":
    run_tests([test_verified_session_with_data_both_ways, test_session_over_a_socket_like_object,
               test_wrong_host_name_is_refused,
               test_expired_certificate_is_refused, test_self_signed_certificate_is_refused,
               test_unknown_authority_is_refused, test_builtin_bundle_does_not_trust_the_test_authority,
               test_empty_cadata_keeps_verification_on, test_server_reached_by_s_client_and_curl,
               test_peers_that_reset_or_stall_mid_handshake, test_ctrl_c_ends_a_stalled_handshake,
               test_argument_rules])
