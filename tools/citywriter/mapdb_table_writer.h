// Writer of map database tables and of whole map databases (reader:
// storage/mapdb/table.cpp and database.cpp).
//
// A table is written as three top-level entries: the table sub-file (kind 1:
// a container of field entries, each a container of block entries, all fields
// cut into blocks of the same records), "<name>.meta" (u32 length, 16 zero
// bytes, u32 record count, 4 zero bytes, the caption and its zero byte) and,
// with a shape field, "<name>.spidx" (u32 count, then per block of the first
// shape field the bounding box of its points as i32 x1, y1, x2, y2).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/citywriter/mapdb_container_writer.h"
#include "tools/citywriter/mapdb_integer_writer.h"
#include "tools/citywriter/mapdb_shape_writer.h"
#include "tools/citywriter/mapdb_text_writer.h"

namespace citywriter {

constexpr uint16_t kMapFieldInteger = 1;
constexpr uint16_t kMapFieldText = 2;
constexpr uint16_t kMapFieldShape = 4094;
constexpr uint16_t kMapFieldOid = 4095;

struct map_field {
    map_field_entry entry;
    // The values, by the kind of codec the compressor names.
    std::vector<std::optional<int32_t>> integers;
    std::vector<std::string> texts;
    std::vector<std::optional<shape>> shapes;
    integer_options integer;
    text_options text;

    static map_field integer_field(const std::string& name,
                                   std::vector<std::optional<int32_t>> values,
                                   integer_options options = {});
    // Type 4095, named "OID".
    static map_field oid_field(std::vector<std::optional<int32_t>> values,
                               integer_options options = {});
    // compressor "CharWord" or "CharString".
    static map_field text_field(const std::string& name, std::vector<std::string> values,
                                const std::string& compressor = "CharWord",
                                text_options options = {});
    static map_field shape_field(const std::string& name, std::vector<std::optional<shape>> values,
                                 int version = 2);

    std::size_t size() const;
};

struct map_table {
    std::string name;
    std::string caption;
    uint32_t block_size = 1000;  // records per block
    bool write_meta = true;
    bool write_spidx = true;  // when the table has a shape field
    std::vector<map_field> fields;

    std::size_t records() const { return fields.empty() ? 0 : fields[0].size(); }
};

// Reorders a table's records, every field alike (the format allows any
// order; the OID index finds records wherever they are).  Spatially: along a
// Hilbert curve through the centres of the first shape field's bounding
// boxes, so that the records of a block lie close together and the blocks'
// rectangles exclude most of the map; records without points go last, and
// records at the same place keep their order.
void order_records_spatially(map_table& t);
// By the OID field's values, ascending (records without one last); keeps
// the order of equal ones.
void order_records_by_oid(map_table& t);

// One block of a field: its payload and unpacked size.
bytes encode_field_block(const map_field& f, std::size_t first, std::size_t count,
                         uint32_t* unpacked_size);
bytes table_subfile(const map_table& t);
bytes table_meta(const map_table& t);
bytes table_spidx(const map_table& t);

class map_database_writer {
public:
    // The table and its ".meta" and ".spidx" sub-files.
    map_database_writer& add_table(const map_table& t);
    map_database_writer& add_file(const std::string& name, const bytes& payload, uint16_t kind = 0);
    // The top-level container.
    bytes finish() const { return top_.finish(); }

private:
    container_writer top_;
};

}  // namespace citywriter
