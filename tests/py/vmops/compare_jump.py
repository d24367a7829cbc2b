# Comparisons on small ints and interned strings, alone and as conditions of jumps.
def f(a, b):
    n = 0
    if a == b: n += 1
    if a != b: n += 2
    if a < 3: n += 4
    if not a >= 3: n += 8
    while a < b:
        a += 1
        n += 1
    return n
print([f(x, y) for x in (1, 2, 5) for y in (1, 5)])
s = "abc"
print(s[0] == "a", s[1] != "b", "x" == "y", ("a" if s[2] == "c" else "b"), "a" == 1, 1 == "a", [s[i] == s[j] for i in range(3) for j in range(3)])
print(1 == 1.0, 2.5 == 2.5, None == None, "ab" == "a" + "b", ("a" * 300) == ("a" * 300))
x = 0
for i in range(10):
    if i == 3 or i != 7 and i < 5:
        x += i
print(x)
words = ["b", "a", "ab", "", "abc", "b" * 40, "a" * 40 + "b", "é", "e"]
heap = [w + "" for w in words] + ["".join(["a", "b"]), "xy"[0:1]]
allw = words + heap
print([sum(1 for v in allw if u < v) for u in allw])
print([sum(1 for v in allw if u <= v) for u in allw])
print([sum(1 for v in allw if u > v) for u in allw])
print([sum(1 for v in allw if u >= v) for u in allw])
print([sum(1 for v in allw if u == v) for u in allw])
print([sum(1 for v in allw if u != v) for u in allw])
print("W" <= "X" <= "Z", "A" < "a", chr(ord("A") + 1) == "B", chr(66) != "B")


class B:
    def __init__(self, v):
        self.v = v

    def __bool__(self):
        return self.v


vals = [0, 1, -1, 2 ** 40, None, True, False, "", "a", [], [0], B(True), B(False), 0.0, 0.5]
print([1 if v else 0 for v in vals], [0 if not v else 1 for v in vals])
print([v or "x" for v in vals][:6], [v and "y" for v in vals][:6])
n = 3
while n:
    n -= 1
print(n)
