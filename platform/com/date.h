// DATE: days since 30 December 1899 as a double, the time of day in the
// fraction.  Before day 0 the whole part counts back but the fraction still
// counts forward: -1.25 is 29 December 1899, 06:00.  Arithmetic on times
// therefore goes through the linear form (plain days since day 0).
#pragma once

#include <cstdint>

using DATE = double;

struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;  // 0 Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// Years 100 to 9999; milliseconds are ignored.  0 (FALSE) on a bad date.
int SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* out);
// Rounds to the nearest second.  0 (FALSE) outside the years 100 to 9999.
int VariantTimeToSystemTime(DATE date, SYSTEMTIME* out);

// Plain days since day 0, continuous across it, and back.
double date_to_linear(DATE date);
DATE date_from_linear(double days);
// Adds days (may be fractional or negative) to a DATE.
DATE date_add(DATE date, double days);
