# Range iteration counts the values to come: every step sign and size, empty
# and one-value ranges, values past the small-int limit, bounds at the ends of
# the machine word, and an iterator resumed after a break.
cases = [(0,), (5,), (-3,), (2, 9), (9, 2), (9, 2, -1), (9, 2, -3), (0, 10, 3), (0, 10, 5), (0, 10, 11),
         (10, 0, -11), (-5, 5, 2), (5, -5, -2), (3, 4), (4, 3, -1), (7, 7), (7, 7, -1),
         (2**30 - 3, 2**30 + 3), (-2**30 - 2, -2**30 + 2), (2**30 + 2, 2**30 - 2, -1),
         (2**31 - 3, 2**31 - 1), (-2**31, -2**31 + 3), (2**31 - 2, -2**31, -2**31 + 7),
         (-2**31, 2**31 - 1, 2**30), (2**31 - 1, -2**31, -2**30)]
for c in cases:
    r = range(*c)
    items = [x for x in r]
    print(c, items, len(items) == len(r), list(r) == items)
it = iter(range(0, 20, 3))
for x in it:
    if x > 6:
        break
print(x, list(it), list(it))
print(sum(range(100000)), sum(range(100000, 0, -7)))
