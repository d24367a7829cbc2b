// DigitalInOut over the Zephyr GPIO driver. Outputs report the value last written
// (the line is not read back); inputs read the raw line. Every configuration clears
// the line's active-low bit first, so values are never inverted. Driver errors are
// logged and otherwise ignored, except a pull that cannot be set.
#include <zephyr/drivers/gpio.h>
#include <zephyr/sys/printk.h>

#include "shared-bindings/digitalio/DigitalInOut.h"

// Drives one GPIO line per record, keeping direction, value, drive mode and pull in the record
// beside the hardware state. Each change of direction, pull or drive mode goes through one helper
// that configures the whole line anew, so the flags must be complete each time. Construction comes
// first; after deinit the pin pointer is null, and the methods that reach the line must not be
// called because they dereference it.
static int configure(digitalio_digitalinout_obj_t *self, gpio_flags_t flags) {
    // Zephyr requires a GPIO driver's data to begin with the common `gpio_driver_data`, which
    // makes this cast valid.
    struct gpio_driver_data *data = (struct gpio_driver_data *)self->pin->port->data;
    // `gpio_pin_set` honours this bit while `gpio_pin_get_raw` ignores it. Only this line's bit is
    // cleared: pin 12 clears 0x1000 and leaves its neighbours alone.
    data->invert &= ~BIT(self->pin->number);
    return gpio_pin_configure(self->pin->port, self->pin->number, flags);
}

digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t *self,
    const mcu_pin_obj_t *pin) {
    self->pin = pin;
    self->direction = DIRECTION_INPUT;
    self->value = false;
    self->drive_mode = DRIVE_MODE_PUSH_PULL;
    self->pull = PULL_NONE;
    if (!device_is_ready(pin->port)) {
        printk("Port device not ready\n");
        return DIGITALINOUT_INIT_FAILED;
    }
    configure(self, GPIO_INPUT);
    return DIGITALINOUT_OK;
}

bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self) { return self->pin == nullptr; }

// Only forgets the pin; no driver call is made, so the line keeps its last configuration.
void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self) { self->pin = nullptr; }

bool common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t *self, digitalio_pull_t pull) {
    self->direction = DIRECTION_INPUT;
    gpio_flags_t flags = GPIO_INPUT;
    if (pull == PULL_UP) flags |= GPIO_PULL_UP;
    if (pull == PULL_DOWN) flags |= GPIO_PULL_DOWN;
    // The pull is recorded only after the driver accepts it, so a refused pull leaves the earlier
    // one stored. `PULL_NONE` adds no flag.
    if (configure(self, flags) != 0) return false;
    self->pull = (uint8_t)pull;
    return true;
}

void common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t *self, bool value,
    digitalio_drive_mode_t drive_mode) {
    self->direction = DIRECTION_OUTPUT;
    // The line starts at the requested level, so switching makes no glitch.
    self->value = value;
    // Reads the value stored just above to pick the initial level, so that assignment must stay
    // ahead of this call.
    common_hal_digitalio_digitalinout_set_drive_mode(self, drive_mode);
    common_hal_digitalio_digitalinout_set_value(self, value);
}

digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self) {
    return (digitalio_direction_t)self->direction;
}

void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value) {
    if (gpio_pin_set(self->pin->port, self->pin->number, value) != 0) {
        printk("Failed to set value %d\n", value);
    }
    // Stored even if the driver reported an error, so an output reads back what was requested.
    self->value = value;
}

bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self) {
    if (self->direction == DIRECTION_OUTPUT) return self->value;
    // A negative driver error is not 1 and therefore reads as false.
    return gpio_pin_get_raw(self->pin->port, self->pin->number) == 1;
}

void common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t *self,
    digitalio_drive_mode_t drive_mode) {
    // Reusing the stored value keeps the output level when only the drive mode changes: a line
    // last set to true is configured to start high again.
    gpio_flags_t flags = GPIO_OUTPUT | (self->value ? GPIO_OUTPUT_INIT_HIGH : GPIO_OUTPUT_INIT_LOW);
    if (drive_mode == DRIVE_MODE_OPEN_DRAIN) flags |= GPIO_OPEN_DRAIN;
    if (configure(self, flags) != 0) {
        printk("Failed to set drive mode %d\n", drive_mode);
        // Leaves the previous drive mode in the record, so the getter reports the last mode the
        // driver accepted.
        return;
    }
    self->drive_mode = (uint8_t)drive_mode;
}

digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self) {
    return (digitalio_drive_mode_t)self->drive_mode;
}

bool common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t *self, digitalio_pull_t pull) {
    // Goes through the input switch, so setting a pull on an output also turns it into an input.
    return common_hal_digitalio_digitalinout_switch_to_input(self, pull);
}

digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self) {
    return (digitalio_pull_t)self->pull;
}
