# Global and built-in name lookups stay right while namespaces change between
# lookups of the same name: growth, deletion, shadowing and several namespaces
# that hold the same names in different places.

def get_a():
    return a

a = 1
print(get_a())
# Growing the module namespace moves every entry.
for i in range(200):
    globals()["filler%d" % i] = i
print(get_a(), filler0, filler199)
a = 2
print(get_a())
# Deleting and re-adding a name.
del a
try:
    get_a()
except NameError:
    print("a unbound")
a = 3
print(get_a())
# Removing fillers leaves deleted slots along the probe chains.
for i in range(0, 200, 2):
    del globals()["filler%d" % i]
print(get_a(), filler1, filler199)
for i in range(0, 200, 2):
    globals()["filler%d" % i] = -i
print(get_a(), filler0, filler198)

# A global shadowing a built-in, then removed again.
def use_len():
    return len("abc")

print(use_len())
len = lambda s: 99
print(use_len())
del len
print(use_len())

# The same names in namespaces of different sizes and layouts.
code = "r = x + y"
spaces = []
for n in range(6):
    g = {}
    for k in range(n * 7):
        g["pad%d" % k] = k
    g["x"] = n
    g["y"] = 10 * n
    spaces.append(g)
for _ in range(2):
    for g in spaces:
        exec(code, g)
        print(g["r"], end=" ")
    print()
# Change one namespace between runs of the same code.
g = spaces[3]
del g["x"]
g["x"] = 1000
for k in range(40):
    g["more%d" % k] = k
exec(code, g)
print(g["r"])
del g["y"]
try:
    exec(code, g)
except NameError:
    print("y unbound")

# Class bodies look names up in their own namespace first.
z = "global z"
class C:
    print(z)
    z = "class z"
    print(z)
    del z
    print(z)
print(z)
