// Safe-mode record, the start-up reset window, resets into safe mode and the
// explanation texts shown on the console.
#include "supervisor/shared/safe_mode.h"

#include <zephyr/sys/printk.h>

#include "supervisor/shared/port.h"
#include "supervisor/shared/run_cycle_hooks.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"

namespace {

// Reason for this boot, held in RAM. wait_for_safe_mode_reset fills it from the saved word, and
// reset_into_safe_mode reads it to decide whether another reset is allowed. A button press in the
// start-up window is only returned, not stored here.
safe_mode_t current_safe_mode = SAFE_MODE_NONE;

constexpr uint32_t SAFE_MODE_LED_COLOR = 0x303000;
constexpr const char *ISSUE_TRACKER = "https://github.com/corvane/ombrix/issues";

struct reason_text {
    safe_mode_t reason;
    const char *text;
};

// Reasons the user can act on: printed as they are.
constexpr reason_text user_texts[] = {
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

// Crashes of the core: printed inside the "crashed hard" text.
constexpr reason_text crash_texts[] = {
    {SAFE_MODE_FLASH_WRITE_FAIL, "Failed to write internal flash."},
    {SAFE_MODE_GC_ALLOC_OUTSIDE_VM, "Heap allocation when VM not running."},
    {SAFE_MODE_HARD_FAULT, "Hard fault: memory access or instruction error."},
    {SAFE_MODE_INTERRUPT_ERROR, "Interrupt error."},
    {SAFE_MODE_NLR_JUMP_FAIL, "NLR jump failed. Likely memory corruption."},
    {SAFE_MODE_NO_HEAP, "Unable to allocate to the heap."},
    {SAFE_MODE_SDK_FATAL_ERROR, "Third-party firmware fatal error."},
};

// Linear search that yields null for a reason the table lacks; print_safe_mode_message relies on
// that null to move from the user texts to the crash texts.
template <size_t N>
const char *lookup(const reason_text (&table)[N], safe_mode_t reason) {
    for (const reason_text &r : table)
        if (r.reason == reason) return r.text;
    return nullptr;
}

}  // namespace

safe_mode_t get_safe_mode(void) { return current_safe_mode; }
// Changes only the RAM copy; the saved word, and so the next boot, is unaffected.
void set_safe_mode(safe_mode_t safe_mode) { current_safe_mode = safe_mode; }

// A request left in the saved word wins and skips the window. Otherwise the window word 0xAD0011AF
// is stored while waiting: its reason byte 0x11 is 17, SAFE_MODE_USER, so a reset during the
// window is read as a user request on the next boot.
safe_mode_t wait_for_safe_mode_reset(void) {
    uint32_t reset_state = port_get_saved_word();
    safe_mode_t reason = safe_mode_t((reset_state >> 8) & 0xFF);
    if ((reset_state & SAFE_MODE_DATA_GUARD_MASK) == SAFE_MODE_DATA_GUARD && reason != SAFE_MODE_NONE) {
        // Keeps the guard but zeroes the reason, so the request is used once and the next reset
        // opens the window again.
        port_set_saved_word(SAFE_MODE_DATA_GUARD);
        current_safe_mode = reason;
        return reason;
    }
    current_safe_mode = SAFE_MODE_NONE;
    // This board reports every reset as of unknown cause, which opens the window.
    port_set_saved_word(SAFE_MODE_RESET_WINDOW_WORD);
    status_led_init();
    uint64_t start = supervisor_ticks_ms64();
    uint64_t elapsed = 0;
    bool boot_in_safe_mode = false;
    while (elapsed < 1000) {
        if (port_boot_button_pressed()) {
            boot_in_safe_mode = true;
            break;
        }
        new_status_color(elapsed % 250 < 125 ? SAFE_MODE_LED_COLOR : 0);
        // At elapsed 130, next is 250 and the wait is 120 ms: 120 * 1024 / 1000 truncates to 122
        // ticks, and the added 1 stops the wake-up from landing just before the LED change. An
        // earlier wake-up is harmless, since elapsed is read again from the clock.
        uint64_t next = (elapsed / 125 + 1) * 125;  // next LED change
        port_interrupt_after_ticks(uint32_t((next - elapsed) * 1024 / 1000 + 1));
        port_idle_until_interrupt();
        elapsed = supervisor_ticks_ms64() - start;
    }
    new_status_color(0);
    status_led_deinit();
    // Closes the window: from here a reset no longer counts as a user request.
    port_set_saved_word(reset_state);
    return boot_in_safe_mode ? SAFE_MODE_USER : SAFE_MODE_NONE;
}

// The reason goes in bits 8 to 15, so SAFE_MODE_WATCHDOG (18) gives 0xAD0012AF. Nothing happens
// until a reset.
void safe_mode_on_next_reset(safe_mode_t reason) { port_set_saved_word(SAFE_MODE_DATA_GUARD | (uint32_t(reason) << 8)); }

void reset_into_safe_mode(safe_mode_t reason) {
    // A second serious failure while already in safe mode halts below instead of resetting, which
    // prevents an endless reset loop.
    if (current_safe_mode == SAFE_MODE_NONE || current_safe_mode == SAFE_MODE_BROWNOUT ||
        reason == SAFE_MODE_NONE || reason == SAFE_MODE_BROWNOUT) {
        safe_mode_on_next_reset(reason);
        reset_cpu();
    }
    printk("Already in safe mode\n");
    printk("Reason: %d\n", int(reason));
    printk("Current safe mode: %d\n", int(current_safe_mode));
    for (;;) port_idle_until_interrupt();
}

void print_safe_mode_message(safe_mode_t reason) {
    if (reason == SAFE_MODE_NONE) return;
    serial_write("\r\nYou are in safe mode because:\r\n");
    if (const char *text = lookup(user_texts, reason)) {
        serial_write(text);
    } else {
        const char *crash = lookup(crash_texts, reason);
        serial_write("Ombrix core code crashed hard. Whoops!\r\n");
        serial_write(crash ? crash : "Unknown reason.");
        serial_write("\r\nPlease file an issue with your program at ");
        serial_write(ISSUE_TRACKER);
    }
    serial_write("\r\nPress reset to exit safe mode.\r\n");
}
