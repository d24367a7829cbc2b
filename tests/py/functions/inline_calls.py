# Python-to-Python calls: results, tracebacks, handlers, globals and the
# Python stack across chains of calls and returns.
import sys
import traceback


def leaf(n):
    if n == 0:
        raise ValueError("leaf")
    return leaf(n - 1)


def middle(n):
    return leaf(
        n
    )


# A traceback names every frame at the line of its call.
try:
    middle(2)
except ValueError as e:
    traceback.print_exception(e, file=sys.stdout)


# An exception caught in a frame in the middle of a chain: its locals and
# its callers' locals are intact afterwards, also across collections.
def catcher(tag, depth):
    keep = [tag] * 3
    try:
        leaf(depth)
    except ValueError:
        junk = [[i] * 4 for i in range(300)]
        return keep + [len(junk), after(tag)]
    return None


def after(tag):
    return tag * 2


def outer(tag):
    local = (tag, tag + 1)
    r = catcher(tag, 3)
    return local, r


for i in range(3):
    print(outer(i))


# Running out of Python stack, caught: every attempt gets as deep as the first.
def deep(n):
    global reached
    reached = n
    return deep(n + 1)


depths = []
for _ in range(4):
    reached = 0
    try:
        deep(0)
    except RuntimeError as e:
        depths.append(reached)
        msg = str(e)
print(len(set(depths)), msg)


# The same with a finally block in every frame.
def deep_finally(n):
    global reached
    reached = n
    try:
        return deep_finally(n + 1)
    finally:
        pass


depths = []
for _ in range(4):
    try:
        deep_finally(0)
    except RuntimeError:
        depths.append(reached)
print(len(set(depths)))


# return through finally, and a return in finally replacing the value.
def fin(x):
    try:
        return twice(x)
    finally:
        print("finally", x)


def fin_override(x):
    try:
        return twice(x)
    finally:
        return -1


def twice(x):
    return x * 2


print(fin(4), fin_override(4))


# A function made in other globals sees them and leaves ours in place, on a
# return and on an exception.
g = {"x": "theirs"}
exec("def get():\n    return x\ndef bad():\n    return x + 1\n", g)
x = "ours"
print(g["get"](), x)
try:
    g["bad"]()
except TypeError:
    print("bad", x)
print(g["get"]() + x)


# __context__ of an exception raised in a callee while a caller handles one.
def raiser():
    raise KeyError("inner")


def handler():
    try:
        raise IndexError("outer")
    except IndexError:
        raiser()


try:
    handler()
except KeyError as e:
    print(repr(e), repr(e.__context__))


# Argument errors raise in the caller, which can go on.
def two(a, b):
    return a + b


def kw(a, b=2, *, c, d=4, **rest):
    return (a, b, c, d, sorted(rest.items()))


def star(*args):
    return args


def bad_calls():
    out = []
    for call in (lambda: two(1), lambda: two(1, 2, 3), lambda: kw(1), lambda: two(1, a=2)):
        try:
            call()
        except TypeError as e:
            out.append(str(e))
    return out


print(bad_calls())
print(kw(1, c=3), kw(1, 5, c=3, z=9), star(), star(1, 2), two(b=1, a=2))


# Methods, bound methods, closures, generators and defaults.
class Counter:
    def __init__(self):
        self.n = 0

    def bump(self, by=1):
        self.n += by
        return self

    def total(self):
        return self.n


c = Counter()
m = c.bump
print(c.bump().bump(2).total(), m(3).total())


def make_adder(k):
    def add(v):
        return v + k + twice(k)
    return add


def gen(n):
    for i in range(n):
        yield twice(i)


def consume(n):
    return sum(gen(n)) + make_adder(1)(1)


print(consume(5), list(gen(3)))


# Many arguments and frames of several sizes.
def many(a, b, c, d, e, f, g, h):
    return a + b + c + d + e + f + g + h


def chain(n, acc):
    if n == 0:
        return acc
    return chain(n - 1, acc + many(n, n, n, n, n, n, n, n))


print(chain(20, 0))


# Mixed recursion through native code ends with the same error kind.
def through_sorted(n):
    return sorted([1, 2], key=lambda v: through_sorted(n + 1))


try:
    through_sorted(0)
except RuntimeError as e:
    print("RuntimeError")


# A method called at once and its result's attribute stored; one that raises.
class Node:
    def __init__(self):
        self.child = None

    def me(self):
        return self

    def fail(self):
        raise AttributeError("no " + str(id(self) != 0))


n = Node()
n.me().child = 5
n.me().me().child = n.child + 1
print(n.child)
try:
    n.fail().child = 1
except AttributeError as e:
    print("caught", e)
    traceback.print_exception(e, file=sys.stdout)


# Positional calls that leave trailing parameters to their defaults.
shared = []


def defaults(a, b=10, c=shared, d="d"):
    return (a, b, c is shared, d)


def all_defaults(x=1, y=(2, 3)):
    return x, y


print(defaults(1), defaults(1, 2), defaults(1, 2, None), defaults(1, 2, 3, 4))
print(all_defaults(), all_defaults(5), all_defaults(5, 6))
for call in (lambda: defaults(), lambda: defaults(1, 2, 3, 4, 5), lambda: all_defaults(1, 2, 3)):
    try:
        call()
    except TypeError as e:
        print(e)
