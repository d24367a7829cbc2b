"""`ombrix run` as people use it on a PC: exit status, output streams and
standard input from the host."""

import os
import subprocess
import tempfile

from board_harness import run_tests


def run(exe, args, stdin=b""):
    return subprocess.run([exe, "run"] + args, input=stdin, capture_output=True, timeout=30)


def test_exit_status_and_streams(exe):
    ok = run(exe, ["-c", "print('out')"])
    assert ok.returncode == 0 and ok.stdout == b"out\n" and ok.stderr == b""
    exc = run(exe, ["-c", "1/0"])
    assert exc.returncode == 1 and exc.stdout == b""
    assert exc.stderr.endswith(b"ZeroDivisionError: division by zero\n"), exc.stderr
    code = run(exe, ["-c", "import sys; sys.exit(7)"])
    assert code.returncode == 7


def test_input_reads_host_lines_and_ends_with_eoferror(exe):
    r = run(exe, ["-c", "a = input(); b = input()\nprint(repr(a), repr(b))\ninput()"], b"first\nsecond")
    assert r.returncode == 1, r
    assert r.stdout.endswith(b"'first' 'second'\n"), r.stdout
    assert r.stderr.endswith(b"EOFError: \n"), r.stderr


def test_stdin_read_stops_at_end_of_input(exe):
    r = run(exe, ["-c", "import sys; print(repr(sys.stdin.read()))"], b"l1\nl2\n")
    assert r.returncode == 0 and r.stdout == b"'l1\\nl2\\n'\n", r


def test_disassembly_survives_collections_during_compile(exe):
    # A small heap makes the compiler collect while the parse tree is alive.
    src = "".join("def f%d(a, b):\n    c = [a, b, %d]\n    return {'k%d': c}\n\n" % (i, i, i) for i in range(300))
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "many.py")
        with open(path, "w") as f:
            f.write(src)
        r = run(exe, ["--heap", "32768", "--dis", path])
    assert r.returncode == 0, r.returncode
    names = set(line.split()[1].rstrip(":") for line in r.stdout.decode().splitlines() if line.startswith("code "))
    assert names == {"<module>"} | {"f%d" % i for i in range(300)}, sorted(names)[:5]


if __name__ == "__main__":
    run_tests([test_exit_status_and_streams, test_input_reads_host_lines_and_ends_with_eoferror,
               test_stdin_read_stops_at_end_of_input, test_disassembly_survives_collections_during_compile])
