# generator functions: iteration, state, return values, StopIteration
def count(n):
    i = 0
    while i < n:
        yield i
        i += 1
print(list(count(5)))
g = count(2)
print(next(g), next(g))
try:
    next(g)
except StopIteration:
    print("stopped")
try:
    next(g)
except StopIteration:
    print("still stopped")

def with_return():
    yield 1
    return "done"
g = with_return()
print(next(g))
try:
    next(g)
except StopIteration as e:
    print("value", e.value, e.args)

def empty():
    return
    yield
print(list(empty()))

def fib():
    a, b = 0, 1
    while True:
        yield a
        a, b = b, a + b
out = []
for v in fib():
    if v > 100:
        break
    out.append(v)
print(out)

def args_gen(a, *rest, k=1):
    yield a
    for r in rest:
        yield r * k
print(list(args_gen(1, 2, 3, k=10)))

def nested_loops():
    for i in range(3):
        for j in range(2):
            yield i, j
print(list(nested_loops()))

g = count(3)
print(iter(g) is g)
print(type(g).__name__)
def in_try():
    try:
        yield 1
        yield 2
    finally:
        print("finally in generator")
for v in in_try():
    print("got", v)
def gen_locals():
    x = 10
    yield x
    x += 1
    yield x
print(list(gen_locals()))
print(sum(count(10)), max(count(4)), sorted(count(3), reverse=True))
a, b, c = count(3)
print(a, b, c)
print(list(zip(count(3), "abc")))
