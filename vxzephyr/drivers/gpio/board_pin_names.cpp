// The board's printed pin names, as the board description gives them, so device files
// and control commands may say "D10" or "LED" as well as "P0_07".
#include <stdlib.h>
#include <string.h>

#include "vx/sim.h"

namespace {
struct board_name {
    const char *name;
    int port, line;
};
const board_name names[] = {
    {"D3", 0, 0},       {"PWM", 0, 1},   {"RX", 0, 2},   {"TX", 0, 3},     {"D7", 0, 6},     {"D10", 0, 7},
    {"SCK", 0, 7},      {"A4", 0, 8},    {"D9", 0, 8},   {"MISO", 0, 8},   {"A3", 0, 9},     {"D8", 0, 9},
    {"MOSI", 0, 9},     {"CS", 0, 10},   {"A5", 0, 11},  {"USER_SW2", 0, 11}, {"LED", 0, 12}, {"LED0", 0, 12},
    {"D0", 0, 15},      {"D11", 0, 16},  {"SDA", 0, 16}, {"D12", 0, 17},   {"SCL", 0, 17},   {"TOUCH_SCL", 0, 18},
    {"D1", 0, 18},      {"RST", 0, 19},  {"D4", 0, 20},  {"D2", 0, 27},    {"A0", 1, 10},    {"A1", 1, 11},
    {"LCD_WR", 1, 12},  {"A2", 1, 13},   {"D5", 1, 18},  {"D6", 1, 20},    {"INT", 1, 22},   {"AN", 1, 29},
};
}  // namespace

// Port and line are written only on success; null or unknown text returns false and leaves them
// alone.
bool vx_pin_parse(const char *text, int *port, int *line) {
    if (!text) return false;
    if (strncmp(text, "board.", 6) == 0) text += 6;
    // Requiring a digit at text[3] keeps out the sign or spaces strtol would accept.
    if (text[0] == 'P' && (text[1] == '0' || text[1] == '1') && text[2] == '_' && text[3] >= '0' && text[3] <= '9') {
        char *end;
        long n = strtol(text + 3, &end, 10);
        if (*end == 0 && n >= 0 && n < 32 && end - (text + 3) == 2) {
            *port = text[1] - '0';
            *line = int(n);
            return true;
        }
    }
    // Exact, case-sensitive match, reached with any "board." prefix already removed.
    for (const board_name &b : names) {
        if (strcmp(b.name, text) == 0) {
            *port = b.port;
            *line = b.line;
            return true;
        }
    }
    return false;
}
