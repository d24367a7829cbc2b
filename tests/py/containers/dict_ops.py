# dict: methods, views, errors; printed in sorted order where order is not fixed.
def err(f):
    try:
        f()
    except Exception as e:
        return type(e).__name__
    return "no error"

d = {"a": 1, "b": 2}
d["c"] = 3
d.update({"d": 4}, e=5)
d.update([("f", 6)])
print(sorted(d.items()), len(d))
print(d.get("a"), d.get("z"), d.get("z", 0), d.setdefault("a", 9), d.setdefault("g", 7))
print(d.pop("g"), d.pop("zz", "dflt"), "g" in d, "a" in d)
print(sorted(d.keys()), sorted(d.values()), "a" in d.keys())
del d["f"]
print(sorted(d))
print(err(lambda: d["missing"]), err(lambda: d.pop("missing")), err(lambda: {}.popitem()))
e = {1: "x"}
print(e.popitem(), e)
c = d.copy()
c["a"] = 100
print(d["a"], c["a"])
print(dict.fromkeys([1, 2], 0) == {1: 0, 2: 0}, dict(a=1) == {"a": 1}, dict([(1, 2)]) == {1: 2})
print({1: 2} == {1: 2}, {1: 2} == {1: 3}, {1: 2} == [1])
print(sorted((d | {"z": 26}).items())[-1])
d |= {"y": 25}
print(d["y"])
print(err(lambda: dict([(1, 2, 3)])), err(lambda: dict([1])))
m = {1: "int"}
print(m[True], m[1.0] if 1.0 in m else "nope")
big = {}
for i in range(200):
    big[i] = i * i
for i in range(0, 200, 2):
    del big[i]
print(len(big), sum(big.values()), big[199])
print(list({}.items()), list(dict().keys()))
cnt = {}
for ch in "mississippi":
    cnt[ch] = cnt.get(ch, 0) + 1
print(sorted(cnt.items()))
