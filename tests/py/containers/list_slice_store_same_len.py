# Equal-length slice stores: from another list, from a tuple, from the list itself.
a = list(range(10))
a[2:5] = [20, 30, 40]
print(a)
a[0:3] = a[7:10]
print(a)
b = list(range(8))
b[1:4] = b          # longer: grows
print(b)
c = list(range(6))
c[0:6] = c          # the whole list from itself
print(c)
d = list(range(6))
d[:3] = d[3::-1][:3]
print(d)
e = [1, 2, 3, 4]
e[1:3] = (7, 8)
print(e)
f = [1, 2, 3]
f[0:0] = []
print(f)
g = list(range(9))
for k in range(1, 9):
    g[:k + 1] = g[k::-1]
print(g)
