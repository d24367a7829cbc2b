# Widths in %, format, f-strings and center count characters, not bytes.
words = ['ü', 'é€', '中😀', 'a', '']
for w in words:
    print(repr('%-4s|' % w), repr('%4s|' % w), repr('%.1s|' % w))
    print(repr('{:>5}|'.format(w)), repr('{:<5}|'.format(w)), repr('{:^6}|'.format(w)), repr(f'{w:*^7}|'))
    print(repr(format(w, '6')), repr(w.center(4)), repr(w.center(6)), repr(w.center(1)))
print(repr('%4c|' % '€'), repr('%-3c|' % 8364), repr('%5c|' % 0x1f600), repr('%-7.*c|' % (4, '中')))
print(repr('%5r|' % 'ü'), repr('{!r:>6}|'.format('ü')))
