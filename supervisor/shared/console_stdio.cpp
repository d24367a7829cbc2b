// Standard input/output over the console multiplexer. Output is not buffered: it
// reaches the sinks as it is produced. The interpreter's own printing
// (ks_plat_print) and sys.stdout's print path both use the cooked form.
#include "supervisor/shared/console_stdio.h"

#include <string.h>

#include "py/mpprint.h"
#include "py/runtime.h"
#include "supervisor/shared/port.h"
#include "supervisor/shared/run_cycle_hooks.h"
#include "supervisor/shared/serial.h"

vstr_t *boot_output;

namespace {

constexpr uint32_t IDLE_BOUND_TICKS = 10;
constexpr const char TRUNCATED_MARKER[] = "[truncated due to length]\n";

void capture_boot_output(const char *str, size_t len) {
    vstr_t *out = boot_output;
    if (vstr_len(out) + len <= BOOT_OUTPUT_CAPTURE_LIMIT) {
        vstr_add_strn(out, str, len);
        return;
    }
    vstr_add_strn(out, str, BOOT_OUTPUT_CAPTURE_LIMIT - vstr_len(out));
    vstr_add_str(out, TRUNCATED_MARKER);
    boot_output = nullptr;
}

void cooked_strn(void *, const char *str, size_t len) { ks_hal_stdout_tx_strn_cooked(str, len); }

}  // namespace

const ks_print_t ks_plat_print = {nullptr, cooked_strn};
const ks_print_t ks_sys_stdout_print = {nullptr, cooked_strn};

void ks_hal_stdout_tx_strn(const char *str, size_t len) {
    const serial_host_redirect_t *redirect = serial_host_redirect();
    if (redirect) {
        redirect->write(str, len);
        return;
    }
    if (boot_output && len > 0) capture_boot_output(str, len);
    serial_write_substring(str, len);
}

void ks_hal_stdout_tx_str(const char *str) { ks_hal_stdout_tx_strn(str, strlen(str)); }

void ks_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    if (serial_host_redirect()) {
        ks_hal_stdout_tx_strn(str, len);
        return;
    }
    size_t run_start = 0;
    for (size_t i = 0; i < len; i++) {
        if (str[i] == '\n' && (i == 0 || str[i - 1] != '\r')) {
            ks_hal_stdout_tx_strn(str + run_start, i - run_start);
            ks_hal_stdout_tx_strn("\r\n", 2);
            run_start = i + 1;
        }
    }
    ks_hal_stdout_tx_strn(str + run_start, len - run_start);
}

int ks_hal_stdin_rx_chr(void) {
    const serial_host_redirect_t *redirect = serial_host_redirect();
    for (;;) {
        background_callback_run_all();
        ks_handle_pending(true);
        if (redirect) return redirect->read();
        if (serial_bytes_available() > 0) break;
        // The receive path wakes the main thread; the bound covers a byte that
        // arrives between the check above and the sleep.
        port_interrupt_after_ticks(IDLE_BOUND_TICKS);
        port_idle_until_interrupt();
    }
    return (unsigned char)serial_read();
}

uintptr_t ks_hal_stdio_poll(uintptr_t poll_flags) {
    if ((poll_flags & 1) && serial_bytes_available() > 0) return 1;
    return 0;
}
