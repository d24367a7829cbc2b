# File-system workload: writes and reads a file in chunks, reads lines, lists a
# folder and imports modules. `workload.py N` runs the first N parts (bench/files/run
# times runs of growing N, so each part's time is a difference).
import os, sys

chunk = bytes(range(256)) * 16  # 4 KiB

def write_file():
    with open("w_big.bin", "wb") as f:
        for _ in range(2048):
            f.write(chunk)

def read_file():
    n = 0
    with open("w_big.bin", "rb") as f:
        while True:
            b = f.read(4096)
            if not b:
                break
            n += len(b)
    assert n == 8 << 20

def write_lines():
    with open("w_lines.txt", "w") as f:
        for i in range(40000):
            f.write("line number %d of the text file\n" % i)

def read_lines():
    n = 0
    with open("w_lines.txt") as f:
        for line in f:
            n += 1
    assert n == 40000

def make_modules():
    os.mkdir("w_mods")
    for i in range(40):
        with open("w_mods/m%d.py" % i, "w") as f:
            f.write("X = %d\ndef f(a):\n    return a + X\n" % i)

def list_dir():
    for _ in range(200):
        assert len(os.listdir("w_mods")) == 40

def import_modules():
    sys.path.insert(0, "w_mods")
    for i in range(40):
        __import__("m%d" % i)

PARTS = (("write 8 MiB", write_file), ("read 8 MiB", read_file), ("write lines", write_lines),
         ("read lines", read_lines), ("make modules", make_modules), ("listdir x200", list_dir),
         ("import x40", import_modules))
for name, fn in PARTS[:int(sys.argv[1])]:
    fn()
