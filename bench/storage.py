#!/usr/bin/python3
"""Storage benchmark on the virtual board (real-time clock), beside the same work
through mtools on the same flash image:
  - write 1 MB sequentially into a new file, read it back;
  - write the same 1 MB again over the file (every page already used);
  - create 200 small files, list their folder, delete them.
The board program prints a marker after each step and the host stamps it as it
arrives; --flash-stats gives the erases of each boot, so the sequential writes can be
checked to erase each 4 KiB page at most once.

usage: bench/storage.py [build/ombrix]"""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "system"))
from flash_image import FlashImage, MTOOLS_ENV, VOLUME_OFFSET  # noqa: E402

MB = 1 << 20
STATS = re.compile(r"flash: pages erased (\d+), bytes programmed (\d+), highest page erase count (\d+) "
                   r"\(flash offset (0x[0-9a-f]+)\)\nflash: scratch-page erases for power-safe rewrites (\d+), "
                   r"rewrites through a borrowed page (\d+)")

WRITE_PROGRAM = b"""import os
# Text-like content that deflates about as well as program files do.
chunk = bytearray(4096)
x = %d
for i in range(4096):
    x = (x * 75 + 74) %% 65537
    chunk[i] = 97 + x %% 26
if %d:
    chunk = os.urandom(4096)  # does not deflate
print('T start')
with open('/big.bin', 'wb') as f:
    for i in range(%d):
        f.write(chunk)
os.sync()
print('T written')
n = 0
with open('/big.bin', 'rb') as f:
    while True:
        b = f.read(4096)
        if not b:
            break
        n += len(b)
print('T read', n)
"""

MANY_PROGRAM = b"""import os
try:
    os.mkdir('/many')
except OSError:
    pass
print('T start')
for i in range(200):
    with open('/many/f%03d.txt' % i, 'w') as f:
        f.write('small file %d\\n' % i)
os.sync()
print('T created')
names = os.listdir('/many')
print('T listed', len(names))
for n in names:
    os.remove('/many/' + n)
os.sync()
print('T deleted')
"""


def run_board(image, exe, program):
    image.write("/code.py", program)
    proc = subprocess.Popen([exe, "--flash", image.path, "--console", "tty", "--flash-stats"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    marks = {}
    buf = b""
    while b"Code done running" not in buf:
        line = proc.stdout.readline()
        if not line:
            break
        buf += line
        m = re.search(rb"(?:^|\x1b\\)T (\w+)", line)
        if m:
            marks[m.group(1).decode()] = time.monotonic()
        if b"Traceback" in line:
            print(buf.decode(errors="replace"))
    proc.terminate()
    err = proc.communicate(timeout=30)[1].decode()
    m = STATS.search(err)
    stats = dict(zip(("erased", "programmed", "max_erases", "max_at", "scratch", "borrowed"), m.groups())) if m else {}
    return marks, stats


def mtools(image, *args):
    img = "%s@@%d" % (image.path, VOLUME_OFFSET)
    start = time.monotonic()
    subprocess.run([args[0], "-i", img, *args[1:]], env=MTOOLS_ENV, check=True, capture_output=True)
    return time.monotonic() - start


def main():
    exe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/ombrix")
    image = FlashImage(exe)
    work = tempfile.mkdtemp(prefix="ombrix-bench-")
    try:
        first = image.boot()
        first.expect_bytes(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
        first.stop()
        image.write("/boot.py", b"import storage\nstorage.remount('/', readonly=False)\n")
        rows = []
        for seed, rand, label in ((1, 0, "new file"), (2, 0, "over the file"), (3, 1, "over it, random data")):
            marks, stats = run_board(image, exe, WRITE_PROGRAM % (seed, rand, MB // 4096))
            rows.append(("board: write 1 MB (%s)" % label, marks["written"] - marks["start"], stats))
            rows.append(("board: read 1 MB", marks["read"] - marks["written"], None))
        marks, stats = run_board(image, exe, MANY_PROGRAM)
        rows.append(("board: create 200 files", marks["created"] - marks["start"], stats))
        rows.append(("board: list 200 files", marks["listed"] - marks["created"], None))
        rows.append(("board: delete 200 files", marks["deleted"] - marks["listed"], None))
        # The same through mtools on the same image.
        big = os.path.join(work, "big.bin")
        chunk = bytearray(4096)
        x = 1
        for i in range(4096):
            x = (x * 75 + 74) % 65537
            chunk[i] = 97 + x % 26
        with open(big, "wb") as f:
            f.write(bytes(chunk) * (MB // 4096))
        rows.append(("mtools: write 1 MB", mtools(image, "mcopy", "-o", big, "::/big2.bin"), None))
        rows.append(("mtools: read 1 MB", mtools(image, "mtype", "::/big2.bin"), None))
        names = []
        for i in range(200):
            p = os.path.join(work, "g%03d.txt" % i)
            with open(p, "w") as f:
                f.write("small file %d\n" % i)
            names.append(p)
        mtools(image, "mmd", "::/many2")
        rows.append(("mtools: create 200 files", mtools(image, "mcopy", *names, "::/many2/"), None))
        rows.append(("mtools: list 200 files", mtools(image, "mdir", "::/many2"), None))
        rows.append(("mtools: delete 200 files", mtools(image, "mdel", *["::/many2/g%03d.txt" % i for i in range(200)]), None))
        print("%-38s %9s  %s" % ("step", "seconds", "flash (this boot)"))
        for name, seconds, stats in rows:
            extra = ""
            if stats:
                extra = "pages erased %s (scratch %s, borrowed %s), bytes programmed %s, highest page erase count %s at %s" % (
                    stats["erased"], stats["scratch"], stats["borrowed"], stats["programmed"], stats["max_erases"],
                    stats["max_at"])
            print("%-38s %9.3f  %s" % (name, seconds, extra))
    finally:
        image.remove()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
