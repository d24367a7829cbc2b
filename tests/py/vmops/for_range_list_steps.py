# for loops over ranges and lists, in the loop's own slots and as iterator
# objects (comprehensions, iter()), with the lists changing under the loop.
print([i for i in range(5)], [i for i in range(10, 0, -3)], list(range(0)), [i for i in range(3, 3)])
big = 1 << 30
print([i for i in range(big - 2, big + 2)], [i for i in range(-big + 1, -big - 3, -1)])
t = 0
for i in range(-5, 100, 7):
    t += i
print(t)
l = [1, 2, 3]
out = []
for x in l:
    out.append(x)
    if x < 6:
        l.append(x + 3)
print(out, l)
l = [1, 2, 3, 4, 5, 6]
out = []
for x in l:
    out.append(x)
    del l[0]
print(out, l)
l = [1, 2, 3]
for x in l:
    l.clear()
    print('once', x)


class L(list):
    pass


print([x * 2 for x in L([4, 5, 6])])
for x in L([7, 8]):
    print(x)
it = iter([1, 2, 3])
print(next(it), [x for x in it], list(it))
r = iter(range(4))
print(next(r), [x for x in r])
for x in [[1, 2], [3]]:
    for y in x:
        for z in range(y):
            print(x, y, z)
for x in range(10):
    if x == 3:
        break
else:
    print('no')
print(x)
for x in []:
    print('never')
print(sum(x for x in range(100)), [(a, b) for a in range(3) for b in [a, a + 1]])


# Other iterators: generators (their step is their type's), objects with
# __next__, a StopIteration with a value ending a loop normally, and an
# exception from a step.
def gen(n):
    for i in range(n):
        yield i * i
    return 'done'


print([x for x in gen(4)], list(zip(gen(3), 'abc')), [x for x in enumerate(gen(2))])


class Pops:
    # its own iterator, taking items off the end of a list
    def __init__(self, items):
        self.items = items
    def __iter__(self):
        return self
    def __next__(self):
        if not self.items:
            raise StopIteration(42)
        return self.items.pop()


for x in Pops([1, 2, 3]):
    print('popped', x)


def bad():
    yield 1
    raise ValueError('step')


try:
    for x in bad():
        print('got', x)
except ValueError as e:
    print('ValueError', e)
