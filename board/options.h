// Command-line options of the virtual board.
#pragma once

#include <string>

enum class console_kind { tty, pty };

struct board_options {
    std::string flash_path;
    std::string log_path;
    console_kind console = console_kind::tty;
    double clock_scale = 1.0;
    bool exit_on_eof = false;
    // USB/IP server port on 127.0.0.1; 0 = no server.
    int usbip_port = 0;
    bool flash_stats = false;
    std::string devices_path;  // --devices: the simulated world
    std::string control_path;  // --control: its control socket
    bool flash_fail_writes = false;
};

// Parses argv; prints help or an error and returns false with *status set when the
// program should end.
bool parse_board_options(int argc, char **argv, board_options *out, int *status);
// The user's default flash image: ${XDG_DATA_HOME:-~/.local/share}/ombrix/flash.img.
std::string default_flash_path();
// The kernel log beside a flash image: flash.img -> flash.log.
std::string log_path_beside(const std::string &flash_path);
