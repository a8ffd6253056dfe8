/*
 * Encodes one column of values as the parts of a column section. The static factories of column
 * store the values in the vector that belongs to the kind and check them; column_files then cuts
 * the rows into blocks, encodes each block as single values or runs, and notes where it starts.
 * column_section packs the resulting parts into a block directory. The kind steers every step, so
 * a new kind has to be placed in rows(), put_value, is_scrambled, is_grouped and, if it has runs,
 * same_value.
 */
#include "tools/citywriter/column_writer.h"

#include <stdexcept>

#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/key_directory_writer.h"

namespace citywriter {

namespace {

// A column of the kind whose values live in the member field.
template <class V>
column make(std::string name, column_kind kind, uint32_t block_rows, V column::*field, V values) {
    // column_files advances by block_rows, so a block of zero rows would never move it forward.
    if (block_rows == 0) throw std::invalid_argument("block_rows must be at least 1");
    column c;
    c.name = std::move(name);
    c.kind = kind;
    c.block_rows = block_rows;
    c.*field = std::move(values);
    return c;
}

// For these kinds the whole data part is scrambled, run lengths of grouped text included.
bool is_scrambled(column_kind k) {
    return k == column_kind::text || k == column_kind::grouped_text || k == column_kind::byte_vector;
}

// indexed_unsigned is stored as runs and indexed_separate is not; that is the one difference
// between the two in column_files.
bool is_grouped(column_kind k) {
    return k == column_kind::grouped_unsigned || k == column_kind::grouped_flag ||
           k == column_kind::grouped_text || k == column_kind::indexed_unsigned;
}

// Appends the value of row i (0-based) of c.
void put_value(bytes& out, const column& c, uint32_t i) {
    // Signed values keep their two's complement bits in four bytes, so -1 becomes FF FF FF FF. The
    // unsigned kinds use the packed form.
    switch (c.kind) {
        case column_kind::text:
        case column_kind::grouped_text:
            put_packed_wstring(out, c.texts[i]);
            break;
        case column_kind::unsigned_value:
        case column_kind::grouped_unsigned:
        case column_kind::indexed_unsigned:
        case column_kind::indexed_separate:
            put_packed_uint(out, c.uints[i]);
            break;
        case column_kind::signed_value:
            put_u32le(out, static_cast<uint32_t>(c.ints[i]));
            break;
        case column_kind::grouped_flag:
            out.push_back(c.flags[i] ? 1 : 0);
            break;
        case column_kind::byte_vector:
            put_bytes(out, c.blobs[i]);
            break;
    }
}

// Meant for grouped kinds only: the default branch reads uints, which is empty for a column of
// signed values or byte vectors.
bool same_value(const column& c, uint32_t a, uint32_t b) {
    switch (c.kind) {
        case column_kind::grouped_text:
            return c.texts[a] == c.texts[b];
        case column_kind::grouped_flag:
            return c.flags[a] == c.flags[b];
        default:
            return c.uints[a] == c.uints[b];
    }
}

}  // namespace

// Counts the vector that belongs to the kind and ignores the others; the default branch covers the
// four kinds kept in uints.
uint32_t column::rows() const {
    switch (kind) {
        case column_kind::text:
        case column_kind::grouped_text:
            return static_cast<uint32_t>(texts.size());
        case column_kind::signed_value:
            return static_cast<uint32_t>(ints.size());
        case column_kind::grouped_flag:
            return static_cast<uint32_t>(flags.size());
        case column_kind::byte_vector:
            return static_cast<uint32_t>(blobs.size());
        default:
            return static_cast<uint32_t>(uints.size());
    }
}

column column::text(std::string name, std::vector<std::u16string> values, uint32_t block_rows) {
    return make(std::move(name), column_kind::text, block_rows, &column::texts, std::move(values));
}
column column::unsigned_values(std::string name, std::vector<uint32_t> values, uint32_t block_rows) {
    return make(std::move(name), column_kind::unsigned_value, block_rows, &column::uints,
                std::move(values));
}
column column::signed_values(std::string name, std::vector<int32_t> values, uint32_t block_rows) {
    return make(std::move(name), column_kind::signed_value, block_rows, &column::ints,
                std::move(values));
}
column column::byte_vectors(std::string name, std::vector<bytes> values) {
    return make(std::move(name), column_kind::byte_vector, 1, &column::blobs, std::move(values));
}
column column::grouped_unsigned(std::string name, std::vector<uint32_t> values,
                                uint32_t block_rows) {
    return make(std::move(name), column_kind::grouped_unsigned, block_rows, &column::uints,
                std::move(values));
}
column column::grouped_flags(std::string name, std::vector<bool> values, uint32_t block_rows) {
    return make(std::move(name), column_kind::grouped_flag, block_rows, &column::flags,
                std::move(values));
}
column column::grouped_text(std::string name, std::vector<std::u16string> values,
                            uint32_t block_rows) {
    return make(std::move(name), column_kind::grouped_text, block_rows, &column::texts,
                std::move(values));
}
// Equal neighbours are allowed: 3, 3, 5 passes and 3, 5, 4 throws. column_files relies on the
// order, since it looks for the end of a value among adjacent rows and takes the last value as the
// largest.
column column::indexed(std::string name, std::vector<uint32_t> values, uint32_t block_rows) {
    for (std::size_t i = 1; i < values.size(); ++i)
        if (values[i] < values[i - 1]) throw std::invalid_argument("indexed column not sorted");
    return make(std::move(name), column_kind::indexed_unsigned, block_rows, &column::uints,
                std::move(values));
}

column column::indexed_separate(std::string name, std::vector<uint32_t> values,
                                uint32_t block_rows) {
    // Goes through indexed() for the order check. Changing the kind afterwards is sound because
    // both kinds keep their values in uints.
    column c = indexed(std::move(name), std::move(values), block_rows);
    c.kind = column_kind::indexed_separate;
    return c;
}

// Example: an indexed_unsigned column 1, 1, 2, 2, 2, 3 with block_rows 3. The first block would
// end after three rows, inside the 2s, so it grows to five and holds the runs 2 x 1 and 3 x 2; the
// second holds 1 x 3. With first_row 1, dir gets first rows 1 and 6 and end marker 7; idir gets 1
// and 3 and end value 4.
column_parts column_files(const column& c) {
    const uint32_t n = c.rows();
    const uint32_t per_block = c.kind == column_kind::byte_vector ? 1 : c.block_rows;
    const bool grouped = is_grouped(c.kind);
    const bool indexed =
        c.kind == column_kind::indexed_unsigned || c.kind == column_kind::indexed_separate;
    column_parts out;
    std::vector<key_entry> blocks;
    std::vector<uint32_t> first_values;
    uint32_t i = 0;
    // The end is computed in 64 bits because i + per_block can pass the 32-bit range before it is
    // limited to n. With no rows the loop is skipped and dir gets its end marker alone.
    while (i < n) {
        // Rows [i, end) form the next block.
        uint32_t end = std::min<uint64_t>(uint64_t(i) + per_block, n);
        if (indexed)
            while (end < n && c.uints[end] == c.uints[end - 1]) ++end;
        // Taken before the block is encoded, so the current size of data is the offset of its
        // first byte.
        blocks.push_back({c.first_row + i, static_cast<uint32_t>(out.data.size())});
        if (indexed) first_values.push_back(c.uints[i]);
        if (grouped) {
            // Runs stop at the block end even if the value goes on, so a block can be decoded
            // without the one before it.
            for (uint32_t r = i; r < end;) {
                uint32_t run_end = r + 1;
                while (run_end < end && same_value(c, run_end, r)) ++run_end;
                put_packed_uint(out.data, run_end - r);
                put_value(out.data, c, r);
                r = run_end;
            }
        } else {
            for (uint32_t r = i; r < end; ++r) put_value(out.data, c, r);
        }
        i = end;
    }
    // XOR changes no lengths, so the offsets noted above still hold, and applying the same key
    // again restores the bytes. dir and idir stay plain.
    if (is_scrambled(c.kind))
        for (uint8_t& b : out.data) b ^= scramble_key;
    out.dir = key_directory8(blocks, c.first_row + n, static_cast<uint32_t>(out.data.size()));
    if (indexed) {
        // An indexed column without rows has no last value to read, so its end value is 0.
        uint32_t end_value = n == 0 ? 0 : c.uints[n - 1] + 1;
        out.idir = key_directory4(first_values, end_value);
    }
    return out;
}

bytes column_section(const column& c) {
    // Only indexed columns have an idir; for the others the part is left out of the directory
    // altogether.
    column_parts p = column_files(c);
    // "data" goes first: it may be empty, and an empty part may not end a
    // block directory.
    block_directory_writer w;
    w.add("data", std::move(p.data)).add("dir", std::move(p.dir));
    if (!p.idir.empty()) w.add("idir", std::move(p.idir));
    return w.finish();
}

}  // namespace citywriter
