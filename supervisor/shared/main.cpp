// The run cycle: the start-up order, interpreter creation and teardown around every
// pass, boot.py once, code.py and the wait after it, the REPL pass and the main loop.
// Interpreter memory (Python stack, first heap area) comes from the supervisor heap
// at the start of every pass and goes back at its end.
#include "supervisor/shared/main.h"

#include <stddef.h>
#include <stdint.h>

#include "supervisor/shared/port.h"
#include "supervisor/shared/port_heap.h"
#include "supervisor/shared/run_cycle_hooks.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/vm_hooks.h"
#include "py/misc.h"

namespace {

// Brings the board up, runs the boot pass once, then alternates between program passes and REPL
// passes, steered by the exit code of the last REPL and the skip_repl answer of the last program
// pass. Each pass builds an interpreter with start_ks and must end in cleanup_after_vm, which
// gives back the two blocks remembered in file-level pointers. The outcome of a program travels
// through exec_result, and next_code_configuration carries choices from one pass to a later one.
// The wait after a program runs with the interpreter already torn down.
constexpr const char *ERASE_LINE = "\x1b[2K\x1b[0G";
// These results are tested as single bits, so one return code can carry several of them.
constexpr int RESULT_FORCED_EXIT = 0x100;
constexpr int RESULT_RELOAD = 0x800;
constexpr int RESULT_DEEP_SLEEP = 0x400;

// Bits of next_code_info::options. The reload bits decide whether the program restarts without
// waiting; the sticky bits decide after which outcomes the configuration is kept.
constexpr uint8_t NEXT_CODE_RELOAD_ON_SUCCESS = 1;
constexpr uint8_t NEXT_CODE_RELOAD_ON_ERROR = 2;
constexpr uint8_t NEXT_CODE_STICKY_ON_SUCCESS = 4;
constexpr uint8_t NEXT_CODE_STICKY_ON_ERROR = 8;
constexpr uint8_t NEXT_CODE_STICKY_ON_RELOAD = 16;
constexpr uint8_t NEXT_CODE_NEWLY_SET = 32;

constexpr uint32_t LED_SAFE_MODE = 0x303000;
constexpr uint32_t LED_DONE = 0x003000;
constexpr uint32_t LED_REPL = 0x303030;

constexpr size_t DEFAULT_PYSTACK_SIZE = 2048;
constexpr size_t DEFAULT_HEAP_START_SIZE = 8192;
constexpr size_t STACK_MARGIN = 1024;

// The interpreter's object word that ended a run: 0 for none, 4 for "keep the saved
// traceback" (the sentinel object).
using vm_exception_t = uintptr_t;
constexpr vm_exception_t NO_EXCEPTION = 0;
constexpr vm_exception_t KEEP_TRACEBACK = 4;

struct run_result {
    int return_code;
    vm_exception_t exception;
    int exception_line;
};

// Released with port_free, so it has to come from the supervisor heap; the interpreter's heap does
// not last from one pass to the next.
struct next_code_info {
    uint8_t options;
    const char *working_directory;
    const char *filename;
};

// Set as the last step of start_ks and cleared before the heap goes away, so vm_is_running does
// not report a half-built or dismantled interpreter.
bool vm_running;
char *heap_block;
char *pystack_block;
const char *current_executing_filename;
run_result exec_result;
next_code_info *next_code_configuration;

struct memory_block {
    char *start;
    size_t size;
};

// Settings lookups join when the settings file exists; until then the default rules.
memory_block allocate_memory(safe_mode_t safe_mode, const char *key, size_t default_size) {
    size_t size = default_size;
    (void)safe_mode;
    (void)key;
    char *block = static_cast<char *>(port_malloc(size, false));
    if (!block && size != default_size) {
        size = default_size;
        block = static_cast<char *>(port_malloc(size, false));
    }
    // Neither caller tests the block for null, so a failed allocation has to be dealt with here.
    if (!block) reset_into_safe_mode(SAFE_MODE_NO_HEAP);
    return {block, size};
}

// The order matters: stack limits, Python stack and heap must be in place before ks_init, which
// runs on top of them.
void start_ks(safe_mode_t safe_mode) {
    supervisor_workflow_reset();
    // The machine stack: its top, and the usable depth less a margin for the
    // handlers that run after an overflow is detected.
    ks_stack_ctrl_init();
    char *stack_top = port_stack_get_top();
    ks_stack_set_top(stack_top);
    // The limit is a depth in bytes, not an address: with 24288 bytes between top and end, 23264
    // may be used.
    ks_stack_set_limit(size_t(stack_top - port_stack_get_limit()) - STACK_MARGIN);
    filesystem_flush();
    readline_init0();
    memory_block pystack = allocate_memory(safe_mode, "OMBRIXDSK_PYSTACK_SIZE", DEFAULT_PYSTACK_SIZE);
    pystack_block = pystack.start;
    ks_pystack_init(pystack.start, pystack.start + pystack.size);
    memory_block heap = allocate_memory(safe_mode, "OMBRIXDSK_HEAP_START_SIZE", DEFAULT_HEAP_START_SIZE);
    heap_block = heap.start;
    gc_init(heap.start, heap.start + heap.size);
    ks_init();
    vm_running = true;
}

// Displays, radio and sockets are reset while the interpreter heap still exists, so anything they
// reach there is still valid. The collector is shut down before its block is freed.
void cleanup_after_vm(vm_exception_t exception) {
    (void)exception;
    reset_displays();
    bleio_user_reset();
    socketpool_user_reset();
    wifi_user_reset();
    reset_port();
    reset_board();
    filesystem_flush();
    vm_running = false;
    background_callback_reset();
    gc_deinit();
    port_free(heap_block);
    heap_block = nullptr;
    port_free(pystack_block);
    pystack_block = nullptr;
    reset_all_pins();
    supervisor_workflow_reset();
}

// Runs the first existing file of the list. Files are found through the virtual file
// system, which does not exist yet: nothing is found.
bool maybe_run_list(const char *const *filenames, size_t n_filenames) {
    // Resetting the result first keeps an earlier pass from leaking into this one. It also means
    // that a pass which finds no file counts as a success with code 0.
    exec_result = run_result{0, NO_EXCEPTION, -1};
    (void)filenames;
    (void)n_filenames;
    current_executing_filename = nullptr;
    return false;
}

// Callers pass the lengths of these lists as literals (2, 4, 8 and 1), so adding or removing a
// name means changing the call too.
constexpr const char *boot_py_filenames[] = {"boot.py", "boot.txt"};
constexpr const char *supported_filenames[] = {"code.txt", "code.py", "main.py", "main.txt"};
constexpr const char *double_extension_filenames[] = {"code.txt.py", "code.py.txt", "code.txt.txt", "code.py.py",
                                                      "main.txt.py", "main.py.txt", "main.txt.txt", "main.py.py"};
constexpr const char *repl_filenames[] = {"repl.py"};

void run_boot_py(safe_mode_t safe_mode) {
    // An interpreter cannot be started here, as it needs the very memory whose allocation failed.
    if (safe_mode == SAFE_MODE_NO_HEAP) return;
    // Whether or not boot.py may run, the interpreter is started and torn down around
    // usb_set_defaults.
    bool ok_to_run = filesystem_present() && safe_mode == SAFE_MODE_NONE;
    start_ks(safe_mode);
    usb_set_defaults();
    if (ok_to_run) maybe_run_list(boot_py_filenames, 2);
    cleanup_after_vm(exec_result.exception);
    // The exception object lived in the heap just freed, so the stale word must not reach the next
    // pass.
    exec_result.exception = NO_EXCEPTION;
}

void led_on(uint32_t colour) {
    status_led_init();
    new_status_color(colour);
}

void led_off() {
    new_status_color(0);
    status_led_deinit();
}

// After a program: show the status pattern and wait for a key, a reload or Ctrl-D.
// Returns skip_repl.
bool wait_after_run(safe_mode_t safe_mode, bool skip_repl, bool skip_wait, uint8_t *stickiness) {
    uint32_t colour = safe_mode != SAFE_MODE_NONE ? LED_SAFE_MODE : LED_DONE;
    uint32_t blinks = safe_mode != SAFE_MODE_NONE ? 3 : 1;
    // Each blink takes 400 ms, 100 lit and 300 dark: 1200 ms in safe mode, otherwise 400. A dark
    // pause of 5000 ms follows before the pattern repeats.
    uint32_t blink_time = blinks * 400;
    uint32_t start = supervisor_ticks_ms32();
    bool printed_press_any_key = false;
    bool led_lit = false;
    // With skip_wait set the loop is not entered and skip_repl is returned as it came in.
    while (!skip_wait) {
        background_callback_run_all();
        if (autoreload_ready()) {
            *stickiness |= NEXT_CODE_STICKY_ON_RELOAD;
            autoreload_reset();
            skip_repl = true;
            break;
        }
        bool connected = serial_connected();
        // While a reload is pending, a key is left unread, so the reload wins over the REPL.
        if (connected && serial_bytes_available() > 0 && !autoreload_pending()) {
            char c = serial_read();
            if (c == 4) {
                supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
                skip_repl = true;
            } else {
                skip_repl = false;
            }
            break;
        }
        // Forgetting the message on disconnect makes it appear again for the next connection.
        if (!connected) printed_press_any_key = false;
        if (connected && !printed_press_any_key && !autoreload_pending()) {
            serial_write(ERASE_LINE);
            serial_write(autoreload_is_enabled()
                             ? "Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"
                             : "Auto-reload is off.\r\n");
            if (safe_mode != SAFE_MODE_NONE) serial_write("Running in safe mode! Not running saved code.\r\n");
            print_safe_mode_message(safe_mode);
            serial_write("\r\n");
            serial_write("Press any key to enter the REPL. Use CTRL-D to reload.\r\n");
            printed_press_any_key = true;
        }
        uint32_t now = supervisor_ticks_ms32();
        // Unsigned subtraction stays correct when the millisecond counter wraps: from 0xFFFFFFF0
        // to 0x10 is 32.
        uint32_t elapsed = now - start;
        uint32_t sleep_ms;
        if (elapsed < blink_time) {
            bool on = elapsed % 400 < 100;
            if (on != led_lit) {
                if (on) led_on(colour);
                else led_off();
                led_lit = on;
            }
            // Sleeps up to the next change of the LED: at 30 ms it is lit for another 70, at 130
            // ms dark for another 270.
            sleep_ms = on ? 100 - elapsed % 400 : 400 - elapsed % 400;
        } else if (elapsed < blink_time + 5000) {
            if (led_lit) {
                led_off();
                led_lit = false;
            }
            sleep_ms = start + blink_time + 5000 - now;
        } else {
            // Starts a new blink cycle at once, without sleeping in between.
            start = now;
            continue;
        }
        if (sleep_ms > 0) {
            // Converts to ticks at 1024 per second, rounding up so the timer does not fire before
            // the LED change: 100 ms becomes 103 ticks. An earlier interrupt does no harm, since
            // the loop checks everything again.
            port_interrupt_after_ticks((sleep_ms * 1024 + 999) / 1000);
            port_idle_until_interrupt();
        }
    }
    if (led_lit) led_off();
    return skip_repl;
}

bool run_code_py(safe_mode_t safe_mode) {
    bool skip_repl = false, skip_wait = false;
    uint8_t next_code_options = 0;
    // If no program is started, in safe mode or with a reload pending, this value keeps a newly
    // set configuration for the pass that will use it.
    uint8_t stickiness = NEXT_CODE_NEWLY_SET;
    if (safe_mode == SAFE_MODE_NONE) {
        filesystem_flush();
        if (!autoreload_pending()) {
            start_ks(SAFE_MODE_NONE);
            usb_setup_with_vm();
            bool found = false;
            if (next_code_configuration) {
                // Cleared before the program runs, so that a configuration it sets itself can be
                // told from the one in force. The options are copied for the same reason: the
                // program may replace the structure.
                next_code_configuration->options &= uint8_t(~NEXT_CODE_NEWLY_SET);
                next_code_options = next_code_configuration->options;
            }
            if (!found) found = maybe_run_list(supported_filenames, 4);
            if (!found && maybe_run_list(double_extension_filenames, 8))
                serial_write("WARNING: Your code filename has two extensions\r\n");
            int code = exec_result.return_code;
            if ((code & RESULT_RELOAD) && supervisor_get_run_reason() == RUN_REASON_AUTO_RELOAD)
                serial_write("\r\nCode stopped by auto-reload. Reloading soon.\r\n");
            else
                serial_write("\r\nCode done running.\r\n");
            vm_running = false;
            cleanup_after_vm(exec_result.exception);
            exec_result.exception = NO_EXCEPTION;
            if (code & RESULT_RELOAD) {
                stickiness = NEXT_CODE_NEWLY_SET | NEXT_CODE_STICKY_ON_RELOAD;
                // A reload asked for by other means restarts at once. An automatic one goes
                // through the wait, which restarts when autoreload_ready says so.
                if (supervisor_get_run_reason() != RUN_REASON_AUTO_RELOAD) skip_repl = skip_wait = true;
            } else if (code == 0) {
                stickiness = NEXT_CODE_NEWLY_SET | NEXT_CODE_STICKY_ON_SUCCESS;
                skip_repl = skip_wait = (next_code_options & NEXT_CODE_RELOAD_ON_SUCCESS) != 0;
            } else {
                stickiness = NEXT_CODE_NEWLY_SET | NEXT_CODE_STICKY_ON_ERROR;
                skip_repl = skip_wait =
                    (next_code_options & NEXT_CODE_RELOAD_ON_ERROR) && !(code & RESULT_DEEP_SLEEP);
            }
            // Comes last because it overrides the choices above: no wait, straight to the REPL.
            if (code & RESULT_FORCED_EXIT) {
                skip_repl = false;
                skip_wait = true;
            }
        }
    }
    // May add the reload bit to stickiness, so the configuration can be judged only afterwards.
    skip_repl = wait_after_run(safe_mode, skip_repl, skip_wait, &stickiness);
    bleio_reset();
    // Kept when any of its bits matches the outcome. Options of 4 survive a success (36 & 4) but
    // are freed after an error (40 & 4 is 0).
    if (next_code_configuration && (next_code_configuration->options & stickiness) == 0) {
        port_free(next_code_configuration);
        next_code_configuration = nullptr;
    }
    return skip_repl;
}

int run_repl(safe_mode_t safe_mode) {
    filesystem_flush();
    start_ks(safe_mode);
    usb_setup_with_vm();
    // Saving a file must not restart the board under someone at the prompt; the matching resume
    // follows after cleanup.
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    if (safe_mode == SAFE_MODE_NONE) maybe_run_list(repl_filenames, 1);
    led_on(LED_REPL);
    status_led_deinit();
    int exit_code;
    if (supervisor_raw_repl_selected()) {
        // The status bar stays quiet so its text does not mix with the raw exchange.
        supervisor_status_bar_suspend();
        exit_code = pyexec_raw_repl();
        supervisor_status_bar_resume();
    } else {
        // This name is what supervisor_execution_status prints; null makes it print "Done".
        current_executing_filename = "REPL";
        supervisor_status_bar_request_update(false);
        exit_code = pyexec_friendly_repl();
        current_executing_filename = nullptr;
        supervisor_status_bar_request_update(false);
    }
    cleanup_after_vm(KEEP_TRACEBACK);
    bleio_reset();
    led_off();
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
    return exit_code;
}

}  // namespace

