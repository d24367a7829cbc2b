# zlib.decompress with the three framings, and rainbowio.colorwheel.
import zlib
from rainbowio import colorwheel

RAW = bytes.fromhex("cb48cdc9c957c8409000")  # "hello hello hello" as raw deflate
ZL = bytes.fromhex("78dacb48cdc9c957c84090003a2e067d")  # the same in the zlib wrapper
GZ = bytes.fromhex("1f8b0800000000000203cb48cdc9c957c84090008088f9e511000000")
print(zlib.decompress(RAW, -15), zlib.decompress(ZL), zlib.decompress(GZ, 31))
print(type(zlib.decompress(ZL)).__name__)
bad = bytearray(ZL)
bad[-1] ^= 1
try:
    zlib.decompress(bytes(bad))
except ValueError:
    print("ValueError for a damaged check value")
print(hex(colorwheel(0)), hex(colorwheel(85)), hex(colorwheel(170)), colorwheel(256) == colorwheel(0), hex(colorwheel(42.5)))
