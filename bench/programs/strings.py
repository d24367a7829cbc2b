# String building and formatting: joins, % and format, slicing, find and
# replace, split, upper/lower.
def build(n):
    parts = []
    for i in range(n):
        parts.append("item%d=%s;" % (i, hex(i)))
    return "".join(parts)


def transform(s):
    s = s.replace("item", "elem")
    fields = s.split(";")
    out = []
    for f in fields:
        if "=" in f:
            k, v = f.split("=")
            out.append("{}:{}".format(k.upper(), v[2:]))
    return ",".join(out)


total = 0
for _ in range(1200):
    s = build(1000)
    t = transform(s)
    total += len(s) + len(t) + t.count("ELEM") + s.find("item999")
print(total)
