"""Renders every scene on ombrix (`ombrix run --render-png`) and compares the
picture pixel by pixel with the reference built in this script.

usage: run_scenes.py path/to/ombrix"""

import os
import subprocess
import sys
import tempfile

from PIL import Image

from scenes_common import compare, render
import displayio_scenes
import bitmap_scenes


def command_line_checks(exe):
    """--depth 24 keeps RGB888 exactly; --size sets the frame; a program without
    `root` fails with status 1 and writes nothing; a program that raises after
    setting `root` keeps its status 1 and its picture."""
    problems = []
    program = ("import displayio\nb = displayio.Bitmap(3, 1, 4)\nb[1] = 1\nb[2] = 2\n"
               "p = displayio.Palette(3)\np[0] = 0x123456\np[1] = 0x0789AB\np[2] = 0xFEDCBA\n"
               "root = displayio.TileGrid(b, pixel_shader=p, x=1, y=1)\n")
    got = render(exe, program, (5, 3), depth=24)
    want = Image.new("RGB", (5, 3))
    for x, c in ((1, 0x123456), (2, 0x0789AB), (3, 0xFEDCBA)):
        want.putpixel((x, 1), ((c >> 16) & 255, (c >> 8) & 255, c & 255))
    problem = compare("--depth 24 of a lone TileGrid root", got, want)
    if problem:
        problems.append(problem)
    for name, text, message, picture in (
            ("no root", "x = 1\n", b"no global 'root'", False),
            ("placement too far", "import displayio\nroot = displayio.Group(x=32000, scale=2)\n"
             "root.append(displayio.Group(x=1000))\n", b"ValueError: x must be -32768-32767", True)):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "p.py")
            with open(src, "w") as f:
                f.write(text)
            run = subprocess.run([exe, "run", "--render-png", os.path.join(tmp, "o.png"), src], capture_output=True)
            if run.returncode != 1 or message not in run.stderr + run.stdout or \
                    os.path.exists(os.path.join(tmp, "o.png")) != picture:
                problems.append("%s: status %d, output %r" % (name, run.returncode, run.stderr + run.stdout))
    run = subprocess.run([exe, "run", "--render-png", "/tmp/x.png", "--depth", "8", "-c", "pass"], capture_output=True)
    if run.returncode != 2:
        problems.append("--depth 8 accepted (status %d)" % run.returncode)
    for p in problems:
        print("FAIL", p)
    if not problems:
        print("ok   command line: --depth 24, --size, failures")
    return problems


def main():
    exe = sys.argv[1]
    failures = []
    total = 0
    for module in (displayio_scenes, bitmap_scenes):
        for name, build in module.SCENES:
            total += 1
            program, expected = build()
            try:
                got = render(exe, program, expected.size)
            except RuntimeError as e:
                failures.append("%s: %s" % (name, e))
                print("FAIL", name)
                continue
            problem = compare(name, got, expected)
            if problem:
                failures.append(problem)
                got.save("/tmp/display_scene_got.png")
                expected.save("/tmp/display_scene_expected.png")
                print("FAIL", problem)
            else:
                print("ok  ", name)
    failures += command_line_checks(exe)
    print("%d of %d scenes match" % (total - len(failures), total))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
