# aesio against the NIST SP 800-38A example vectors (ECB, CBC, CTR with AES-128
# and AES-256), CBC and CTR chaining across calls, and the argument errors.
import aesio

plain = bytes.fromhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710")
k128 = bytes.fromhex("2b7e151628aed2a6abf7158809cf4f3c")
k256 = bytes.fromhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")
iv = bytes.fromhex("000102030405060708090a0b0c0d0e0f")
ctr = bytes.fromhex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff")


def ecb(key, data, decrypt=False):
    c = aesio.AES(key)
    out = bytearray()
    for i in range(0, len(data), 16):
        block = bytearray(16)
        (c.decrypt_into if decrypt else c.encrypt_into)(data[i:i + 16], block)
        out += block
    return bytes(out)


for key in (k128, k256):
    e = ecb(key, plain)
    print("ECB", len(key), e.hex(), ecb(key, e, True) == plain)

    c = aesio.AES(key, aesio.MODE_CBC, iv)
    e = bytearray(64)
    c.encrypt_into(plain, e)
    # In two calls the chain continues from the last ciphertext block.
    c2 = aesio.AES(key, aesio.MODE_CBC, iv)
    half1, half2 = bytearray(32), bytearray(32)
    c2.encrypt_into(plain[:32], half1)
    c2.encrypt_into(plain[32:], half2)
    d = bytearray(64)
    aesio.AES(key, aesio.MODE_CBC, iv).decrypt_into(e, d)
    print("CBC", len(key), e.hex(), bytes(half1 + half2) == bytes(e), bytes(d) == plain)

    c = aesio.AES(key, aesio.MODE_CTR, ctr)
    e = bytearray(64)
    c.encrypt_into(plain, e)
    d = bytearray(64)
    aesio.AES(key, aesio.MODE_CTR, ctr).decrypt_into(e, d)
    print("CTR", len(key), e.hex(), bytes(d) == plain)

# CTR: a partial block's unused keystream is dropped, the counter goes on.
c = aesio.AES(k128, aesio.MODE_CTR, ctr)
a, b = bytearray(5), bytearray(16)
c.encrypt_into(plain[:5], a)
c.encrypt_into(plain[16:32], b)
full = bytearray(64)
aesio.AES(k128, aesio.MODE_CTR, ctr).encrypt_into(plain, full)
print(bytes(a) == bytes(full[:5]), bytes(b) == bytes(full[16:32]))

# rekey resets the IV; mode can be switched.
c = aesio.AES(k128, aesio.MODE_CBC, iv)
junk = bytearray(16)
c.encrypt_into(plain[:16], junk)
c.rekey(k128, iv)
again = bytearray(16)
c.encrypt_into(plain[:16], again)
print(junk == again, c.mode)
c.mode = aesio.MODE_ECB
print(c.mode, aesio.MODE_ECB, aesio.MODE_CBC, aesio.MODE_CTR, aesio.block_size, aesio.key_size)

for args in [(b"short",), (k128, 3), (k128, aesio.MODE_CBC, b"123"), (bytes(33),)]:
    try:
        aesio.AES(*args)
    except (ValueError, NotImplementedError) as e:
        print(type(e).__name__, e)
c = aesio.AES(k128)
for src, dst in [(bytes(16), bytearray(15)), (bytes(32), bytearray(32))]:
    try:
        c.encrypt_into(src, dst)
    except ValueError as e:
        print("ValueError", e)
c.mode = aesio.MODE_CBC
try:
    c.encrypt_into(bytes(20), bytearray(20))
except ValueError as e:
    print("ValueError", e)
try:
    c.mode = 4
except NotImplementedError as e:
    print("NotImplementedError", e)
try:
    c.rekey(b"x" * 10)
except ValueError as e:
    print("ValueError", e)
