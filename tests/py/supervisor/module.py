import supervisor
print(supervisor.RunReason.AUTO_RELOAD, supervisor.RunReason.STARTUP)
print(supervisor.runtime.run_reason)
print(supervisor.runtime.rgb_status_brightness)
try:
    supervisor.runtime.rgb_status_brightness = 256
except ValueError as e:
    print("ValueError", e)
supervisor.runtime.rgb_status_brightness = 0
print(supervisor.runtime.rgb_status_brightness)
t = supervisor.ticks_ms()
print(0x1FFF0000 <= t < 0x1FFF0000 + 60000)
print(supervisor.SafeModeReason)
print(supervisor.get_setting("NOPE", 5))
try:
    supervisor.set_usb_identification()
except NotImplementedError:
    print("NotImplementedError")
try:
    supervisor.runtime.safe_mode_reason
except NotImplementedError:
    print("NotImplementedError")
try:
    supervisor.runtime.ble_workflow = True
except NotImplementedError:
    print("NotImplementedError")
print(supervisor.runtime.ble_workflow, supervisor.runtime.usb_connected)
print(supervisor.runtime.autoreload)
supervisor.runtime.autoreload = True
print(supervisor.runtime.autoreload)
print(supervisor.status_bar.console, supervisor.status_bar.display)
try:
    supervisor.set_next_code_file(3)
except TypeError as e:
    print("TypeError", e)
print(supervisor.get_previous_traceback())
import usb_cdc
print(usb_cdc.data, usb_cdc.console)
print(usb_cdc.enable(console=True, data=True), usb_cdc.disable())
try:
    usb_cdc.foo
except AttributeError as e:
    print("AttributeError", e)
