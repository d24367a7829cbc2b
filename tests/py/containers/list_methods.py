# list: construction, methods, slicing, operators, and their errors by type.
def err(f):
    try:
        f()
    except Exception as e:
        return type(e).__name__
    return "no error"

a = [3, 1, 2]
a.append(5)
a.extend([7, 8])
a.extend(range(2))
a.insert(0, 9)
a.insert(-1, 4)
a.insert(100, 6)
a.insert(-100, -1)
print(a, len(a))
print(a.pop(), a.pop(0), a.pop(-2), a)
print(a.index(7), a.count(1), a.index(1, 2))
a.remove(7)
a.reverse()
print(a)
a.sort()
print(a)
a.sort(reverse=True)
print(a)
a.sort(key=lambda x: -x)
print(a)
words = ["pear", "fig", "banana", "kiwi"]
words.sort(key=len)
print([len(w) for w in words])
print(a[1:3], a[::2], a[::-1], a[-2:], a[:100], a[5:1], a[::-3])
b = a.copy()
b[1:3] = [10, 20, 30]
print(b)
b[1:4] = ()
print(b)
del b[0:2]
print(b)
del b[-1]
print(b)
b.clear()
print(b, bool(b), bool([0]))
print([1, 2] + [3], [1, 2] * 3, 2 * [0], [1] * -1)
c = [1, 2]
c += (3, 4)
print(c)
print([1, 2] < [1, 2, 3], [1, 2] == [1, 2], [1, 3] > [1, 2, 9], [1] == (1,), [2] <= [2], [] < [0])
print(3 in [1, 2, 3], 4 in [1, 2, 3], 4 not in [1, 2])
print(err(lambda: [].pop()), err(lambda: [1].index(2)), err(lambda: [1].remove(2)))
idx = "x"
print(err(lambda: [1][5]), err(lambda: [1][idx]), err(lambda: [1] < (1,)), err(lambda: [1] + (2,)))
d = [1, 2, 3, 4, 5]
def store_extended_slice():
    d[::2] = [0, 0, 0]
def delete_extended_slice():
    del d[::2]
# extended-slice stores and deletes are not supported (CPython allows them)
print(err(store_extended_slice), err(delete_extended_slice), d)
e = [1, 2, 3]
e[1:1] = e
print(e)
f = [1, 2]
f.extend(f)
print(f)
print(list(), list("abc"), list((1, 2)), list(range(3)), list({5: 1}))
g = []
for i in range(100):
    g.append(i)
for i in range(99):
    g.pop()
print(g)
