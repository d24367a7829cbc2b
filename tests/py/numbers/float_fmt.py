# Single-precision floats: repr is the shortest text (from six digits up to
# int(1e10) is 10000001024: the object word keeps 1e10 without its two lowest mantissa bits.
# nine) that reads back to the same object word.
print(0.1, 1.0, -0.0, 1e16, 1e15, 123.0, 1.5e-07, 0.0001, 2.5, 1 / 4, 1e10)
print(float('inf'), float('-inf'), float('nan'), float('  -inf '), float(' 12.5 '), float('1_0.5'))
print(1 / 3, 2 / 3, 0.1 + 0.2, 1.1 * 1.1, 100 / 7, 123456789.0, 3.4e38, 12345.678)
print(float('1e200'), float('1e-130'), float('-1e-130'), float('1e99999999999999999999'), float('-1e-99999999999999'))
x = float('nan')
print(x == x, x is x, 1 == 1.0, 2**30 == 2.0**30, 0.5 < 1, -0.0 == 0.0)
print(round(2.5), round(3.5), round(-2.5), type(round(2.5)).__name__, round(1.25, 1), round(123.456, -1))
print(round(1.5, 400), round(1.5, -400), round(0.5, 10**9), round(-7.0, -10**9), round(float('inf'), 3))
print('%.2f|%e|%g|%5.1f|%-8.3e|%+g' % (3.14159, 12345.678, 1e-05, 2.25, 0.5, 1.0))
print('{:.3f}|{:10.2e}|{:%}|{:+.1f}|{}|{:g}|{:08.2f}|{:E}'.format(2.0, 1234.5, 0.25, 2.25, 1.5, 100.0, -3.5, 1.0))
print(7.5 // 2, 7.5 % 2, -7.5 // 2, -7.5 % 2, 7.5 % -2, divmod(7.5, 2), divmod(-1.0, 3))
print(abs(-2.5), -(-1.5), 2 ** 0.5, 10 ** -1, 2.0 ** 3, type((-1) ** 0.5).__name__)
print(int(2.9), int(-2.9), int(1e10), float(2**40), float(True), float('1.5e3'))
print(1j, 1 + 2j, (1 + 2j) * (3 - 1j), complex('1+2j'), complex(2), abs(3 + 4j), (1 + 2j) / (1 + 2j), complex(1, 2) - 1)
import math
print(math.pi, math.e, math.sqrt(16), math.floor(-0.5), math.ceil(1.2), math.trunc(-3.7), math.frexp(8.0), math.modf(2.5))
print(math.isnan(x), math.isinf(float('-inf')), math.isfinite(1.0), math.fabs(-3.0), math.copysign(2, -0.0), math.fmod(7.0, 3.0))
print(abs(math.log(8, 2) - 3) < 1e-5, math.log(1), math.exp(0), math.degrees(math.pi), math.ldexp(1.0, 10))
for f in [lambda: math.sqrt(-1), lambda: math.log(0), lambda: math.log(8, 1), lambda: 1.0 / 0, lambda: 1.0 % 0.0]:
    try:
        f()
    except (ValueError, ZeroDivisionError) as e:
        print(type(e).__name__, e)
