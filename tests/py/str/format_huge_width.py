# A width or precision too large for a machine word does not wrap round to a
# small one: it asks for more memory than the heap has.
for t in ("'{:{}}'.format(1, 4294967295)", "'{:{}}'.format(9, 2 ** 63)", "'{:4294967297}'.format(1)",
          "'%4294967297d' % 1", "'{:{}}|'.format('ab', 5)"):
    try:
        print(repr(eval(t)))
    except MemoryError:
        print('MemoryError')
for items in ([2 ** 31], [256], [-1], [2 ** 40, 1], [-2 ** 70]):
    try:
        print(bytes(items))
    except ValueError:
        print('ValueError')
print(bytes([0, 255, True]))
