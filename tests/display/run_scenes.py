"""Renders every scene on ombrix (`ombrix run --render-png`) and compares the
picture pixel by pixel with the reference built in this script.

usage: run_scenes.py path/to/ombrix"""

import sys

from scenes_common import compare, render
import displayio_scenes
import bitmap_scenes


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
    print("%d of %d scenes match" % (total - len(failures), total))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
