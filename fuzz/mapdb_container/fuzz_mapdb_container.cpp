// Opens any bytes as a map database and reads everything in it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/mapdb/database.h"
#include "storage/mapdb/vl_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VLDatabase db;
    try {
        db.open_at(std::make_unique<VLMemoryInputStream>(std::vector<uint8_t>(data, data + size)),
                   0);
        for (std::size_t i = 0; i < db.table_count(); ++i) {
            VLTable* t = db.table(i);
            try {
                t->open();
                // Fields one after the other, the values of each given back
                // before the next, so that blocks are evicted and decoded again.
                for (uint32_t f = 0; f < t->field_count(); ++f) {
                    for (uint32_t b = 0; b < t->block_count(f) && b < 64; ++b)
                        for (uint32_t r = 0; r < t->block_record_count(f, b) && r < 4096; ++r)
                            t->block_value(b, f, r, nullptr);
                    t->release_values();
                }
                for (uint32_t oid = 0; oid < 16; ++oid) {
                    bool is_null;
                    t->get_value(oid, 0, &is_null);
                }
                if (t->query_field() >= 0) {
                    t->set_rect_query(GeoRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), -1);
                    uint32_t oid;
                    for (int n = 0; n < 10000 && t->next_in_rect(&oid, -1); ++n) {
                    }
                }
            } catch (const vlcmp::VlException&) {
            }
        }
        db.extent();
    } catch (const vlcmp::VlException&) {
    }
    return 0;
}
