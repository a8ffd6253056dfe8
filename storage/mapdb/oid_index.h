// OID index of a map table: object id <-> (block, row).
//   SimpleOidIndex  no OID field: the OID is the record's 1-based position in
//                   the table, from prefix sums of the blocks' record counts.
//   TableOidIndex   the values of the OID field (first occurrence wins);
//                   blocks and rows are kept in 16 bits each (65536 blocks of
//                   at most 65535 rows holding an OID, the per-block count
//                   being 16-bit); larger tables are refused.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class VLTable;

class VLOIdIndex {
public:
    virtual ~VLOIdIndex() = default;
    // (block, row) of an OID; false when the index does not hold it.
    virtual bool lookup(uint32_t oid, uint32_t* block, uint32_t* row) const = 0;
    virtual uint32_t oid_of(uint32_t block, uint32_t row) = 0;
    virtual uint32_t count(uint32_t block) const = 0;
    virtual uint32_t max() const = 0;
};

class SimpleOidIndex : public VLOIdIndex {
public:
    explicit SimpleOidIndex(const std::vector<uint32_t>& record_counts);
    // An OID of 0 or above the total throws "Illegal OID: ...".
    bool lookup(uint32_t oid, uint32_t* block, uint32_t* row) const override;
    uint32_t oid_of(uint32_t block, uint32_t row) override;
    uint32_t count(uint32_t block) const override;
    uint32_t max() const override {
        return prefix_.empty() ? 0 : static_cast<uint32_t>(prefix_.back());
    }

private:
    std::vector<uint64_t> prefix_;
};

class TableOidIndex : public VLOIdIndex {
public:
    TableOidIndex(VLTable& table, uint32_t oid_field) : table_(table), field_(oid_field) {}
    // Adds the OID of (block, row); blocks arrive in ascending order.
    void add(uint32_t oid, uint32_t block, uint32_t row);
    // Sorts the OIDs once every block has been added.
    void finish();

    bool lookup(uint32_t oid, uint32_t* block, uint32_t* row) const override;
    // The OID of (block, row); throws "BlockToOID for dictionary" when the
    // row holds none.
    uint32_t oid_of(uint32_t block, uint32_t row) override;
    uint32_t count(uint32_t block) const override {
        return block < counts_.size() ? counts_[block] : 0;
    }
    uint32_t max() const override { return max_; }
    // Bytes the index occupies.
    uint64_t memory() const {
        return items_.capacity() * sizeof(item) + counts_.capacity() * sizeof(uint16_t);
    }

private:
    struct item {
        uint32_t oid;
        uint32_t place;  // block * 65536 + row
    };
    VLTable& table_;
    uint32_t field_;
    std::vector<item> items_;
    std::vector<uint16_t> counts_;
    uint32_t max_ = 0;
};
