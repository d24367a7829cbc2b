# Messages of unsupported operators, names and attributes.
def attempt(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__ + ":", e)

attempt(lambda: 1 + 'a')
attempt(lambda: 'a' - 1)
attempt(lambda: -None)
attempt(lambda: None < 1)
attempt(lambda: undefined_name)
attempt(lambda: (1).nope)
attempt(lambda: int.nope)
attempt(lambda: 5())
attempt(lambda: len(5))
attempt(lambda: iter(5))
attempt(lambda: next([]))
class A:
    pass
attempt(lambda: A() + 1)
attempt(lambda: 1 - A())
attempt(lambda: A()())
attempt(lambda: hash([]))
attempt(lambda: str.upper(5))
print(str.upper("ab"), isinstance(True, object))
