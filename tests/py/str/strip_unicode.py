# Stripping with a set of characters that are not all ASCII removes whole
# characters, never a part of one.
cases = [
    ("é", "è"), ("èé", "è"), ("éè", "è"), ("ééxéé", "é"), ("aéb", "ab"), ("€x€", "€"),
    ("€x€", "x€"), ("ü", "ü"), ("", "é"), ("xyz", "é"), ("日本語日", "日"), ("a日b", "日ab"),
    ("😀ok😀", "😀"), ("😀ok😀", "o😀"), ("é é", " é"),
]
for s, chars in cases:
    print(repr(s.strip(chars)), repr(s.lstrip(chars)), repr(s.rstrip(chars)))
print(b"\xc3\xa9".strip(b"\xc3"), "  x  ".strip(), "xxaxx".strip("x"))
