// Status indications: the LED pin (lit when low) follows the brightness-scaled
// colour and is released between patterns; the status bar's title sequence and its
// console flag; the safe-mode explanation of every reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "supervisor/shared/console_sinks.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"

namespace {
std::vector<int> pin;  // driven values, -1 released
std::string shown;
}  // namespace

void port_status_led_claim(bool value) { pin.push_back(value); }
void port_status_led_set(bool value) { pin.push_back(value); }
void port_status_led_release(void) { pin.push_back(-1); }

void websocket_write(const char *text, size_t length) { shown.append(text, length); }
bool websocket_connected(void) { return true; }
bool websocket_available(void) { return false; }
char websocket_read_char(void) { return char(0xFF); }
bool usb_cdc_console_enabled(void) { return false; }
void supervisor_execution_status(void) { serial_write("code.py"); }

namespace {

TEST(StatusLed, PinIsLowExactlyWhileTheScaledColourIsLit) {
    pin.clear();
    set_status_brightness(255);
    status_led_init();
    new_status_color(0x003000);
    new_status_color(0x003000);  // no change, no pin write
    new_status_color(0);
    status_led_deinit();
    EXPECT_EQ(pin, (std::vector<int>{0, 1, 0, 1, -1}));
}

TEST(StatusLed, BrightnessZeroKeepsTheLedDark) {
    pin.clear();
    set_status_brightness(0);
    status_led_init();
    new_status_color(0x303000);
    new_status_color(0x303030);
    status_led_deinit();
    set_status_brightness(255);
    for (size_t i = 1; i < pin.size(); i++) EXPECT_NE(pin[i], 0) << i;
    // 0x01 at brightness 200 scales down to 0: dark
    set_status_brightness(200);
    pin.clear();
    status_led_init();
    new_status_color(0x000001);
    EXPECT_EQ(pin.back(), 1);
    new_status_color(0x000002);
    EXPECT_EQ(pin.back(), 0);
    status_led_deinit();
    set_status_brightness(255);
}

TEST(StatusBar, TitleSequenceAndConsoleFlag) {
    supervisor_status_bar_init();
    shown.clear();
    supervisor_status_bar_update();
    EXPECT_EQ(shown, "\x1b]0;\xF0\x9F\x90\x8D | code.py | 10.3.0-alpha.3\x1b\\");
    shown.clear();
    supervisor_status_bar_set_console(false);  // clears the written title, then updates elsewhere
    EXPECT_EQ(shown, "\x1b]0;\x1b\\");
    shown.clear();
    supervisor_status_bar_update();
    EXPECT_EQ(shown, "");
    supervisor_status_bar_set_console(true);
    EXPECT_EQ(shown, "\x1b]0;\xF0\x9F\x90\x8D | code.py | 10.3.0-alpha.3\x1b\\");
    shown.clear();
    supervisor_status_bar_suspend();
    supervisor_status_bar_update();
    supervisor_status_bar_clear();
    EXPECT_EQ(shown, "");
    supervisor_status_bar_resume();
}

struct reason_case {
    safe_mode_t reason;
    const char *text;
};

const char CRASH[] = "Ombrix core code crashed hard. Whoops!\r\n";
const char TAIL[] = "\r\nPlease file an issue with your program at ";

TEST(SafeMode, EveryReasonHasItsExplanation) {
    const reason_case user[] = {
        {SAFE_MODE_BROWNOUT, "Power dipped. Make sure you are providing enough power."},
        {SAFE_MODE_NO_OMBRIXDSK, "OMBRIXDSK drive could not be found or created."},
        {SAFE_MODE_PROGRAMMATIC, "The `microcontroller` module was used to boot into safe mode."},
        {SAFE_MODE_STACK_OVERFLOW, "Stack overflow. Increase stack size."},
        {SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO, "Boot device must be first (interface #0)."},
        {SAFE_MODE_USB_TOO_MANY_ENDPOINTS, "USB devices need more endpoints than are available."},
        {SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES, "USB devices specify too many interface names."},
        {SAFE_MODE_USER, "You pressed the reset button during boot."},
        {SAFE_MODE_WATCHDOG, "Internal watchdog timer expired."},
    };
    const reason_case crash[] = {
        {SAFE_MODE_FLASH_WRITE_FAIL, "Failed to write internal flash."},
        {SAFE_MODE_GC_ALLOC_OUTSIDE_VM, "Heap allocation when VM not running."},
        {SAFE_MODE_HARD_FAULT, "Hard fault: memory access or instruction error."},
        {SAFE_MODE_INTERRUPT_ERROR, "Interrupt error."},
        {SAFE_MODE_NLR_JUMP_FAIL, "NLR jump failed. Likely memory corruption."},
        {SAFE_MODE_NO_HEAP, "Unable to allocate to the heap."},
        {SAFE_MODE_SDK_FATAL_ERROR, "Third-party firmware fatal error."},
        {SAFE_MODE_MANUAL, "Unknown reason."},
        {SAFE_MODE_SAFEMODE_PY_ERROR, "Unknown reason."},
        {safe_mode_t(99), "Unknown reason."},
    };
    const std::string head = "\r\nYou are in safe mode because:\r\n";
    const std::string end = "\r\nPress reset to exit safe mode.\r\n";
    for (const reason_case &c : user) {
        shown.clear();
        print_safe_mode_message(c.reason);
        EXPECT_EQ(shown, head + c.text + end) << c.reason;
    }
    for (const reason_case &c : crash) {
        shown.clear();
        print_safe_mode_message(c.reason);
        ASSERT_EQ(shown.rfind(head + CRASH + c.text + TAIL, 0), 0u) << shown;
        EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
    }
    shown.clear();
    print_safe_mode_message(SAFE_MODE_NONE);
    EXPECT_EQ(shown, "");
}

}  // namespace
