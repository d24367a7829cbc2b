# Positions are code points: find, rfind, index and count over text that mixes
# ASCII runs (longer and shorter than eight bytes) with two-, three- and
# four-byte characters.
pieces = ["abcdefghij", "é", "xy", "€", "0123456789abcdef", "😀", "z"]
text = "".join(pieces) * 3
for needle in ["a", "é", "xy", "€0", "😀z", "fé", "z", "q"]:
    print(needle, text.find(needle), text.rfind(needle), text.count(needle), text.find(needle, 5), text.find(needle, 40))
print(text.index("😀"), text.rindex("😀"), len(text), len(text[3:29]), text[28:33])
for start in range(0, 40, 7):
    print(start, text.find("j", start), text.find("€", start, start + 20))
