"""Sockets of `ombrix run` programs against servers and clients started here on
127.0.0.1: TCP and UDP echo, accept with a backlog, non-blocking and timed modes,
Ctrl-C during blocking calls, the resolver, bad input, and a loop of failed
connections that must leave descriptors and heap as they were."""

import os
import signal
import socket
import subprocess
import time

from board_harness import run_tests
from net_support import (Acceptor, EchoTCP, EchoUDP, Hangup, Silent, finish, free_port, run_program, send_line,
                         socket_fds, start_program, tcp_server, udp_server)


def check(r, expected):
    out = r.stdout.decode()
    assert r.returncode == 0 and out == expected, (r.returncode, out, r.stderr.decode()[-600:])


def test_tcp_echo_with_sendall_and_recv_into(exe):
    with tcp_server(EchoTCP) as srv:
        r = run_program(exe, """
s = pool.socket(pool.AF_INET, pool.SOCK_STREAM)
s.connect(("127.0.0.1", %d))
data = bytes(i * 7 & 255 for i in range(50000))
s.sendall(data)
buf = bytearray(4096)
got = bytearray()
while len(got) < len(data):
    n = s.recv_into(buf)
    got += buf[:n]
print(got == data, s.send(b"abc"))
small = bytearray(10)
n = 0
while n < 3:
    n += s.recv_into(memoryview(small)[n:], 3 - n)
print(small[:3], s.recv_into(bytearray(0)), s.type)
s.close()
with pool.socket() as s2:
    s2.connect(("localhost", %d))
    s2.send(b"with")
    b = bytearray(4)
    print(s2.recv_into(b, 4), b)
""" % (srv.port, srv.port))
    check(r, "True 3\nbytearray(b'abc') 0 1\n4 bytearray(b'with')\n")


def test_udp_sendto_and_recvfrom_into(exe):
    with udp_server(EchoUDP) as srv:
        r = run_program(exe, """
s = pool.socket(pool.AF_INET, pool.SOCK_DGRAM)
print(s.sendto(b"ping", ("127.0.0.1", %d)))
buf = bytearray(64)
n, addr = s.recvfrom_into(buf)
print(buf[:n], addr == ("127.0.0.1", %d), s.type)
s.settimeout(0.3)
try:
    s.recvfrom_into(buf)
except OSError as e:
    print("timeout", e.args)
s.setblocking(False)
try:
    s.recvfrom_into(buf)
except OSError as e:
    print("nonblocking", e.args)
s.close()
""" % (srv.port, srv.port))
    check(r, "4\nbytearray(b'echo:ping') True 2\ntimeout (116,)\nnonblocking (11,)\n")


def test_server_accepts_a_backlog_of_clients(exe):
    port = free_port()
    proc = start_program(exe, """
srv = pool.socket()
srv.bind(("", %d))
srv.listen(4)
print("listening")
input()
for i in range(3):
    conn, peer = srv.accept()
    buf = bytearray(16)
    n = conn.recv_into(buf)
    conn.send(b"hi " + buf[:n])
    print(peer[0], type(peer[1]).__name__, buf[:n])
    conn.close()
srv.close()
""" % port)
    line = proc.stdout.readline()
    assert line == b"listening\n", line
    clients = []
    for i in range(3):
        c = socket.create_connection(("127.0.0.1", port), timeout=5)
        c.sendall(b"c%d" % i)
        clients.append(c)
    # Every client is queued before the program takes the first.
    send_line(proc)
    replies = [c.recv(64) for c in clients]
    for c in clients:
        c.close()
    code, out, err = finish(proc)
    assert replies == [b"hi c0", b"hi c1", b"hi c2"], replies
    assert code == 0 and out.decode().split()[0:0] == [] and out.decode().strip().splitlines() == ["127.0.0.1 int bytearray(b'c%d')" % i for i in range(3)], (out, err)


