# Class namespaces of every small size (each slot of the table compared in
# turn) and a few larger ones: every name is found in its own class, names the
# class leaves to its base are found there, absent names are absent, and
# removing and re-adding names (which leaves deleted slots behind) keeps all of
# that true. Single and multiple bases.


class Base:
    def inherited(self):
        return "base"

    def shadowed(self):
        return "base shadowed"


class Other:
    def from_other(self):
        return "other"


def make(n, bases):
    ns = {}
    for i in range(n):
        ns["m%d" % i] = (lambda i: lambda self: i)(i)
    if n % 3 == 1:
        ns["shadowed"] = lambda self: "own shadowed"
    return type("C%d" % n, bases, ns)


def check(cls, n):
    o = cls()
    got = [getattr(o, "m%d" % i)() for i in range(n)]
    bad = [i for i in range(n) if got[i] != i]
    missing = [name for name in ("m%d" % n, "nothing") if hasattr(o, name)]
    print(n, len(got), bad, missing, o.inherited(), o.shadowed(),
          hasattr(o, "from_other") and o.from_other())


for n in list(range(0, 15)) + [16, 17, 18, 24, 40]:
    for bases in ((Base,), (Other, Base)):
        cls = make(n, bases)
        check(cls, n)
        # Remove every other name, check they fall through, then put them back.
        for i in range(0, n, 2):
            delattr(cls, "m%d" % i)
        o = cls()
        print(" gone", [hasattr(o, "m%d" % i) for i in range(n)].count(True))
        for i in range(0, n, 2):
            setattr(cls, "m%d" % i, (lambda i: lambda self: -i)(i))
        print(" back", [getattr(o, "m%d" % i)() for i in range(n)])
        cls.extra = lambda self: "extra"
        print(" extra", o.extra())
