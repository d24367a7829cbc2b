// Calendar arithmetic: day counts from 1970 by the four-year rule, and dates from day
// counts in four-year cycles that start on 1 March 1968, so that the leap day is the
// last day of a cycle and every month but February has a fixed place in it.
#include "shared/timeutils/timeutils.h"

namespace {
const uint16_t days_before_month[] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
}  // namespace

bool timeutils_is_leap_year(uint32_t year) {
    return year % 4 == 0;
}

uint32_t timeutils_days_in_month(uint32_t year, uint32_t month) {
    static const uint8_t mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint32_t d = mdays[(month - 1) % 12];
    if (month == 2 && timeutils_is_leap_year(year)) {
        d += 1;
    }
    return d;
}

uint32_t timeutils_year_day(uint32_t year, uint32_t month, uint32_t mday) {
    uint32_t yday = days_before_month[month] + mday;
    if (month >= 3 && timeutils_is_leap_year(year)) {
        yday += 1;
    }
    return yday;
}

uint32_t timeutils_seconds_since_1970(uint32_t year, uint32_t month, uint32_t mday,
                                      uint32_t hour, uint32_t minute, uint32_t second) {
    uint32_t days = year * 365 + (year - 1969) / 4 + timeutils_year_day(year, month, mday) - 719051;
    return days * 86400u + hour * 3600u + minute * 60u + second;
}

void timeutils_seconds_since_1970_to_struct_time(uint32_t t, timeutils_struct_time_t *tm) {
    tm->tm_sec = t % 60;
    t /= 60;
    tm->tm_min = t % 60;
    t /= 60;
    tm->tm_hour = t % 24;
    t /= 24;
    // t is now the day number since 1970-01-01, a Thursday.
    tm->tm_wday = (t + 3) % 7;

    // Days since 1 March 1968, in cycles of four years (1461 days).
    uint32_t days = t + 671;
    uint32_t year = 1968 + 4 * (days / 1461);
    days %= 1461;
    // Years of a cycle have 365 days but the last, which holds the leap day.
    uint32_t in_cycle = days / 365;
    if (in_cycle == 4) {
        in_cycle = 3;
    }
    year += in_cycle;
    days -= in_cycle * 365;
    // Months from March: 31 30 31 30 31 31 30 31 30 31 31 29/28.
    static const uint8_t march_months[] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 29};
    uint32_t month = 0;
    while (month < 11 && days >= march_months[month]) {
        days -= march_months[month];
        month++;
    }
    month += 3;
    if (month > 12) {
        month -= 12;
        year += 1;
    }
    tm->tm_year = year;
    tm->tm_mon = month;
    tm->tm_mday = days + 1;
    tm->tm_yday = timeutils_year_day(year, month, days + 1);
}

uint32_t timeutils_mktime_1970(uint32_t year, int32_t month, int32_t mday,
                               int32_t hour, int32_t minute, int32_t second) {
    // Carry each unit into the next larger one, borrowing for negatives.
    auto carry = [](int32_t &small, int32_t &big, int32_t base) {
        big += small / base;
        small %= base;
        if (small < 0) {
            small += base;
            big -= 1;
        }
    };
    carry(second, minute, 60);
    carry(minute, hour, 60);
    carry(hour, mday, 24);
    int32_t y = (int32_t)year;
    // Months are 1-based: carry on month - 1.
    int32_t m0 = month - 1;
    carry(m0, y, 12);
    month = m0 + 1;
    while (mday < 1) {
        month -= 1;
        if (month < 1) {
            month = 12;
            y -= 1;
        }
        mday += (int32_t)timeutils_days_in_month(y, month);
    }
    for (;;) {
        int32_t dim = (int32_t)timeutils_days_in_month(y, month);
        if (mday <= dim) {
            break;
        }
        mday -= dim;
        month += 1;
        if (month > 12) {
            month = 1;
            y += 1;
        }
    }
    return timeutils_seconds_since_1970(y, month, mday, hour, minute, second);
}

bool timeutils_mktime_1970_checked(int64_t year, int64_t month, int64_t mday, int64_t hour, int64_t minute,
                                   int64_t second, uint32_t *out) {
    auto floor_div = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    // Months carry into years; with a leap year every fourth year, days, hours,
    // minutes and seconds simply add up from the first of the month.
    int64_t months = year * 12 + (month - 1);
    int64_t y = floor_div(months, 12);
    uint32_t m = (uint32_t)(months - 12 * y + 1);
    uint32_t leap_equivalent = 2000 + (uint32_t)(y - 4 * floor_div(y, 4));  // same place in the leap cycle
    int64_t days = y * 365 + floor_div(y - 1969, 4) + timeutils_year_day(leap_equivalent, m, 1) - 719051;
    int64_t seconds = (days + mday - 1) * 86400 + hour * 3600 + minute * 60 + second;
    if (seconds < 0 || seconds > (int64_t)UINT32_MAX) {
        return false;
    }
    *out = (uint32_t)seconds;
    return true;
}
