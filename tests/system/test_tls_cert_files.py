"""A program loads its TLS certificate and key from files on its volume (here the
host folder `ombrix run` mounts at "/"), serves TLS with them, and curl checks the
server against the same certificate; a missing file raises OSError 2."""

import os
import shutil
import socket
import subprocess
import tempfile

from board_harness import run_tests

SERVER = """\
import socketpool, ssl, wifi
ctx = ssl.create_default_context()
try:
    ctx.load_cert_chain("missing.pem", "key.pem")
except OSError as e:
    print("missing", e.errno)
ctx.load_cert_chain("cert.pem", "key.pem")
pool = socketpool.SocketPool(wifi.radio)
s = pool.socket(pool.AF_INET, pool.SOCK_STREAM)
s.setsockopt(pool.SOL_SOCKET, pool.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", PORT))
s.listen(1)
print("listening")
c, addr = s.accept()
t = ctx.wrap_socket(c, server_side=True)
buf = bytearray(256)
n = t.recv_into(buf)
t.send(b"HTTP/1.0 200 OK\\r\\nContent-Length: 5\\r\\n\\r\\nhello")
t.close()
s.close()
print("served", bytes(buf[:n]).split(b"\\r\\n")[0])
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_server_certificate_and_key_from_files(exe):
    d = tempfile.mkdtemp(prefix="ombrix-tls-")
    try:
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem",
                        "-out", "cert.pem", "-days", "2", "-subj", "/CN=localhost",
                        "-addext", "subjectAltName=DNS:localhost"],
                       cwd=d, check=True, capture_output=True, timeout=60)
        port = free_port()
        with open(os.path.join(d, "server.py"), "w") as f:
            f.write(SERVER.replace("PORT", str(port)))
        board = subprocess.Popen([exe, "run", "server.py"], cwd=d, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            assert board.stdout.readline() == b"missing 2\n"
            assert board.stdout.readline() == b"listening\n"
            got = subprocess.run(["curl", "-s", "--cacert", os.path.join(d, "cert.pem"),
                                  "https://localhost:%d/" % port], capture_output=True, timeout=30)
            assert got.returncode == 0 and got.stdout == b"hello", got
            out, err = board.communicate(timeout=30)
            assert board.returncode == 0, err
            assert out == b"served b'GET / HTTP/1.1'\n", out
        finally:
            if board.poll() is None:
                board.kill()
                board.wait()
    finally:
        shutil.rmtree(d)


if __name__ == "__main__":
    run_tests([test_server_certificate_and_key_from_files])
