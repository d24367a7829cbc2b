# Built-in functions with results that agree with CPython.
def err(f):
    try:
        f()
    except Exception as e:
        return type(e).__name__
    return "no error"

print(abs(-3), abs(2), all([]), all([1, 0]), any([0, 0, 1]), any([]))
print(bin(5), bin(-5), hex(255), hex(-1), oct(8), oct(0))
print(callable(len), callable(3), callable(lambda: 0), chr(65), chr(0x20ac), ord("A"), ord("€"))
print(divmod(7, 2), divmod(-7, 2), divmod(7, -2))
print(max(3, 1, 2), max([4, 9, 2]), min("bca"), max([], default=5), min([3, 1], key=lambda v: -v), max("a", "bb", key=len))
print(pow(2, 10), pow(3, 0), round(2.5), round(3.5), round(7, -1), round(1234, -2))
print(sum([1, 2, 3]), sum([1, 2], 10), sum(range(101)), sorted([3, 1, 2]), sorted("bca", reverse=True))
print(sorted([(1, "b"), (0, "c")], key=lambda t: t[1]))
print(len("abc"), len([1]), len({1: 2}), len(range(5)), repr("a'b"), repr([1, "x"]))
print(isinstance(1, int), isinstance("a", (int, str)), isinstance(True, bool), issubclass(bool, bool))
print(hash(1) == hash(1), hash("abc") == hash("abc"), hash(True) == hash(1))
print(id(1) == id(1), type(1).__name__, type("a").__name__, type([]).__name__)
print(getattr([], "append") is not None, hasattr([], "nope"), getattr(1, "nope", "dflt"))
class C:
    pass
c = C()
setattr(c, "x", 5)
print(c.x, hasattr(c, "x"))
delattr(c, "x")
print(hasattr(c, "x"))
print(next(iter([7])), list(iter([1, 2])))
print(format(3.0), format(42, "05d"), format("ab", ">4"), format(255, "x"), format(1234567, ","))
print(err(lambda: chr(-1)), err(lambda: ord("ab")), err(lambda: next(iter([]))), err(lambda: min([])))
print(err(lambda: abs("x")), err(lambda: len(5)), err(lambda: int("z")), err(lambda: getattr(1, "nope")))
print("append" in dir([]), "keys" in dir({}), "nope" in dir([]))
g = globals()
print("err" in g, "zzz" in g)
print(locals() is globals())
print(eval("1 + 2"), eval("x * 2", {"x": 21}))
ns = {}
exec("y = 5\ndef h():\n    return y + 1", ns)
print(ns["y"], ns["h"]())
print(str(12), str(), int("42"), int("ff", 16), int("0x10", 0), float("2.5"), bool(""), bool("x"))
print(list(map(str, range(3))), tuple(zip("ab", [1, 2])))
# Differences from CPython: three-argument pow and next() with a default are not
# supported, and bool is not a subclass of int.
print(err(lambda: pow(2, 10, 1000)), err(lambda: next(iter([]), "end")))
print(issubclass(bool, int), isinstance(True, int))
