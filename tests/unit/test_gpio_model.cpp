// The simulated GPIO controllers: how the board's configuration and the world's drive
// combine into a line's level, edge interrupts in interrupt context, active-low
// lines, and the nesting interrupt lock built over them.
#include <gtest/gtest.h>
#include <zephyr/devicetree_board.h>
#include <zephyr/drivers/gpio.h>
#include <zephyr/kernel.h>

#include "shared-bindings/microcontroller/__init__.h"
#include "vx/sim.h"

namespace {

// Nothing here resets the controller between tests, so each GpioModel test keeps to its own lines
// (3, 4, 5, 6 with 7, and 8); a test reusing one would start from leftover configuration and
// drive.
const device *port = DEVICE_DT_GET_GPIO1;
// Must name the same controller as port: tests drive through the vx_ calls and read back through
// the driver API.
constexpr int PORT = 1;

// Reads the physical level, so GPIO_ACTIVE_LOW does not affect it.
int level(int line) { return gpio_pin_get_raw(port, gpio_pin_t(line)); }

TEST(GpioModel, InputsFollowTheWorldElseTheirPull) {
    ASSERT_EQ(gpio_pin_configure(port, 3, GPIO_INPUT | GPIO_PULL_UP), 0);
    EXPECT_EQ(level(3), 1);
    vx_gpio_drive(PORT, 3, 0);
    EXPECT_EQ(level(3), 0);
    vx_gpio_drive(PORT, 3, VX_LEVEL_FLOAT);
    EXPECT_EQ(level(3), 1);
    gpio_pin_configure(port, 3, GPIO_INPUT | GPIO_PULL_DOWN);
    EXPECT_EQ(level(3), 0);
    EXPECT_EQ(gpio_pin_configure(port, 3, GPIO_INPUT | GPIO_PULL_UP | GPIO_PULL_DOWN), -ENOTSUP);
    // The refused configuration must leave the earlier pull-down in force.
    EXPECT_STREQ(vx_gpio_mode(PORT, 3), "input pull-down");
}

TEST(GpioModel, PushPullOutputsWinOpenDrainReleases) {
    gpio_pin_configure(port, 4, GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH);
    vx_gpio_drive(PORT, 4, 0);
    EXPECT_EQ(level(4), 1);
    gpio_pin_set_raw(port, 4, 0);
    EXPECT_EQ(vx_gpio_level(PORT, 4), 0);
    gpio_pin_configure(port, 4, GPIO_OUTPUT | GPIO_OPEN_DRAIN | GPIO_OUTPUT_INIT_HIGH);
    EXPECT_EQ(level(4), 0);  // released, and the world pulls it low
    vx_gpio_drive(PORT, 4, VX_LEVEL_FLOAT);
    EXPECT_EQ(level(4), 1);
    gpio_pin_set_raw(port, 4, 0);
    // The world no longer drives the line, so this low comes from the open-drain output itself.
    EXPECT_EQ(level(4), 0);
    EXPECT_STREQ(vx_gpio_mode(PORT, 4), "output open-drain");
}

TEST(GpioModel, ActiveLowLinesInvertLogicalValues) {
    gpio_pin_configure(port, 5, GPIO_OUTPUT_INACTIVE | GPIO_ACTIVE_LOW);
    EXPECT_EQ(level(5), 1);  // inactive on an active-low line is a high level
    gpio_pin_configure(port, 5, GPIO_OUTPUT_LOW | GPIO_ACTIVE_LOW);
    EXPECT_EQ(level(5), 0);  // a physical initial level stays as it is
    gpio_pin_set(port, 5, 1);
    EXPECT_EQ(level(5), 0);
    EXPECT_EQ(gpio_pin_get(port, 5), 1);
    // Configuring without GPIO_ACTIVE_LOW ends the inversion, so the logical and raw reads must
    // agree at whichever level the line has.
    gpio_pin_configure(port, 5, GPIO_OUTPUT);
    EXPECT_EQ(gpio_pin_get(port, 5), level(5));
}

struct counter {
    // Must stay the first member: count casts the callback pointer straight back to the counter.
    gpio_callback cb;
    int calls = 0;
    // Starts true and is ANDed on each call, so a single call outside interrupt context leaves it
    // false. With no calls it stays true, so it means something only beside the check on calls.
    bool in_isr = true;
    gpio_port_pins_t pins = 0;
};

void count(const device *, gpio_callback *cb, gpio_port_pins_t pins) {
    counter *c = reinterpret_cast<counter *>(cb);
    c->calls++;
    c->pins |= pins;
    c->in_isr = c->in_isr && k_is_in_isr();
}

TEST(GpioModel, EdgeInterruptsRunCallbacksInInterruptContext) {
    counter c;
    gpio_init_callback(&c.cb, count, BIT(6));
    gpio_pin_configure(port, 6, GPIO_INPUT);
    // Sets a known low before the interrupt is enabled, so that the next drive to 1 is a rising
    // edge.
    vx_gpio_drive(PORT, 6, 0);
    ASSERT_EQ(gpio_add_callback(port, &c.cb), 0);
    gpio_pin_interrupt_configure(port, 6, GPIO_INT_EDGE_RISING);
    vx_gpio_drive(PORT, 6, 1);
    vx_gpio_drive(PORT, 6, 0);
    vx_gpio_drive(PORT, 6, 0);  // no change, no edge
    EXPECT_EQ(c.calls, 1);
    gpio_pin_interrupt_configure(port, 6, GPIO_INT_EDGE_BOTH);
    vx_gpio_drive(PORT, 6, 1);
    vx_gpio_drive(PORT, 6, 0);
    // One call from the rising-only phase, plus one rising and one falling edge.
    EXPECT_EQ(c.calls, 3);
    EXPECT_TRUE(c.in_isr);
    EXPECT_EQ(c.pins, BIT(6));
    vx_gpio_drive(PORT, 7, 1);  // another line: not this callback's
    EXPECT_EQ(c.calls, 3);
    gpio_remove_callback(port, &c.cb);
    // The interrupt is still enabled here, so an unchanged count shows that removal alone stops
    // the calls.
    vx_gpio_drive(PORT, 6, 1);
    EXPECT_EQ(c.calls, 3);
    gpio_pin_interrupt_configure(port, 6, GPIO_INT_DISABLE);
    EXPECT_FALSE(k_is_in_isr());
}

TEST(GpioModel, TraceRecordsEveryLevelChange) {
    vx_trace_clear();
    gpio_pin_configure(port, 8, GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW);
    gpio_pin_set_raw(port, 8, 1);
    gpio_pin_set_raw(port, 8, 1);
    gpio_pin_set_raw(port, 8, 0);
    std::string all;
    // Drops each line's text up to its first space and joins the rest with semicolons, so one
    // search can check that two records are adjacent.
    vx_trace_each([](const char *line, void *ctx) { *static_cast<std::string *>(ctx) += strchr(line, ' ') + 1; *static_cast<std::string *>(ctx) += ";"; }, &all);
    EXPECT_NE(all.find("gpio P1_08 1;gpio P1_08 0;"), std::string::npos) << all;
}

TEST(InterruptLock, NestsAndKeepsOtherThreadsOut) {
    common_hal_mcu_disable_interrupts();
    common_hal_mcu_disable_interrupts();
    common_hal_mcu_enable_interrupts();
    // Still locked: an interrupt-context callback on another thread must wait.
    volatile bool ran = false;
    k_timer t;
    t.user_data = (void *)&ran;
    k_timer_init(&t, [](k_timer *timer) { *(volatile bool *)timer->user_data = true; }, nullptr);
    // Zephyr's k_timer_init clears user_data, so it is set again before the start; the handler
    // writes through it.
    t.user_data = (void *)&ran;
    k_timer_start(&t, K_TICKS(1), K_NO_WAIT);
    // Spins for 20 ms rather than sleeping, since a sleep would let other threads run.
    k_busy_wait(20000);
    EXPECT_FALSE(ran);
    common_hal_mcu_enable_interrupts();
    for (int i = 0; i < 200 && !ran; i++) k_msleep(1);
    EXPECT_TRUE(ran);
    // The timer and its flag live on this stack frame, so the timer is stopped before they go.
    k_timer_stop(&t);
}

}  // namespace
