// A decoded block of one field, kept in its table's cache.  values holds the
// decoded values back to back (one spare zero byte); offsets[i] is record
// i's offset into values, or -1 for a null value.  For a shape field the
// values are the objects themselves.  A block whose values were handed out
// is pinned: it stays until the table closes or its user releases the
// values; an unpinned block may be evicted when the table's decode budget
// runs short.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/geo_object.h"

class VLCashEntry {
public:
    virtual ~VLCashEntry() = default;

    uint32_t block = 0;
    uint32_t field = 0;
    uint32_t value_bytes = 0;
    uint32_t record_count = 0;
    uint64_t memory = 0;    // bytes charged to the table's decode budget
    uint64_t last_use = 0;  // the table's use clock at the last lookup
    bool pinned = false;
    std::vector<uint8_t> values;
    std::vector<int32_t> offsets;

    // The value of a row: null for a null value or a row outside the block.
    const void* value(uint32_t row) const {
        if (row >= record_count || offsets[row] < 0) return nullptr;
        return address(row);
    }

protected:
    virtual const void* address(uint32_t row) const { return values.data() + offsets[row]; }
};

class VLCashEntryShape : public VLCashEntry {
public:
    std::vector<std::unique_ptr<GeoObject>> objects;

protected:
    const void* address(uint32_t row) const override { return objects[row].get(); }
};
