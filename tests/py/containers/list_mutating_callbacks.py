# Comparisons that change the list being worked on must not crash.
class Evil:
    def __init__(self, lst, v):
        self.lst = lst
        self.v = v

    def __eq__(self, other):
        self.lst.clear()
        return False

    def __lt__(self, other):
        self.lst.append(0)
        return self.v < other.v

lst = []
lst.extend([Evil(lst, i) for i in range(10)])
print(lst.count(1), len(lst))

lst = []
lst.extend([Evil(lst, i) for i in range(10)])
print(5 in lst, len(lst))

lst = []
lst.extend([Evil(lst, i) for i in range(10)])
try:
    lst.index(7)
except ValueError:
    print("ValueError", len(lst))

lst = []
lst.extend([Evil(lst, i) for i in range(5, 0, -1)])
try:
    lst.sort()
    print("sorted")
except ValueError:
    print("ValueError during sort")

def bad_key(x, box=[]):
    box.append(x)
    return x
lst = [3, 1, 2]
def key_that_mutates(x):
    lst.append(x)
    return x
try:
    lst.sort(key=key_that_mutates)
    print("sorted")
except ValueError:
    print("ValueError during sort")
