# Directory functions of os on the host-folder volume.
import os

def listed(names):
    # the group's other programs and expectations are not part of this test
    return sorted(n for n in names if n in ("dirs.py", "five.txt", "lib") or n.startswith("d"))

print(os.getcwd())
print(listed(os.listdir()))
print(sorted(os.listdir("/")) == sorted(os.listdir("/lib/../")) == sorted(os.listdir(".")))
print(sorted(os.listdir(b"lib")))
os.chdir("lib")
print(os.getcwd(), sorted(os.listdir()), sorted(os.listdir("sub")))
print(open("sub/f.txt").read().strip())
os.chdir("sub/..")
print(os.getcwd())
os.chdir("/lib/sub/")
print(os.getcwd(), os.listdir())
os.chdir("/")
print(os.getcwd())

try:
    os.chdir("missing")
except OSError as e:
    print("chdir missing", e.args[0], os.getcwd())

os.mkdir("d1")
os.mkdir("/d1/d2")
print(sorted(os.listdir("d1")))
for bad in ("/", "d1", "/d1/"):
    try:
        os.mkdir(bad)
    except OSError as e:
        print("mkdir", repr(bad), e.args[0])
try:
    os.rmdir("d1")
except OSError as e:
    print("rmdir non-empty fails", e.args[0] != 0)
os.rmdir("d1/d2")
os.rename("d1", "d3")
print("d1" in os.listdir(), "d3" in os.listdir())
os.rmdir("d3")
try:
    os.rmdir("/")
except OSError as e:
    print("rmdir /", e.args[0])
try:
    os.rmdir("d3")
except OSError as e:
    print("rmdir gone", e.args[0])

with open("w.txt", "w") as f:
    f.write("abc")
os.rename("w.txt", "/lib/moved.txt")
print(open("lib/moved.txt").read(), "w.txt" in os.listdir())
os.remove("lib/moved.txt")
try:
    os.remove("lib/moved.txt")
except OSError as e:
    print("remove gone", e.args[0])
print(os.unlink is os.remove)

st = os.stat("five.txt")
print(len(st), hex(st[0]), st[6], st[7] == st[8] == st[9], st[7] > 1000000000)
print(hex(os.stat("lib")[0]), hex(os.stat("lib/")[0]), os.stat("lib")[6])
print(os.stat("/"))
try:
    os.stat("nothere")
except OSError as e:
    print("stat missing", e.args[0])
sv = os.statvfs("/")
print(len(sv), sv[0] > 0, sv[9])
os.utime("five.txt", (1000000000, 0))
print(os.stat("five.txt")[8])
try:
    os.utime("five.txt", 5)
except TypeError:
    print("utime TypeError")
os.sync()
print(listed(x for x in os.listdir() if x.startswith("d") and not x.endswith(".exp")))
