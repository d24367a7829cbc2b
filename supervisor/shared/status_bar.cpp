// Status bar: ESC ]0; snake | web workflow | running file | version ESC \ . The
// update runs as a background callback; while suspended (boot.py capture, raw
// REPL) requests are only remembered and served on resume.
#include "supervisor/shared/status_bar.h"

#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/main.h"
#include "supervisor/shared/serial.h"

// Sends the bar's text as one escape sequence to whichever serial sinks the flags allow. A request
// queues the background callback, and a forced one also leaves a mark; the callback writes when it
// finds that mark or when the web workflow reports a change. Suspension holds this back until
// resume queues the callback again. The sink switches affect other serial output too, so each
// write puts them back afterwards.
supervisor_status_bar_state_t supervisor_status_bar_state = {true, true, false};

namespace {
bool suspended;
bool forced_dirty;
background_callback_t status_bar_background_cb;

constexpr const char *TITLE_START = "\x1b]0;";
constexpr const char *TITLE_END = "\x1b\\";
constexpr const char *SNAKE = "\xF0\x9F\x90\x8D";
constexpr const char *VERSION = "10.3.0-alpha.3";

void background(void *) {
    if (suspended) return;
    if (forced_dirty || supervisor_web_workflow_status_dirty()) supervisor_status_bar_update();
}

// Writes with the sinks the bar's flags allow; restores the previous choice after.
template <typename F>
void write_to_bar_sinks(F write) {
    bool console = supervisor_status_bar_state.console && serial_connected();
    // These calls take "disable", hence the negation, and return the earlier setting, which must
    // be restored or later output would go to the wrong sinks.
    bool was_console = serial_console_write_disable(!console);
    bool was_display = serial_display_write_disable(!supervisor_status_bar_state.display);
    write();
    serial_console_write_disable(was_console);
    serial_display_write_disable(was_display);
}
}  // namespace

__attribute__((weak)) void supervisor_web_workflow_status(void) {}
__attribute__((weak)) bool supervisor_web_workflow_status_dirty(void) { return false; }
__attribute__((weak)) void supervisor_terminal_clear_status_bar(void) {}

void supervisor_status_bar_init(void) {
    supervisor_status_bar_state = {true, true, false};
    suspended = false;
    forced_dirty = false;
}

void supervisor_status_bar_suspend(void) { suspended = true; }

void supervisor_status_bar_resume(void) {
    suspended = false;
    background_callback_add(&status_bar_background_cb, background, nullptr);
}

void supervisor_status_bar_request_update(bool force_dirty) {
    if (force_dirty) forced_dirty = true;
    background_callback_add(&status_bar_background_cb, background, nullptr);
}

void supervisor_status_bar_update(void) {
    if (suspended) {
        // Becomes a forced request: background() returns early while suspended and leaves the mark
        // set, so the callback queued by resume still finds it.
        supervisor_status_bar_request_update(true);
        return;
    }
    // Cleared before writing, so a forced request made during the write marks the bar again and is
    // not lost.
    forced_dirty = false;
    supervisor_status_bar_state.updated = true;
    write_to_bar_sinks([] {
        serial_write(TITLE_START);
        serial_write(SNAKE);
        supervisor_web_workflow_status();
        serial_write(" | ");
        supervisor_execution_status();
        serial_write(" | ");
        serial_write(VERSION);
        serial_write(TITLE_END);
    });
}

void supervisor_status_bar_clear(void) {
    if (suspended) return;
    write_to_bar_sinks([] {
        serial_write(TITLE_START);
        serial_write(TITLE_END);
    });
}

void supervisor_status_bar_set_console(bool enabled) {
    if (supervisor_status_bar_state.console == enabled) return;
    // Must come before the flag changes: write_to_bar_sinks reads the flag, so after switching to
    // false the clear would no longer reach the console.
    if (supervisor_status_bar_state.updated) supervisor_status_bar_clear();
    supervisor_status_bar_state.console = enabled;
    supervisor_status_bar_update();
}

void supervisor_status_bar_set_display(bool enabled) {
    if (supervisor_status_bar_state.display == enabled) return;
    supervisor_terminal_clear_status_bar();
    supervisor_status_bar_state.display = enabled;
    supervisor_status_bar_update();
}
