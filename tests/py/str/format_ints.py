# Integers through % and format: every base, signs, prefixes, padding and
# precision, at zero, small values and the ends of the small-int range and
# beyond it.
values = [0, 1, -1, 7, -7, 255, -255, 4096, 2**30 - 1, -2**30, 2**30, -2**30 - 1, 2**40 + 5]
for v in values:
    print("%d|%i|%x|%X|%o|%#x|%#X|%#o|%+d|% d|%5d|%-5d|%05d|%.3d|%8.3x" % (v, v, v, v, v, v, v, v, v, v, v, v, v, v, v))
    print("{}|{:d}|{:x}|{:X}|{:o}|{:b}|{:#x}|{:#o}|{:#b}|{:+}|{: }|{:6}|{:<6}|{:^6}|{:06}|{:,}|{:_x}".format(
        v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v))
print(hex(0), hex(-1), hex(2**30 - 1), hex(-2**30), oct(8), oct(-8))
print("%d%%%d" % (True, False), "{:d}".format(True), "%d" % 3.7, "%d" % -3.7)
