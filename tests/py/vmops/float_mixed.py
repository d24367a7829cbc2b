# Float arithmetic of floats with floats and with ints, including ints too
# large for a float to hold exactly, zero divisors, signed zeros, infinities
# and NaN: every combination must give what the float type itself gives.
big = 2 ** 24
values = [0, 1, -1, 3, -7, big - 1, big, big + 1, -big - 1, 2 ** 29 + 1, -(2 ** 30), 2 ** 40 + 3,
          0.0, -0.0, 0.5, -2.25, 1.0e-30, 3.0e30, 16777217.0, float("inf"), -float("inf"), float("nan")]

def show(x):
    if isinstance(x, float):
        return repr(x)
    return "%s:%r" % (type(x).__name__, x)

for a in values:
    row = []
    for b in values:
        if not isinstance(a, float) and not isinstance(b, float):
            continue
        r = [a + b, a - b, a * b]
        try:
            r.append(a / b)
        except ZeroDivisionError:
            r.append("div0")
        c = a
        c += b
        d = a
        d /= b if b else 1
        r.append(c)
        r.append(d)
        row.append(" ".join(show(x) for x in r))
    print(show(a), "|", "; ".join(row))

# Integer results stay integers, with overflow into big ints.
print(show(2 ** 29 + 2 ** 29), show(-(2 ** 30) - 1), show(40000 * 40000), show(7 / 2), show(-7 / 2), show(6 / 3))
try:
    print(1 / 0)
except ZeroDivisionError:
    print("int div0")
try:
    print(1.5 / 0)
except ZeroDivisionError:
    print("float div0 int")
try:
    print(1.5 / -0.0)
except ZeroDivisionError:
    print("float div0 negzero")
print(show(True + 1.5), show(1.5 * False), show(1.5 / True))
