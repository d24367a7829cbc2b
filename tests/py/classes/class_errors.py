# Errors of the class machinery, in this system's own messages.
def attempt(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__ + ":", e)

class A:
    pass
class B(A):
    pass
def special_on_subclassed():
    A.p = property(lambda self: 1)
attempt(special_on_subclassed)
def plain_on_subclassed():
    A.x = 1
attempt(plain_on_subclassed)
attempt(lambda: type("X", (list, dict), {}))
attempt(lambda: type("X", (1,), {}))
attempt(lambda: type("a", ()))
attempt(lambda: issubclass(3, int))
attempt(lambda: isinstance(3, 4))
class WithProp:
    @property
    def p(self):
        return 1
def set_readonly():
    WithProp().p = 2
attempt(set_readonly)
def del_missing():
    o = A()
    del o.missing
attempt(del_missing)
attempt(lambda: A().missing)
def dict_write():
    o = A()
    o.__dict__["x"] = 1
attempt(dict_write)
attempt(lambda: A()())
