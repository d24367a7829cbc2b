# list, set, dict comprehensions and generator expressions
print([x * x for x in range(6)])
print([x for x in range(10) if x % 3 == 0])
print([(x, y) for x in range(3) for y in range(x)])
print(sorted({x % 4 for x in range(20)}))
d = {x: x * 10 for x in range(4)}
print(sorted(d.items()))
print(sum(x for x in range(101)))
print(list(c.upper() for c in "abc"))
print([[y for y in range(x)] for x in range(4)])
# outer iterable evaluated in the enclosing scope
n = 3
print([n * i for i in range(n)])
# comprehension variable does not leak
x = "outer"
_ = [x for x in range(3)]
print(x)
def f(k):
    return [i + k for i in range(3)]
print(f(10))
print([i for i in [1, 2, 3, 4, 5, 6] if i > 2 if i < 6])
print({k: v for k, v in [("a", 1)]})
g = (i * 2 for i in range(3))
print(next(g), next(g), next(g))
print(any(x > 3 for x in range(5)), all(x > 3 for x in range(5)))
print(max(len(w) for w in ["a", "abc", "ab"]))
