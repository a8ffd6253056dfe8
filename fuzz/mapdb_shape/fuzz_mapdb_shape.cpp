// Decodes any bytes as a "Shape" block (first byte: format version and
// record count) and measures what it decodes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/geo_object.h"
#include "storage/mapdb/compressor.h"
#include "storage/mapdb/vl_exception.h"

// Splits the first byte into a format version and a record count, then decodes that many shapes
// through one codec. The tables are read before the first record, and a VlException ends the loop
// but still leads to detach.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // A first byte of 9 gives version 2 and 4 records.
    int version = 1 + (data[0] & 1);
    unsigned records = data[0] >> 1;
    VLMemoryInputStream in(std::vector<uint8_t>(data + 1, data + size));
    vlcmp::bit_reader bits(&in);
    try {
        bits.start(0);
        auto codec = VLCreateCompressor("Shape", static_cast<int16_t>(version));
        codec->read_tables(bits);
        for (unsigned i = 0; i < records; ++i) {
            GeoObject g;
            uint32_t len;
            bool is_null;
            codec->decode(&g, 0, &len, &is_null);
            // A null record has no shape to measure.
            if (!is_null) {
                (void)g.Area();
                (void)g.ContainsPoint({0, 0});
                GeoPoint c;
                GeoObjectCenterPoint(g, &c);
            }
        }
    } catch (const vlcmp::VlException&) {
    }
    bits.detach();
    return 0;
}
