// Calendar conversion between seconds since 1970-01-01 and broken-down dates, shared
// by the time module and the FAT time stamps. The calendar is Gregorian months with
// every fourth year a leap year (no century rule), which is exact for 1970-2099, the
// range FAT dates and the board's clock can reach. Seconds are unsigned 32-bit.
#pragma once

#include <stdint.h>

typedef struct _timeutils_struct_time_t {
    uint16_t tm_year;  // e.g. 2024
    uint8_t tm_mon;    // 1..12
    uint8_t tm_mday;   // 1..31
    uint8_t tm_hour;   // 0..23
    uint8_t tm_min;    // 0..59
    uint8_t tm_sec;    // 0..59
    uint8_t tm_wday;   // 0..6, 0 = Monday
    uint16_t tm_yday;  // 1..366
} timeutils_struct_time_t;

bool timeutils_is_leap_year(uint32_t year);
uint32_t timeutils_days_in_month(uint32_t year, uint32_t month);
// Day of the year, 1 = 1 January.
uint32_t timeutils_year_day(uint32_t year, uint32_t month, uint32_t mday);

uint32_t timeutils_seconds_since_1970(uint32_t year, uint32_t month, uint32_t mday,
                                      uint32_t hour, uint32_t minute, uint32_t second);
void timeutils_seconds_since_1970_to_struct_time(uint32_t t, timeutils_struct_time_t *tm);

// Like timeutils_seconds_since_1970, but every field may be out of its range: it is
// carried into the next larger unit first (negative values borrow).
uint32_t timeutils_mktime_1970(uint32_t year, int32_t month, int32_t mday,
                               int32_t hour, int32_t minute, int32_t second);

// The same normalisation with every field taken whole (64-bit, so nothing wraps):
// false when the time lies outside the 32-bit seconds, 1970-01-01 00:00:00 to
// 2106-02-07 06:28:15.
bool timeutils_mktime_1970_checked(int64_t year, int64_t month, int64_t mday, int64_t hour, int64_t minute,
                                   int64_t second, uint32_t *out);
