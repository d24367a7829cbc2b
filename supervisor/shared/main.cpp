// The run cycle: the start-up order, interpreter creation and teardown around every
// pass, boot.py once with its report boot_out.txt, code.py (or the next-code file)
// and the wait after it, the REPL pass and the main loop. Interpreter memory (Python
// stack, first heap area) comes from the supervisor heap at the start of every pass,
// sized from the settings file, and goes back at its end. The next-code
// configuration and the last traceback text live in the supervisor heap too.
#include "supervisor/shared/main.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "extmod/vfs.h"
#include "lib/oxfat/oxfat.h"
#include "py/gc.h"
#include "py/misc.h"
#include "py/mpprint.h"
#include "py/nlr.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/shared/console_stdio.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/port.h"
#include "supervisor/shared/port_heap.h"
#include "supervisor/shared/run_cycle_hooks.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/vm_hooks.h"
#include "supervisor/shared/workflow.h"

supervisor_next_code_info_t *next_code_configuration;

namespace {

constexpr const char *ERASE_LINE = "\x1b[2K\x1b[0G";
constexpr const char *BOARD_ID = "nxp_frdm_rw612";
constexpr const char *BOOT_OUT_PATH = "/boot_out.txt";
constexpr size_t BOOT_OUT_RESERVE = 512;

constexpr uint8_t NEXT_CODE_RELOAD_ON_SUCCESS = SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS;
constexpr uint8_t NEXT_CODE_RELOAD_ON_ERROR = SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR;
constexpr uint8_t NEXT_CODE_STICKY_ON_SUCCESS = SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS;
constexpr uint8_t NEXT_CODE_STICKY_ON_ERROR = SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR;
constexpr uint8_t NEXT_CODE_STICKY_ON_RELOAD = SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
constexpr uint8_t NEXT_CODE_NEWLY_SET = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;

constexpr uint32_t LED_SAFE_MODE = 0x303000;
constexpr uint32_t LED_DONE = 0x003000;
constexpr uint32_t LED_REPL = 0x303030;

constexpr size_t DEFAULT_PYSTACK_SIZE = 2048;
constexpr size_t DEFAULT_HEAP_START_SIZE = 8192;
constexpr size_t STACK_MARGIN = 1024;

bool vm_running;
char *heap_block;
char *pystack_block;
const char *current_executing_filename;
pyexec_result_t exec_result;
char *prev_traceback_string;

// Runs fn(arg) with a handler, so that nothing the supervisor does around a program
// can end in a jump without a handler. Returns false when it raised.
bool run_protected(void (*fn)(void *), void *arg) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        fn(arg);
        nlr_pop();
        return true;
    }
    return false;
}

struct memory_block {
    char *start;
    size_t size;
};

// The size comes from the settings file (outside safe mode) when it holds a value
// above 0; with no memory for it the default size is tried, and without that the
// board resets into safe mode.
memory_block allocate_memory(safe_mode_t safe_mode, const char *key, size_t default_size) {
    size_t size = default_size;
    if (safe_mode == SAFE_MODE_NONE) {
        ks_int_t value;
        if (settings_get_int(key, &value) == SETTINGS_OK && value > 0) size = size_t(value);
    }
    char *block = static_cast<char *>(port_malloc(size, false));
    if (!block && size != default_size) {
        size = default_size;
        block = static_cast<char *>(port_malloc(size, false));
    }
    if (!block) reset_into_safe_mode(SAFE_MODE_NO_HEAP);
    return {block, size};
}

void chdir_root(void *) { ks_vfs_chdir(KS_OBJ_NEW_QSTR(KS_QSTR__slash_)); }

void chdir_to(void *path) { ks_vfs_chdir(ks_obj_new_str_from_cstr(static_cast<const char *>(path))); }

void set_sys_path(void *) {
    ks_obj_t path = ks_obj_new_list(0, nullptr);
    ks_obj_list_append(path, KS_OBJ_NEW_QSTR(KS_QSTR_));
    ks_obj_list_append(path, KS_OBJ_NEW_QSTR(KS_QSTR__slash_));
    ks_obj_list_append(path, KS_OBJ_NEW_QSTR(KS_QSTR__slash_lib));
    KS_STATE_VM(sys_mutable)[KS_SYS_MUTABLE_PATH] = path;
    ks_obj_list_init(&KS_STATE_VM(ks_sys_argv_obj), 0);
}

