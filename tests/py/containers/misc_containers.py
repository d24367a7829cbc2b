# range, slice, deque, namedtuple, enumerate, zip, map, filter, reversed.
from collections import deque, namedtuple

def err(f):
    try:
        f()
    except Exception as e:
        return type(e).__name__
    return "no error"

r = range(10)
print(len(r), r[3], r[-1], list(r[2:8:2]), list(range(10)[::-3]), list(range(5, 0, -2)), bool(range(0)))
print(range(1, 10, 3), range(4), 3 in range(5), len(range(0, 10, 3)), len(range(10, 0, -3)))
print(r.start, r.stop, r.step, err(lambda: range(1, 2, 0)), err(lambda: r[10]))
print(range(0) == range(5, 5), range(1, 3) == range(1, 3))
s = slice(1, 10, 2)
print(s.start, s.stop, s.step, s.indices(5), slice(None, None, -1).indices(4), slice(5).indices(3))
print([1, 2, 3, 4][slice(1, 3)], err(lambda: slice(1, 2, 0).indices(3)))
q = deque((), 2)
q.append(1)
q.append(2)
q.append(3)
print(list(q), len(q), q[0], q[1])
q.appendleft(0)
print(list(q), q.pop(), q.popleft(), len(q), bool(q))
print(err(lambda: deque((), 2).pop()), err(lambda: deque((), 2).popleft()))
P = namedtuple("P", "x y")
p = P(1, y=2)
print(p, p.x, p.y, p[0], p[1], len(p), p == (1, 2), tuple(p), list(p))
Q = namedtuple("Q", ["a", "b", "c"])
print(Q(1, 2, 3).c, err(lambda: Q(1, 2)), err(lambda: setattr(p, "x", 5)))
print(list(enumerate("abc")), list(enumerate("ab", 5)), list(enumerate([], start=1)))
print(list(zip([1, 2, 3], "ab")), list(zip()), list(zip([1], [2], [3])))
print(list(map(abs, [-1, 2, -3])), list(map(lambda a, b: a * b, [1, 2], [3, 4, 5])))
print(list(filter(None, [0, 1, "", "a", None])), list(filter(lambda v: v % 2, range(7))))
print(list(reversed([1, 2, 3])), list(reversed("abc")), list(reversed(range(4))))
class Seq:
    def __len__(self):
        return 3
    def __getitem__(self, i):
        if i >= 3:
            raise IndexError
        return i * 10
print(list(reversed(Seq())), list(Seq()), 20 in Seq())
