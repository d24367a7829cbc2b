// Calendar conversion against an independent civil-date algorithm over 1970-2099,
// and the normalisation of out-of-range fields.
#include <gtest/gtest.h>

#include "shared/timeutils/timeutils.h"

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date (era-based algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = (unsigned)(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (int64_t)doe - 719468;
}
}  // namespace

TEST(Timeutils, RoundTripsEveryDayOf1970To2099) {
    for (unsigned y = 1970; y <= 2099; y++) {
        for (unsigned m = 1; m <= 12; m++) {
            for (unsigned d = 1; d <= timeutils_days_in_month(y, m); d++) {
                int64_t days = days_from_civil(y, m, d);
                uint32_t secs = (uint32_t)(days * 86400 + 13 * 3600 + 7 * 60 + 59);
                ASSERT_EQ(timeutils_seconds_since_1970(y, m, d, 13, 7, 59), secs) << y << "-" << m << "-" << d;
                timeutils_struct_time_t tm;
                timeutils_seconds_since_1970_to_struct_time(secs, &tm);
                ASSERT_EQ(tm.tm_year, y);
                ASSERT_EQ(tm.tm_mon, m);
                ASSERT_EQ(tm.tm_mday, d);
                ASSERT_EQ(tm.tm_hour, 13);
                ASSERT_EQ(tm.tm_min, 7);
                ASSERT_EQ(tm.tm_sec, 59);
                ASSERT_EQ(tm.tm_wday, (unsigned)((days + 3) % 7));
                ASSERT_EQ(tm.tm_yday, days - days_from_civil(y, 1, 1) + 1);
            }
        }
    }
}

TEST(Timeutils, KnownDates) {
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time(946684800, &tm);
    EXPECT_EQ(tm.tm_year, 2000);
    EXPECT_EQ(tm.tm_wday, 5);  // Saturday
    EXPECT_EQ(tm.tm_yday, 1);
    EXPECT_EQ(timeutils_seconds_since_1970(2016, 9, 1, 16, 43, 34), 1472748214u);
    EXPECT_EQ(timeutils_days_in_month(2000, 2), 29u);
    EXPECT_EQ(timeutils_days_in_month(2023, 2), 28u);
}

TEST(Timeutils, MktimeNormalises) {
    struct Case {
        uint32_t y;
        int32_t mo, d, h, mi, s;
        uint32_t expect;
    } cases[] = {
        {2000, 1, 1, 0, 0, 0, 946684800},
        {2000, 13, 1, 0, 0, 0, 978307200},     // 2001-01-01
        {2000, 1, 0, 0, 0, 0, 946598400},      // 1999-12-31
        {2000, 1, 1, 0, 0, -1, 946684799},     // borrows into 1999
        {2000, 2, 30, 0, 0, 0, 951868800},     // 2000-03-01
        {2001, 0, 1, 0, 0, 0, 975628800},      // 2000-12-01
        {2000, 1, 1, 24, 60, 60, 946774860},   // 2000-01-02 01:01:00
        {2000, -11, 1, 0, 0, 0, 915148800},    // month -11 of 2000 is January 1999
    };
    for (const Case &c : cases) {
        EXPECT_EQ(timeutils_mktime_1970(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expect)
            << c.y << " " << c.mo << " " << c.d << " " << c.h << " " << c.mi << " " << c.s;
        uint32_t checked = 0;
        EXPECT_TRUE(timeutils_mktime_1970_checked(c.y, c.mo, c.d, c.h, c.mi, c.s, &checked));
        EXPECT_EQ(checked, c.expect);
    }
}

TEST(Timeutils, CheckedMktimeAgreesInRangeAndRefusesOutside) {
    // Agreement with the 32-bit normalisation over a spread of in-range fields.
    uint32_t seed = 12345;
    auto next = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (int32_t)((seed >> 8) % (uint32_t)(hi - lo + 1));
    };
    for (int i = 0; i < 20000; i++) {
        uint32_t y = (uint32_t)next(1975, 2100);
        int32_t mo = next(-30, 40), d = next(-400, 400), h = next(-100, 100), mi = next(-500, 500), s = next(-5000, 5000);
        uint32_t checked = 0;
        ASSERT_TRUE(timeutils_mktime_1970_checked(y, mo, d, h, mi, s, &checked));
        ASSERT_EQ(checked, timeutils_mktime_1970(y, mo, d, h, mi, s)) << y << " " << mo << " " << d;
    }
    uint32_t out = 7;
    const int64_t outside[][6] = {
        {1000000, 1, 1, 0, 0, 0}, {2107, 1, 1, 0, 0, 0}, {2106, 2, 6, 6, 28, 16}, {2000, 1000000, 1, 0, 0, 0},
        {2000, 1, 1000000000, 0, 0, 0}, {1969, 12, 31, 23, 59, 59}, {2000, 1, 1, -1000000000, 0, 0},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (const auto &t : outside) {
        EXPECT_FALSE(timeutils_mktime_1970_checked(t[0], t[1], t[2], t[3], t[4], t[5], &out)) << t[0] << " " << t[1];
    }
    EXPECT_EQ(out, 7u);
    ASSERT_TRUE(timeutils_mktime_1970_checked(2106, 2, 6, 6, 28, 15, &out));
    EXPECT_EQ(out, UINT32_MAX);
    ASSERT_TRUE(timeutils_mktime_1970_checked(1970, 1, 1, 0, 0, 0, &out));
    EXPECT_EQ(out, 0u);
}
