// The row of the tool-bar banner kept between runs: "LastTopBannerId" of a
// city's settings key.  (Kept apart from the window code: the registry and
// window headers name the system error codes each in their own way.)
#pragma once

#include <cstdint>
#include <string>

namespace NorvUI {

// False when the key or the value is missing or not a REG_DWORD.
bool ReadLastBannerRow(const std::u16string& city_section, uint32_t* row);
// Failures are ignored.
void WriteLastBannerRow(const std::u16string& city_section, uint32_t row);

}  // namespace NorvUI
