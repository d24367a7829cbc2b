# Substring search with needles of every length from 1 to 20, near misses
# that differ only in the first, a middle or the last byte, and matches at
# both ends: find, rfind, index, count, in, replace, split and partition
# agree on every case.
x = 7


def rnd(n):
    global x
    x = (x * 1103515245 + 12345) & 0x7FFFFFFF
    return x % n


def text(n):
    return "".join("abc"[rnd(3)] for _ in range(n))


sums = [0] * 8
for case in range(600):
    hay = text(rnd(60))
    nl = 1 + case % 20
    if hay and rnd(3) == 0:
        start = rnd(len(hay))
        needle = hay[start:start + nl]
    else:
        needle = text(nl)
    if needle and rnd(4) == 0:
        i = [0, len(needle) // 2, len(needle) - 1][rnd(3)]
        needle = needle[:i] + "d" + needle[i + 1:]
    if not needle:
        continue
    r = (hay.find(needle), hay.rfind(needle), hay.count(needle), needle in hay,
         len(hay.replace(needle, "XY")), len(hay.split(needle)), hay.partition(needle)[0],
         hay.find(needle, 3, 40))
    for k in range(8):
        v = r[k]
        sums[k] += len(v) if type(v) is str else int(v)
    if case % 50 == 0:
        print(repr(hay), repr(needle), r)
print(sums)
# matches exactly at the start and the end, and needles as long as the text
for n in range(1, 20):
    s = "q" * n + "r" * n
    print(s.find("q" * n), s.rfind("r" * n), s.find(s), s.rfind(s), s.find(s + "r"),
          s.count("qr"), s.replace("q" * n, "").find("r"), s.index("r" * n))
print(b"abcabcabd".find(b"abd"), b"abcabcabd".rfind(b"abc"), b"xyzxyzxyz".count(b"yzx"))
# replacements with many matches (more than fit the first record of them),
# limited counts around those sizes, growing and shrinking replacements
for n in (0, 1, 63, 64, 65, 127, 128, 129, 300):
    s = "ab-" * n + "tail"
    for count in (-1, 0, 1, 63, 64, 65, 200):
        r = s.replace("ab", "XYZ", count)
        print(n, count, len(r), r.count("XYZ"), r[-12:], s.replace("-", "", count).count("ab"))
b = b"\x00\x01" * 70
print(len(b.replace(b"\x01", b"")), b.replace(b"\x00", b"zz", 3)[:10], bytearray(b).replace(b"\x00\x01", b"q")[:5])
