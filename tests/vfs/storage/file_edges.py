# Edges of files and mounts: positions past the end, closed files, iterators and
# files of an unmounted volume, mounting the same volume again, mounts inside mounts.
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
def attempt(label, fn):
    try:
        print(label, "->", fn())
    except Exception as e:
        print(label, "->", type(e).__name__, e)
d = RAMDisk(300)
storage.VfsFat.mkfs(d)
v = storage.VfsFat(d)
os.mkdir("m")
storage.mount(v, "/m")
with open("/m/a.txt", "w") as f:
    f.write("0123456789")
f = open("/m/a.txt", "w+")
attempt("read empty w+", lambda: f.read())
f.write("abc")
attempt("seek -1", lambda: f.seek(-1))
attempt("seek past end", lambda: f.seek(100))
attempt("write past end", lambda: f.write("Z"))
f.close()
print(os.stat("/m/a.txt")[6], open("/m/a.txt", "rb").read()[:5], open("/m/a.txt", "rb").read()[-2:])
f = open("/m/a.txt", "rb")
attempt("seek past end ro", lambda: f.seek(1000))
attempt("read at end", lambda: f.read(5))
buf = bytearray(4)
f.seek(0)
attempt("readinto", lambda: (f.readinto(buf), buf))
f.close()
attempt("iter closed", lambda: list(f))
it = v.ilistdir("/")
print(next(it))
os.chdir("/m")
g = open("a.txt")
storage.umount("/m")
attempt("next after umount", lambda: next(it))
attempt("read after umount", lambda: g.read())
g.close()
print(os.getcwd())
attempt("listdir cwd after umount", lambda: os.listdir())
attempt("open relative after umount", lambda: open("a.txt"))
os.chdir("/")
attempt("listdir / ", lambda: "m" in os.listdir("/"))
storage.mount(v, "/m")
attempt("read remount", lambda: open("/m/a.txt").read(3))
os.mkdir("/m/inner")
v2d = RAMDisk(200)
storage.VfsFat.mkfs(v2d)
v2 = storage.VfsFat(v2d)
attempt("mount inside mount", lambda: storage.mount(v2, "/m/inner"))
attempt("listdir m", lambda: os.listdir("/m"))
import gc
for i in range(50):
    open("/m/f%d" % i, "w").write("x" * i)
gc.collect()
print(len(os.listdir("/m")))  # unclosed files are closed by the collector, quietly
