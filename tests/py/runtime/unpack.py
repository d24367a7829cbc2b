# Sequence unpacking, starred targets and their errors.
a, b = 1, 2
print(a, b)
a, b = b, a
print(a, b)
a, *b, c = range(5)
print(a, b, c)
*a, b = [1, 2, 3]
print(a, b)
a, *b = (1,)
print(a, b)
(a, b), c = (1, 2), 3
print(a, b, c)
def gen(n):
    for i in range(n):
        yield i * i
x, y, z = gen(3)
print(x, y, z)
p, *q, r = gen(6)
print(p, q, r)
for first, second in [(1, 2), (3, 4)]:
    print(first + second)

def attempt(f):
    try:
        f()
    except ValueError as e:
        print("ValueError:", e)

def two_of_three():
    a, b = 1, 2, 3
def three_of_one():
    a, b, c = [1]
def gen_short():
    a, b, c = gen(2)
def gen_long():
    a, b = gen(3)
def star_short():
    a, *b, c = [1]
def star_gen_short():
    a, b, *c, d = gen(2)
for f in (two_of_three, three_of_one, gen_short, gen_long, star_short, star_gen_short):
    attempt(f)
