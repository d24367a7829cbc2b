# json.load over an object with only readinto: the reader may resize the chunk
# it is given or claim more bytes than it holds; parsing reads only what the
# chunk holds now.
import json


class Reader:
    def __init__(self, pieces, change=None):
        self.pieces = list(pieces)
        self.change = change

    def readinto(self, b):
        if not self.pieces:
            return 0
        data = self.pieces.pop(0)
        if self.change == "grow":
            b.extend(b" " * 700)
        elif self.change == "shrink":
            b[len(data):] = b""
        b[0:len(data)] = data
        return len(data) + (1000 if self.change == "claim" else 0)


for change in (None, "grow", "shrink", "claim"):
    try:
        print(change, json.load(Reader([b'{"a": [1, 2', b', 3], "b": "x', b'yz"}'], change)))
    except Exception as e:
        print(change, type(e).__name__, e)
