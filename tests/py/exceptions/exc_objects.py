# exception objects: args, str, attributes, hierarchy
e = ValueError("a", 2)
print(e.args, len(e.args))
print(str(ValueError("msg")), repr(str(ValueError())), str(IndexError(5)))
print(ValueError().args)
print(isinstance(KeyError(), LookupError), isinstance(KeyError(), Exception), isinstance(KeyError(), BaseException))
print(isinstance(KeyboardInterrupt(), Exception), isinstance(SystemExit(), BaseException))
print(issubclass(StopIteration, Exception), issubclass(GeneratorExit, Exception))
class E(Exception):
    def __init__(self, a, b):
        super().__init__(a + b)
        self.a = a
print(E(1, 2).args, E(1, 2).a)
try:
    raise E(3, 4)
except E as x:
    print(x.args[0])
def raise_in_func(kind):
    raise kind("from func")
for k in (ValueError, IndexError, RuntimeError):
    try:
        raise_in_func(k)
    except Exception as x:
        print(type(x).__name__, x)
try:
    raise SystemExit(3)
except SystemExit as s:
    print("SystemExit", s.args)
try:
    assert 1 == 2, "assertion message"
except AssertionError as a:
    print("assert", a.args)
try:
    assert False
except AssertionError as a:
    print("bare assert", a.args)
assert True, "not raised"
try:
    raise 5
except TypeError:
    print("raise non-exception -> TypeError")
class NotExc:
    pass
try:
    raise NotExc
except TypeError:
    print("raise non-exception class -> TypeError")
