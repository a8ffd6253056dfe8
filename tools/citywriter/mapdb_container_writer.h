// Writer of the map database containers (reader: storage/mapdb/db_reader.cpp,
// format in storage/mapdb/db_entry.h): entries of a 20-byte header, a tail
// and a payload, closed by 20 zero bytes.
#pragma once

#include <string>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

struct map_field_entry {
    uint32_t number = 0;
    std::string name = "field";
    std::string alias = "alias field";
    std::string compressor = "unknown";
    int16_t parameter = 0;
    uint16_t type = 0;
    uint16_t attribute_a = 0;
    uint8_t attribute_b = 0;
    uint8_t attribute_c = 0;
};

class container_writer {
public:
    // Top level: a named sub-file (kind 0) or table (kind 1).
    container_writer& add_file(const std::string& name, uint16_t kind, const bytes& payload);
    // Table sub-file: one field.
    container_writer& add_field(const map_field_entry& field, const bytes& payload);
    // Field sub-file: one block of record_count records.
    container_writer& add_block(uint32_t record_count, const bytes& payload,
                                uint32_t unpacked_size, uint8_t flag = 0);
    // Bytes appended as they are (damaged entries for tests).
    container_writer& add_raw(const bytes& data);

    // The entries and the end marker.
    bytes finish() const;

private:
    void add(const bytes& tail, const bytes& payload, uint32_t unpacked_size);
    bytes out_;
};

// The 20-byte entry header.
bytes entry_header(uint32_t stored_size, uint32_t unpacked_size, uint16_t tail_length);
// A tail text: u16 n counting the zero byte, the bytes, the zero byte.
void put_entry_text(bytes& out, const std::string& text);

}  // namespace citywriter
