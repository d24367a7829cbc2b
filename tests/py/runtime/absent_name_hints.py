# A built-in name read from module code is first missed in the module's
# globals; that miss is remembered. Each way of putting the name into the
# globals later must make the next read see it, including stores that happen
# between two reads of the same name and copies of whole namespaces.

def use_chr():
    return chr(66)

def use_ord():
    return ord("A")

def use_len():
    return len("abc")

def use_pow():
    return pow(2, 3)

def use_abs():
    return abs(-4)

def use_hex():
    return hex(255)

def twice(f):
    # The second read of the name takes the remembered miss.
    return f(), f()

print(twice(use_chr), twice(use_ord), twice(use_len), twice(use_pow), twice(use_abs))

# A plain store at module level.
chr = lambda n: "chr-global"
print(twice(use_chr))
del chr
print(twice(use_chr))

# A store through globals().
globals()["ord"] = lambda s: "ord-globals"
print(twice(use_ord))
del globals()["ord"]
print(twice(use_ord))

# A store by exec into these globals.
exec("len = lambda s: 'len-exec'", globals())
print(twice(use_len))
exec("del len", globals())
print(twice(use_len))

# A star import (math.pow gives a float).
from math import *
print(twice(use_pow))
del pow
print(twice(use_pow))

# A store by a function declaring the name global.
def make_abs_global():
    global abs
    abs = lambda x: "abs-global"

print(twice(use_abs))
make_abs_global()
print(twice(use_abs))
del abs
print(twice(use_abs))

# A store through the module object.
import __main__ as main
print(twice(use_hex))
main.hex = lambda n: "hex-module-attr"
print(twice(use_hex))
del main.hex
print(twice(use_hex))

# Storing into the built-in namespace itself.
import builtins
saved = builtins.hex
builtins.hex = lambda n: "hex-builtins"
print(twice(use_hex))
builtins.hex = saved
print(twice(use_hex))

# Other namespaces: code run in fresh dicts, a name added between reads in a
# loop, and dicts made as copies of a dict that holds the name.
code = compile("r = []\nfor i in range(3):\n    r.append(chr(65 + i))\n    if i == 1:\n        g['chr'] = lambda n: '*'\n", "<s>", "exec")
for n in range(3):
    g = {"pad%d" % k: k for k in range(n * 9)}
    g["g"] = g
    exec(code, g)
    print(n, g["r"])

src = {"chr": lambda n: "copied"}
probe = compile("r = (chr(67), chr(68))", "<p>", "exec")
for n in range(4):
    g = {}
    exec(probe, g)
    print("fresh", g["r"])
    g = src.copy()
    exec(probe, g)
    print("copy", g["r"])
    g = dict(src)
    exec(probe, g)
    print("dict()", g["r"])
    g = {}
    g.update(src)
    exec(probe, g)
    print("update", g["r"])

# A namespace holding a key that is not interned: looked up by value.
def use_divmod():
    return divmod(7, 2)

print(twice(use_divmod))
globals()[1] = "one"
print(twice(use_divmod))
globals()["div" + "mod".lower()] = lambda a, b: "divmod-by-value"
print(twice(use_divmod))
del globals()["divmod"]
del globals()[1]
print(twice(use_divmod))

# Names missing everywhere still raise, before and after other names appear.
def use_missing():
    return missing_name

for k in range(2):
    try:
        use_missing()
    except NameError:
        print("NameError", k)
missing_name = "now here"
print(use_missing())
