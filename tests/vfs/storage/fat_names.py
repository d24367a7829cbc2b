# Long and non-ASCII names, case-insensitive matching, folders, a full volume
# (ENOSPC) and its space coming back, on a FAT volume over a RAM disk.
import storage, os
class RAMDisk:
    def __init__(self, blocks):
        self.data = bytearray(blocks * 512)
    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]
    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf
    def ioctl(self, op, arg):
        if op == 4:
            return len(self.data) // 512
        if op == 5:
            return 512
d = RAMDisk(512)
storage.VfsFat.mkfs(d)
v = storage.VfsFat(d)
os.mkdir("m")
storage.mount(v, "/m")
names = ["Ünïcode long name.txt", "a" * 100 + ".py", "UPPER.TXT", "lower.txt"]
for n in names:
    with open("/m/" + n, "w") as f:
        f.write(n)
print(sorted(os.listdir("/m")) == sorted(names))
print(open("/m/upper.txt").read(), open("/m/LOWER.TXT").read())
print(os.listdir(b"/m")[0])
os.chdir("/m")
os.mkdir("sub")
os.chdir("sub")
print(os.getcwd(), v.getcwd())
open("f.txt", "w").close()
print(os.listdir(), os.listdir(".."))
import sys
sys.path.append("/m")
with open("/m/" + "a" * 100 + ".py", "w") as f:
    f.write("print('long module name')")
try:
    __import__("a" * 100)
except RuntimeError:
    print("path too long for import")
for i in range(300):
    open("/m/sub/f%d" % i, "w").close()
print(len(os.listdir("/m/sub")))
f = open("/m/big", "wb")
try:
    while True:
        f.write(b"x" * 4096)
except OSError as e:
    print("full", e.args[0])
f.close()
print(os.statvfs("/m")[3])
os.remove("/m/big")
print(os.statvfs("/m")[3] > 0)
