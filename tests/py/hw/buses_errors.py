# Bus rules without any device attached: locks, ranges, argument types, absent
# devices and deinitialised objects.
import board, busio, digitalio, rotaryio, sdcardio
from corvane_bus_device import I2CDevice, SPIDevice


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


i2c, spi, uart = board.I2C(), board.SPI(), board.UART()
err(lambda: busio.I2C(board.SCL, board.SDA))
err(lambda: busio.SPI(board.SCK, board.MOSI))
err(lambda: busio.UART(board.TX, board.RX))
err(lambda: i2c.scan())
err(lambda: i2c.probe(0x40))
err(lambda: i2c.writeto(0x40, b"x"))
err(lambda: spi.write(b"x"))
err(lambda: spi.configure(baudrate=1000000))
print(i2c.try_lock(), i2c.scan(), i2c.probe(0x40))
err(lambda: i2c.writeto(0x40, b"x"))
err(lambda: i2c.readfrom_into(0x40, bytearray(4), start=2, end=2))
err(lambda: i2c.writeto_then_readfrom(0x40, b"\x00", bytearray(2), in_start=5))
err(lambda: i2c.readfrom_into(0x40, b"read-only"))
i2c.unlock()
err(lambda: I2CDevice(i2c, 0x10))
err(lambda: I2CDevice(i2c, 0x80, probe=False))
print(type(I2CDevice(i2c, 0x10, probe=False)).__name__, i2c.try_lock())
i2c.unlock()

print(spi.try_lock(), spi.frequency)
for kw in [dict(polarity=2), dict(phase=-1), dict(bits=16), dict(bits=7), dict(baudrate=0)]:
    err(lambda: spi.configure(**kw))
spi.configure(baudrate=2000000, polarity=1, phase=1, bits=9)
print(spi.frequency)
err(lambda: spi.write_readinto(bytearray(4), bytearray(3)))
err(lambda: spi.write_readinto(b"abcd", bytearray(4), out_start=1))
buf = bytearray(b"\x01\x02\x03\x04")
spi.write(b"")
spi.readinto(buf, start=1, end=3)
print(buf.hex())  # no device answers: the line reads high
spi.readinto(buf, write_value=0x55)
print(buf.hex())
spi.unlock()
err(lambda: SPIDevice(spi, board.D7))
err(lambda: SPIDevice(spi, None, polarity=3))

print(uart.timeout, uart.in_waiting)
uart.timeout = 0
print(uart.timeout, uart.read(4), uart.write(b"hi"))
uart.timeout = None
err(lambda: setattr(uart, "timeout", -1))

# The board's buses are never deinitialised: they stay usable.
i2c.deinit()
spi.deinit()
with i2c:
    print(i2c.try_lock(), i2c.scan())
i2c.unlock()
print(spi.try_lock(), spi.frequency)
spi.unlock()

err(lambda: sdcardio.SDCard(spi, 5))
err(lambda: sdcardio.SDCard(i2c, board.CS))
err(lambda: sdcardio.SDCard(spi, board.CS))
print(spi.try_lock())  # the failed card released the bus
spi.unlock()

err(lambda: rotaryio.IncrementalEncoder(board.D2, 3))
enc = rotaryio.IncrementalEncoder(board.D2, board.D4, divisor=2)
print(enc.position, enc.divisor)
enc.position = -7
enc.divisor = 0
print(enc.position, enc.divisor)
with enc:
    pass
err(lambda: enc.position)
enc.deinit()

# A held bus lock is exclusive: a second try_lock fails and leaves it held, and
# an SD card cannot take the bus from under its holder.
for bus in (i2c, spi):
    print(bus.try_lock(), bus.try_lock(), bus.try_lock())
    bus.unlock()
    print(bus.try_lock())
    bus.unlock()
    bus.unlock()
print(spi.try_lock())
err(lambda: sdcardio.SDCard(spi, board.CS))
err(lambda: spi.write(b"still mine"))
spi.unlock()
print(spi.try_lock())
spi.unlock()
