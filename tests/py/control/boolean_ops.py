# and/or return operands, not, short circuit, comparison chains
print(1 and 2, 0 and 2, 1 or 2, 0 or 2, None or "x", "" and "y")
print(not 1, not 0, not None, not "s")
calls = []
def t(v):
    calls.append(v)
    return v
print(t(0) and t(1), calls)
calls.clear()
print(t(1) or t(2), calls)
calls.clear()
print(t(1) and t(0) and t(5), calls)
calls.clear()
print(t(0) or t(0) or t(3), calls)
print(1 < 2 < 3, 1 < 3 < 2, 3 > 2 > 1, 1 == 1 == 1, 1 < 2 > 1)
calls.clear()
print(t(1) < t(2) < t(0) < t(9), calls)
print(1 in [1, 2], 3 in [1, 2], 3 not in [1, 2], "a" in "cat", "z" not in "cat")
a = [1]
b = a
print(a is b, a is not b, a is [1], None is None)
x = 5
print(0 < x <= 5, 0 < x < 5, x != 5, x == 5.0)
print((1 < 2) + (2 < 3), True + True)
