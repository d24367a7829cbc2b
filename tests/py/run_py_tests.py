"""Runs one group of Python test programs: every NAME.py in the folder is run with
`ombrix run NAME.py` and its output must equal NAME.py.exp byte for byte."""

import os
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: run_py_tests.py path/to/ombrix tests/py/GROUP")
    exe, group = os.path.abspath(sys.argv[1]), sys.argv[2]
    names = sorted(n for n in os.listdir(group) if n.endswith(".py"))
    failed = []
    for name in names:
        exp_path = os.path.join(group, name + ".exp")
        if not os.path.exists(exp_path):
            failed.append(name)
            print("FAIL %s: no %s.exp" % (name, name))
            continue
        with open(exp_path, "rb") as f:
            expected = f.read()
        try:
            run = subprocess.run([exe, "run", name], cwd=group, capture_output=True, timeout=60)
            got = run.stdout
        except subprocess.TimeoutExpired:
            got = b"<timed out>"
        if got == expected:
            print("ok   %s" % name)
        else:
            failed.append(name)
            print("FAIL %s\n--- expected\n%s\n--- got\n%s" % (name, expected.decode(errors="replace"),
                                                            got.decode(errors="replace")))
    print("%d of %d passed" % (len(names) - len(failed), len(names)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
