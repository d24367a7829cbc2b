# Buffers handed out by displayio and bitmaptools stay valid memory after the
# call or the deinit: writing through a kept one never reaches other objects.
import displayio, bitmaptools, gc

kept = []
class Reader:
    def __init__(self, value, short=False):
        self.value = value
        self.short = short
    def readinto(self, b):
        kept.append(b)
        n = len(b) // 2 if self.short and len(b) > 1 else len(b)
        for i in range(n):
            b[i] = self.value
        return n

bm = displayio.Bitmap(64, 1, 256)
bitmaptools.readinto(bm, Reader(0x11), 8)
view = kept[0]
victims = [bytearray(68) for _ in range(64)]
view[0:64] = b"\x55" * 64
print("victims hit", sum(1 for v in victims if v[0]), len(view), bm[0, 0], bm[63, 0])
# a reader that answers in parts, and one that grows the buffer it was given
kept.clear()
bm2 = displayio.Bitmap(8, 1, 256)
bitmaptools.readinto(bm2, Reader(7, short=True), 8)
print([len(k) for k in kept], [bm2[x, 0] for x in range(8)])
class Grower:
    def readinto(self, b):
        b.extend(b"\x09" * 100)
        for i in range(len(b)):
            b[i] = 3
        return len(b)
bitmaptools.readinto(bm2, Grower(), 8)
print([bm2[x, 0] for x in range(8)])

# a memoryview over a bitmap's pixels outlives the bitmap's deinit
b = displayio.Bitmap(32, 32, 256)
b[0, 0] = 5
mv = memoryview(b)
print(len(mv), mv[0])
b.deinit()
gc.collect()
victims = [bytearray(b"\xaa" * 256) for _ in range(16)]
for i in range(len(mv)):
    mv[i] = 0x55
print("victims intact", all(v == b"\xaa" * 256 for v in victims), mv[0])
try:
    memoryview(b)
except Exception as e:
    print(type(e).__name__)
