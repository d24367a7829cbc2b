# eval, exec and compile
print(eval("1 + 1"))
print(eval("[x * 2 for x in range(3)]"))
y = 10
print(eval("y * 3"))
d = {"a": 5}
print(eval("a + 1", d))
exec("x = 1", d)
print(d["x"], "x" in globals())
exec("def f(n):\n    return n * n\n", d)
print(d["f"](7))
g = {}
l = {}
exec("z = 3", g, l)
print("z" in l, "z" in g)
exec("w = 99")
print(w)
code = compile("q = 4\nr = q * 2", "file", "exec")
ns = {}
exec(code, ns)
print(ns["q"], ns["r"])
ns2 = {}
exec(code, ns2)
print(ns2["r"])
ec = compile("2 ** 5", "f", "eval")
print(eval(ec))
try:
    compile("x", "f", "bad")
except ValueError:
    print("ValueError: bad mode")
try:
    eval("1 +")
except SyntaxError:
    print("SyntaxError")
try:
    exec("raise KeyError('in exec')")
except KeyError:
    print("KeyError from exec")
try:
    eval("1", 5)
except TypeError:
    print("TypeError for globals")
print(eval("len('abc')"))
print(eval(b"3 * 3"))
def scope_test():
    local_v = 5
    return eval("local_v + 1", {"local_v": 1})
print(scope_test())
exec("for i in range(3):\n    print('loop in exec', i)")
src = "def gen():\n    yield 1\n    yield 2\nresult = list(gen())"
ns3 = {}
exec(src, ns3)
print(ns3["result"])
