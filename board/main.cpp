// The virtual board: attaches the flash image, the kernel log and the console,
// arranges signals (the board stops on SIGTERM; Ctrl-C is a console byte, since the
// terminal is raw), makes sys_reboot re-execute the board with the same flash and
// console, then runs the firmware on the kernel's main thread.
#include <errno.h>
#include <initializer_list>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <zephyr/storage/flash_map.h>

#include "board/console_host.h"
#include "board/drive_command.h"
#include "board/drive_disk.h"
#include "board/flash_stats.h"
#include "board/options.h"
#include "board/run_command.h"
#include "devices/console_uart.h"
#include "devices/nor_flash.h"
#include "vx/devices.h"
#include "devices/usbip/usbip_server.h"
#include "vx/host.h"

namespace {

// Brings the board up on the main thread and gives it a single way down. main parses the options,
// locks and attaches the flash image, opens the log and starts the device world before it touches
// the console, then hands the thread to the kernel. The signal thread, the console's close
// callback and the kernel's return all end in stop_board. A reboot replaces the process instead,
// which is why argv is kept in a global.
char **board_argv;
bool print_flash_stats;

// The terminal is restored first so that the statistics print on a usable screen. _exit skips
// static destructors and atexit handlers, which could pull objects away from threads that are
// still running.
[[noreturn]] void stop_board(int status) {
    console_host_restore();
    if (print_flash_stats) report_flash_stats();
    vx_world_stop();
    _exit(status);
}

void console_closed() { stop_board(0); }

// execv returns only when it fails, so the lines after it are the error path. The same argv makes
// the new image parse the same options again.
void reboot_board(int) {
    console_host_prepare_reexec();
    execv("/proc/self/exe", board_argv);
    perror("ombrix: reboot");
    stop_board(1);
}

// Waits for one blocked signal in ordinary thread context, where stop_board may use stdio. SIGTERM
// counts as a normal stop with status 0; others follow the shell convention, so SIGINT (2) gives
// 130.
void *signal_thread(void *arg) {
    sigset_t *set = static_cast<sigset_t *>(arg);
    int sig = 0;
    sigwait(set, &sig);
    stop_board(sig == SIGTERM ? 0 : 128 + sig);
}

// Putting the default action back before raising again lets the process die of the real signal, so
// its parent sees the true cause.
void fatal_signal(int sig) {
    console_host_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Creates each folder above the last component: for "/a/b/f.img" that is "/a", then "/a/b".
// Starting at index 1 skips a leading slash, and a folder that already exists is no error.
bool make_parent_dirs(const std::string &path) {
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] != '/') continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

void setup_signals() {
    // Static because the signal thread still reads the set after this function has returned.
    static sigset_t stop_set;
    sigemptyset(&stop_set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&stop_set, sig);
    pthread_sigmask(SIG_BLOCK, &stop_set, nullptr);
    signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, fatal_signal);
    pthread_t t;
    pthread_create(&t, nullptr, signal_thread, &stop_set);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && strcmp(argv[1], "run") == 0) return ombrix_run_main(argc - 1, argv + 1);
    if (argc > 1 && strcmp(argv[1], "drive") == 0) return ombrix_drive_main(argc - 1, argv + 1);
    board_options opts;
    int status;
    if (!parse_board_options(argc, argv, &opts, &status)) return status;
    board_argv = argv;
    print_flash_stats = opts.flash_stats;
    vx_clock_set_scale(opts.clock_scale);

    if (!make_parent_dirs(opts.flash_path)) {
        fprintf(stderr, "ombrix: cannot create the folder of %s: %s\n", opts.flash_path.c_str(), strerror(errno));
        return 1;
    }
    // Neither `ombrix drive` nor a second board may write this image meanwhile (the
    // lock is given up at a reboot's exec and taken again by the new image).
    if (flash_image_lock(opts.flash_path) < 0) {
        if (errno == EWOULDBLOCK)
            fprintf(stderr, "ombrix: the flash image %s is in use by another board or by ombrix drive\n",
                    opts.flash_path.c_str());
        else
            fprintf(stderr, "ombrix: cannot open flash image %s: %s\n", opts.flash_path.c_str(), strerror(errno));
        return 1;
    }
    int rc = vx_nor_flash_attach(opts.flash_path.c_str(), VX_FLASH_TOTAL_SIZE, VX_FLASH_PAGE_SIZE);
    if (rc) {
        fprintf(stderr, "ombrix: cannot open flash image %s: %s\n", opts.flash_path.c_str(), strerror(-rc));
        return 1;
    }
    if (opts.flash_fail_writes) {
        vx_nor_flash_fail_next(VX_NOR_PROGRAM, INT_MAX);
        vx_nor_flash_fail_next(VX_NOR_ERASE, INT_MAX);
    }
    rc = vx_log_open(opts.log_path.c_str());
    if (rc) {
        fprintf(stderr, "ombrix: cannot open kernel log %s: %s\n", opts.log_path.c_str(), strerror(-rc));
        return 1;
    }

    if (vx_world_start(opts.devices_path.c_str(), opts.control_path.c_str()) != 0) return 1;

    setup_signals();
    console_fds fds;
    if (!console_host_open(opts.console, &fds)) return 1;
    vx_console_config console = {fds.in_fd, fds.out_fd, fds.is_pty, opts.exit_on_eof, console_closed};
    // Once the console is open, failures go through stop_board rather than return, so the terminal
    // gets its settings back.
    if (vx_console_uart_attach(&console) != 0) stop_board(1);
    vx_set_reboot_handler(reboot_board);
    if (opts.usbip_port) {
        rc = vx_usbip_server_start(opts.usbip_port);
        if (rc < 0) {
            fprintf(stderr, "ombrix: cannot offer USB/IP on 127.0.0.1:%d: %s\n", opts.usbip_port, strerror(-rc));
            stop_board(1);
        }
    }

    int result = vx_kernel_run(app_main);
    stop_board(result);
}
