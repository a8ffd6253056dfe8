// OLE automation dates (days since 30 December 1899, the fraction the time of
// day) as Russian date texts.
#pragma once

#include <string>

namespace unicore {

struct calendar_date {
    int year = -1;
    int month = -1;  // 1 to 12
    int day = -1;
};

// The calendar date of an OLE date, rounded to the second as the system
// conversion does.  Dates outside 1 January 100 to 31 December 9999 (and
// NaN) cannot be converted: false, and every field -1.
bool ole_date_to_calendar(double date, calendar_date& out);

// "5 января 2008", or with month_only "январь 2008".  A date that cannot be
// converted gives an empty text.
std::u16string format_date_ru(double date, bool month_only);

}  // namespace unicore