void start_ks(safe_mode_t safe_mode) {
    supervisor_workflow_reset();
    // The machine stack: its top, and the usable depth less a margin for the
    // handlers that run after an overflow is detected.
    ks_stack_ctrl_init();
    char *stack_top = port_stack_get_top();
    ks_stack_set_top(stack_top);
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
    filesystem_restore_ombrixdsk_mount();
    run_protected(set_sys_path, nullptr);
    if (ks_vfs_mount_table()) run_protected(chdir_root, nullptr);
    vm_running = true;
}

// Print sinks for saving the traceback text: one counts, one fills a fixed block.
struct text_sink {
    char *buf;
    size_t len;
    size_t cap;
};

void sink_strn(void *data, const char *str, size_t len) {
    text_sink *s = static_cast<text_sink *>(data);
    if (s->buf) {
        size_t n = len < s->cap - s->len ? len : s->cap - s->len;
        memcpy(s->buf + s->len, str, n);
        s->len += n;
    } else {
        s->len += len;
    }
}

struct print_job {
    const ks_print_t *print;
    ks_obj_t exception;
};

void print_exception(void *arg) {
    print_job *job = static_cast<print_job *>(arg);
    ks_obj_print_exception(job->print, job->exception);
}

void save_traceback(ks_obj_t exception) {
    text_sink count = {nullptr, 0, 0};
    ks_print_t counter = {&count, sink_strn};
    print_job job = {&counter, exception};
    if (!run_protected(print_exception, &job)) return;
    char *block = static_cast<char *>(port_malloc(count.len + 1, false));
    if (!block) return;
    text_sink fill = {block, 0, count.len};
    ks_print_t filler = {&fill, sink_strn};
    job.print = &filler;
    run_protected(print_exception, &job);
    block[fill.len] = 0;
    prev_traceback_string = block;
}

void umount_heap_mounts(void *) { ks_vfs_umount_all_heap(); }

void cleanup_after_vm(ks_obj_t exception) {
    if (exception != KS_OBJ_SENTINEL) {
        port_free(prev_traceback_string);
        prev_traceback_string = nullptr;
        if (exception != KS_OBJ_NULL && exception != KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_reload_exception)))
            save_traceback(exception);
    }
    reset_displays();
    bleio_user_reset();
    socketpool_user_reset();
    wifi_user_reset();
    reset_port();
    reset_board();
    filesystem_flush();
    vm_running = false;
    // Mounts made by Python go with the interpreter; the flash volume's record,
    // the last one left, becomes the current mount again.
    run_protected(umount_heap_mounts, nullptr);
    ks_vfs_mount_t *last = ks_vfs_mount_table();
    while (last && last->next) last = last->next;
    KS_STATE_VM(vfs_cur) = last;
    KS_STATE_VM(cwd_path) = nullptr;
    background_callback_reset();
    qstr_reset();
    gc_deinit();
    port_free(heap_block);
    heap_block = nullptr;
    port_free(pystack_block);
    pystack_block = nullptr;
    reset_all_pins();
    supervisor_workflow_reset();
}

// Runs the first of the files that exists as a regular file (relative to the
// current directory). Its name and " output:" go through standard output, so
// boot_out.txt records them too.
bool maybe_run_list(const char *const *filenames, size_t n_filenames) {
    exec_result.return_code = 0;
    exec_result.exception = KS_OBJ_NULL;
    exec_result.exception_line = -1;
    current_executing_filename = nullptr;
    for (size_t i = 0; i < n_filenames && !current_executing_filename; i++) {
        if (ks_vfs_import_stat(filenames[i]) == KS_IMPORT_STAT_FILE) current_executing_filename = filenames[i];
    }
    if (!current_executing_filename) return false;
    serial_write(ERASE_LINE);
    ks_hal_stdout_tx_str(current_executing_filename);
    ks_hal_stdout_tx_str(" output:\r\n");
    supervisor_status_bar_request_update(false);
    pyexec_file(current_executing_filename, &exec_result);
    current_executing_filename = nullptr;
    supervisor_status_bar_request_update(false);
    return true;
}

// Callers pass the lengths of these lists as literals (2, 4, 8 and 1), so adding or removing a
// name means changing the call too.
constexpr const char *boot_py_filenames[] = {"boot.py", "boot.txt"};
constexpr const char *supported_filenames[] = {"code.txt", "code.py", "main.py", "main.txt"};
constexpr const char *double_extension_filenames[] = {"code.txt.py", "code.py.txt", "code.txt.txt", "code.py.py",
                                                      "main.txt.py", "main.py.txt", "main.txt.txt", "main.py.py"};
