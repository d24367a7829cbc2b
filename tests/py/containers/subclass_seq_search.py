# index, count and remove on instances of list and tuple subclasses.
class W(list):
    pass


class T(tuple):
    pass


w = W([1, 2, 1, 3])
t = T((1, 2, 1, 3))
for s in (w, t):
    print(s.count(1), s.index(2), s.index(1, 1), s.index(3, 0, 4), 2 in s)
    try:
        s.index(7)
    except ValueError:
        print('ValueError')
w.remove(2)
print(w, len(w), w == [1, 1, 3])
