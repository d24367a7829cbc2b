# yield from: delegation, return values, send and throw through delegates
def inner():
    x = yield 1
    y = yield 2
    return ("inner", x, y)

def outer():
    r = yield from inner()
    yield r

g = outer()
print(next(g))
print(g.send("a"))
print(g.send("b"))

def chain(*its):
    for it in its:
        yield from it
print(list(chain([1, 2], (3,), range(4, 6), "ab")))

def sub():
    try:
        yield 1
        yield 2
    except KeyError:
        yield "sub caught"
    return "sub done"
def top():
    v = yield from sub()
    yield v
g = top()
print(next(g))
print(g.throw(KeyError))
print(next(g))

def closing_sub():
    try:
        yield 1
    finally:
        print("sub closed")
def closing_top():
    yield from closing_sub()
g = closing_top()
next(g)
g.close()

def depth(n):
    if n == 0:
        yield "bottom"
        return 0
    r = yield from depth(n - 1)
    yield n
    return r + n
def collect():
    total = yield from depth(4)
    yield ("total", total)
print(list(collect()))

class Iter:
    def __init__(self):
        self.i = 0
    def __iter__(self):
        return self
    def __next__(self):
        self.i += 1
        if self.i > 3:
            raise StopIteration
        return self.i * 100
def from_iter():
    yield from Iter()
    yield "end"
print(list(from_iter()))
def gen_of_gens():
    yield from (x * 2 for x in range(3))
print(list(gen_of_gens()))
