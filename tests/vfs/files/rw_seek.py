# Reading, writing, seeking and closing text and binary files on the volume.
with open("data.txt") as f:
    print(repr(f.read(4)), repr(f.readline()), repr(f.read()))
    print(f.seek(0), f.tell(), repr(f.readline()))
    print(f.seek(5, 0), repr(f.read(3)), f.tell())
    print(f.seek(0, 2), repr(f.read()))

f = open("data.txt")
print([line for line in f])
f.close()
f.close()  # a second close does nothing

with open("data.txt", "rb") as f:
    b = f.read()
    print(type(b).__name__, len(b), b[:4])
    print(f.seek(-6, 2), f.read())
    print(f.seek(-4, 1), f.read(2))

f = open("new.bin", "wb")
print(f.write(b"\x00\x01\x02" * 10), f.tell())
f.seek(3)
f.write(b"AB")
f.flush()
f.close()
print(open("new.bin", "rb").read()[:8])

f = open("new.txt", "w+")
f.write("hello\nworld\n")
f.seek(0)
print(repr(f.read()))
f.close()

with open("new.txt", "a") as f:
    print(f.tell())
    f.write("more\n")
print(repr(open("new.txt").read()))

with open("new.txt", "r+") as f:
    f.write("J")
    f.seek(0)
    print(repr(f.readline()))

print(repr(open("new.txt", "rb").readlines()))

with open("empty.txt", "w") as f:
    pass
print(repr(open("empty.txt").read()))

# unicode text read by characters
with open("u.txt", "w") as f:
    f.write("h\u00e9llo w\u00f6rld")
with open("u.txt") as f:
    print(f.read(3), f.read())

# reads ahead, then writes and seeks at the position the program sees
with open("new.bin", "r+b") as f:
    print(f.read(3), f.tell())
    f.write(b"ZZ")
    print(f.tell(), f.read(2), f.tell())
    f.seek(-3, 1)
    print(f.read(1))
    f.seek(0)
    print(f.read(10))
with open("data.txt", "rb") as f:
    print(f.readline(), f.tell(), f.read(4), f.tell())
