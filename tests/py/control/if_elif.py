# if / elif / else chains, constant tests, truth of values
def classify(n):
    if n < 0:
        return "neg"
    elif n == 0:
        return "zero"
    elif n < 10:
        return "small"
    else:
        return "big"

for n in (-5, 0, 3, 9, 10, 100):
    print(n, classify(n))

for v in (0, 1, -1, "", "a", [], [0], (), (1,), {}, {1: 2}, None, True, False):
    if v:
        print(repr(v), "true")
    else:
        print(repr(v), "false")

if 0:
    print("never")
if 1:
    print("always")
if not []:
    print("empty list is false")
x = 5
if x > 3 and x < 10:
    print("in range")
if x < 3 or x > 4:
    print("or works")
if not (x == 5):
    print("wrong")
else:
    print("not works")
y = "a" if x > 2 else "b"
print(y)
y = "a" if x > 20 else "b"
print(y)
print(1 if [] else 2, 3 if [1] else 4)
