# json: the lenient reader and stream input (differs from CPython on purpose).
import json
import io

print(json.loads("[1 2 3]"), json.loads('{"a" 1}'), json.loads("[1}"))
print(json.load(io.StringIO("[1] x")))
print(json.load(io.StringIO('{"k": [true, null]} trailing')))

class Chunks:
    # readinto-only object: gets the data in pieces
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.buffers = set()
    def readinto(self, buf):
        self.buffers.add(type(buf).__name__)
        n = min(len(buf), 5, len(self.data) - self.pos)
        buf[:n] = self.data[self.pos:self.pos + n]
        self.pos += n
        return n

c = Chunks(b'{"long": "' + b"x" * 150 + b'", "n": [1, 2, 3]}')
v = json.load(c)
print(len(v["long"]), v["n"], sorted(c.buffers))
out = io.StringIO()
json.dump({"a": [1, 2]}, out)
print(out.getvalue())
