with a: pass
from m import *
class C: pass
a.f(*b)
def g(): yield 1; yield from a
