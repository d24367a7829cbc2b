# int.to_bytes and int.from_bytes.
print((1).to_bytes(2, 'big'), (1).to_bytes(2, 'little'), (0).to_bytes(0, 'big'))
print((65535).to_bytes(2, 'big'), (2**64 - 1).to_bytes(8, 'little'), (2**70 + 5).to_bytes(10, 'big'))
print((-1).to_bytes(2, 'big', signed=True), (-129).to_bytes(2, 'little', signed=True))
print((127).to_bytes(1, 'big', signed=True), (-128).to_bytes(1, 'big', signed=True))
print(int.from_bytes(b'\x01\x00', 'little'), int.from_bytes(b'\x01\x00', 'big'))
print(int.from_bytes(b'\xff' * 12, 'big'), int.from_bytes(bytes(range(1, 20)), 'little'))
print(int.from_bytes(b'', 'big'), int.from_bytes(b'\x00\x00\x00\x00\x40', 'little'))
print(int.from_bytes(bytearray(b'\x12\x34'), 'big'))
for v, n, s in [(256, 1, False), (-1, 4, False), (128, 1, True), (-129, 1, True), (2**64, 8, False)]:
    try:
        v.to_bytes(n, 'big', signed=s)
    except OverflowError:
        print('OverflowError', v, n)
