# Running on the FAT volume of a board flash image: reading and importing what
# the host put there, writing files and folders back into the image.
import os, storage, sys
print(sorted(os.listdir("/")), sys.path)
print(open("/code.py").read(), end="")
exec(open("code.py").read())
import imgmod, imgpkg
print(imgmod.VALUE, imgpkg.P)
vol = storage.getmount("/")
print(type(vol).__name__, vol.label, vol.readonly)
st = vol.stat("/")
print(hex(st[0]), st[6], st[7:] == (946684800,) * 3)
print(os.stat("/code.py")[6], hex(os.stat("/lib")[0]))
sv = os.statvfs("/")
print(sv[0], sv[2] > 20000, sv[3] <= sv[2], sv[9])
os.mkdir("/out")
with open("/out/log.txt", "w") as f:
    for i in range(200):
        f.write("line %d\n" % i)
with open("/out/log.txt") as f:
    lines = f.readlines()
print(len(lines), lines[-1], end="")
os.rename("/out/log.txt", "/out/tmp.txt")
os.rename("/out/tmp.txt", "/out/log.txt")
with open("/out/big.bin", "wb") as f:
    f.write(bytes(range(256)) * 64)
os.remove("/out/big.bin")
with open("/lib/imgmod.py", "a") as f:
    f.write("MORE = 1\n")
os.mkdir("/gone")
os.rmdir("/gone")
print(sorted(os.listdir("/out")))
# left open at the end: closed when the program ends, before the image is unmounted
left_open = open("/out/open.txt", "w")
left_open.write("left open\n" * 50)
