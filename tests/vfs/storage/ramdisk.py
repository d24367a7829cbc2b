# FAT volumes over a Python block device mounted into the tree: formatting,
# mounting rules, write rules and remount, files and folders on the volume.
import os, storage

class RAMDisk:
    def __init__(self, blocks):
        self.data = bytearray(blocks * 512)
        self.syncs = 0
    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]
    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf
    def ioctl(self, op, arg):
        if op == 4:
            return len(self.data) // 512
        if op == 5:
            return 512
        if op == 3:
            self.syncs += 1

class OldStyleDisk:
    def __init__(self, blocks):
        self.data = bytearray(blocks * 512)
    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]
    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf
    def count(self):
        return len(self.data) // 512

def attempt(label, fn):
    try:
        print(label, "->", fn())
    except Exception as e:
        print(label, "->", type(e).__name__, e.args[0] if e.args else "")

disk = RAMDisk(256)
attempt("unformatted mount", lambda: storage.mount(storage.VfsFat(disk), "/"))
vfs = storage.VfsFat(disk)
os.mkdir("ram")
attempt("mount no filesystem", lambda: storage.mount(vfs, "/ram"))
storage.VfsFat.mkfs(disk)
vfs = storage.VfsFat(disk)
attempt("mount missing dir", lambda: storage.mount(vfs, "/nodir"))
attempt("mount at / again", lambda: storage.mount(vfs, "/"))
storage.mount(vfs, "/ram", readonly=True)
print(storage.getmount("/ram") is vfs, vfs.readonly)
attempt("mount inside a mount", lambda: storage.mount(vfs, "/ram/x"))

# readonly=True: the USB host may write, so Python may not (as the board's flash at start).
attempt("open w", lambda: open("/ram/a.txt", "w"))
attempt("mkdir", lambda: os.mkdir("/ram/d"))
attempt("label", lambda: setattr(vfs, "label", "X"))
storage.remount("/ram", readonly=False)
print("after remount", vfs.readonly)
with open("/ram/a.txt", "w") as f:
    f.write("on the ram disk\n")
os.mkdir("/ram/d")
os.chdir("/ram/d")
print(os.getcwd(), os.listdir("/ram"), os.listdir())
with open("b.bin", "wb") as f:
    f.write(bytes(range(256)) * 8)
print(os.stat("b.bin")[6], os.stat("/ram/d")[0] == 0x4000, os.stat("/ram")[0] == 0x4000)
print(sorted(os.listdir(b"/ram")))
print(list(vfs.ilistdir("/")))
os.chdir("/")
attempt("rename across mounts", lambda: os.rename("/ram/a.txt", "/moved.txt"))
os.rename("/ram/a.txt", "/ram/d/a2.txt")
print(open("/ram/d/a2.txt").read(), end="")
attempt("mkdir mount point", lambda: os.mkdir("/ram"))
attempt("rmdir non-empty", lambda: os.rmdir("/ram/d"))
attempt("remove folder", lambda: os.remove("/ram/d"))
attempt("rmdir file", lambda: os.rmdir("/ram/d/a2.txt"))
vfs.label = "RAMDSK"
print(repr(vfs.label))
st = vfs.stat("/")
print(st[0], st[6], st[7] == 946684800)
os.utime("/ram/d/a2.txt", (1700000000, 0))
print(os.stat("/ram/d/a2.txt")[8])
print(os.statvfs("/ram")[0] >= 512, os.statvfs("/ram")[9])
f = open("/ram/d/b.bin", "rb")
print(f.seek(1000), f.read(4), f.seek(-2, 2), f.read())
f.close()
os.sync()
print("synced", disk.syncs > 0)
storage.umount("/ram")
attempt("getmount after umount", lambda: storage.getmount("/ram"))
attempt("umount again", lambda: storage.umount(vfs))
print(os.listdir("/ram"))

# The files are on the device: a new volume object finds them.
vfs2 = storage.VfsFat(disk)
print(sorted(x[0] for x in vfs2.ilistdir("/d")), vfs2.label)
storage.mount(vfs2, "/ram")
print(open("/ram/d/a2.txt").read(), end="")
storage.umount(vfs2)

# A device with count() instead of ioctl.
old = OldStyleDisk(128)
storage.VfsFat.mkfs(old)
v3 = storage.VfsFat(old)
storage.mount(v3, "/ram")
with open("/ram/x.txt", "w") as f:
    f.write("old style")
print(open("/ram/x.txt").read())
storage.umount("/ram")

# A device without writeblocks is write-protected.
class ReadOnlyDisk:
    def __init__(self, data):
        self.data = data
    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]
    def count(self):
        return len(self.data) // 512
ro = storage.VfsFat(ReadOnlyDisk(old.data))
storage.mount(ro, "/ram")
print(open("/ram/x.txt").read())
attempt("write to read-only device", lambda: open("/ram/y.txt", "w"))
storage.umount(ro)
