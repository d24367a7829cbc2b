# List slices: every step and bound shape against a table of lengths, slice
# stores from the list itself, and slices of list subclasses. The interpreter
# builds the slice of a list subscription on the machine stack, so nothing may
# keep it.
import sys

bounds = [None, -100, -9, -3, -1, 0, 1, 2, 5, 8, 9, 100]
steps = [None, 1, 2, 3, 7, 100, -1, -2, -3, -100]
for n in (0, 1, 2, 5, 9):
    lst = list(range(n))
    total = 0
    count = 0
    for start in bounds:
        for stop in bounds:
            for step in steps:
                got = lst[start:stop:step]
                total += sum(got) * (len(got) + 1)
                count += len(got)
    print(n, total, count)

lst = list(range(10))
print(lst[::-1], lst[8::-1], lst[8:2:-2], lst[2:8:3], lst[-1:-11:-4])
print(lst[3:3:-1], lst[100::-1], lst[:-100:-1], lst[::sys.maxsize])
print(lst[True:5:True], lst[False:False:-1])

# Stores and deletes, also with the list itself on the right.
for k in range(6):
    perm = list(range(6))
    perm[:k + 1] = perm[k::-1]
    print(perm)
a = [1, 2, 3]
a[1:] = a
print(a)
a[:] = a[::-1]
print(a)
a[2:2] = (7, 8)
print(a)
del a[1:4]
print(a)
a[5:] = [9]
print(a)

# Slices of a list subclass reach the native part.
class L(list):
    def first(self):
        return self[0]


s = L([1, 2, 3, 4])
print(s[1:3], s[::-1], s[2], s.first(), type(s[1:]).__name__)

for bad in ("x", 1.5, []):
    try:
        lst[bad:2]
    except TypeError:
        print("TypeError", type(bad).__name__)
try:
    lst[::0]
except ValueError as e:
    print("ValueError", e)
