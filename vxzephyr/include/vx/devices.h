// The simulated world around the virtual board: the device file that wires device
// models to pins and buses, and the control socket that drives them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The --devices path given to the board, or null. Other subsystems read their own
// sections of the file (for example [wifi]) with their own code.
const char *vx_device_file_path(void);

// Host side: loads the device file (null: only the built-in board wiring) and starts
// the control socket at `control_path` (null: none). 0, or -1 after printing why.
int vx_world_start(const char *device_file, const char *control_path);
void vx_world_stop(void);

#ifdef __cplusplus
}
#endif
