# Integers through % and format(): sign, prefix, width, zero fill and precision
# combined, small and big values (the unpadded ones go out in one piece).
vals = [0, 1, -1, 7, -7, 255, -255, 1073741823, -1073741824, 1073741824, -2**40, 2**64]
fmts = ["%d", "%i", "%u", "%x", "%X", "%o", "%#x", "%#X", "%#o", "%+d", "% d", "%5d", "%-5d|", "%05d", "%3d", "%2d", "%1d", "%.3d", "%.1d", "%.0d", "%8.3x", "%-+6d|", "%+#x", "% #o", "%#5x", "%02x", "%+1d"]
for f in fmts:
    print(f, [f % v for v in vals])
for spec in ["", "d", "x", "#x", "+d", "5", "<5", "^7", "=+8", "08", ",", "_x", "_", "#b", "b", "3", "+"]:
    print(spec, [format(v, spec) for v in vals])
print(hex(0), hex(-255), hex(2**40), oct(-8), bin(5), str(-12), repr(99), "{}:{:x}".format(-3, -3))
