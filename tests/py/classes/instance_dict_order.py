# An instance's __dict__ lists its members in the order of its member table,
# which grows as every map does. New instances start with a table as large as
# earlier instances of their class needed and regrow it in place; the order
# must come out exactly as if the table had grown step by step. Many shapes:
# different counts and orders per class, deletions, re-additions,
# object.__setattr__, and classes whose instances vary in size.

names = ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
         "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "aa", "bb", "cc", "dd",
         "ee", "ff", "gg", "hh", "ii", "jj", "kk", "ll", "mm", "nn"]


class K:
    pass


class L:
    def __init__(self, n):
        for i in range(n):
            setattr(self, names[i], i)


def show(o):
    print(" ".join(o.__dict__))


class Rng:
    # A small linear congruential generator: the same numbers everywhere.
    def __init__(self, seed):
        self.state = seed

    def randrange(self, *bounds):
        lo, hi = (0, bounds[0]) if len(bounds) == 1 else bounds
        self.state = (self.state * 1103515245 + 12345) % 2147483648
        return lo + (self.state >> 8) % (hi - lo)

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.randrange(i + 1)
            items[i], items[j] = items[j], items[i]


rng = Rng(5)
# Growing sizes, then shrinking ones, of one class.
for n in list(range(0, 40, 3)) + [39, 20, 7, 2, 0, 12]:
    show(L(n))

# Random orders and counts, with deletions and re-additions.
for trial in range(60):
    o = K()
    order = names[:]
    rng.shuffle(order)
    count = rng.randrange(1, 30)
    for i, name in enumerate(order[:count]):
        if rng.randrange(4) == 0:
            object.__setattr__(o, name, i)
        else:
            setattr(o, name, i)
        if rng.randrange(7) == 0:
            victim = order[rng.randrange(i + 1)]
            if hasattr(o, victim):
                delattr(o, victim)
        if rng.randrange(9) == 0:
            setattr(o, order[rng.randrange(i + 1)], -i)
    show(o)

# __dict__ read while an instance is still being filled.
o = K()
for name in names[:20]:
    setattr(o, name, 0)
    show(o)
