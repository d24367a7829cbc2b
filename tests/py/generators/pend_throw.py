# pend_throw queues an exception for the next resume and returns the previous one
def g():
    try:
        yield 1
        yield 2
    except ValueError as e:
        yield "got " + str(e)
x = g()
print(next(x))
print(x.pend_throw(ValueError("p")))
print(next(x))
def running():
    yield me.pend_throw(KeyError())
me = running()
try:
    next(me)
except ValueError:
    print("ValueError while running")
y = g()
y.pend_throw(KeyError("early"))
try:
    next(y)
except KeyError as e:
    print("raised at start", e.args)
z = g()
print(next(z))
first = IndexError("a")
z.pend_throw(first)
print(z.pend_throw(IndexError("b")) is first)
