# Sorting 20,000 ints (half of them beyond the small-int range) with and
# without a key, round after round, fits the board's heap: the copies that
# sorted() makes are sized exactly and a very large list gets an area of its
# own, so the small ints made on the way cannot fragment the room it needs.
import gc
data = []
x = 12345
for i in range(20000):
    x = (x * 1103515245 + 12345) % 2147483648
    data.append(x)
for r in range(4):
    a = sorted(data)
    ok = all(a[i] <= a[i + 1] for i in range(0, 19999, 97))
    a = None
    b = sorted(data, key=lambda v: -v)
    ok = ok and all(b[i] >= b[i + 1] for i in range(0, 19999, 89))
    b = None
    c = list(data)
    c.sort(reverse=True)
    ok = ok and c[0] == max(data) and c[-1] == min(data)
    c = None
    gc.collect()
    print(r, ok)
print(len(data), sum(data) % 1000003)
