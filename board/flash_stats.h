// --flash-stats: the flash wear of this run, printed to stderr when the board stops.
#pragma once

void report_flash_stats(void);
