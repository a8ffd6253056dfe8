// The names of the search criteria and the family of a name.
//
// A criterion's family is its name cut after the last colon, colon included
// ("norv_addr:street:name" -> "norv_addr:street:"); a name without a colon
// is its own family.  The key of a bay, "norv_statiton:bay", is spelt so in
// every plug-in that writes it: its family "norv_statiton:" is not that of
// the stop keys.
#pragma once

#include <string>
#include <string_view>

namespace NorvUtil {

namespace CriterionKey {
inline constexpr const char16_t* initial = u"norv_initial";
inline constexpr const char16_t* rubric_name = u"norv_rub:name";
inline constexpr const char16_t* rubric_idx = u"norv_rub:idx";
inline constexpr const char16_t* name = u"norv_name";
inline constexpr const char16_t* street_city_name = u"norv_addr:street:city_name";
inline constexpr const char16_t* street_name = u"norv_addr:street:name";
inline constexpr const char16_t* street_idx = u"norv_addr:street:idx";
inline constexpr const char16_t* building_name = u"norv_addr:building_name";
inline constexpr const char16_t* address_idx = u"norv_addr:idx";
inline constexpr const char16_t* address_mapidx = u"norv_addr:mapidx";
inline constexpr const char16_t* phone = u"norv_phone";
inline constexpr const char16_t* eaddr = u"norv_eaddr";
inline constexpr const char16_t* spatial = u"norv_spatial";
inline constexpr const char16_t* org_idx = u"norv_org_idx";
inline constexpr const char16_t* route = u"norv_route";
inline constexpr const char16_t* station_idx = u"norv_station:idx";
inline constexpr const char16_t* station_name = u"norv_station:name";
inline constexpr const char16_t* station_bay = u"norv_statiton:bay";
inline constexpr const char16_t* start_station_idx = u"norv_start_station:idx";
inline constexpr const char16_t* start_station_name = u"norv_start_station:name";
inline constexpr const char16_t* end_station_idx = u"norv_end_station:idx";
inline constexpr const char16_t* end_station_name = u"norv_end_station:name";
}  // namespace CriterionKey

inline std::u16string CriterionFamily(std::u16string_view name) {
    size_t colon = name.rfind(u':');
    return std::u16string(colon == std::u16string_view::npos ? name : name.substr(0, colon + 1));
}

}  // namespace NorvUtil
