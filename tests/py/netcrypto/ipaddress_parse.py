# IPv4 address objects from text, ints and packed bytes; equality, hashing and
# the refused forms.
import ipaddress

a = ipaddress.ip_address("192.168.1.2")
print(a, a.packed, type(a).__name__)
print(ipaddress.IPv4Address(b"\x0a\x00\x00\x01"), ipaddress.IPv4Address(bytearray([127, 0, 0, 1])))
# An int's bytes are taken lowest first.
print(ipaddress.ip_address(0x0201A8C0), ipaddress.ip_address(0x0201A8C0) == a)
print(ipaddress.IPv4Address("10.0.0.1") == ipaddress.IPv4Address(b"\x0a\x00\x00\x01"), a == "192.168.1.2", a != a)
print(hash(a) == hash(a.packed), {a: 1}[ipaddress.ip_address("192.168.1.2")])
for text in ["1.2.3", "1.2.3.4.5", "1..2.3", "a.b.c.d", "256.1.1.1", "1.2.3.4 ", "", "1.2.3.-4"]:
    try:
        ipaddress.ip_address(text)
        print("accepted", text)
    except ValueError as e:
        print(repr(text), e)
for bad in [1.5, None, b"\x01\x02\x03\x04"]:
    try:
        ipaddress.ip_address(bad)
    except ValueError as e:
        print("ValueError", e)
for bad in [b"\x01\x02\x03", bytes(5)]:
    try:
        ipaddress.IPv4Address(bad)
    except ValueError as e:
        print("ValueError", e)