def test_socat_client_and_server(exe):
    # socat as a client of the board's server, then as a UDP echo server for it.
    port = free_port()
    proc = start_program(exe, """
srv = pool.socket()
srv.bind(("", %d))
srv.listen(1)
print("listening")
conn, peer = srv.accept()
got = bytearray()
buf = bytearray(100)
while True:
    n = conn.recv_into(buf)
    if n == 0:
        break
    got += buf[:n]
conn.send(b"got %%d bytes" %% len(got))
conn.close()
print(bytes(got))
""" % port)
    assert proc.stdout.readline() == b"listening\n"
    client = subprocess.run(["socat", "-t", "5", "-", "TCP:127.0.0.1:%d,shut-down" % port],
                            input=b"through socat\n" * 3, capture_output=True, timeout=20)
    code, out, err = finish(proc)
    assert client.stdout == b"got 42 bytes", (client.stdout, client.stderr)
    assert code == 0 and out == b"b'through socat\\nthrough socat\\nthrough socat\\n'\n", (out, err)

    udp_port = free_port(socket.SOCK_DGRAM)
    echo = subprocess.Popen(["socat", "UDP-RECVFROM:%d,bind=127.0.0.1,fork" % udp_port, "EXEC:cat"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.2)
        r = run_program(exe, """
u = pool.socket(pool.AF_INET, pool.SOCK_DGRAM)
u.settimeout(5)
u.sendto(b"datagram", ("127.0.0.1", %d))
buf = bytearray(32)
n, addr = u.recvfrom_into(buf)
print(buf[:n], addr[1] == %d)
""" % (udp_port, udp_port))
    finally:
        echo.kill()
        echo.wait()
    check(r, "bytearray(b'datagram') True\n")


def test_nonblocking_and_timed_modes(exe):
    with tcp_server(Silent) as silent, tcp_server(Hangup) as hangup:
        start = time.monotonic()
        r = run_program(exe, """
s = pool.socket()
s.connect(("127.0.0.1", %d))
buf = bytearray(8)
s.setblocking(False)
try:
    s.recv_into(buf)
except OSError as e:
    print("nonblocking", e.args)
s.settimeout(1)
try:
    s.recv_into(buf)
except OSError as e:
    print("timed", e.args)
s.close()
h = pool.socket()
h.connect(("127.0.0.1", %d))
print("blocking end of stream", h.recv_into(buf))
h.close()
h = pool.socket()
h.connect(("127.0.0.1", %d))
h.setblocking(False)
n = None
for i in range(200000):
    try:
        h.recv_into(buf)
    except OSError as e:
        n = e.args[0]
        if n != 11:
            break
print("nonblocking end of stream", n)
try:
    h.send(b"x")
except BrokenPipeError:
    print("BrokenPipeError")
c = pool.socket()
c.setblocking(False)
try:
    c.connect(("127.0.0.1", %d))
except OSError as e:
    print("nonblocking connect", e.args)
""" % (silent.port, hangup.port, hangup.port, silent.port))
        elapsed = time.monotonic() - start
    check(r, "nonblocking (11,)\ntimed (116,)\nblocking end of stream 0\nnonblocking end of stream 128\n"
             "BrokenPipeError\nnonblocking connect (116,)\n")
    assert 0.9 < elapsed < 5, elapsed


def interrupt_case(exe, body, server_handler):
    with tcp_server(server_handler) as srv:
        proc = start_program(exe, (body % srv.port) + "\nprint('not interrupted')\n")
        line = proc.stdout.readline()
        assert line == b"waiting\n", (line, proc.stderr.read())
        time.sleep(0.3)
        proc.send_signal(signal.SIGINT)
        code, out, err = finish(proc, timeout=10)
    assert code == 1 and err.endswith(b"KeyboardInterrupt: \n"), (code, out, err)
    assert b"not interrupted" not in out


def test_ctrl_c_ends_blocking_recv_into(exe):
    interrupt_case(exe, """
s = pool.socket()
s.connect(("127.0.0.1", %d))
print("waiting")
s.recv_into(bytearray(8))
""", Silent)


def test_ctrl_c_ends_blocking_accept(exe):
    interrupt_case(exe, """
unused = %d
s = pool.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print("waiting")
s.accept()
""", Silent)


def test_ctrl_c_ends_timed_recv_before_its_deadline(exe):
    interrupt_case(exe, """
s = pool.socket()
s.connect(("127.0.0.1", %d))
s.settimeout(30)
print("waiting")
s.recv_into(bytearray(8))
""", Silent)


def test_resolver(exe):
    r = run_program(exe, """
print(pool.getaddrinfo("localhost", 8080, pool.AF_INET, pool.SOCK_STREAM))
print(pool.getaddrinfo("127.0.0.5", 0, 0, pool.SOCK_DGRAM))
for name in ("no-such-host.invalid", "", "1.2.3.4.5"):
    try:
        pool.getaddrinfo(name, 80)
        print("resolved", name)
    except pool.gaierror as e:
        print(isinstance(e, OSError), e.args)
print(pool.AF_INET, pool.AF_INET6, pool.SOCK_STREAM, pool.SOCK_DGRAM, pool.SOCK_RAW, pool.SOL_SOCKET,
      pool.SO_REUSEADDR, pool.TCP_NODELAY, pool.IPPROTO_TCP, pool.IPPROTO_UDP, pool.EAI_NONAME)
""")
    check(r, "[(2, 1, 6, '', ('127.0.0.1', 8080))]\n[(2, 2, 17, '', ('127.0.0.5', 0))]\n"
             "True (-2, 'Name or service not known')\n" * 1 +
             "True (-2, 'Name or service not known')\nTrue (-2, 'Name or service not known')\n"
             "2 10 1 2 3 4095 4 1 6 17 -2\n")


def test_bad_input(exe):
    closed_port = free_port()
    r = run_program(exe, """
def show(f):
    try:
        f()
        print("accepted")
    except Exception as e:
        print(type(e).__name__, e.args)

s = pool.socket()
s.close()
s.close()
show(lambda: s.send(b"x"))
show(lambda: s.sendall(b"x"))
show(lambda: s.recv_into(bytearray(4)))
show(lambda: s.connect(("127.0.0.1", 80)))
show(lambda: s.bind(("127.0.0.1", 0)))
show(lambda: s.setsockopt(pool.SOL_SOCKET, pool.SO_REUSEADDR, 1))
t = pool.socket()
show(lambda: t.recv_into(bytearray(4), 5))
show(lambda: t.recv_into(bytearray(4), -1))
show(lambda: t.connect(("127.0.0.1", -1)))
show(lambda: t.bind(("", -5)))
show(lambda: t.sendto(b"x", ("127.0.0.1", -1)))
show(lambda: t.bind(("", 70000)))
show(lambda: t.connect(("127.0.0.1", 65536)))
show(lambda: t.sendto(b"x", ("127.0.0.1", 65536 + 53)))
show(lambda: t.connect(("127.0.0.1",)))
show(lambda: t.connect(("bad host name", 80)))
show(lambda: t.send(b"not connected"))
show(lambda: t.connect(("127.0.0.1", %d)))
show(lambda: t.setsockopt(pool.SOL_SOCKET, pool.SO_REUSEADDR, 1))
show(lambda: t.setsockopt(pool.IPPROTO_TCP, pool.TCP_NODELAY, True))
show(lambda: t.setsockopt(pool.SOL_SOCKET, 99, 1))
show(lambda: pool.socket(pool.AF_INET6))
show(lambda: socketpool.SocketPool(None))
show(lambda: pool.socket(pool.AF_INET, pool.SOCK_DGRAM).sendto(b"x", ("10.0.0.1", 9)))
u = pool.socket(pool.AF_INET, pool.SOCK_DGRAM)
show(lambda: u.bind(("<broadcast>", 5000)))
u.close()
kept = []
def fill():
    while True:
        kept.append(pool.socket())
show(fill)
print(len(kept) <= 24)
kept = None
import gc
gc.collect()
show(lambda: pool.socket().close())
""" % closed_port)
    check(r, """OSError (9,)
OSError (9,)
OSError (9,)
OSError (9,)
OSError (9,)
OSError (9,)
ValueError ('buffer too small for requested bytes',)
ValueError ('buffer too small for requested bytes',)
ValueError ('port must be >= 0',)
ValueError ('port must be >= 0',)
ValueError ('port must be >= 0',)
ValueError ('port must be <= 65535',)
ValueError ('port must be <= 65535',)
ValueError ('port must be <= 65535',)
ValueError ('requested length 2 but object has length 1',)
gaierror (-2, 'Name or service not known')
BrokenPipeError (32,)
OSError (111,)
accepted
accepted
OSError (109,)
NotImplementedError ('Unsupported socket type',)
ValueError ('SocketPool can only be used with wifi.radio or hostnetwork.HostNetwork',)
BrokenPipeError (32,)
OSError (125,)
RuntimeError ('Out of sockets',)
True
accepted
""")


def test_failed_connections_leave_descriptors_and_heap_as_they_were(exe):
    closed_port = free_port()
    with Acceptor() as acceptor:
        proc = start_program(exe, """
import gc
def failures(n, close):
    for i in range(n):
        s = pool.socket()
        try:
            s.connect(("127.0.0.1", %d))
        except OSError as e:
            assert e.args[0] == 111, e.args
        if close:
            s.close()
def connections(n):
    for i in range(n):
        s = pool.socket()
        s.connect(("127.0.0.1", %d))
        s.close()
failures(20, True)
failures(20, False)
connections(20)
after = 0
gc.collect()
before = gc.mem_free()
failures(5000, True)
failures(5000, False)
connections(200)
gc.collect()
after = gc.mem_free()
print(before - after)
input()
""" % (closed_port, acceptor.port))
        line = proc.stdout.readline()
        held = socket_fds(proc.pid)
        send_line(proc)
        code, out, err = finish(proc, timeout=60)
    assert code == 0, (code, line, err)
    assert held == 0, held
    # The collector scans the machine stack conservatively, so a stale word may keep
    # a block or two alive; a record kept per failed connection would be 10,000.
    assert abs(int(line)) <= 32, line


if __name__ == "__main__":
    run_tests([test_tcp_echo_with_sendall_and_recv_into, test_udp_sendto_and_recvfrom_into,
               test_server_accepts_a_backlog_of_clients, test_socat_client_and_server, test_nonblocking_and_timed_modes,
               test_ctrl_c_ends_blocking_recv_into, test_ctrl_c_ends_blocking_accept,
               test_ctrl_c_ends_timed_recv_before_its_deadline, test_resolver, test_bad_input,
               test_failed_connections_leave_descriptors_and_heap_as_they_were])
