# The shared str/bytes methods.
s = 'Hello, wörld'
print(len(s), s[7], s[-1], s[3:9], s[:-3], s[8:], s[100:], s[-100:2])
print(s.find('o'), s.rfind('o'), s.find('ö'), s.find('x'), s.find('l', 4), s.find('l', -3, -1), s.index('w'))
print(s.rindex('l'), s.count('l'), s.count(''), 'aaaa'.count('aa'), s.count('l', 3, 9))
print(','.join(['a', 'b', 'c']), '-'.join('xyz'), ''.join([]), b'+'.join([b'1', bytearray(b'2')]))
print('a,b,,c'.split(','), ' a  b '.split(), 'a b c d'.split(None, 2), '  a b  '.split(None, 1))
print('a,b,c'.split(',', 1), 'a,b,c'.rsplit(',', 1), 'a,b,c'.rsplit(','), 'x'.split('x'))
print('a\nb\r\nc\rd'.splitlines(), 'a\nb\n'.splitlines(True), ''.splitlines(), 'end'.splitlines())
print(s.startswith('Hell'), s.startswith(('x', 'He')), s.endswith('rld'), s.startswith('llo', 2), s.endswith('o', 0, 5))
print(repr('  x y \t\n'.strip()), repr('xxhixx'.strip('x')), repr('  a '.lstrip()), repr('  a '.rstrip()), repr('   '.strip()))
print('aaa'.replace('a', 'bb'), 'abcabc'.replace('bc', 'X', 1), 'abc'.replace('', '-'), ''.replace('', 'x'))
print('abc'.replace('', '-', 2), 'héllo'.replace('', '.'), 'abc'.replace('abcd', 'x'), 'aaa'.replace('a', ''))
print('a=b=c'.partition('='), 'a=b=c'.rpartition('='), 'abc'.partition('x'), 'abc'.rpartition('x'))
print(repr('ab'.center(6)), repr('abc'.center(2)), 'MiXeD 12'.lower(), 'MiXeD 12'.upper())
print(' \t'.isspace(), ''.isspace(), 'abC'.isalpha(), 'a1'.isalpha(), '123'.isdigit(), 'AB1'.isupper(), 'ab'.islower(), '12'.islower())
print('héllo'.encode(), b'h\xc3\xa9llo'.decode(), bytes('abc', 'utf-8'), str(b'xyz', 'utf-8'))
print(b'abc'.hex(), b'\x01\xff'.hex(), bytes.fromhex('01 ff 20'), b'a b'.split(), b'abc'.find(b'c'))
print('ab' + 'cd', 'ab' * 3, 'ab' * 0, 3 * 'x', 'b' in 'abc', 'd' in 'abc', b'b' in b'abc', '' in 'x')
print('abc' < 'abd', 'b' > 'abc', 'a' <= 'a', b'ab' < b'b', 'a' == 'a', 'a' == b'a', 'é' > 'z')
print(list('añb'), list(b'ab'), bytes(3), bytes([1, 2, 255]), bytes(b'xy'), bytes(), str(), str(12), str([1, 'a']))
print(hash('abc') == hash('ab' + 'c'), {'ab' + 'c': 1}['abc'])
for f in [lambda: 'abc'.index('z'), lambda: 'a'.split(''), lambda: 'a'.partition(''), lambda: bytes([256]),
          lambda: bytes.fromhex('0g'), lambda: bytes.fromhex('1'), lambda: 'abc'[5], lambda: bytes('x')]:
    try:
        f()
    except Exception as e:
        print(type(e).__name__)