constexpr const char *repl_filenames[] = {"repl.py"};

// True when /boot_out.txt already holds exactly this text.
bool boot_out_unchanged(FATFS *fs, const vstr_t *text) {
    FIL file;
    if (f_open(fs, &file, BOOT_OUT_PATH, FA_READ) != FR_OK) return false;
    char *old = static_cast<char *>(m_malloc_maybe(text->len + 1));
    UINT got = 0;
    bool same = old && f_read(&file, old, UINT(text->len + 1), &got) == FR_OK && got == text->len &&
                memcmp(old, text->buf, text->len) == 0;
    f_close(&file);
    m_free(old);
    return same;
}

// Runs boot.py (if any) with the console output captured, and writes the capture
// to /boot_out.txt unless the file already holds it, so an unchanged boot writes no
// flash. Failures to write the file are not reported.
void run_boot_py_captured() {
    supervisor_status_bar_suspend();
    vstr_t capture;
    vstr_init(&capture, BOOT_OUT_RESERVE);
    boot_output = &capture;
    fs_user_mount_t *vfs = filesystem_ombrixdsk();
    filesystem_set_ignore_write_protection(vfs, true);
    ks_printf(&ks_plat_print, "%s\nBoard ID:%s\n", OMBRIX_VERSION_LINE, BOARD_ID);
    uint8_t uid[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH];
    common_hal_mcu_processor_get_uid(uid);
    ks_printf(&ks_plat_print, "UID:");
    for (uint8_t b : uid) ks_printf(&ks_plat_print, "%02X", b);
    ks_printf(&ks_plat_print, "\n");
    port_boot_info();
    maybe_run_list(boot_py_filenames, 2);
    boot_output = nullptr;
    supervisor_status_bar_resume();
    FATFS *fs = filesystem_native_fatfs(vfs);
    if (!boot_out_unchanged(fs, &capture)) {
        ks_hal_delay_ms(1000);
        FIL file;
        if (f_open(fs, &file, BOOT_OUT_PATH, FA_WRITE | FA_CREATE_ALWAYS) == FR_OK) {
            UINT written;
            f_write(&file, capture.buf, UINT(capture.len), &written);
            f_close(&file);
        }
        filesystem_flush();
    }
    filesystem_set_ignore_write_protection(vfs, false);
}

