"""Shared pieces of the display scene tests: running a program on ombrix with
--render-png, the 565 round trip of a 16-bit display, and the pattern data
both the program and the reference are built from."""

import os
import subprocess
import tempfile

from PIL import Image


def render(exe, program, size=(64, 48), depth=16):
    """Runs program (which leaves its tree in `root`) and returns the PNG as RGB."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "scene.py")
        out = os.path.join(tmp, "scene.png")
        with open(src, "w") as f:
            f.write(program)
        run = subprocess.run([exe, "run", "--render-png", out, "--size", "%dx%d" % size, "--depth", str(depth), src],
                             capture_output=True, timeout=60)
        if run.returncode != 0:
            raise RuntimeError("ombrix failed (%d): %s %s" % (run.returncode, run.stdout.decode(), run.stderr.decode()))
        with Image.open(out) as im:
            return im.convert("RGB").copy()


def expand5(v):
    return (v << 3) | (v >> 2)


def expand6(v):
    return (v << 2) | (v >> 4)


def rgb565(c):
    """RGB888 tuple -> RGB565 by truncation, as the display format does."""
    r, g, b = c
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def show565(v):
    """A 565 display value as the PNG shows it: each field expanded by bit replication."""
    return (expand5(v >> 11), expand6((v >> 5) & 0x3F), expand5(v & 0x1F))


def through565(img):
    """An RGB888 image as a 16-bit display shows it (PIL does not truncate to 565)."""
    lut5 = [expand5(v >> 3) for v in range(256)]
    lut6 = [expand6(v >> 2) for v in range(256)]
    return img.point(lut5 + lut6 + lut5)


def pattern(width, height, values, seed=1):
    """A deterministic list of width*height values below `values`."""
    out = []
    state = seed
    for _ in range(width * height):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((state >> 8) % values)
    return out


def compare(name, got, expected):
    """Pixel-exact comparison; returns a failure text or None."""
    if got.size != expected.size:
        return "%s: size %s, expected %s" % (name, got.size, expected.size)
    gp, ep = got.load(), expected.load()
    bad = []
    for y in range(got.size[1]):
        for x in range(got.size[0]):
            if gp[x, y] != ep[x, y]:
                bad.append((x, y, gp[x, y], ep[x, y]))
    if bad:
        x, y, g, e = bad[0]
        return "%s: %d pixels differ, first at (%d, %d): got %s, expected %s" % (name, len(bad), x, y, g, e)
    return None


def values_code(name, w, h, count, values):
    """Program text building Bitmap `name` from values (packed into a hex
    string, as long literal lists would exhaust the program's stack)."""
    import struct as _struct
    if count <= 256:
        data = bytes(values).hex()
        fill = "_d = bytes.fromhex(%r)\n" % data
    else:
        data = _struct.pack("<%dH" % len(values), *values).hex()
        fill = "import array\n_d = array.array('H', bytes.fromhex(%r))\n" % data
    return ("%s = displayio.Bitmap(%d, %d, %d)\n" % (name, w, h, count) + fill +
            "for _i in range(%d):\n    %s[_i] = _d[_i]\n" % (len(values), name))
