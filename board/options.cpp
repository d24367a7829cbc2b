// Command-line parsing and the default file locations of the virtual board.
#include "board/options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Turns argv into a filled board_options, or into an exit status when the program should end. The
// parser walks the arguments once, with small helpers that match a name and fetch its value in
// either the "--name=value" or the "--name value" form. Paths that are still empty after the walk
// get defaults, the log's being derived from the flash image's. A repeated value option overwrites
// the earlier one.
const char HELP[] =
    "Usage: ombrix [options]\n"
    "       ombrix run [args...]\n"
    "\n"
    "Boots the virtual FRDM-RW612 board running Ombrix.\n"
    "\n"
    "Options:\n"
    "  --flash PATH         flash image (default: $XDG_DATA_HOME/ombrix/flash.img,\n"
    "                       created on first use)\n"
    "  --log PATH           kernel log file, or - for stderr (default: beside the\n"
    "                       flash image)\n"
    "  --console tty        console on this terminal in raw mode (default)\n"
    "  --console pty        console on a new pseudo-terminal; its path is printed\n"
    "  --clock-scale N      run the kernel clock N times faster than real time\n"
    "  --exit-on-eof        stop the board when console input ends or its host\n"
    "                       closes the pseudo-terminal\n"
    "  --usbip[=PORT]       offer the board's USB device over USB/IP on\n"
    "                       127.0.0.1 (default port 3240)\n"
    "  --flash-stats        at exit, print flash wear to stderr: pages erased,\n"
    "                       bytes programmed, highest erase count of any page\n"
    "  --devices FILE       device file wiring simulated devices to pins and buses\n"
    "  --control PATH       Unix socket on which to drive the simulated devices\n"
    "  --flash-fail-writes  every flash program and erase fails, as on a worn-out\n"
    "                       chip (reads still work)\n"
    "  --help               show this text\n"
    "\n"
    "Ctrl-C on the console reaches the firmware as a byte; the board stops on\n"
    "SIGTERM or when its terminal closes.\n";

// With "--log=a.txt" the value is the text after the first '='; with "--log a.txt" it is the next
// argument, and *i moves on so that the caller's loop skips it. The value points into argv and is
// not copied. "--log=" counts as given, with an empty value.
bool take_value(int argc, char **argv, int *i, const char **value) {
    const char *arg = argv[*i];
    const char *eq = strchr(arg, '=');
    if (eq) {
        *value = eq + 1;
        return true;
    }
    if (*i + 1 >= argc) {
        fprintf(stderr, "ombrix: %s needs a value\n", arg);
        return false;
    }
    *value = argv[++*i];
    return true;
}

// The character after the name must end the argument or be '='. That keeps "--flash-stats" from
// matching "--flash", since a '-' follows there.
bool is_option(const char *arg, const char *name) {
    size_t n = strlen(name);
    return strncmp(arg, name, n) == 0 && (arg[n] == 0 || arg[n] == '=');
}

// Returns false every time, so a caller can set the status and leave the parser in one statement.
bool usage_error(int *status) {
    *status = 2;
    return false;
}

}  // namespace

std::string default_flash_path() {
    const char *data = getenv("XDG_DATA_HOME");
    std::string base;
    // A variable that is set but empty counts as unset. With HOME=/home/me and no XDG_DATA_HOME
    // the result is /home/me/.local/share/ombrix/flash.img; without HOME as well, it starts at the
    // current folder.
    if (data && *data) {
        base = data;
    } else {
        const char *home = getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/ombrix/flash.img";
}

std::string log_path_beside(const std::string &flash_path) {
    size_t slash = flash_path.rfind('/');
    size_t dot = flash_path.rfind('.');
    // The dot counts as an extension only when it lies in the file name and is not that name's
    // first character. "a.b/flash" has its dot before the slash and becomes "a.b/flash.log";
    // "dir/.img" becomes "dir/.img.log"; "dir/flash.img" becomes "dir/flash.log".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return flash_path.substr(0, dot) + ".log";
    return flash_path + ".log";
}

bool parse_board_options(int argc, char **argv, board_options *out, int *status) {
    *status = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i], *value = nullptr;
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(HELP, stdout);
            // False here only means that the program should end; the status is still 0, so asking
            // for help is a success.
            return false;
        } else if (strcmp(arg, "--exit-on-eof") == 0) {
            out->exit_on_eof = true;
        } else if (strcmp(arg, "--flash-stats") == 0) {
            out->flash_stats = true;
        } else if (strcmp(arg, "--flash-fail-writes") == 0) {
            out->flash_fail_writes = true;
        } else if (is_option(arg, "--flash")) {
            if (!take_value(argc, argv, &i, &value)) return usage_error(status);
            out->flash_path = value;
        } else if (is_option(arg, "--log")) {
            if (!take_value(argc, argv, &i, &value)) return usage_error(status);
            out->log_path = value;
        } else if (is_option(arg, "--devices")) {
            if (!take_value(argc, argv, &i, &value)) return usage_error(status);
            out->devices_path = value;
        } else if (is_option(arg, "--control")) {
            if (!take_value(argc, argv, &i, &value)) return usage_error(status);
            out->control_path = value;
        } else if (is_option(arg, "--console")) {
            if (!take_value(argc, argv, &i, &value)) return usage_error(status);
            if (strcmp(value, "tty") == 0) out->console = console_kind::tty;
            else if (strcmp(value, "pty") == 0) out->console = console_kind::pty;
            else {
                fprintf(stderr, "ombrix: --console must be tty or pty, not '%s'\n", value);
                return usage_error(status);
            }
        } else if (is_option(arg, "--usbip")) {
            // The port is optional: --usbip, --usbip=PORT or --usbip PORT.
            value = strchr(arg, '=') ? strchr(arg, '=') + 1 : nullptr;
            // The next argument is taken as the port only if it starts with a digit, so in
            // "--usbip --log x" the option after it is left for the next round.
            if (!value && i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') value = argv[++i];
            char *end = nullptr;
            long port = value ? strtol(value, &end, 10) : 3240;
            // end == value catches an empty "--usbip=", and *end catches trailing text as in
            // "80x". A number too large for long is clamped by strtol and then fails the range
            // check.
            if ((value && (*end || end == value)) || port < 1 || port > 65535) {
                fprintf(stderr, "ombrix: --usbip port must be a number from 1 to 65535\n");
                return usage_error(status);
            }
            out->usbip_port = int(port);
        } else if (is_option(arg, "--clock-scale")) {
            if (!take_value(argc, argv, &i, &value)) return usage_error(status);
            char *end;
            double scale = strtod(value, &end);
            // Written as !(scale > 0) so that NaN is refused too, since every comparison with it
            // is false. An empty value parses as 0 and fails the same test; infinity fails the
            // upper limit.
            if (*end || !(scale > 0) || scale > 1000) {
                fprintf(stderr, "ombrix: --clock-scale must be a number above 0 and at most 1000\n");
                return usage_error(status);
            }
            out->clock_scale = scale;
        } else {
            fprintf(stderr, "ombrix: unknown option '%s' (see --help)\n", arg);
            return usage_error(status);
        }
    }
    // Defaults wait until the loop is done so that the log follows the final flash path wherever
    // --flash stood: "--flash a/b.img" alone puts the log at a/b.log.
    if (out->flash_path.empty()) out->flash_path = default_flash_path();
    if (out->log_path.empty()) out->log_path = log_path_beside(out->flash_path);
    return true;
}
