#include "util/date_ru.h"

#include <cmath>
#include <cstdint>

#include "util/text.h"

namespace unicore {
namespace {

// The range of dates that the system conversion accepts.
constexpr double kFirstDate = -657434.0;  // 1 January 100
constexpr double kLastDate = 2958466.0;   // 1 January 10000, excluded

constexpr const char16_t* kMonthNominative[12] = {u"январь",   u"февраль", u"март",   u"апрель",
                                                  u"май",      u"июнь",    u"июль",   u"август",
                                                  u"сентябрь", u"октябрь", u"ноябрь", u"декабрь"};
constexpr const char16_t* kMonthGenitive[12] = {u"января",   u"февраля", u"марта",  u"апреля",
                                                u"мая",      u"июня",    u"июля",   u"августа",
                                                u"сентября", u"октября", u"ноября", u"декабря"};

}  // namespace

bool ole_date_to_calendar(double date, calendar_date& out) {
    out = calendar_date();
    if (!(date >= kFirstDate && date < kLastDate)) return false;  // NaN fails too
    // The whole part is the day; the fraction counts forward from that day's
    // midnight even for negative dates.
    double whole = std::trunc(date);
    double seconds = std::round(std::fabs(date - whole) * 86400.0);
    std::int64_t days = static_cast<std::int64_t>(whole);
    if (seconds >= 86400.0) ++days;
    // The civil date of a day count (H. Hinnant's algorithm over 400-year
    // eras starting on 1 March); 30 December 1899 is 25569 days before
    // 1 January 1970.
    std::int64_t z = days - 25569 + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    if (year < 100 || year > 9999) return false;
    out.year = year, out.month = month, out.day = day;
    return true;
}

std::u16string format_date_ru(double date, bool month_only) {
    calendar_date c;
    // Outside the convertible range there is no month to name.
    if (!ole_date_to_calendar(date, c)) return {};
    if (month_only)
        return kMonthNominative[c.month - 1] + std::u16string(u" ") + decimal_text(c.year);
    return decimal_text(c.day) + u" " + kMonthGenitive[c.month - 1] + u" " + decimal_text(c.year);
}

}  // namespace unicore
