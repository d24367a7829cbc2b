# json: dumps/loads round trips and the output forms shared with CPython.
import json

print(json.dumps([1, 2.5, "a\"b", None, True, False, [], {}]))
print(json.dumps({"k": [1, {"n": None}]}))
print(json.dumps({1: 2}), json.dumps((1, 2)), json.dumps("é\n"))
print(json.dumps([1, 2], separators=(",", ":")), json.dumps({"a": 1}, separators=(";", "=")))
print(json.loads("[1, 2.5, \"x\", null, true, false]"))
print(json.loads(' {"a": [1, {"b": 2}], "c": "d"} ') == {"a": [1, {"b": 2}], "c": "d"})
print(json.loads("1.5e3"), json.loads("-12"), json.loads('"\\u00e9"'), len(json.loads('"\\u00e9"').encode()))
print(json.loads('"tab\\tnl\\nq\\"bs\\\\"'))
print(json.loads(b"[3]"), json.loads(bytearray(b"[4]")))
for bad in ("[1] x", "", "tru", "[", "]", "{[1]: 2}", "@"):
    try:
        json.loads(bad)
        print("parsed", repr(bad))
    except ValueError:
        print("ValueError", repr(bad))
try:
    json.dumps({1, 2})
except TypeError:
    print("TypeError for a set")
deep = "[" * 5000 + "]" * 5000
try:
    json.loads(deep)
    print("parsed deep")
except (RuntimeError, ValueError):
    print("deep nesting refused")
