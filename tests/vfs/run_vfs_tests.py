"""Runs one group of file-system test programs: every NAME.py in the folder that has
a NAME.py.exp beside it is run with `ombrix run NAME.py` in a fresh copy of the
folder (so the program's folder is its volume and what it writes never reaches
the tree), and its stdout must equal NAME.py.exp byte for byte.

In the copy, before each program: setup.py (if present) is run with the host
Python (it may build what git cannot hold, such as symbolic links, and gets the
copy's path and the ombrix path as arguments); every FILE.ksb.py is compiled
to FILE.ksb with ksb-cross and removed. NAME.py.args, if present, holds extra
`ombrix run` options (one line, split at spaces), with {tmp} standing for the
folder above the copy. After each program, check.py (if present, run from the
group folder with the copy's path and the ombrix path) may look at what the
program left; its stdout is compared too, after the program's."""

import os
import shutil
import subprocess
import sys
import tempfile


def prepare(group, tmp, ombrix, cross):
    copy = os.path.join(tmp, "vol")
    shutil.copytree(group, copy, symlinks=True)
    for helper in ("setup.py", "check.py"):
        if os.path.exists(os.path.join(copy, helper)):
            os.remove(os.path.join(copy, helper))
    setup = os.path.join(group, "setup.py")
    if os.path.exists(setup):
        subprocess.run(["/usr/bin/python3", setup, copy, ombrix], cwd=copy, check=True, timeout=60)
    for dirpath, _, files in os.walk(copy):
        for f in files:
            if f.endswith(".ksb.py"):
                src = os.path.join(dirpath, f)
                subprocess.run([cross, src, "-o", src[:-3]], check=True, timeout=60, capture_output=True)
                os.remove(src)
    return copy


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: run_vfs_tests.py path/to/ombrix path/to/ksb-cross tests/vfs/GROUP")
    ombrix, cross, group = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    names = sorted(n for n in os.listdir(group) if n.endswith(".py") and os.path.exists(os.path.join(group, n + ".exp")))
    failed = []
    for name in names:
        with open(os.path.join(group, name + ".exp"), "rb") as f:
            expected = f.read()
        with tempfile.TemporaryDirectory(prefix="ombrix-vfs-") as tmp:
            copy = prepare(group, tmp, ombrix, cross)
            extra = []
            args_path = os.path.join(group, name + ".args")
            if os.path.exists(args_path):
                with open(args_path) as f:
                    extra = f.read().replace("{tmp}", tmp).split()
            try:
                run = subprocess.run([ombrix, "run"] + extra + [name], cwd=copy, capture_output=True, timeout=60)
                got = run.stdout
                check = os.path.join(group, "check.py")
                if os.path.exists(check):
                    got += subprocess.run(["/usr/bin/python3", check, copy, ombrix], capture_output=True, timeout=60).stdout
            except subprocess.TimeoutExpired:
                got = b"<timed out>"
        if got == expected:
            print("ok   %s" % name)
        else:
            failed.append(name)
            print("FAIL %s\n--- expected\n%s\n--- got\n%s\n--- stderr\n%s" % (
                name, expected.decode(errors="replace"), got.decode(errors="replace"),
                run.stderr.decode(errors="replace") if got != b"<timed out>" else ""))
    print("%d of %d passed" % (len(names) - len(failed), len(names)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
