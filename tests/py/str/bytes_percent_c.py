# b"%c" takes a code 0-255 or one byte and writes that byte; a byte string is
# cut by bytes; byte strings order against bytearrays.
for t in ("b'%c' % 172", "b'%c' % b'A'", "b'%*c|' % (3, 163)", "b'%c' % bytearray(b'z')", "b'%.1s' % b'a\\x80'", "b'%.2s|' % b'\\xff\\x80\\x81'",
          "b'' < bytearray()", "b'ab' >= bytearray(b'aa')", "b'a' < bytearray(b'b')", "'%.1s' % '\\xe9x'", "'%c' % 233", "b'%-3c|' % 65"):
    try:
        print(t, repr(eval(t)))
    except Exception as e:
        print(t, type(e).__name__)
for t in ("b'%c' % 256", "b'%c' % -1", "b'%c' % b'ab'", "b'%c' % 'a'"):
    try:
        print(t, repr(eval(t)))
    except (TypeError, ValueError, OverflowError) as e:
        print(t, 'error')
