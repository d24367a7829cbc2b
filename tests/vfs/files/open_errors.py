# Mode letters, missing files and files closed before use.
for mode in ("rw", "bb", "rq", "", "r++", "wa", "tb", "+", "rbt", "xx"):
    try:
        open("data.txt", mode)
        print(mode, "opened")
    except ValueError as e:
        print(repr(mode), "ValueError", e)

for mode in ("r", "rb", "r+", "rt", "w", "wb", "w+", "x", "a", "a+", "ab", "tr"):
    f = open("data.txt" if "r" in mode else "m_" + mode.replace("+", "p"), mode)
    print(mode, type(f).__name__, str(f).startswith("<io." + type(f).__name__ + " 0x"))
    f.close()

try:
    open("missing.txt")
except OSError as e:
    print("OSError", e.args[0], e)

try:
    open("data.txt", "x")
except OSError as e:
    print("OSError", e.args[0])

try:
    open("nodir/file.txt", "w")
except OSError as e:
    print("OSError", e.args[0])

try:
    open("/")
except OSError as e:
    print("OSError", e.args[0])

import os
os.mkdir("adir")
try:
    open("adir")
except OSError as e:
    print("OSError", e.args[0])

f = open("data.txt")
f.close()
for op in (lambda: f.read(), lambda: f.write("x"), lambda: f.seek(0)):
    try:
        op()
    except OSError as e:
        print("closed: OSError", e.args[0])

f = open("data.txt")
try:
    f.write("x")
except OSError as e:
    print("read-only: OSError", e.args[0])
f.close()
