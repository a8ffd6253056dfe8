/*
 * Keeps a city's map extent in the user's registry branch and reads it back fitted into the
 * current full extent. Both directions use the same key path and value names, and an empty section
 * name turns either into a no-op.
 */
#include "mapview/extent_store.h"

#include <exception>

#include "util/registry.h"

namespace NorvMap {

namespace {

int32_t clamp(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) return lo;
    return v < hi ? v : hi;
}

std::u16string map_key(const std::u16string& section) {
    return settings_key_path(section) + u"\\map";
}

}  // namespace

bool LoadSavedExtent(const std::u16string& section, const GeoRect& full, GeoRect* out) {
    if (section.empty()) return false;
    try {
        // A failed read throws out of the block before the result is assigned, so the caller's
        // rectangle stays as it was.
        NorvCommon::RegistryRead key(HKEY_CURRENT_USER, map_key(section));
        // REG_DWORD values hold the signed coordinates' bits.
        int32_t x_min = static_cast<int32_t>(key.read_dword(u"MapXMin"));
        int32_t x_max = static_cast<int32_t>(key.read_dword(u"MapXMax"));
        int32_t y_min = static_cast<int32_t>(key.read_dword(u"MapYMin"));
        int32_t y_max = static_cast<int32_t>(key.read_dword(u"MapYMax"));
        GeoRect r;
        r.minX = clamp(x_min, full.minX, full.maxX);
        // The lower bound is the minimum just clamped, so the result cannot be inverted: saved
        // 1200 to 500 in a full range 0 to 1000 gives 1000 to 1000.
        r.maxX = clamp(x_max, r.minX, full.maxX);
        r.minY = clamp(y_min, full.minY, full.maxY);
        r.maxY = clamp(y_max, r.minY, full.maxY);
        *out = r;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void SaveExtent(const std::u16string& section, const GeoRect& e) {
    if (section.empty() || e.IsEmpty()) return;
    try {
        NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, map_key(section));
        key.write_dword(u"MapXMin", static_cast<DWORD>(e.minX));
        key.write_dword(u"MapXMax", static_cast<DWORD>(e.maxX));
        key.write_dword(u"MapYMin", static_cast<DWORD>(e.minY));
        key.write_dword(u"MapYMax", static_cast<DWORD>(e.maxY));
    } catch (const std::exception&) {
    }
}

}  // namespace NorvMap
