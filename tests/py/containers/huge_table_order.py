import gc

# Tables of tens of thousands of slots: ints that collide in runs (alone,
# and with one string key among them), and a few thousand strings, with
# deletions and re-insertions; the order is printed as a digest with samples.
# The keys are walked without a list of them all: a list of tens of thousands
# of items, kept alive by a stale word on the stack, would leave too little
# room for the copies below.
def show(name, c):
    h = 5381
    first = []
    last = []
    for k in c:
        h = (h * 33 + (hash(k) & 0xFFFF)) & 0xFFFFFF
        if len(first) < 6:
            first.append(k)
        last.append(k)
        if len(last) > 4:
            last.pop(0)
    print(name, len(c), first, last, h)


d = {}
for i in range(20000):
    d[(i * 7919) % 36607 + (i & 1) * 36607] = i
show("ints", d)
for i in range(0, 20000, 3):
    del d[(i * 7919) % 36607 + (i & 1) * 36607]
for i in range(9000):
    d[-i] = i
show("ints2", d)
print(d[0], d[-8999], d.get(7919), d.get(1))
e = d.copy()
for i in range(5000):
    e.popitem()
show("ints-copy", e)
d = e = None
gc.collect()

s = set(range(0, 60000, 3))
s.add("marker")
s -= set(range(0, 60000, 9))
show("intset", s)
print(len(s), 3 in s, 9 in s, s.pop(), s.pop())
s = None
gc.collect()

w = {}
for i in range(3500):
    w["w%d" % (i * 31 % 5000)] = i
for i in range(0, 3500, 2):
    del w["w%d" % (i * 31 % 5000)]
for i in range(1000):
    w["v%d" % i] = i
show("strs", w)
ws = set(w)
ws ^= set("v%d" % i for i in range(500, 1500))
show("strset", ws)
