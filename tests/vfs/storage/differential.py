# The same random sequence of file and folder operations on a host folder and on
# a FAT volume over a RAM disk must give the same results (success or failure,
# contents, listings).
import os, storage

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

seed = 12345
def rnd(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return (seed >> 8) % n

disk = RAMDisk(512)
storage.VfsFat.mkfs(disk)
os.mkdir("fat")
os.mkdir("host")
storage.mount(storage.VfsFat(disk), "/fat")

NAMES = ("a", "b", "c.txt", "d", "long file name.dat")

def rpath():
    depth = rnd(3)
    return "/".join(NAMES[rnd(len(NAMES))] for _ in range(depth + 1))

def op_write(root, p, data, mode):
    with open(root + "/" + p, mode) as f:
        f.write(data)
    return os.stat(root + "/" + p)[6]

def op_read(root, p, start):
    with open(root + "/" + p, "rb") as f:
        f.seek(start)
        return f.read(7), f.tell()

def op_list(root, p):
    return sorted(os.listdir(root + "/" + p))

def op_stat(root, p):
    st = os.stat(root + "/" + p)
    return st[0], st[6] if st[0] == 0x8000 else 0

def run(root, op, args):
    try:
        return ("ok", op(root, *args))
    except OSError:
        return ("error",)

mismatches = 0
counts = {}
for step in range(600):
    k = rnd(7)
    p = rpath()
    if k == 0:
        op, args = op_write, (p, bytes([65 + rnd(26)]) * rnd(700), ("wb", "ab", "xb")[rnd(3)])
    elif k == 1:
        op, args = op_read, (p, rnd(20))
    elif k == 2:
        op, args = (lambda root, p: os.mkdir(root + "/" + p)), (p,)
    elif k == 3:
        op, args = (lambda root, p: os.remove(root + "/" + p)), (p,)
    elif k == 4:
        op, args = (lambda root, p: os.rmdir(root + "/" + p)), (p,)
    elif k == 5:
        q = rpath()
        op, args = (lambda root, p, q: os.rename(root + "/" + p, root + "/" + q)), (p, q)
    else:
        op, args = (op_list, op_stat)[rnd(2)], (p,)
    a = run("/host", op, args)
    b = run("/fat", op, args)
    counts[a[0]] = counts.get(a[0], 0) + 1
    if a != b:
        mismatches += 1
        print("step", step, op.__name__ if hasattr(op, "__name__") else op, args, a, b)

def tree(root):
    out = []
    def walk(p):
        for n in sorted(os.listdir(p)):
            st = os.stat(p + "/" + n)
            if st[0] == 0x4000:
                out.append((p[len(root):] + "/" + n + "/", 0))
                walk(p + "/" + n)
            else:
                out.append((p[len(root):] + "/" + n, st[6]))
    walk(root)
    return out

print("mismatches", mismatches, "ok/error", counts.get("ok", 0) > 100, counts.get("error", 0) > 100)
print("same tree", tree("/host") == tree("/fat"), len(tree("/host")) > 5)
