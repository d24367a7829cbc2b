# join over interned and heap strings, tuples, iterators, bytes and
# bytearray items, and the type errors.
heap = "%s-%d" % ("abc", 12)
print("|".join(["", "x", heap, "append", heap * 3, ""]))
print(", ".join(("a", "b")), "".join(iter(["p", "q", heap])), "-".join([]), "-".join(["only"]))
print(b"/".join([b"a", bytearray(b"bc"), b""]), bytearray(b"+").join([b"x", b"y"]))
for bad in (["a", b"b"], [b"a", "b"], ["a", 1]):
    for sep in ("", b""):
        try:
            sep.join(bad)
            print("joined")
        except TypeError as e:
            print("TypeError")
