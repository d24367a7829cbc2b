# hex and oct take one integer: a tuple is not taken as the argument list.
for x in (255, -8, 0, 2 ** 70, -(2 ** 33), True):
    print(hex(x), oct(x), bin(x))
for x in ((5,), (0,), 'a', 1.5, [1]):
    for f in (hex, oct):
        try:
            print(f(x))
        except TypeError:
            print('TypeError')
