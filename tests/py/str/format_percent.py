# printf-style formatting.
print('%5.1f|%-4d|%x' % (3.25, 7, 255))
print('%d %i %u' % (1, -2, 3), '%5d|%-5d|%05d|%+d|% d' % (42, 42, -42, 5, 5))
print('%x %X %#x %#X %o %#o' % (255, 255, 255, 255, 8, 8), '%08x' % 48879, '%#010x' % 255)
print('%s %r %s' % ('a', 'b', [1, 'x']), '%.2s|%5s|%-5s|' % ('abcdef', 'ab', 'ab'))
print('%c%c%c' % (72, 'i', 0x263A), '%%', '%(a)s-%(b)d' % {'a': 'x', 'b': 3})
print('%*d|%-*d|%.*s' % (5, 1, 4, 2, 2, 'abcd'), '%d' % 3.99, '%d' % -3.99, '%s' % (1,))
print('%d%%' % 50, '%5s' % None, '%s' % True, '%d' % True, '%r' % 'it\'s')
print(b'%s-%d' % (b'ab', 5), b'%x' % 255, b'%r' % b'q')
print('%3c|' % 'x', '%-3c|' % 65, '%10.3s|' % 'abcdef')
for fmt, args in [('%s %s', (1,)), ('%d', (1, 2)), ('%', ()), ('%(a)s', (1,)), ('%y', 1), ('%c', 'ab'), ('%(a', {'a': 1})]:
    try:
        print(fmt % args)
    except (TypeError, ValueError) as e:
        print(type(e).__name__)
