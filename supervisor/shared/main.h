// The run cycle: start-up, then for ever a fresh interpreter per program or REPL pass.
#pragma once

int ombrix_main(void);
// True from the end of interpreter creation until its teardown.
bool vm_is_running(void);
// The execution part of the status bar: the running file, "REPL" or "Done".
void supervisor_execution_status(void);
