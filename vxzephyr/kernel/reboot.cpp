// sys_reboot hands over to the host board's handler (which restarts the board).
#include <unistd.h>

#include "vx/host.h"
#include <zephyr/sys/reboot.h>

namespace {
void (*reboot_handler)(int);
}

void vx_set_reboot_handler(void (*handler)(int type)) { reboot_handler = handler; }

void sys_reboot(int type) {
    if (reboot_handler) reboot_handler(type);
    _exit(0);
}
