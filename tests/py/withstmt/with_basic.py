# with statements: enter/exit order, as-targets, exceptions, suppression
class CM:
    def __init__(self, name, suppress=False):
        self.name = name
        self.suppress = suppress
    def __enter__(self):
        print("enter", self.name)
        return self.name.upper()
    def __exit__(self, t, v, tb):
        print("exit", self.name, t.__name__ if t else None, v.args if v else None)
        return self.suppress

with CM("a") as x:
    print("body", x)
with CM("b"):
    print("no target")
try:
    with CM("c"):
        raise ValueError("inside")
except ValueError as e:
    print("propagated", e)
with CM("d", suppress=True):
    raise KeyError("swallowed")
print("after suppression")
with CM("e") as p, CM("f") as q:
    print("two", p, q)
with CM("g"):
    with CM("h"):
        print("nested")
def ret():
    with CM("r"):
        return "returned"
print(ret())
for i in range(3):
    with CM("loop%d" % i):
        if i == 1:
            break
print("broke", i)
for i in range(2):
    with CM("cont%d" % i):
        continue
print("continued")
def ret_value_order():
    log = []
    class L:
        def __enter__(self):
            log.append("enter")
        def __exit__(self, *a):
            log.append("exit")
    with L():
        log.append("body")
        return log
print(ret_value_order())
class Unpack:
    def __enter__(self):
        return (1, 2)
    def __exit__(self, *a):
        return False
with Unpack() as (a, b):
    print(a, b)
try:
    with CM("i", suppress=False) as v:
        with CM("j", suppress=True):
            raise IndexError("inner only")
        print("continues after inner suppression")
        raise TypeError("outer")
except TypeError:
    print("outer TypeError")
def exit_raises():
    class Bad:
        def __enter__(self):
            return self
        def __exit__(self, *a):
            raise RuntimeError("from exit")
    try:
        with Bad():
            pass
    except RuntimeError as e:
        return str(e)
print(exit_raises())
def with_in_generator():
    with CM("gen"):
        yield 1
        yield 2
for v in with_in_generator():
    print("gen value", v)
