# methods, bound methods and calls through attributes
class Counter:
    def __init__(self, start=0):
        self.n = start
    def inc(self, by=1):
        self.n += by
        return self
    def get(self):
        return self.n

c = Counter()
c.inc().inc(5).inc(by=2)
print(c.get())
m = c.inc
m()
print(c.n)
print(Counter.get(c))
f = Counter(10).get
print(f())
lst = []
app = lst.append
for i in range(3):
    app(i)
print(lst)
print("a,b,c".split(","), " x ".strip())
class A:
    def m(self, *args, **kw):
        return args, sorted(kw)
a = A()
print(a.m(), a.m(1, 2), a.m(*[3], k=1), a.m(**{"z": 0}))
print(A.m(a, 9))
class B(A):
    def m(self, *args, **kw):
        return ("B", super().m(*args, **kw))
print(B().m(1, y=2))
