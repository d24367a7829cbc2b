// sys_reboot: the board starts again (the host board re-executes itself, keeping the
// flash image and the console).
#pragma once

#define SYS_REBOOT_WARM 0
#define SYS_REBOOT_COLD 1

[[noreturn]] void sys_reboot(int type);
