# Results built in buffers: case mapping of every ASCII character and every
# byte, % and format with literal runs of all lengths, and texts whose length
# crosses the 16-byte steps of the heap.
text = "".join([chr(i) for i in range(128)])
print(repr(text.upper()))
print(repr(text.lower()))
print(bytes(range(256)).upper() == bytes([c - 32 if 97 <= c <= 122 else c for c in range(256)]))
print(bytes(range(256)).lower() == bytes([c + 32 if 65 <= c <= 90 else c for c in range(256)]))
print(bytearray(b"MiXeD @[`{").lower(), bytearray(b"MiXeD @[`{").upper())
for n in range(0, 40, 3):
    lit = "ab%%c{}" * 0 + "x" * n
    print(len("%s|%d|" % (lit, n) + lit), ("%s" % lit) == lit, ("{}".format(lit)) == lit)
    print("%5s|%-5s|%.2s|%r" % (lit[:3], lit[:2], lit, lit[:4]))
    print("{0}{{}}{1}".format(lit[:5], n), "[%%%s%%]" % lit[:6])
for n in (14, 15, 16, 17, 31, 32, 33):
    s = "y" * n
    print(n, len(s.upper()), len("%s" % s), len("{}{}".format(s, "")), len(s.replace("y", "z")), len("-".join([s])))
print("%(a)s-%(b)d" % {"a": "A", "b": 2}, "%c%c" % (65, "b"), "%-4d|%04x|%#o" % (7, 255, 8))
print("{:>6}|{:<6}|{:^6}|{:06.2f}".format("r", "l", "c", 3.14159))
