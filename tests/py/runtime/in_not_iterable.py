# `in` with a right operand that cannot be iterated names the operand's type.
for rhs in (5, 2 ** 40, 1.5, None):
    try:
        print(1 in rhs)
    except TypeError as e:
        print('TypeError', e)
try:
    print(1 not in 5)
except TypeError as e:
    print('TypeError', e)
print(1 in [1], 1 in (2,), 'a' in 'abc', 3 in range(5))
