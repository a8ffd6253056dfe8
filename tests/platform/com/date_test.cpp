/*
 * Checks the conversions between calendar times and DATE numbers in both directions, then the
 * arithmetic on those numbers. A DATE counts days from 30 December 1899, and its fraction is the
 * time of day. Below zero the fraction still runs forward from midnight, so -1.25 is 06:00 on 29
 * December, not 18:00 on the 28th.
 */
#include <gtest/gtest.h>

#include "platform/com/date.h"

namespace {

SYSTEMTIME st(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = m;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;
}

TEST(Date, KnownDays) {
    struct row {
        SYSTEMTIME t;
        double date;
    } rows[] = {
        {st(1899, 12, 30), 0.0},          {st(1899, 12, 31), 1.0},     {st(1900, 1, 1), 2.0},
        {st(1900, 3, 1), 61.0},  // 1900 is not a leap year
        {st(1899, 12, 29, 6), -1.25},     {st(1899, 12, 30, 12), 0.5}, {st(2000, 2, 29), 36585.0},
        {st(2026, 12, 21, 18), 46377.75}, {st(100, 1, 1), -657434.0},
    };
    for (const auto& r : rows) {
        DATE d = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&r.t, &d)) << r.date;
        EXPECT_DOUBLE_EQ(d, r.date);
        SYSTEMTIME back{};
        // Starts from the table's number, not from d, so errors in the two directions cannot
        // cancel out.
        ASSERT_TRUE(VariantTimeToSystemTime(r.date, &back)) << r.date;
        EXPECT_EQ(back.wYear, r.t.wYear);
        EXPECT_EQ(back.wMonth, r.t.wMonth);
        EXPECT_EQ(back.wDay, r.t.wDay);
        EXPECT_EQ(back.wHour, r.t.wHour);
    }
    SYSTEMTIME t{};
    ASSERT_TRUE(VariantTimeToSystemTime(0.0, &t));
    EXPECT_EQ(t.wDayOfWeek, 6);  // 30 December 1899 was a Saturday
}

TEST(Date, RejectsBadDates) {
    DATE d;
    for (SYSTEMTIME t :
         {st(1900, 2, 29), st(2023, 13, 1), st(99, 1, 1), st(2023, 4, 31), st(2023, 1, 1, 24)})
        EXPECT_FALSE(SystemTimeToVariantTime(&t, &d));
    SYSTEMTIME out;
    // Day 3000000 falls after the year 9999, and day -700000 before 1 January 100, which is
    // -657434.
    EXPECT_FALSE(VariantTimeToSystemTime(3e6, &out));
    EXPECT_FALSE(VariantTimeToSystemTime(-7e5, &out));
}

TEST(Date, ArithmeticCrossesDayZero) {
    // 29 December 1899 06:00 plus 12 hours is 18:00 the same day, -1.75.
    EXPECT_DOUBLE_EQ(date_add(-1.25, 0.5), -1.75);
    // Plus another 12 hours is 30 December 06:00, 0.25.
    EXPECT_DOUBLE_EQ(date_add(-1.75, 0.5), 0.25);
    // Back across day zero: 6 hours less 12 is 18:00 the day before, written -1.75.
    EXPECT_DOUBLE_EQ(date_add(0.25, -0.5), -1.75);
    EXPECT_DOUBLE_EQ(date_add(36585.5, 1.0), 36586.5);
    SYSTEMTIME t;
    ASSERT_TRUE(VariantTimeToSystemTime(date_add(-1.25, 0.5), &t));
    EXPECT_EQ(t.wDay, 29);
    EXPECT_EQ(t.wHour, 18);
}

}  // namespace
