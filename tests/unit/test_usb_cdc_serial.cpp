// usb_cdc.Serial over a UART: received bytes are queued (128 at most; the rest waits
// with the UART), reads take what came within the timeout, and only the console
// channel turns the interrupt character into KeyboardInterrupt: on the data channel
// 0x03 is a byte like any other.
#include <gtest/gtest.h>

#include <errno.h>

#include <deque>
#include <string>

#include <zephyr/drivers/uart.h>
#include <zephyr/irq.h>

#include "ks_test_env.h"
#include "ports/zephyr-vx/common-hal/usb_cdc/Serial.h"
#include "py/runtime.h"
#include "supervisor/shared/vm_hooks.h"
#include "vx/host.h"

namespace {

struct fake_uart {
    std::deque<uint8_t> rx;
    std::string tx;
    uart_irq_callback_user_data_t cb = nullptr;
    void *user = nullptr;
    bool enabled = false;
} fake;

void poll_out(const device *, unsigned char c) { fake.tx.push_back(char(c)); }
int fifo_fill(const device *, const uint8_t *d, int n) {
    fake.tx.append(reinterpret_cast<const char *>(d), size_t(n));
    return n;
}
int fifo_read(const device *, uint8_t *d, int n) {
    int k = 0;
    while (k < n && !fake.rx.empty()) {
        d[k++] = fake.rx.front();
        fake.rx.pop_front();
    }
    return k;
}
void rx_enable(const device *) { fake.enabled = true; }
void rx_disable(const device *) { fake.enabled = false; }
int rx_ready(const device *) { return fake.enabled && !fake.rx.empty(); }
int update(const device *) { return 1; }
void callback_set(const device *, uart_irq_callback_user_data_t cb, void *user) {
    fake.cb = cb;
    fake.user = user;
}
const uart_driver_api api = {poll_out, fifo_fill, fifo_read, rx_enable, rx_disable, rx_ready, update, callback_set, nullptr};
device uart_dev = {"fake_uart", &api, nullptr, true, nullptr};

void receive(const std::string &bytes) {
    for (char c : bytes) fake.rx.push_back(uint8_t(c));
    vx_isr_enter();
    fake.cb(&uart_dev, fake.user);
    vx_isr_exit();
}

class UsbCdcSerial : public KsTestEnv {
protected:
    usb_cdc_serial_obj_t serial;
    void make(bool console) {
        fake = fake_uart();
        ASSERT_TRUE(common_hal_usb_cdc_serial_construct(&serial, &uart_dev, console));
    }
    std::string read(size_t n) {
        std::string out(n, '\0');
        int err = 0;
        size_t got = common_hal_usb_cdc_serial_read(&serial, reinterpret_cast<uint8_t *>(&out[0]), n, &err);
        out.resize(got);
        return out;
    }
    void SetUp() override {
        KsTestEnv::SetUp();
        ks_interrupt_char = 3;
    }
    void TearDown() override {
        ks_interrupt_char = -1;
        KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
        KsTestEnv::TearDown();
    }
};

TEST_F(UsbCdcSerial, DataChannelTakesTheInterruptCharacterAsData) {
    make(false);
    receive("ab\x03" "d");
    EXPECT_EQ(KS_STATE_THREAD(ks_pending_exception), KS_OBJ_NULL);
    EXPECT_EQ(common_hal_usb_cdc_serial_get_in_waiting(&serial), 4u);
    EXPECT_EQ(read(4), std::string("ab\x03" "d"));
}

TEST_F(UsbCdcSerial, ConsoleChannelTurnsItIntoKeyboardInterrupt) {
    make(true);
    receive("xy\x03z");
    EXPECT_EQ(KS_STATE_THREAD(ks_pending_exception), KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_kbd_exception)));
    // what was queued before it is dropped; what follows is kept
    EXPECT_EQ(common_hal_usb_cdc_serial_get_in_waiting(&serial), 1u);
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
    EXPECT_EQ(read(1), "z");
}

TEST_F(UsbCdcSerial, QueueHoldsBackWhatItCannotTakeAndTimeoutsEndReads) {
    make(false);
    receive(std::string(200, 'q'));
    EXPECT_EQ(common_hal_usb_cdc_serial_get_in_waiting(&serial), 128u);
    EXPECT_EQ(fake.rx.size(), 72u);
    EXPECT_EQ(read(200), std::string(200, 'q'));  // reading makes room for the rest
    serial.timeout = 0.05f;
    int err = 0;
    uint8_t b;
    vx_clock_set_scale(20);
    EXPECT_EQ(common_hal_usb_cdc_serial_read(&serial, &b, 1, &err), 0u);
    vx_clock_set_scale(1);
    EXPECT_EQ(err, EAGAIN);
    common_hal_usb_cdc_serial_write(&serial, reinterpret_cast<const uint8_t *>("out"), 3);
    EXPECT_EQ(fake.tx, "out");
    receive("zz");
    common_hal_usb_cdc_serial_reset_input_buffer(&serial);
    EXPECT_EQ(common_hal_usb_cdc_serial_get_in_waiting(&serial), 0u);
    EXPECT_EQ(common_hal_usb_cdc_serial_get_out_waiting(&serial), 0u);
    EXPECT_TRUE(common_hal_usb_cdc_serial_get_connected(&serial));
}

}  // namespace
