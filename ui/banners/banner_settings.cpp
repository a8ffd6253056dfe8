/*
 * Keeps one row number per city under the current user's registry hive, turning exceptions from
 * the registry helpers into a false result on reading and into silence on writing.
 */
#include "ui/banners/banner_settings.h"

#include <exception>

#include "util/registry.h"

namespace NorvUI {

namespace {
constexpr const char16_t* kLastRowValue = u"LastTopBannerId";
}

bool ReadLastBannerRow(const std::u16string& city_section, uint32_t* row) {
    try {
        NorvCommon::RegistryRead key(HKEY_CURRENT_USER, settings_key_path(city_section));
        *row = key.read_dword(kLastRowValue);
        return true;
    } catch (const std::exception&) {
        // The assignment was not reached, so *row keeps the caller's value.
        return false;
    }
}

void WriteLastBannerRow(const std::u16string& city_section, uint32_t row) {
    try {
        NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, settings_key_path(city_section));
        key.write_dword(kLastRowValue, row);
    } catch (const std::exception&) {
    }
}

}  // namespace NorvUI
