# Results of every length around the stack room that formatting starts in
# (and the smaller rooms of conversions and nested specs), from %, format,
# f-strings, str(), repr and format(): each keeps every byte in order.
for n in (0, 1, 15, 16, 31, 32, 63, 64, 100, 126, 127, 128, 129, 130, 200, 300):
    a = "a" * n
    r = [
        "%s|" % a,
        "%s%s" % (a, "é"),
        "<%-*s>" % (n + 2, a),
        "{}:{}".format(a, n),
        "{!r}".format(a),
        "{:>{w}}".format("x", w=n + 1),
        "{:{fill}^{w}}".format("mid", fill="*", w=n + 3),
        f"{a}{n:05d}",
        format(n * 10 ** 3, ","),
        format(a, "<" + str(n + 1)),
        str([a]),
        repr((a, n)),
        b"%s=%d" % (a.encode(), n),
    ]
    for s in r:
        print(len(s), hash(s) == hash(s[:]), s[-12:])
    print(r[0] == a + "|", r[3] == a + ":" + str(n), r[12].decode() == a + "=" + str(n))
# results that name built-in names are equal to them, and work as keys
d = {"append": 1, "insert": 2, "format": 3}
for k in ("%s" % "append", "{}".format("insert"), "for" + "mat", "FORMAT".lower(), "-".join(["append"])):
    print(k, d[k], k == "append" or k == "insert" or k == "format")
# joins, replacements, case changes and repeats of many sizes
for n in (0, 1, 15, 16, 17, 255, 256, 257):
    s = "x" * n
    print(len(";".join([s, s])), len(s.replace("x", "yz")), s.upper() == "X" * n, len(s * 3), len(s + "é"))
# objects whose str or repr formats again (results built inside results),
# long enough to move every level out of its stack room; and a failure
# part way through a result that has already moved to the heap
class Deep:
    def __init__(self, n):
        self.n = n

    def __str__(self):
        if self.n == 0:
            return "leaf" * 30
        return "<%s|%s>" % (Deep(self.n - 1), "{}".format(Deep(self.n - 1)))

    def __repr__(self):
        return "D{!s:>{w}}".format(self.n, w=40 + self.n)


class Bad:
    def __str__(self):
        raise ValueError("no text")


for n in range(4):
    s = "%s" % Deep(n)
    print(n, len(s), s.count("leaf"), len("%r" % Deep(n)), len("{!r}".format([Deep(n)])))
for fmt in ("x" * 200 + "%s", "%s" + "y" * 200):
    try:
        print(fmt % Bad())
    except ValueError as e:
        print("ValueError", e)
try:
    print("{}{}".format("z" * 300, Bad()))
except ValueError as e:
    print("ValueError", e)
print(len("%s%s" % ("a" * 300, "b" * 300)), ("%s" % ("c" * 129))[-3:])
