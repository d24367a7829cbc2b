# The iteration protocol through __iter__/__next__, __getitem__ and generators.
class Count:
    def __init__(self, n):
        self.n = n
        self.i = 0
    def __iter__(self):
        return self
    def __next__(self):
        if self.i >= self.n:
            raise StopIteration
        self.i += 1
        return self.i
print(list(Count(3)))
for v in Count(2):
    print("v", v)
print(2 in Count(3), 5 in Count(3))

class Seq:
    def __getitem__(self, i):
        if i >= 4:
            raise IndexError
        return i * 10
print(list(Seq()))
print(20 in Seq())

def gen():
    yield 1
    yield 2
    return 7
def outer():
    r = yield from gen()
    print("returned", r)
print(list(outer()))
it = iter([5, 6])
print(next(it), next(it))
try:
    next(it)
except StopIteration:
    print("stop")
print(sum(Count(4)), max(Count(5)), sorted(Count(3), reverse=True))
