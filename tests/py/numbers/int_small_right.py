# A record on the left and a small int on the right: every operator, with the
# right operand at the edges of the word (powers of two, the small-int limits,
# negatives), plain and in place.
lefts = [2**30, -2**30 - 1, 2**31 + 7, -2**31 - 9, 2**40 + 12345, -(2**47) - 3, 2**62 + 1, -(2**62) - 5, 2**63 + 11, -(2**64) - 1]
rights = [1, -1, 2, -2, 3, 4, 8, -8, 16, 1000, 2**29, -2**29, 2**30 - 1, -2**30]
for a in lefts:
    row = []
    for b in rights:
        row.append((a + b, a - b, a * b, a // b, a % b, a & b, a | b, a ^ b, a < b, a >= b, a == b))
        c = a
        c += b
        c *= b
        c //= b
        c %= 7
        row.append(c)
    print(a, row[:2], row[-2:])
    print(sum(int(x) % 1000003 for r in row if isinstance(r, tuple) for x in r))
print(type(2**30 % 4), type((2**40) // 2**29), type(-(2**40) // 2))
# Powers of two up to one digit and just past it, on records of every sign,
# including records that hold zero (divmod keeps its results as records).
zero_rec = divmod(2**40, 2**40)[1]
neg_zero_rec = divmod(-2**40, 2**40)[1]
vals = [2**30, 2**30 + 1, -2**30 - 1, -2**30 - 2**16, 2**47 + 2**16 - 1, -(2**47) - 2**15, 2**64 + 3, -(2**64) - 65535,
        zero_rec, neg_zero_rec, -(2**40 - 2**40 + 2**35)]
mods = [1, 2, 4, 2**15, 2**16, 2**17, 3, 6]
for v in vals:
    print([v % m for m in mods], [(v + 0) % m == v % m for m in mods])
    w = v
    w %= 2**16
    print(w, type(w) is int)
