# After the program: the volume in the image passes fsck.fat -n, and what the
# program wrote reads back with mtools.
import os
import subprocess
import sys
import tempfile

copy = sys.argv[1]
img = os.path.join(copy, "flash.img")
offset, blocks = 0x620000, 118520
with open(img, "rb") as f:
    f.seek(offset)
    part = f.read(blocks * 512)
with tempfile.NamedTemporaryFile(suffix=".img") as t:
    t.write(part)
    t.flush()
    r = subprocess.run(["fsck.fat", "-n", t.name], capture_output=True, text=True)
    print("fsck.fat -n:", "clean" if r.returncode == 0 else "FAILED\n" + r.stdout + r.stderr)
for name in ("::out/log.txt", "::lib/imgmod.py", "::out/open.txt"):
    r = subprocess.run(["mtype", "-i", "%s@@%d" % (img, offset), name], capture_output=True, text=True)
    lines = r.stdout.splitlines()
    print(name, (len(lines), lines[0], lines[-1]) if r.returncode == 0 and lines else "missing")
r = subprocess.run(["mdir", "-b", "-i", "%s@@%d" % (img, offset), "::/out"], capture_output=True, text=True)
print(sorted(line.strip() for line in r.stdout.splitlines() if line.strip()))
