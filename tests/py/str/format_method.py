# str.format and format().
print('{}-{}'.format(1, 'a'), '{1}{0}{1}'.format('a', 'b'), '{x}{y}'.format(x=1, y=2), '{{}}{}'.format(5))
print('{:5}|{:<5}|{:>5}|{:^5}|{:*^7}|'.format('ab', 'ab', 'ab', 'ab', 'ab'))
print('{:5}|{:<5}|{:^5}|{:=+5}|{:05}|{:+}|{: }'.format(42, 42, 42, 42, -3, 5, 5))
print('{:x}|{:X}|{:#x}|{:b}|{:#b}|{:o}|{:#o}|{:c}|{:d}|{:n}'.format(255, 255, 255, 5, 5, 8, 8, 65, 7, 7))
print('{:,}|{:_}|{:_x}|{:,d}|{:010,}|{:#_b}'.format(1234567, 1234567, 255, -1000, 1234, 10))
print('{!r}|{!s}|{!r:>6}|{:.2}|{:10.3}|'.format('a', 'b', 'c', 'xyz', 'abcdef'))
print('{0:{1}}|{0:>{1}}|'.format('q', 4), '{:{}}|'.format('r', 3))
print(format(255, 'x'), format(255, '#010b'), format(-5), format('s', '>3'), format(12, ''), format(True, 'd'))
print(format(1234567, ','), format(255, '_x'), format(2**70, ','), format(-(2**40), '#x'), '{:>30,}'.format(2**64))
print(f'{1 + 1}', f'{"x"!r}', f'{3:03}', f'{255:#x}')
for fmt, args in [('{}{1}', (1, 2)), ('{1}{}', (1, 2)), ('{', ()), ('}', ()), ('{2}', (1,)), ('{:=5}', ('a',)),
                  ('{:+}', ('a',)), ('{!x}', (1,)), ('{:q}', (1,)), ('{:s}', (1,)), ('{:+c}', (65,))]:
    try:
        print(fmt.format(*args))
    except (ValueError, IndexError, KeyError, NotImplementedError, AttributeError) as e:
        print(type(e).__name__)
