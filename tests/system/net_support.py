"""Helpers of the network system tests: programs run with `ombrix run`, servers on
127.0.0.1 that the tests start and stop, and free loopback ports."""

import os
import socket
import socketserver
import subprocess
import tempfile
import threading

PRELUDE = "import wifi, socketpool\npool = socketpool.SocketPool(wifi.radio)\n"


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def program_file(src, prelude=True):
    f = tempfile.NamedTemporaryFile("w", suffix=".py", delete=False)
    f.write((PRELUDE if prelude else "") + src)
    f.close()
    return f.name


def run_program(exe, src, timeout=30, prelude=True):
    path = program_file(src, prelude)
    try:
        return subprocess.run([exe, "run", path], capture_output=True, timeout=timeout)
    finally:
        os.unlink(path)


def start_program(exe, src, prelude=True):
    """A running program (its file is removed when it is waited for)."""
    path = program_file(src, prelude)
    proc = subprocess.Popen([exe, "run", path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    proc.program_path = path
    return proc


def send_line(proc, text=b""):
    proc.stdin.write(text + b"\n")
    proc.stdin.flush()


def finish(proc, timeout=20):
    try:
        out, err = proc.communicate(timeout=timeout)
    finally:
        if proc.poll() is None:
            proc.kill()
        os.unlink(proc.program_path)
    return proc.returncode, out, err


class Server:
    """A socketserver in a thread; stops when the with-block ends."""

    def __init__(self, server_class, handler):
        server_class.allow_reuse_address = True
        self.server = server_class(("127.0.0.1", 0), handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(5)


class EchoTCP(socketserver.BaseRequestHandler):
    def handle(self):
        while True:
            data = self.request.recv(65536)
            if not data:
                return
            self.request.sendall(data)


class EchoUDP(socketserver.BaseRequestHandler):
    def handle(self):
        data, sock = self.request
        sock.sendto(b"echo:" + data, self.client_address)


class Silent(socketserver.BaseRequestHandler):
    """Accepts and says nothing until the client goes away."""

    def handle(self):
        self.request.settimeout(10)
        try:
            while self.request.recv(1024):
                pass
        except OSError:
            pass


class Hangup(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.close()


class ThreadingTCP(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True


def tcp_server(handler):
    return Server(ThreadingTCP, handler)


def udp_server(handler):
    return Server(socketserver.UDPServer, handler)


class Acceptor:
    """A listener that accepts and closes every connection at once."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(128)
        self.sock.settimeout(0.1)
        self.port = self.sock.getsockname()[1]
        self.running = True
        self.thread = threading.Thread(target=self._loop, daemon=True)

    def _loop(self):
        while self.running:
            try:
                conn, _ = self.sock.accept()
                conn.close()
            except OSError:
                pass

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.running = False
        self.thread.join(5)
        self.sock.close()


def socket_fds(pid):
    """How many sockets the process holds open."""
    n = 0
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith("socket:"):
                n += 1
        except OSError:
            pass
    return n
