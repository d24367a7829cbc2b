// Host-side hooks of the simulated peripherals, for device models: the world drives
// GPIO inputs and watches lines, I2C and SPI targets attach to the board's buses, and
// every pin change and bus transaction lands in one time-stamped trace.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <zephyr/drivers/spi.h>

// ---- Trace ----------------------------------------------------------------------
// Appends "<microseconds of kernel time> <text>" to the trace.
void vx_trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Calls `line` for every trace line in order (with the trace lock held).
void vx_trace_each(void (*line)(const char *text, void *ctx), void *ctx);
void vx_trace_clear(void);

// ---- GPIO -----------------------------------------------------------------------
// Ports 0 and 1, lines 0-31; names as P0_07.
enum { VX_LEVEL_FLOAT = -1 };
// What the outside world drives on a line: 0, 1 or VX_LEVEL_FLOAT.
void vx_gpio_drive(int port, int line, int level);
// The level a line has now (outputs, pulls and the world's drive combined).
int vx_gpio_level(int port, int line);
// Human-readable configuration: "input", "input pull-up", "output", ...
const char *vx_gpio_mode(int port, int line);
// Whether the firmware configured the line as an output.
bool vx_gpio_is_output(int port, int line);
// Parses "P0_07" or a board name ("D10", "LED"); false when unknown.
bool vx_pin_parse(const char *name, int *port, int *line);
void vx_pin_name(int port, int line, char out[8]);

// ---- I2C ------------------------------------------------------------------------
// A target on the board I2C bus. `write` and `read` handle one message each (every
// message starts with a start or repeated start) and return 0 or a negative errno
// (a NACK is -EIO); `stop` ends a transfer.
struct vx_i2c_target {
    uint16_t address;
    int (*write)(struct vx_i2c_target *t, const uint8_t *data, size_t len);
    int (*read)(struct vx_i2c_target *t, uint8_t *data, size_t len);
    void (*stop)(struct vx_i2c_target *t);
    // Injected faults: the next `fail_count` transfers fail with `fail_errno`.
    int fail_count;
    int fail_errno;
    struct vx_i2c_target *next;
};
void vx_i2c_attach(struct vx_i2c_target *t);
void vx_i2c_detach(struct vx_i2c_target *t);
struct vx_i2c_target *vx_i2c_find(uint16_t address);

// ---- SPI ------------------------------------------------------------------------
// A target on the board SPI bus, selected while its chip-select line is at
// `cs_active` (usually 0). `exchange` gets one MOSI byte and returns the MISO byte.
struct vx_spi_target {
    const char *name;
    int cs_port, cs_line, cs_active;
    uint8_t (*exchange)(struct vx_spi_target *t, uint8_t mosi, const struct spi_config *config);
    struct vx_spi_target *next;
};
void vx_spi_attach(struct vx_spi_target *t);
void vx_spi_detach(struct vx_spi_target *t);
// Slows the bus: every transferred byte takes this much kernel time (0: instant).
void vx_spi_set_byte_time_us(uint32_t us);
