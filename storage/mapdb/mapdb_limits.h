// Bounds that keep a damaged map database from making the decoders allocate
// without limit: a value may cost no bits at all (a one-symbol code table), so
// the counts stored in a block are checked against these before anything is
// made for them, and what a table keeps decoded is held to a budget that
// grows with the bytes the table occupies in the file.
#pragma once

#include <cstdint>

namespace vlcmp {

// Records of one block (the OID index addresses rows with 16 bits; tables
// without an OID field may hold more).
constexpr uint32_t kMaxBlockRecords = 1u << 20;
// Bytes of the decoded values of one block of integers or texts.
constexpr uint32_t kMaxBlockValueBytes = 1u << 26;
// Points and parts of all shapes of one block (a part costs one bit, a point
// may cost none).
constexpr uint64_t kMaxBlockPoints = 1u << 22;
// Room for one decoded text: far above any label or name, and the largest
// step by which a block's value buffer grows.
constexpr uint32_t kMaxTextValueBytes = 1u << 20;

// The decode budget of a table: what its decoded blocks and its OID index may
// occupy at once.  A sound table decodes to a few dozen bytes per stored byte
// (shapes are the widest: a building's object and point arrays take about 40
// times its few coded differences); the floor leaves room for the largest
// block a small table may legitimately hold.
constexpr uint64_t kDecodeBudgetFloor = 16u << 20;
constexpr uint64_t kDecodeBudgetPerStoredByte = 128;

// Memory a decoded shape is charged with, allocator overhead included: the
// object with its part list, and each part (its point array is charged by
// the point), so that a block of many small parts costs what it takes.
constexpr uint64_t kShapeObjectCost = 112;
constexpr uint64_t kShapePartCost = 104;

}  // namespace vlcmp
