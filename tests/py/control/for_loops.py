# for loops over sequences, strings, ranges and iterators; else clauses
for c in "abc":
    print(c)
for x in [10, 20, 30]:
    print(x)
for x in (1, 2):
    print("t", x)
for i in range(3):
    print("r", i)
for i in range(2, 5):
    print("r2", i)
for i in range(10, 0, -3):
    print("down", i)
for i in range(0, 10, 4):
    print("step", i)
for i in range(5, 5):
    print("never")
for i in range(3):
    pass
else:
    print("else after", i)
for i in range(10):
    if i == 2:
        break
else:
    print("never")
print("broke", i)
for i in range(6):
    if i % 2:
        continue
    print("even", i)
for a, b in [(1, 2), (3, 4)]:
    print("pair", a, b)
for i, c in enumerate("xy"):
    print(i, c)
for k in sorted({"b": 1, "a": 2}):
    print("key", k)
for x in iter([7, 8]):
    print("iter", x)
n = 4
for i in range(n):
    n = 0  # the range was fixed at the start
    print("fixed", i)
lst = [1, 2, 3]
out = []
for x in lst:
    out.append(x * 2)
print(out)
# nested for with break out of the inner loop only
for i in range(3):
    for j in range(3):
        if j > i:
            break
        print(i, j)
# loop variable after the loop
for q in range(4):
    pass
print("q", q)
# range with variables and negative step
s, e, st = 10, -2, -4
for i in range(s, e, st):
    print("var step", i)
