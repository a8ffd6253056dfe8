// Writer of column sections (readers: storage/column_service.cpp,
// storage/data_file.cpp, storage/value_file.h).
//
// A column section is a block directory of "dir" (first row and data offset
// of each block, then the end marker one past the last row), "data" (the
// values, block after block) and, for indexed foreign-key columns, "idir"
// (the value of each block's first row, then the largest value + 1).
//
// Blocks hold block_rows rows each; grouped columns restart their runs at
// every block; indexed columns are cut only where the value changes (a
// block ends at the first change at or after block_rows rows); byte-vector
// columns hold one row per block.  Text and byte-vector data is scrambled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

// The one-byte key of the format's scramble (the readers keep their own copy).
inline constexpr uint8_t scramble_key = 0x3C;

enum class column_kind {
    text,              // separate packed wide strings, scrambled
    unsigned_value,    // separate packed unsigned integers
    signed_value,      // separate 4-byte little-endian integers
    byte_vector,       // one row per block, the block's bytes, scrambled
    grouped_unsigned,  // runs of packed unsigned integers
    grouped_flag,      // runs of one byte, 1 = set
    grouped_text,      // runs of packed wide strings, scrambled
    indexed_unsigned,  // grouped unsigned sorted by value, with "idir"
    indexed_separate,  // separate unsigned sorted by value, with "idir"
};

struct column {
    std::string name;
    column_kind kind = column_kind::unsigned_value;
    uint32_t block_rows = 256;
    uint32_t first_row = 1;
    // The values; the vector of the column's kind is used.
    std::vector<uint32_t> uints;        // unsigned, grouped unsigned, indexed
    std::vector<int32_t> ints;          // signed
    std::vector<bool> flags;            // grouped flag
    std::vector<std::u16string> texts;  // text, grouped text
    std::vector<bytes> blobs;           // byte vector

    uint32_t rows() const;

    static column text(std::string name, std::vector<std::u16string> values,
                       uint32_t block_rows = 256);
    static column unsigned_values(std::string name, std::vector<uint32_t> values,
                                  uint32_t block_rows = 256);
    static column signed_values(std::string name, std::vector<int32_t> values,
                                uint32_t block_rows = 256);
    static column byte_vectors(std::string name, std::vector<bytes> values);
    static column grouped_unsigned(std::string name, std::vector<uint32_t> values,
                                   uint32_t block_rows = 256);
    static column grouped_flags(std::string name, std::vector<bool> values,
                                uint32_t block_rows = 256);
    static column grouped_text(std::string name, std::vector<std::u16string> values,
                               uint32_t block_rows = 256);
    // Values must not decrease ("indexed column not sorted" otherwise).
    static column indexed(std::string name, std::vector<uint32_t> values,
                          uint32_t block_rows = 256);
    // The same with one value per row.
    static column indexed_separate(std::string name, std::vector<uint32_t> values,
                                   uint32_t block_rows = 256);
};

// The parts of a written column, before they are put in a block directory.
struct column_parts {
    bytes dir, data, idir;  // idir empty unless indexed
};
column_parts column_files(const column& c);

// The column section: the block directory of "dir", "data" (and "idir").
bytes column_section(const column& c);

}  // namespace citywriter
