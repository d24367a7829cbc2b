# Dict and set workloads: counting words, building and probing tables,
# set algebra and key deletion.
def words(n):
    out = []
    x = 12345
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x3FFFFFFF
        out.append("w%d" % (x % 5000))
    return out


def count_words(ws):
    counts = {}
    for w in ws:
        counts[w] = counts.get(w, 0) + 1
    return counts


def table_ops(n):
    d = {}
    for i in range(n):
        d[i] = i * 2
    total = 0
    for i in range(0, n, 3):
        total += d[i]
    for i in range(0, n, 2):
        del d[i]
    return total, len(d)


def set_ops(ws):
    a = set(ws[: len(ws) // 2])
    b = set(ws[len(ws) // 2:])
    return len(a | b), len(a & b), len(a - b), len(a ^ b)


ws = words(4000)
total = 0
for _ in range(400):
    c = count_words(ws)
    total += len(c) + max(c.values())
    t = table_ops(4000)
    total += t[0] + t[1]
    s = set_ops(ws)
    total += sum(s)
print(total)
