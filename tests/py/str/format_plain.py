# Conversions without flags, width or precision (written straight into the
# result) beside the same conversions with them, for ints of both signs and
# every size, bools, strs, and literal runs of every length around a
# conversion.
vals = [0, 7, -7, 9, 10, 255, -256, 4095, 65535, -65536, 2 ** 30 - 1, -(2 ** 30), 2 ** 30, 2 ** 31, -(2 ** 40), 2 ** 70, True, False]
for v in vals:
    print("%d|%i|%u|%x|%X|%o|%#x|%#X|%#o" % (v, v, v, v, v, v, v, v, v))
    print("%5d|%-5d|%05d|%+d|% d|%.3d|%#8x|%-#6o|%*d|%.*x" % (v, v, v, v, v, v, v, v, 4, v, 2, v))
    print("{}|{!s}|{:d}|{:x}|{:#x}|{:>6}|{:06}".format(v, v, v, v, v, v, v))
    print(f"{v}-{v!r}-{v:o}")
for s in ["", "a", "x" * 40]:
    print("[%s][%r][%5s][%-5s][%.2s][%*s]" % (s, s, s, s, s, 3, s))
    print("[{}][{!r}][{:5}][{:>5}][{:.2}]".format(s, s, s, s, s))
for s in ["é", "naïve", "日本"]:  # padding counts bytes by design, so none here
    print("[%s][%r][%.2s]" % (s, s, s), "[{}][{!r}][{:.2}]".format(s, s, s), "%s" % s == s)
for n in range(0, 40, 3):
    lit = "ab" * n
    print(len(lit + "%d" % n), ("%s" + lit + "%%" + lit + "%d") % (lit, n) == lit + lit + "%" + lit + str(n))
print(b"%s|%d|%x|%#o|%5d" % (b"by", -3, 255, 8, 42))
print("%s %s" % (None, [1, "two"]), "{} {}".format(None, (3,)))
print("%c%c" % (65, "z"), "%%d" % (), "%(a)s-%(b)d" % {"a": "x", "b": -2})
