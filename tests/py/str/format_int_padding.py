# Zero padding with digit groups, left adjustment against zero fill,
# negative `*` widths, and precision with zero fill.
for v in (1234567, -1234567, 5, -5, 0, 2 ** 40):
    print(format(v, '012_'), format(v, '012,'), format(v, '013_'), format(v, '011,'), format(v, '=12_'),
          format(v, '0=12,'))
for v in (0x12345, -0x1234, 255):
    print(format(v, '012_x'), format(v, '#012_x'), format(v, '011_b'), format(v, '016_o'))
print(repr(format(-255, '0<8_')), repr(format(-255, '0^9_')), repr(format(5, '0>8_')), repr(format(5, '0=8_')))
print(repr('%-04x|' % 6), repr('%-05d|' % -3), repr('%0-6.1f|' % 2.5), repr('%-0*.0E|' % (8, 20)))
print(repr('%*d|' % (-4, 3)), repr('%*s|' % (-5, 'ab')), repr('%-*d|' % (-4, 3)), repr('%*.2f|' % (-7, 1.5)))
print(repr('%.2d' % -1), repr('%0+.5i|' % -11), repr('%#0*.5X|' % (2, -4)), repr('%08.5d' % -11),
      repr('%06.3d|' % 7), repr('%-8.3d|' % -7), repr('%8.3d|' % -7), repr('%03.5d' % -1), repr('%.3d' % -2 ** 40))
print(repr('{:08.1s}|'.format('_')), repr('{:012.1s}|'.format('中_ ')), repr('{:05}|'.format('ab')), repr(f'{"x":03}|'))
print(repr(b'%-4s|' % b'\xc3\xbc'), repr(b'%4s|' % b'\xbc'), repr(b'%5s|' % b'ab'))
