"""aesio against `openssl enc` on random data: ECB, CBC and CTR with 128-, 192- and
256-bit keys, the board program given the key, IV and data in hex."""

import os
import subprocess

from board_harness import run_tests
from net_support import run_program

PROGRAM = """
import aesio
key = bytes.fromhex(%r)
iv = bytes.fromhex(%r)
data = bytes.fromhex(%r)
mode = %d
out = bytearray(len(data))
if mode == aesio.MODE_ECB:
    c = aesio.AES(key)
    block = bytearray(16)
    for i in range(0, len(data), 16):
        c.encrypt_into(data[i:i + 16], block)
        out[i:i + 16] = block
else:
    aesio.AES(key, mode, iv).encrypt_into(data, out)
print(bytes(out).hex())
back = bytearray(len(data))
if mode != aesio.MODE_ECB:
    aesio.AES(key, mode, iv).decrypt_into(out, back)
    print(back == data)
else:
    print(True)
"""

CIPHERS = {1: "ecb", 2: "cbc", 6: "ctr"}


def openssl_enc(bits, mode, key, iv, data):
    args = ["openssl", "enc", "-aes-%d-%s" % (bits, CIPHERS[mode]), "-K", key.hex(), "-nopad"]
    if mode != 1:
        args += ["-iv", iv.hex()]
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def test_matches_openssl_on_random_data(exe):
    for bits in (128, 192, 256):
        for mode in (1, 2, 6):
            key, iv = os.urandom(bits // 8), os.urandom(16)
            # CTR takes any length; the block modes whole blocks.
            data = os.urandom(16 * 37 + (11 if mode == 6 else 0))
            r = run_program(exe, PROGRAM % (key.hex(), iv.hex(), data.hex(), mode), prelude=False)
            assert r.returncode == 0, r.stderr
            got, round_trip = r.stdout.decode().split()
            assert bytes.fromhex(got) == openssl_enc(bits, mode, key, iv, data), (bits, mode)
            assert round_trip == "True", (bits, mode)


if __name__ == "__main__":
    run_tests([test_matches_openssl_on_random_data])
