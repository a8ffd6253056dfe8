// Bounds that keep a damaged map database from making the decoders allocate
// without limit: a value may cost no bits at all (a one-symbol code table), so
// the counts stored in a block are checked against these before anything is
// made for them.
#pragma once

#include <cstdint>

namespace vlcmp {

// Records of one block (the OID index addresses rows with 16 bits; tables
// without an OID field may hold more).
constexpr uint32_t kMaxBlockRecords = 1u << 20;
// Bytes of the decoded values of one block of integers or texts.
constexpr uint32_t kMaxBlockValueBytes = 1u << 26;
// Points of all shapes of one block.
constexpr uint64_t kMaxBlockPoints = 1u << 22;

}  // namespace vlcmp
