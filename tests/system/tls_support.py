"""Test certificates made with the openssl tool in a temporary folder: a test
authority, a server certificate for localhost signed by it, an expired one, a
self-signed one and one from an authority the board is not told about."""

import atexit
import os
import shutil
import socket
import subprocess
import tempfile
import time

CA_CONFIG = """
[ca]
default_ca = test_ca
[test_ca]
dir = {dir}
database = {dir}/index.txt
new_certs_dir = {dir}
serial = {dir}/serial
unique_subject = no
default_md = sha256
policy = anything
copy_extensions = copy
[anything]
commonName = supplied
[ext]
subjectAltName = DNS:localhost
"""


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


class TestCerts:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="ombrix-tls-")
        atexit.register(shutil.rmtree, self.dir, True)
        d = self.dir
        with open(os.path.join(d, "ca.cnf"), "w") as f:
            f.write(CA_CONFIG.format(dir=d))
        open(os.path.join(d, "index.txt"), "w").close()
        with open(os.path.join(d, "serial"), "w") as f:
            f.write("1000\n")
        for ca in ("ca", "otherca"):
            openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca + ".key", "-out", ca + ".pem",
                    "-days", "30", "-subj", "/CN=Ombrix Test " + ca, cwd=d)
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                "-subj", "/CN=localhost", cwd=d)
        self.sign("server", "ca", ["-days", "5"])
        self.sign("expired", "ca", ["-startdate", "20200101000000Z", "-enddate", "20200201000000Z"])
        self.sign("unknown", "otherca", ["-days", "5"])
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-out", "self.pem",
                "-days", "5", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", cwd=d)

    def sign(self, name, ca, validity):
        openssl("ca", "-batch", "-config", "ca.cnf", "-cert", ca + ".pem", "-keyfile", ca + ".key",
                "-in", "server.csr", "-out", name + ".pem", "-extensions", "ext", "-notext", *validity, cwd=self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def text(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def key_for(self, cert):
        return "self.key" if cert == "self.pem" else "server.key"


def wait_for_port(port, timeout=5):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    raise AssertionError("nothing listens on %d" % port)


class SServer:
    """openssl s_server echoing lines reversed, for a bounded number of clients."""

    def __init__(self, certs, cert, port, naccept):
        self.proc = subprocess.Popen(
            ["openssl", "s_server", "-accept", "127.0.0.1:%d" % port, "-cert", certs.path(cert),
             "-key", certs.path(certs.key_for(cert)), "-rev", "-naccept", str(naccept)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.port = port

    def __enter__(self):
        # s_server says ACCEPT once it listens (a probe would use up an accept).
        while True:
            line = self.proc.stdout.readline()
            if not line or line.strip() == b"ACCEPT":
                break
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.communicate()
