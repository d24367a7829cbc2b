# An integer beyond 64 bits never fits an array element or a packed field:
# its low 64 bits alone must not be stored.
from array import array
import struct
for code, v in (('q', 2**63 + 1), ('q', 2**63), ('q', 2**63 - 1), ('q', -2**63), ('q', -2**63 - 1), ('Q', 2**64 - 1),
                ('Q', 2**64), ('b', 2**64 + 1), ('B', 2**64), ('i', 2**64 + 1), ('I', 2**70), ('h', -2**65), ('Q', -1),
                ('b', 2**40), ('B', 255), ('i', -2**31)):
    try:
        print(code, v, list(array(code, [v])))
    except OverflowError:
        print(code, v, 'OverflowError')
a = array('H', [1, 2])
try:
    a[0] = 2**64 + 1
except OverflowError:
    print('OverflowError', list(a))
for fmt, v in (('<q', 2**64 + 5), ('<Q', 2**64 + 5), ('<b', 2**65), ('<q', -2**63), ('<Q', 2**64 - 1)):
    try:
        print(fmt, struct.pack(fmt, v))
    except Exception:
        print(fmt, 'error')
