# The random module's generator against a reference written here from the
# generator's definition, for several seeds; then the argument rules.
import random

M = 0xFFFFFFFF


class Reference:
    def __init__(self, seed):
        self.pad, self.n, self.d, self.dat = seed & M, 69, 233, 0

    def draw(self):
        t = (self.pad + self.dat + self.d * self.n) & M
        self.pad = ((t << 3) | (t >> 29)) & M
        self.n = self.pad | 2
        self.d ^= ((t << 2) | (t >> 30)) & M
        self.dat = (self.dat ^ (self.pad & 0xFF) ^ ((self.d >> 8) & 0xFF) ^ 1) & 0xFF
        return (self.pad ^ (self.pad >> 18) ^ ((self.d << 5) & M) ^ (self.dat << 1)) & M

    def below(self, count):
        mask = 1
        while (count & mask) < count:
            mask = 2 * mask + 1
        while True:
            r = self.draw() & mask
            if r < count:
                return r


for seed in (0, 1, 42, 0xEDA4BABA, -1, 2 ** 32 + 7):
    ref = Reference(seed)
    random.seed(seed)
    bits = [random.getrandbits(32) for i in range(50)] == [ref.draw() for i in range(50)]
    low = [random.getrandbits(k) for k in range(1, 33)] == [ref.draw() & ((1 << k) - 1) for k in range(1, 33)]
    ranges = [random.randrange(1000) for i in range(30)] == [ref.below(1000) for i in range(30)]
    stepped = [random.randrange(10, -20, -3) for i in range(30)] == [10 - 3 * ref.below(10) for i in range(30)]
    ints = [random.randint(-5, 5) for i in range(30)] == [-5 + ref.below(11) for i in range(30)]
    seq = "abcdefg"
    choices = [random.choice(seq) for i in range(20)] == [seq[ref.below(7)] for i in range(20)]
    print(seed, bits, low, ranges, stepped, ints, choices)

random.seed(7)
first = [random.random() for i in range(5)]
random.seed(7)
print(first == [random.random() for i in range(5)], all(0.0 <= x < 1.0 for x in first))
print(all(2.0 <= random.uniform(2, 3) <= 3.0 for i in range(100)))
print(random.getrandbits(0), random.randrange(5, 6), random.randint(3, 3))
random.seed(3)
print(sorted(set(random.randrange(4) for i in range(200))))


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


err(lambda: random.getrandbits(33))
err(lambda: random.getrandbits(-1))
err(lambda: random.randint(5, 4))
err(lambda: random.choice([]))
err(lambda: random.randrange(0))
err(lambda: random.randrange(-3))
err(lambda: random.randrange(5, 5))
err(lambda: random.randrange(1, 5, 0))
err(lambda: random.randrange(5, 1, 1))
err(lambda: random.randrange(1, 5, -1))