void run_boot_py(safe_mode_t safe_mode) {
    if (safe_mode == SAFE_MODE_NO_HEAP) return;
    bool ok_to_run = filesystem_present() && safe_mode == SAFE_MODE_NONE && ks_vfs_mount_table() != nullptr;
    start_ks(safe_mode);
    usb_set_defaults();
    if (ok_to_run) run_boot_py_captured();
    cleanup_after_vm(exec_result.exception);
    exec_result.exception = KS_OBJ_NULL;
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
    uint8_t stickiness = NEXT_CODE_NEWLY_SET;
    if (safe_mode == SAFE_MODE_NONE) {
        filesystem_flush();
        if (!autoreload_pending()) {
            start_ks(SAFE_MODE_NONE);
            usb_setup_with_vm();
            bool found = false;
            if (next_code_configuration) {
                next_code_configuration->options &= uint8_t(~NEXT_CODE_NEWLY_SET);
                next_code_options = next_code_configuration->options;
                const char *filename = next_code_configuration->filename;
                if (filename[0]) {
                    const char *directory = next_code_configuration->working_directory;
                    if (directory) run_protected(chdir_to, const_cast<char *>(directory));
                    found = maybe_run_list(&filename, 1);
                    if (!found) {
                        serial_write(filename);
                        serial_write(" not found.\r\n");
                    }
                }
            }
            if (!found) found = maybe_run_list(supported_filenames, 4);
            if (!found && maybe_run_list(double_extension_filenames, 8))
                serial_write("WARNING: Your code filename has two extensions\r\n");
            int code = exec_result.return_code;
            if ((code & PYEXEC_RELOAD) && supervisor_get_run_reason() == RUN_REASON_AUTO_RELOAD)
                serial_write("\r\nCode stopped by auto-reload. Reloading soon.\r\n");
            else
                serial_write("\r\nCode done running.\r\n");
            vm_running = false;
            cleanup_after_vm(exec_result.exception);
            exec_result.exception = KS_OBJ_NULL;
            if (code & PYEXEC_RELOAD) {
                stickiness = NEXT_CODE_NEWLY_SET | NEXT_CODE_STICKY_ON_RELOAD;
                if (supervisor_get_run_reason() != RUN_REASON_AUTO_RELOAD) skip_repl = skip_wait = true;
            } else if (code == 0) {
                stickiness = NEXT_CODE_NEWLY_SET | NEXT_CODE_STICKY_ON_SUCCESS;
                skip_repl = skip_wait = (next_code_options & NEXT_CODE_RELOAD_ON_SUCCESS) != 0;
            } else {
                stickiness = NEXT_CODE_NEWLY_SET | NEXT_CODE_STICKY_ON_ERROR;
                skip_repl = skip_wait =
                    (next_code_options & NEXT_CODE_RELOAD_ON_ERROR) && !(code & PYEXEC_DEEP_SLEEP);
            }
            if (code & PYEXEC_FORCED_EXIT) {
                skip_repl = false;
                skip_wait = true;
            }
        }
    }
    skip_repl = wait_after_run(safe_mode, skip_repl, skip_wait, &stickiness);
    bleio_reset();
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
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    if (safe_mode == SAFE_MODE_NONE) maybe_run_list(repl_filenames, 1);
    led_on(LED_REPL);
    status_led_deinit();
    int exit_code;
    if (supervisor_raw_repl_selected()) {
        supervisor_status_bar_suspend();
        exit_code = pyexec_raw_repl();
        supervisor_status_bar_resume();
    } else {
        current_executing_filename = "REPL";
        supervisor_status_bar_request_update(false);
        exit_code = pyexec_friendly_repl();
        current_executing_filename = nullptr;
        supervisor_status_bar_request_update(false);
    }
    cleanup_after_vm(KS_OBJ_SENTINEL);
    bleio_reset();
    // A released pin keeps its level, so the LED is taken again to go dark.
    status_led_init();
    led_off();
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
    return exit_code;
}

}  // namespace

bool vm_is_running(void) { return vm_running; }

bool supervisor_set_next_code_file(const char *filename, const char *working_directory, uint8_t options,
    size_t *needed) {
    port_free(next_code_configuration);
    next_code_configuration = nullptr;
    if (!filename) filename = "";
    *needed = 0;
    if (options == 0 && filename[0] == 0) return true;
    size_t name_len = strlen(filename) + 1;
    size_t dir_len = working_directory ? strlen(working_directory) + 1 : 0;
    size_t size = sizeof(supervisor_next_code_info_t) + name_len + dir_len;
    char *block = static_cast<char *>(port_malloc(size, false));
    if (!block) {
        *needed = size;
        return false;
    }
    supervisor_next_code_info_t *info = reinterpret_cast<supervisor_next_code_info_t *>(block);
    char *name = block + sizeof(supervisor_next_code_info_t);
    memcpy(name, filename, name_len);
    info->filename = name;
    info->working_directory = nullptr;
    if (working_directory) {
        memcpy(name + name_len, working_directory, dir_len);
        info->working_directory = name + name_len;
    }
    info->options = uint8_t(options | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET);
    next_code_configuration = info;
    return true;
}

const char *supervisor_get_previous_traceback_text(void) { return prev_traceback_string; }

ks_obj_t supervisor_get_previous_traceback(void) {
    if (!prev_traceback_string || !prev_traceback_string[0]) return ks_const_none;
    ks_obj_str_t *o = ks_obj_malloc(ks_obj_str_t, &ks_type_str);
    o->len = strlen(prev_traceback_string);
    o->hash = qstr_compute_hash(reinterpret_cast<const uint8_t *>(prev_traceback_string), o->len);
    o->data = reinterpret_cast<const uint8_t *>(prev_traceback_string);
    return KS_OBJ_FROM_PTR(o);
}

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
    supervisor_workflow_start_console();
    run_boot_py(get_safe_mode());
    supervisor_workflow_start();
    supervisor_status_bar_request_update(true);

    int exit_code = PYEXEC_FORCED_EXIT;
    bool first_run = true;
    bool skip_repl = true;
    for (;;) {
        if (exit_code & (PYEXEC_FORCED_EXIT | PYEXEC_RELOAD)) {
            if (!first_run) serial_write("soft reboot\r\n");
            first_run = false;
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
