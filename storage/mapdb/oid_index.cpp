/*
 * Maps object ids to places in a table and back, either by arithmetic on record counts or by
 * binary search in a sorted list. The list form has two phases: add collects ids block by block,
 * and finish sorts them, after which lookup may be used. An id that is not found throws in the
 * arithmetic form but gives false in the list form, so callers have to expect both.
 */
#include "storage/mapdb/oid_index.h"

#include <algorithm>
#include <cstring>

#include "storage/mapdb/table.h"
#include "storage/mapdb/vl_exception.h"

namespace {
[[noreturn]] void illegal_oid() {
    throw vlcmp::VlException("Illegal OID: request OID = 0 or biger then maximumum");
}
}  // namespace

SimpleOidIndex::SimpleOidIndex(const std::vector<uint32_t>& record_counts) {
    uint64_t sum = 0;
    for (uint32_t c : record_counts) prefix_.push_back(sum += c);
}

bool SimpleOidIndex::lookup(uint32_t oid, uint32_t* block, uint32_t* row) const {
    if (prefix_.empty() || oid == 0 || oid > prefix_.back()) illegal_oid();
    // The first running total that reaches the OID marks its block, which also steps over empty
    // blocks. Example: counts 3, 0, 2 give totals 3, 3, 5; OID 3 is block 0, row 2, and OID 4 is
    // block 2, row 4 - 1 - 3 = 0.
    auto it = std::lower_bound(prefix_.begin(), prefix_.end(), uint64_t(oid));
    uint32_t k = static_cast<uint32_t>(it - prefix_.begin());
    *block = k;
    *row = static_cast<uint32_t>(oid - 1 - (k ? prefix_[k - 1] : 0));
    return true;
}

uint32_t SimpleOidIndex::oid_of(uint32_t block, uint32_t row) {
    if (block >= prefix_.size()) illegal_oid();
    return static_cast<uint32_t>((block ? prefix_[block - 1] : 0) + row + 1);
}

uint32_t SimpleOidIndex::count(uint32_t block) const {
    if (block >= prefix_.size()) return 0;
    return static_cast<uint32_t>(prefix_[block] - (block ? prefix_[block - 1] : 0));
}

void TableOidIndex::add(uint32_t oid, uint32_t block, uint32_t row) {
    // Places are kept in 16 + 16 bits: anything larger would alias another record.
    if (block > 0xFFFF || row > 0xFFFF || (block < counts_.size() && counts_[block] == 0xFFFF))
        throw vlcmp::VlException("OID index overflow: more than 65536 blocks or 65535 rows");
    // Blocks skipped since the last call, having no OID, get a count of 0.
    if (counts_.size() <= block) counts_.resize(std::size_t(block) + 1, 0);
    ++counts_[block];
    max_ = std::max(max_, oid);
    items_.push_back({oid, block << 16 | row});
}

void TableOidIndex::finish() {
    // Stable: among equal OIDs the first added (the first occurrence) stays first.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const item& a, const item& b) { return a.oid < b.oid; });
    // unique keeps the head of each run of equal OIDs, so it relies on the stable order made
    // above. counts_ still includes the duplicates dropped here.
    items_.erase(std::unique(items_.begin(), items_.end(),
                             [](const item& a, const item& b) { return a.oid == b.oid; }),
                 items_.end());
    items_.shrink_to_fit();
}

bool TableOidIndex::lookup(uint32_t oid, uint32_t* block, uint32_t* row) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), oid,
                               [](const item& a, uint32_t k) { return a.oid < k; });
    if (it == items_.end() || it->oid != oid) return false;
    *block = it->place >> 16;
    *row = it->place & 0xFFFF;
    return true;
}

uint32_t TableOidIndex::oid_of(uint32_t block, uint32_t row) {
    uint32_t oid = 0;
    if (!table_.oid_at(block, row, &oid)) throw vlcmp::VlException("BlockToOID for dictionary");
    return oid;
}
