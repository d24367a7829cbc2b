# %c takes an integer code or a one-character string.
for arg in ('ab', '', 2.5, [1], b'a'):
    try:
        print('%c' % (arg,))
    except TypeError as e:
        print('TypeError', e)
print('%c%c%c' % ('é', 65, 0x20ac))
