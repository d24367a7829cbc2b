# Left and right shifts of negative and positive values across the small-int
# edge and the 32-, 63- and 64-bit edges.
values = [-1, -2, -3, 1, 2, 3, -(1 << 29), (1 << 29) - 1, -(1 << 30), (1 << 30) - 1, -(1 << 30) - 1, 1 << 30,
          -(1 << 31), (1 << 31) - 1, -(1 << 63), 1 << 64]
for v in values:
    print(v, [v << n for n in (0, 1, 29, 30, 31, 32, 33, 63, 64)])
    print(v, [v >> n for n in (0, 1, 30, 31, 32, 63, 64, 100)])
print(-1 << 31, -1 << 30, -3 << 31, -5 << 29, (-1) << 32)
x = -1
x <<= 31
print(x)
