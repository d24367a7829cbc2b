# Calendar conversion over 2000-2099 against the host's: seconds to date and back.
import time
try:
    import calendar
    to_date, to_seconds = time.gmtime, calendar.timegm
except ImportError:
    to_date, to_seconds = time.localtime, time.mktime

# 1 January of every year, the leap days, month ends and the last second.
stamps = []
for year in range(2000, 2100):
    stamps.append(to_seconds((year, 1, 1, 0, 0, 0, 0, 1, -1)))
    stamps.append(to_seconds((year, 2, 28, 23, 59, 59, 0, 1, -1)))
    stamps.append(to_seconds((year, 12, 31, 12, 30, 15, 0, 1, -1)))
    if year % 4 == 0:
        stamps.append(to_seconds((year, 2, 29, 6, 0, 0, 0, 1, -1)))
stamps.append(4102444799)
bad = 0
for s in stamps:
    t = to_date(s)
    if to_seconds(tuple(t)) != s:
        bad += 1
print(len(stamps), bad)
for s in (946684800, 951782400, 1234567890, 1700000000, 4102444799):
    print(tuple(to_date(s))[:8])
