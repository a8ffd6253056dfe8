/*
 * Converts between calendar fields and DATE values by way of a linear day count. Going in, the
 * fields are checked, turned into days from 1970, shifted by day0 and joined with the time of day;
 * going out, the value is rounded to seconds and split again. Range checks and arithmetic use the
 * linear form, since a negative DATE does not grow evenly with time.
 */
#include "platform/com/date.h"

#include <cmath>

namespace {

// Days from 1 January 1970 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years run from March here, which puts the leap day last: 30 December 1899 is day 304 counted
    // from 1 March, and the result is -25569.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The correction terms keep the last day of a leap year in its own year: doe 146096 gives
    // 145999 / 365 = 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

bool leap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, since it indexes the table; SystemTimeToVariantTime tests the month before it
// calls this.
unsigned days_in_month(int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Has to stay above first_day and last_day, which are initialised from it in order of definition.
const int64_t day0 = days_from_civil(1899, 12, 30);

// 1 January 100 and 31 December 9999 as DATE values.
const double first_day = static_cast<double>(days_from_civil(100, 1, 1) - day0);
const double last_day = static_cast<double>(days_from_civil(9999, 12, 31) - day0);

}  // namespace

double date_to_linear(DATE date) {
    double whole = std::trunc(date);
    double fraction = date - whole;
    if (date < 0) return whole - fraction;  // -1.25: day -1 plus a quarter: -0.75
    return date;
}

DATE date_from_linear(double days) {
    double whole = std::floor(days);
    double fraction = days - whole;
    if (whole >= 0) return days;
    // Day -1 with a quarter forward is written -1.25.
    return whole - fraction;
}

// Adding 0.5 to -1.25 directly would give -0.75, which reads as 30 December 18:00; the linear form
// gives -1.75, 29 December 18:00.
DATE date_add(DATE date, double days) {
    return date_from_linear(date_to_linear(date) + days);
}

int SystemTimeToVariantTime(const SYSTEMTIME* t, DATE* out) {
    if (!t || !out) return 0;
    if (t->wYear < 100 || t->wYear > 9999 || t->wMonth < 1 || t->wMonth > 12 || t->wDay < 1 ||
        t->wDay > days_in_month(t->wYear, t->wMonth) || t->wHour > 23 || t->wMinute > 59 ||
        t->wSecond > 59)
        return 0;
    double day = static_cast<double>(days_from_civil(t->wYear, t->wMonth, t->wDay) - day0);
    double time = (t->wHour * 3600.0 + t->wMinute * 60.0 + t->wSecond) / 86400.0;
    *out = date_from_linear(day + time);
    return 1;
}

int VariantTimeToSystemTime(DATE date, SYSTEMTIME* out) {
    if (!out || !std::isfinite(date)) return 0;
    double linear = date_to_linear(date);
    if (linear < first_day || linear >= last_day + 1) return 0;
    // Rounding the whole value before splitting it lets 23:59:59.6 carry into the next day instead
    // of giving second 60.
    double seconds = std::round(linear * 86400.0);
    double day = std::floor(seconds / 86400.0);
    int64_t second_of_day = static_cast<int64_t>(seconds - day * 86400.0);
    int64_t y;
    unsigned m, d;
    int64_t days = static_cast<int64_t>(day) + day0;
    civil_from_days(days, y, m, d);
    // Rounding can carry the last half second of 9999 into year 10000.
    if (y > 9999) return 0;
    out->wYear = static_cast<uint16_t>(y);
    out->wMonth = static_cast<uint16_t>(m);
    out->wDay = static_cast<uint16_t>(d);
    // 1 January 1970 was a Thursday (4).
    out->wDayOfWeek = static_cast<uint16_t>(((days % 7) + 7 + 4) % 7);
    out->wHour = static_cast<uint16_t>(second_of_day / 3600);
    out->wMinute = static_cast<uint16_t>(second_of_day / 60 % 60);
    out->wSecond = static_cast<uint16_t>(second_of_day % 60);
    out->wMilliseconds = 0;
    return 1;
}
