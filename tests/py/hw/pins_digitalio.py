# Pins, board names, the processor, and DigitalInOut's direction rules.
import board, microcontroller, digitalio
from microcontroller import pin

print(board.LED is board.LED0 is pin.P0_12, board.SCK is board.D10 is pin.P0_07)
print(board.SCK, board.A4, pin.P0_04, pin.P1_31, board.board_id)
print(len([n for n in dir(pin) if n.startswith("P")]))
cpu = microcontroller.cpu
print(type(cpu.uid).__name__, len(cpu.uid), cpu.frequency, cpu.voltage, cpu.temperature)
print(cpu.reset_reason, microcontroller.ResetReason.POWER_ON, microcontroller.RunMode.BOOTLOADER)
print(microcontroller.nvm, microcontroller.watchdog)
microcontroller.on_next_reset(microcontroller.RunMode.NORMAL)
microcontroller.delay_us(10)
microcontroller.disable_interrupts()
microcontroller.disable_interrupts()
microcontroller.enable_interrupts()
microcontroller.enable_interrupts()
print(board.I2C() is board.I2C() is board.FLEXCOMM2(), board.SPI() is board.ARDUINO_SPI(), board.UART() is board.FLEXCOMM3())

a = digitalio.DigitalInOut(board.D3)
b = digitalio.DigitalInOut(board.D3)  # pins are never reported in use
print(a.direction, a.pull, a.value)
a.switch_to_output(True)
print(a.direction, a.value, a.drive_mode, b.value)
a.value = False
print(a.value)
a.switch_to_output(value=True, drive_mode=digitalio.DriveMode.OPEN_DRAIN)
print(a.drive_mode, a.value)
a.drive_mode = digitalio.DriveMode.PUSH_PULL
print(a.drive_mode)
a.direction = digitalio.Direction.INPUT
print(a.direction, a.pull)
a.pull = digitalio.Pull.DOWN
print(a.pull, a.value)
a.pull = digitalio.Pull.UP
print(a.pull, a.value)
a.switch_to_input()
print(a.pull)
a.direction = digitalio.Direction.OUTPUT
print(a.value, a.drive_mode)
with digitalio.DigitalInOut(board.D5) as c:
    c.switch_to_output(True)
    print(c.value)


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


err(lambda: a.pull)
err(lambda: setattr(a, "pull", None))
a.switch_to_input()
err(lambda: a.drive_mode)
err(lambda: setattr(a, "drive_mode", digitalio.DriveMode.PUSH_PULL))
err(lambda: setattr(a, "value", True))
err(lambda: setattr(a, "pull", 1))
err(lambda: a.switch_to_input(pull="up"))
err(lambda: setattr(a, "direction", 1))
err(lambda: digitalio.DigitalInOut(12))
err(lambda: digitalio.DigitalInOut(board.I2C))
err(lambda: microcontroller.on_next_reset(1))
err(lambda: c.value)
err(lambda: c.switch_to_output())
a.deinit()
a.deinit()
err(lambda: a.value)
err(lambda: a.direction)
