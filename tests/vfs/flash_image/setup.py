# Makes a board flash image whose disk partition (flash offset 0x620000) holds a
# FAT volume built with the host's tools, filled from image/.
import os
import subprocess
import sys

copy = sys.argv[1]
img = os.path.join(copy, "flash.img")
with open(img, "wb") as f:
    f.truncate(64 * 1024 * 1024)
offset = 0x620000
subprocess.run(["mkfs.fat", "-F", "16", "-n", "OMBRIXDSK", "--offset", str(offset // 512), img, "59260"],
               check=True, capture_output=True)
src = os.path.join(copy, "image")
for dirpath, dirs, files in os.walk(src):
    rel = os.path.relpath(dirpath, src)
    for d in sorted(dirs):
        target = "::" + os.path.normpath(os.path.join(rel, d)).replace(os.sep, "/")
        subprocess.run(["mmd", "-i", "%s@@%d" % (img, offset), target], check=True)
    for fn in sorted(files):
        target = "::" + os.path.normpath(os.path.join(rel, fn)).replace(os.sep, "/")
        subprocess.run(["mcopy", "-i", "%s@@%d" % (img, offset), os.path.join(dirpath, fn), target], check=True)
