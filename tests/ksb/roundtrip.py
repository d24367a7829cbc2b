"""Round trip of the Python program tests through precompiled files: every
tests/py/GROUP/NAME.py that has NAME.py.exp and passes when run as source is
compiled with ksb-cross and run as a .ksb with `ombrix run`; its output and exit
status must equal those of the source run.

usage: roundtrip.py path/to/ombrix path/to/ksb-cross tests/py [-O LEVEL]

Programs that fail as source are listed and skipped (they are the business of
the program tests); any program whose .ksb run differs fails the round trip.
"""

import os
import shutil
import subprocess
import sys
import tempfile

# Programs a precompiled file cannot reproduce, with the reason.
SKIP = {
}


def run(cmd, cwd):
    try:
        p = subprocess.run(cmd, cwd=cwd, capture_output=True, timeout=60)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return None, b"<timed out>", b""


def main():
    args = sys.argv[1:]
    level = None
    if len(args) == 5 and args[3] == "-O":
        level = args[4]
        args = args[:3]
    if len(args) != 3:
        sys.exit(__doc__)
    ombrix, cross, root = os.path.abspath(args[0]), os.path.abspath(args[1]), os.path.abspath(args[2])
    programs = []
    for group in sorted(os.listdir(root)):
        gdir = os.path.join(root, group)
        if not os.path.isdir(gdir):
            continue
        for name in sorted(os.listdir(gdir)):
            if name.endswith(".py") and os.path.exists(os.path.join(gdir, name + ".exp")):
                programs.append((group, name))
    passed, failed, skipped = 0, [], []
    with tempfile.TemporaryDirectory(prefix="ksb-roundtrip-") as tmp:
        copied = set()
        for group, name in programs:
            key = group + "/" + name
            if key in SKIP:
                skipped.append("%s (%s)" % (key, SKIP[key]))
                continue
            # Both runs happen in a copy of the group's folder, so that the
            # .ksb sits beside its source and nothing is written to the tree.
            gdir = os.path.join(tmp, group)
            if group not in copied:
                shutil.copytree(os.path.join(root, group), gdir)
                copied.add(group)
            with open(os.path.join(gdir, name + ".exp"), "rb") as f:
                expected = f.read()
            src_status, src_out, _ = run([ombrix, "run", name], gdir)
            if src_out != expected:
                skipped.append("%s (fails as source)" % key)
                continue
            ksb = name[:-3] + ".ksb"
            cmd = [cross, name, "-o", ksb]
            if level is not None:
                cmd += ["-O", level]
            status, _, err = run(cmd, gdir)
            if status != 0:
                failed.append(key)
                print("FAIL %s: ksb-cross exited %s\n%s" % (key, status, err.decode(errors="replace")))
                continue
            ksb_status, ksb_out, ksb_err = run([ombrix, "run", ksb], gdir)
            if ksb_out == src_out and ksb_status == src_status:
                passed += 1
                print("ok   %s" % key)
            else:
                failed.append(key)
                print("FAIL %s (status %s, source %s)\n--- source\n%s\n--- ksb\n%s\n--- ksb stderr\n%s"
                      % (key, ksb_status, src_status, src_out.decode(errors="replace"),
                         ksb_out.decode(errors="replace"), ksb_err.decode(errors="replace")))
    for s in skipped:
        print("skip %s" % s)
    print("%d passed, %d failed, %d skipped" % (passed, len(failed), len(skipped)))
    sys.exit(1 if failed or passed == 0 else 0)


if __name__ == "__main__":
    main()
