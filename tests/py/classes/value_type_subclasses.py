# Instances of subclasses of str, bytes, int, set and dict: the methods,
# subscripts and formatting of the built-in type work on their values.
class W(bytes):
    pass


class S(str):
    def extra(self):
        return 1


class I(int):
    pass


class D(dict):
    pass


class T(set):
    pass


x = W(b'A ')
y = S('h\xe9llo')
z = I(4294967295)
d = D({1: 2})
t = T({1})
tests = ["x[0:1]", "x[0]", "x[1:]", "x.hex()", "x.split()", "y[1]", "y[1:3]", "y[-1]", "str(y)", "y + '!'", "'%s|' % y",
         "y.split('l')", "y.split()", "y.find('l')", "y.encode()", "''.join([y, y])", "'-'.join((S('a'), 'b'))",
         "y.replace('l', 'L')", "y.strip()", "y.startswith('h')", "y.center(9)", "'{}|'.format(y)", "f'{y:>7}|'",
         "y.count('l')", "y.partition('l')", "list(y)", "y * 2", "'l' in y", "y < 'z'", "y.extra()",
         "z + 1", "'%d' % z", "'%x|%o' % (z, z)", "hex(z)", "oct(I(8))", "z.to_bytes(5, 'big')",
         "I(1).to_bytes(1, 'big')", "I(5) * 2", "[1, 2, 3][I(1)]", "'{:>5}|'.format(I(3))", "format(I(3), 'x')",
         "format(z, ',')", "I(3).bit_length()", "str(I(7))", "dict(d)", "D(d)", "d == {1: 2}", "len(t)",
         "(t.add(2), sorted(t))", "sorted(t | {3})", "t.issubset({1, 2, 3})"]
for s in tests:
    try:
        print(s, '=>', repr(eval(s)))
    except Exception as e:
        print(s, '=>', type(e).__name__)
e = {}
e.update(d)
print(e)