bool vm_is_running(void) { return vm_running; }

void supervisor_execution_status(void) {
    serial_write(current_executing_filename ? current_executing_filename : "Done");
}

int ombrix_main(void) {
    set_safe_mode(port_init());
    reset_all_pins();
    port_heap_init();
    init_rxtx_leds();
    serial_early_init();
    serial_write(ERASE_LINE);
    // The wait for a user's request is skipped when start-up has already chosen a safe mode.
    if (get_safe_mode() == SAFE_MODE_NONE) set_safe_mode(wait_for_safe_mode_reset());
    stack_init();
    supervisor_status_bar_init();
    if (!filesystem_init(get_safe_mode() == SAFE_MODE_NONE, false)) set_safe_mode(SAFE_MODE_NO_OMBRIXDSK);
    supervisor_bluetooth_init();
    reset_port();
    reset_board();
    board_init();
    common_hal_displayio_auto_primary_display();
    serial_write(ERASE_LINE);
    supervisor_set_run_reason(RUN_REASON_STARTUP);
    if (get_safe_mode() == SAFE_MODE_NONE) autoreload_enable();
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);
    run_boot_py(get_safe_mode());
    supervisor_workflow_start();
    supervisor_status_bar_request_update(true);

    // Starting with this flag and skip_repl set makes the first turn a program pass. The code
    // keeps its value while program passes ask to skip the REPL, so they repeat until one does
    // not.
    int exit_code = RESULT_FORCED_EXIT;
    bool first_run = true;
    bool skip_repl = true;
    for (;;) {
        // Either flag leads to a program pass, zero goes straight back to the REPL, and another
        // value ends the loop.
        if (exit_code & (RESULT_FORCED_EXIT | RESULT_RELOAD)) {
            if (!first_run) serial_write("soft reboot\r\n");
            first_run = false;
            // A host that selected the raw REPL gets it directly, without the program running
            // first.
            if (!supervisor_raw_repl_selected()) skip_repl = run_code_py(get_safe_mode());
            else skip_repl = false;
        } else if (exit_code != 0) {
            break;
        }
        if (skip_repl) continue;
        exit_code = run_repl(get_safe_mode());
        supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
        skip_repl = false;
    }
    ks_deinit();
    return 0;
}
