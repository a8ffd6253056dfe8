// Any text may stand in the city file's projection record: it either
// parses into a UTM zone or fails with "Invalid format!", and what parses
// converts points without faults.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "map/coords/utm_projection.h"
#include "util/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        NorvUtil::UtmProjection p = NorvUtil::UtmProjection::parse(text);
        if (p.zone < 1 || p.zone > 60 || !(p.a > 0) || !(p.f > 0 && p.f < 1)) std::abort();
        double e, n, lon, lat;
        p.forward(p.lambda0 + 0.01, 0.7, e, n);
        p.inverse(e, n, lon, lat);
        (void)p.zone_text();
    } catch (const unicore::exception&) {
    }
    return 0;
}
