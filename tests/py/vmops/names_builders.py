# names, deletion, builders and augmented assignment on every target kind
x = 1
def read():
    return x
print(read())
x = 2
print(read())
del x
try:
    print(x)
except NameError:
    print("x deleted")
try:
    del never_defined
except (NameError, KeyError):
    print("del undefined")
print(len("four"))
len = lambda s: 99
print(len("x"))
del len
print(len("abc"))
t = (1, "a", None)
l = [1, [2, 3]]
s = {1, 2, 2, 3}
d = {"a": 1, "b": [1, 2]}
print(t, l, sorted(s), sorted(d.items()))
print((), [], {}, set(), (1,))
e = {}
e["k"] = 1
e["k"] += 10
print(e)
lst = [1, 2, 3]
lst[0] += 100
lst[-1] *= 3
print(lst)
class A:
    v = 1
a = A()
a.v += 5
print(a.v, A.v)
A.v -= 1
print(A.v)
ll = [[0]]
ll[0][0] += 7
print(ll)
del lst[0]
print(lst)
del d["a"]
print(sorted(d))
del a.v
print(a.v)
s1 = "con"
s1 += "cat"
print(s1)
tl = [1]
tl += [2, 3]
print(tl)
tt = (1,)
tt += (2,)
print(tt)
i = 0
i += True
print(i)
glob = "module"
def g():
    return glob + "!"
print(g())
import sys
print(type(sys.argv).__name__)
from sys import argv as av
print(av is sys.argv)
def kw_builder(**k):
    return sorted(k)
print(kw_builder(a=1, **{"b": 2}))
print({1: "a", 1: "b"})
print(list(range(3)) + [3], [0] * 3, "ab" * 2)
