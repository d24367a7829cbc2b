# repr and quoting of str and bytes.
for s in ["it's", 'say "hi"', 'both \' and "', '\x7f', 'é', 'tab\there', 'nl\n', '\\', '\x00\x1f', '\xa0\xad', 'ünï ☺', '\u2028']:
    print(repr(s))
for b in [b"it's", b'\x00\xff', b'a\nb', b'\\', b'q"', bytes(range(30, 35))]:
    print(repr(b))
print(str(b'ab'), [b'x', 'y'], ('é',))
print(len('héllo'), len('héllo'.encode()), 'héllo'[1], 'héllo'[-4:-1])
for i, c in enumerate('añ☺'):
    print(i, c, ord(c))
