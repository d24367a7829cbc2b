# Imports from the volume: beside the script, from lib/, packages, .ksb files.
import sys
print(sys.path)
import beside
import beside as again
print(beside.VALUE, again is beside, "beside" in sys.modules)
import pkg.inner.mod
print(pkg.NAME, pkg.helper.H, pkg.inner.I, pkg.inner.mod.M)
from pkg.inner import mod as m
print(m.M, m is pkg.inner.mod)
import pkg.inner as pi
print(pi is pkg.inner)
print(pkg.__path__, pkg.inner.__path__)
import libmod, libpkg
print(libmod.L, libpkg.P, libpkg.__path__)
import nsdir.member
print(nsdir.member.N, hasattr(nsdir, "__file__"), nsdir.__path__)
import both, both_init
print(both.WHICH, both_init.WHICH)
import kmod
print(kmod.K, kmod.__file__)
import kboth
print(kboth.S)
import kpkg
print(kpkg.KP)
for i in range(2):
    try:
        import raises
    except ValueError as e:
        print("raised", e, "raises" in sys.modules)
for name in ("nothere", "pkg.nothere", "beside.nothere", "badmagic", "oldver", "kmagic"):
    try:
        __import__(name)
    except ImportError as e:
        print("ImportError", e)
    except ValueError as e:
        print("ValueError", e)
try:
    from pkg import nothing
except ImportError as e:
    print("ImportError", e)
try:
    import relimp
except ImportError as e:
    print("ImportError", e)
try:
    import deep.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.m
except RuntimeError as e:
    print("RuntimeError", repr(e.args))
try:
    from . import beside
except ImportError as e:
    print("ImportError", e)
import os
os.chdir("lib")
import libpkg.part
print(libpkg.part.P)
sys.path[:] = []
import gc
print(type(gc).__name__)
try:
    import beside
except ImportError as e:
    print("empty sys.path:", e)
