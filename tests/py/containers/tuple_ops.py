# tuple: construction, indexing, slicing, comparison, hashing, methods.
def err(f):
    try:
        f()
    except Exception as e:
        return type(e).__name__
    return "no error"

t = (1, 2, 3, 2)
print(t, len(t), t[0], t[-1], t[1:3], t[:], t[5:], (1,), (), tuple())
print(t.count(2), t.index(3), t.index(2, 2))
print(t + (4,), t * 2, 2 * (0,), (1,) * 0, (1, 2) * -3)
print((1, 2) < (1, 3), (1, 2) == (1, 2), (2,) > (1, 9), (1,) <= (1,), () < (1,))
print(hash((1, 2)) == hash((1, 2)), hash(()) == hash(()))
print(err(lambda: hash(([1],))), err(lambda: t[9]), err(lambda: t.index(7)), err(lambda: t.__setitem__(0, 1)))
print(tuple([1, 2]), tuple("ab"), tuple(range(3)), tuple(x * x for x in range(4)))
a, b, *c = (1, 2, 3, 4)
print(a, b, c)
x = (1, 2)
x += (3,)
print(x)
print(1 in t, 7 in t)
