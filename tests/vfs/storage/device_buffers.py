# Python block devices that answer a sector size other than 512, or keep the
# buffers they are handed, cannot reach memory beyond what each call lent them.
import os, storage
from blockdevs import RAMDisk

for d in ("/odd", "/kept"):
    try:
        os.mkdir(d)
    except OSError:
        pass

def attempt(label, fn):
    try:
        print(label, "->", fn())
    except Exception as e:
        print(label, "->", type(e).__name__, e)

class OddSectors(RAMDisk):
    def __init__(self, size):
        super().__init__(256)
        self.size = size
        self.lengths = set()
    def readblocks(self, n, buf):
        self.lengths.add(len(buf))
        for i in range(len(buf)):
            buf[i] = 0x41
    def ioctl(self, op, arg):
        if op == 5:
            return self.size
        return super().ioctl(op, arg)

# 66048 is 512 in sixteen bits; 1024 and 4096 are sizes the volume does not use.
for size in (65536 + 512, 1024, 4096):
    dev = OddSectors(size)
    attempt("mkfs %d" % size, lambda: storage.VfsFat.mkfs(dev))
    after = [bytearray(200) for _ in range(50)]
    vol = storage.VfsFat(dev)
    attempt("mount %d" % size, lambda: storage.mount(vol, "/odd"))
    print(" buffer lengths", sorted(dev.lengths), "neighbours hit", sum(1 for a in after if a[0]))

class Keeper(RAMDisk):
    def __init__(self):
        super().__init__(256)
        self.kept = []
    def readblocks(self, n, buf):
        self.kept.append(buf)
        super().readblocks(n, buf)
    def writeblocks(self, n, buf):
        self.kept.append(buf)
        super().writeblocks(n, buf)

dev = Keeper()
storage.VfsFat.mkfs(dev)
vol = storage.VfsFat(dev)
storage.mount(vol, "/kept")
with open("/kept/a.txt", "w") as f:
    f.write("kept buffers\n" * 40)
print("kept", len(dev.kept) > 5, "all empty now", all(len(b) == 0 for b in dev.kept))
def deep(n):
    if n:
        return deep(n - 1) + 1
    for b in dev.kept:
        b[0:len(b)] = b"\xff" * len(b)
        b.extend(b"x")
    return 0
print("deep", deep(20))
with open("/kept/a.txt") as f:
    print(f.read() == "kept buffers\n" * 40)
print(sorted(vol.ilistdir("/")) [0][0])
storage.umount("/kept")
