# The measured loops. On the board: a DigitalInOut output and the board SPI bus with
# a shift register selected on D7. On CPython: the same loops over plain functions
# and an object with a property, so the figures compare the call paths.
import sys
import time

calls = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
try:
    import board, digitalio
    pin = digitalio.DigitalInOut(board.D3)
    pin.switch_to_output(False)
    cs = digitalio.DigitalInOut(board.D7)
    cs.switch_to_output(True)
    spi = board.SPI()
    spi.try_lock()
    spi.configure(baudrate=8000000)
    clock = time.monotonic_ns
except ImportError:
    class Pin:
        def __init__(self):
            self._value = False

        @property
        def value(self):
            return self._value

        @value.setter
        def value(self, v):
            self._value = bool(v)

    class Bus:
        def write_readinto(self, out, into):
            into[:] = out

    pin, cs, spi = Pin(), Pin(), Bus()
    clock = time.monotonic_ns


def toggles(n):
    p = pin
    for i in range(n):
        p.value = True
        p.value = False


def transfers(n):
    out = bytes(range(256)) * 4
    into = bytearray(1024)
    cs.value = False
    for i in range(n):
        spi.write_readinto(out, into)
    cs.value = True


def per_call(fn, n, per_iteration):
    start = clock()
    fn(n)
    return (clock() - start) / 1000 / (n * per_iteration)


print("pin.value=", per_call(toggles, calls, 2))
print("spi.write_readinto(1KiB)", per_call(transfers, max(calls // 20, 10), 1))
