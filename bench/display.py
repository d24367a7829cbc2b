#!/usr/bin/python3
"""Display speed on the host: one full 320x240 frame of a typical tree
(a 20x15 tile grid of 16x16 tiles, two text-sized 1-bit bitmaps with a
transparent background, a circle, a rectangle and a polygon) filled at 16 bits
per pixel through the fill-area path, against a 15.4 ms frame budget (the
target set for the display work; note that 320 x 240 x 16 bits at one bit per
clock of a 40 MHz SPI bus take 30.7 ms, so 15.4 ms is the stricter figure); and bitmaptools.blit,
fill_region and rotozoom on a 320x240 bitmap beside PIL's paste, paste with a
colour and rotate in CPython.

usage: bench/display.py [BUILD_DIR]   (default: build)"""

import os
import subprocess
import sys
import time

from PIL import Image


def median_us(f, rounds=11):
    t = []
    for _ in range(rounds):
        a = time.perf_counter()
        f()
        t.append((time.perf_counter() - a) * 1e6)
    t.sort()
    return t[len(t) // 2]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
    out = subprocess.run([os.path.join(build, "bench_display")], capture_output=True, text=True, check=True).stdout
    ours = dict((k, float(v)) for k, v in (line.split() for line in out.splitlines()))
    src = Image.new("RGB", (320, 240), (10, 20, 30))
    dst = Image.new("RGB", (320, 240))
    pil = {
        "blit": median_us(lambda: dst.paste(src, (0, 0))),
        "fill": median_us(lambda: dst.paste((255, 0, 0), (0, 0, 320, 240))),
        "rotozoom": median_us(lambda: src.rotate(28.6, resample=Image.NEAREST)),
    }
    budget_us = 15400.0
    spi_us = 320 * 240 * 16 / 40e6 * 1e6
    frame = ours["frame_fill_320x240_16bpp"]
    print("| measurement | ombrix (host) | reference |")
    print("|---|---|---|")
    print("| fill one 320x240 frame, 16 bpp | %.2f ms | budget 15.4 ms (%.1fx headroom); 40 MHz SPI send %.1f ms |" % (
        frame / 1000, budget_us / frame, spi_us / 1000))
    for name, what in (("blit", "Image.paste"), ("fill", "Image.paste(colour)"), ("rotozoom", "Image.rotate")):
        print("| bitmaptools.%s 320x240 | %.1f us | CPython PIL %s: %.1f us (ratio %.1f) |" % (
            "fill_region" if name == "fill" else name, ours[name], what, pil[name], ours[name] / pil[name]))


if __name__ == "__main__":
    main()
