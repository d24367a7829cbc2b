# Global, local and built-in names; imports of built-in modules.
x = 1
def read():
    return x
def write():
    global x
    x = 2
print(read())
write()
print(read())
def shadow():
    len = 5
    return len
print(shadow(), len([1, 2]))
def local_missing():
    try:
        return missing_name
    except NameError as e:
        return str(e)
print(local_missing())
del x
try:
    print(x)
except NameError as e:
    print("NameError:", e)

import sys
print(type(sys).__name__, sys.__name__)
import sys as system
print(system is sys)
from sys import modules
print(type(modules).__name__)
try:
    import no_such_module
except ImportError as e:
    print("ImportError:", e)
try:
    from sys import no_such_name
except ImportError as e:
    print("ImportError:", e)
print(__name__)
