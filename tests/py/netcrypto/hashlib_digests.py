# SHA-1 and SHA-256 over empty, short, block-edge and multi-block inputs, whole and
# fed in pieces; digest() twice and then more updates.
import hashlib

inputs = [b"", b"abc", b"a" * 55, b"a" * 56, b"a" * 63, b"a" * 64, b"a" * 65,
          bytes(range(256)) * 5, b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"]

for name in ("sha1", "sha256"):
    for data in inputs:
        whole = hashlib.new(name, data)
        pieces = hashlib.new(name)
        step = 1
        pos = 0
        while pos < len(data):
            pieces.update(data[pos:pos + step])
            pos += step
            step = step * 2 + 1
        d = whole.digest()
        print(name, len(data), whole.digest_size, d.hex(), d == pieces.digest(), d == whole.digest())

h = hashlib.new("sha256", b"ab")
first = h.digest()
h.update(b"c")
print(first.hex(), h.digest().hex())
h = hashlib.new("sha1", memoryview(b"xyz"))
h.update(bytearray(b"123"))
print(h.digest().hex())
try:
    hashlib.new("md5")
except ValueError as e:
    print("ValueError", e)
