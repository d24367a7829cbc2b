# symmetric_difference(_update) with an iterable: each distinct item counts once.
s = {6, -1, 0}
s.symmetric_difference_update([-1, 'x', 0, 0])
print(sorted(s, key=repr))
print(sorted({1, 2}.symmetric_difference([2, 2, 3, 3, 3])))
print(sorted(frozenset({1, 2}).symmetric_difference((1, 1, 4))))
s = {1}
s.symmetric_difference_update('aab')
print(sorted(s, key=repr))
