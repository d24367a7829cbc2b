# The time module's own rules: normalising mktime, the 2000 limit, no real-time
# clock, sleep's rounding and argument errors, struct_time.
import time

for t in [(2000, 13, 1, 0, 0, 0), (2001, 1, 0, 0, 0, 0), (2003, 3, 1, -1, 0, 0), (2004, 2, 29, 24, 0, 0),
          (2010, 6, 15, 12, 61, -5), (2020, 0, 1, 0, 0, 0), (2099, 12, 31, 23, 59, 60)]:
    print(time.mktime(t + (0, 1, -1)))
print(time.mktime((2000, 1, 1, 0, 0, 0, 3, 300, 1)))  # weekday, year day and DST are ignored
t = time.localtime(946684800)
print(t, t.tm_wday, t.tm_yday, t[0], len(t))
print(time.localtime(2e9)[:3])  # a float is truncated to whole seconds
print(time.localtime(4102444800).tm_year)
print(time.mktime(time.localtime(1234567890)))
s = time.struct_time((2024, 2, 29, 1, 2, 3, 3, 60, -1))
print(s.tm_mday, tuple(s) == (2024, 2, 29, 1, 2, 3, 3, 60, -1), time.mktime(s))


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


err(lambda: time.localtime(946684799))
err(lambda: time.localtime(-1))
err(lambda: time.localtime(2 ** 32))
err(lambda: time.localtime())
err(lambda: time.localtime(None))
err(lambda: time.time())
err(lambda: time.mktime((1999, 12, 31, 23, 59, 59, 0, 1, -1)))
err(lambda: time.mktime((2000, 1, 1)))
err(lambda: time.mktime([2000, 1, 1, 0, 0, 0, 0, 1, -1]))
err(lambda: time.struct_time((1, 2, 3)))
err(lambda: time.sleep(-1))
err(lambda: time.sleep(-0.0004))
start = time.monotonic_ns()
time.sleep(0.0004)
print(time.monotonic_ns() - start < 5000000)
start = time.monotonic()
time.sleep(0.02)
print(0.015 < time.monotonic() - start < 0.5)
print(type(time.monotonic()).__name__, type(time.monotonic_ns()).__name__)

# The 32-bit seconds end in 2106: later times (however given) are out of range,
# never wrapped round to earlier ones; huge sleeps are too large, not negative.
last = time.localtime(2 ** 32 - 1)
print(last[:6], time.mktime(last), time.mktime((2200, 1 - 1200, 1, 0, 0, 0, 0, 1, -1)))
err(lambda: time.mktime(last[:5] + (last[5] + 1,) + last[6:]))
print(time.mktime((2000, 1, 1, 0, 0, 2 ** 30, 0, 1, -1)), time.mktime((2100, 1, -36524, 0, 0, 0, 0, 1, -1)))
for t in [(10 ** 6, 1, 1, 0, 0, 0), (2107, 1, 1, 0, 0, 0), (2000, 10 ** 6, 1, 0, 0, 0), (2000, 1, 10 ** 9, 0, 0, 0),
          (2000, 1, 1, 2 ** 30, 0, 0), (2000, 1, 1, 0, 0, -1), (2000, -1, 1, 0, 0, 0), (2 ** 31 - 1, 1, 1, 0, 0, 0)]:
    err(lambda: time.mktime(t + (0, 1, -1)))
err(lambda: time.sleep(1e30))
err(lambda: time.sleep(float("inf")))
err(lambda: time.sleep(float("nan")))
err(lambda: time.sleep(-1e30))
