# The iteration step of generators and other iterators as for-loops, sum(),
# list() and yield from drive it: return values reaching yield from, a finished
# generator staying finished, re-entry, StopIteration escaping a body, thrown
# and pending exceptions on the next step, and class iterators beside native ones.
def count(n):
    for i in range(n):
        yield i
    return 'done %d' % n

def relay(n):
    r = yield from count(n)
    yield r

print(list(relay(3)), sum(count(5)), list(count(0)))

g = count(2)
print(next(g), next(g))
for k in range(2):
    try:
        next(g)
    except StopIteration as e:
        print('stop', e.args)
print(list(g), sum(g))

def reenter():
    yield next(me)
me = reenter()
try:
    list(me)
except ValueError as e:
    print('ValueError', e)

def leaks():
    yield 1
    raise StopIteration('inner')
try:
    print(sum(leaks()))
except RuntimeError as e:
    print('RuntimeError', e)

def fails():
    yield 1
    yield 2
    raise KeyError('k')
out = []
try:
    for v in fails():
        out.append(v)
except KeyError as e:
    print('KeyError', e, out)

def echo():
    got = []
    try:
        while True:
            got.append((yield len(got)))
    finally:
        print('echo saw', got)
e = echo()
print(next(e), e.send('a'), e.send(None), next(e))
e.close()

p = count(10)
print(next(p))
p.pend_throw(ValueError('pending'))
try:
    next(p)
except ValueError as e:
    print('pending raised', e)
print(list(p))

class Countdown:
    def __init__(self, n):
        self.n = n
    def __iter__(self):
        return self
    def __next__(self):
        if self.n == 0:
            raise StopIteration
        self.n -= 1
        return self.n

def wrap(it):
    yield from it

print(list(Countdown(4)), sum(Countdown(5)), list(wrap(Countdown(3))))
print(sum(x * x for x in count(50000)), max(count(7)), sorted(count(4), reverse=True))
print(list(zip(count(3), Countdown(5))), list(enumerate(count(3), 10)), list(map(str, count(3))))
