# Text cut from or built out of valid str data stays valid and equal to what
# a fresh str of the same characters gives; bytes of unknown origin are still
# checked when they become a str.
s = "añb€c😀d;é=ü;€€"
for sep in (";", "€", "😀", "=", "é=", "ü;"):
    print(sep, s.split(sep), s.rsplit(sep, 1), s.partition(sep), s.rpartition(sep))
print(s.split())
print("a é\tb😀\nc".split())
print("l1é\nl2€\r\nl3".splitlines(), "x€\ny".splitlines(True))
for i in range(len(s) + 1):
    a, b = s[:i], s[i:]
    assert a + b == s and len(a) == i, i
    assert (a + b).encode() == s.encode()
print(s[2:6], s[-3:], s[5:2], s[::1])
print("-".join(s.split(";")), "€".join(["a", "é", "", "😀"]))
print(s.replace("€", "E"), s.replace("", "|"), s.replace("é", "€€"), s.replace(";", ""))
# case changes map ASCII letters only
print(s.upper(), s.lower(), "ÉCOLE école".lower(), "ÉCOLE école".upper())
print(s * 2, (s * 3).count("€"))
pieces = [p for p in s.split("€") if p]
print([(p, len(p), p.encode()) for p in pieces])
# hashing and equality of pieces against str made from scratch
d = {p: i for i, p in enumerate(s.split(";"))}
print(d["añb€c😀d"], d["é=ü"], d["€€"], "é=ü" in d)
for bad in (b"\xff", b"a\xc3", b"\xe2\x82", b"\x80abc", b"ok\xf8"):
    try:
        print(str(bad, "utf-8"))
    except UnicodeError:
        print("UnicodeError", bad)
    try:
        print(bad.decode())
    except UnicodeError:
        print("UnicodeError decode", bad)
print(repr("éaé".strip("é")), repr("xx€".rstrip("x€")), repr(" é ".strip()))
