def f(x):
  def g(y=1): nonlocal x; x = y; del x; return x
  return g
