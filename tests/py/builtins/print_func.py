# print: separators, end, file and flush.
import sys
import io

print(1, 2, 3)
print(1, 2, 3, sep="-")
print("a", "b", sep="", end="!\n")
print()
print("no newline", end="")
print(" ...then one")
buf = io.StringIO()
print("to a buffer", 5, file=buf)
print(repr(buf.getvalue()))
print("flushed", flush=True)
sys.stdout.write("written\n")
print(*[1, 2], sep=", ")
print(None, True, 1.5, "s", b"b", [1], (1,), {1: 2})
