# Formatted results that mix non-ASCII text, numbers and other objects, and
# their use as keys and as interned names.
vals = ["é", "€x", "😀", "", "a\u00e9b", 5, -3, 2**40, 1.5, None, True, [1, "é"], ("€",), b"\xc3\xa9", {"k": "é"}]
for v in vals:
    r = ["%s|" % (v,), "%r|" % (v,), "{}|".format(v), "{!r}|".format(v), "<%.2s>" % (v,)]
    print(r, [len(x) for x in r], [x.encode() for x in r])
print("%c%c%s" % (233, "€", "😀"), "{0}{1}{0}".format("é", 7))
d = {}
for i in range(5):
    d["k%d=%s" % (i, "é" * i)] = i
    d["{}-{}".format("€", i)] = -i
print(sorted(d.items()))
print(hash("%s" % "é€") == hash("é€"), "%s" % "é€" == "é€")
class S(str):
    def __str__(self):
        return "custom"
print("%s|%r|%.3s" % (S("x"), S("y"), S("zzzz")), "{}|{!s}".format(S("x"), S("w")))
