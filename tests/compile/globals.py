def f(a): global g; g = a; del g; return g
