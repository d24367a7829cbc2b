# send, throw and close on generators
def echo():
    received = []
    while True:
        x = yield len(received)
        if x is None:
            break
        received.append(x)
    return received

g = echo()
print(next(g))
print(g.send("a"))
print(g.send("b"))
try:
    g.send(None)
except StopIteration as e:
    print("returned", e.value)

g = echo()
try:
    g.send(1)
except TypeError:
    print("TypeError: can't send non-None first")

def catcher():
    while True:
        try:
            yield "ready"
        except ValueError as e:
            print("caught", e.args)
g = catcher()
print(next(g))
print(g.throw(ValueError("boom")))
print(g.throw(ValueError, ValueError("second")))
try:
    g.throw(KeyError("k"))
except KeyError:
    print("KeyError propagated")
try:
    next(g)
except StopIteration:
    print("finished after exception")

def closer():
    try:
        yield 1
        yield 2
    except GeneratorExit:
        print("got GeneratorExit")
        raise
g = closer()
print(next(g))
print(g.close())
print(g.close())
def ignorer():
    while True:
        try:
            yield
        except GeneratorExit:
            pass
g = ignorer()
next(g)
try:
    g.close()
except RuntimeError:
    print("RuntimeError: ignored GeneratorExit")
def returner():
    try:
        yield 1
    finally:
        print("cleanup")
g = returner()
next(g)
g.close()
g = returner()
g.close()
print("closed unstarted")
def self_next():
    yield next(gen)
gen = self_next()
try:
    next(gen)
except ValueError:
    print("ValueError: already executing")
def stop_inside():
    yield 1
    raise StopIteration
try:
    list(stop_inside())
except RuntimeError:
    print("RuntimeError: generator raised StopIteration")
def throw_unstarted():
    yield 1
g = throw_unstarted()
try:
    g.throw(IndexError)
except IndexError:
    print("IndexError from unstarted throw")
print(list(g))
