// The status bar: a terminal set-window-title sequence carrying the web workflow's
// state, what is running and the version, written to the console (when a host is
// connected) and to the display terminal, each as its flag allows.
#pragma once

#include <stdbool.h>

typedef struct {
    bool console;
    bool display;
    bool updated;  // a bar has been written since start-up
} supervisor_status_bar_state_t;

extern supervisor_status_bar_state_t supervisor_status_bar_state;

void supervisor_status_bar_init(void);
void supervisor_status_bar_suspend(void);
void supervisor_status_bar_resume(void);
void supervisor_status_bar_request_update(bool force_dirty);
void supervisor_status_bar_update(void);
void supervisor_status_bar_clear(void);
// supervisor.status_bar's flags: switching clears what the old setting showed.
void supervisor_status_bar_set_console(bool enabled);
void supervisor_status_bar_set_display(bool enabled);

// From the web workflow: its part of the bar, and whether it changed since shown.
void supervisor_web_workflow_status(void);
bool supervisor_web_workflow_status_dirty(void);
// From the display terminal: clear its own status line.
void supervisor_terminal_clear_status_bar(void);
