// Damaged map databases: each row says what is broken and the error it gives.
#include "mapdb_fixture.h"
#include "tools/citywriter/mapdb_container_writer.h"

using namespace mapdb_test;
using citywriter::container_writer;
using citywriter::map_database_writer;
using citywriter::map_field;
using citywriter::map_field_entry;
using citywriter::map_table;

namespace {

bytes b(std::string_view s) { return bytes(s.begin(), s.end()); }

// A table sub-file of one field whose single block holds the given payload.
bytes one_field_table(map_field_entry f, const bytes& block, uint32_t records,
                      uint32_t unpacked) {
    bytes blocks = container_writer().add_block(records, block, unpacked).finish();
    return container_writer().add_field(f, blocks).finish();
}

map_field_entry field(const char* compressor, uint16_t type, const char* name = "V") {
    map_field_entry f;
    f.name = name;
    f.compressor = compressor;
    f.type = type;
    f.parameter = 2;
    return f;
}

bytes meta(uint32_t length, uint32_t stored) {
    bytes m;
    citywriter::put_u32le(m, length);
    m.resize(std::max<uint32_t>(stored, 4), 0);
    return m;
}

// Opens the table "T" and reads every value of its first field.
void read_all(const bytes& db_bytes) {
    auto db = open_bytes(db_bytes);
    VLTable* t = db->find_table("T", true);
    if (!t) throw std::runtime_error("no table");
    t->open();
    for (uint32_t b = 0; b < t->block_count(0); ++b)
        for (uint32_t r = 0; r < t->block_record_count(0, b); ++r) t->block_value(b, 0, r, nullptr);
}

}  // namespace

TEST(DamagedMapDatabase, EachFaultHasItsError) {
    bytes good_ints = citywriter::encode_integer_block(ints({1, 50, -7}));
    bytes words = citywriter::encode_charword_block({"a b"}, {});
    struct row {
        const char* what;
        bytes db;
        std::string error;
    };
    const row rows[] = {
        {"table sub-file missing",
         container_writer().add_file("T.meta", 0, meta(29, 29)).finish(), "no table"},
        {"unknown compressor",
         container_writer()
             .add_file("T", 1, one_field_table(field("Zip", 1), good_ints, 3, 12))
             .finish(),
         "Illegal Compressor"},
        {"shape codec on an integer field",
         container_writer()
             .add_file("T", 1, one_field_table(field("Shape", 1), good_ints, 3, 12))
             .finish(),
         "Compressor does not match the field type"},
        {"text codec on an integer field",
         container_writer()
             .add_file("T", 1, one_field_table(field("CharWord", 1), words, 1, 4))
             .finish(),
         "Compressor does not match the field type"},
        {"unpacked size too small for the integers",
         container_writer()
             .add_file("T", 1, one_field_table(field("Integer", 1), good_ints, 3, 8))
             .finish(),
         "Decoded values exceed the block's unpacked size"},
        {"unpacked size too small for the text",
         container_writer()
             .add_file("T", 1, one_field_table(field("CharWord", 2), words, 1, 3))
             .finish(),
         "Decoded values exceed the block's unpacked size"},
        {"more records than the block holds bits",
         container_writer()
             .add_file("T", 1, one_field_table(field("Integer", 1), good_ints, 1000, 4000))
             .finish(),
         "Bit stream read past the end of the block"},
        {"record count beyond any block",
         container_writer()
             .add_file("T", 1, one_field_table(field("Integer", 1), good_ints, 0x7FFFFFFF, 12))
             .finish(),
         "Block too large"},
        {"description record shorter than its fixed part",
         container_writer()
             .add_file("T", 1, one_field_table(field("Integer", 1), good_ints, 3, 12))
             .add_file("T.meta", 0, meta(20, 20))
             .finish(),
         "Table description record too short"},
        {"description record longer than its sub-file",
         container_writer()
             .add_file("T", 1, one_field_table(field("Integer", 1), good_ints, 3, 12))
             .add_file("T.meta", 0, meta(4000000, 40))
             .finish(),
         "Table description record too short"},
        {"OID field of text type",
         container_writer()
             .add_file("T", 1, one_field_table(field("CharWord", 2, "OID"), words, 1, 4))
             .finish(),
         "OID Field should be INT type"},
        {"table without fields",
         container_writer().add_file("T", 1, bytes(20, 0)).finish(), "Illegal Filed index"},
        {"spatial index shorter than its count",
         container_writer()
             .add_file("T", 1, one_field_table(field("Integer", 1), good_ints, 3, 12))
             .add_file("T.spidx", 0, bytes{5, 0, 0, 0, 1, 2, 3})
             .finish(),
         ""},
    };
    for (const row& r : rows) EXPECT_EQ(error_of([&] { read_all(r.db); }), r.error) << r.what;
}

TEST(DamagedMapDatabase, TruncatedSpatialIndexIsReported) {
    map_table t;
    t.name = "T";
    t.fields.push_back(map_field::integer_field("V", {1}));
    bytes db_bytes = map_database_writer()
                         .add_table(t)
                         .add_file("T.spidx", bytes{5, 0, 0, 0, 1, 2, 3})
                         .finish();
    auto db = open_bytes(db_bytes);
    EXPECT_EQ(error_of([&] { db->table(0)->extent(); }), "Spatial index truncated");
}

TEST(DamagedMapDatabase, OidIndexRefusesRowsBeyondSixteenBits) {
    map_table t;
    t.name = "T";
    t.block_size = 70000;
    std::vector<std::optional<int32_t>> oids;
    for (int i = 1; i <= 66000; ++i) oids.push_back(i);
    t.fields.push_back(map_field::oid_field(oids));
    auto db = open_bytes(map_database_writer().add_table(t).finish());
    EXPECT_EQ(error_of([&] { db->table(0)->open(); }),
              "OID index overflow: more than 65536 blocks or 65535 rows");
    EXPECT_FALSE(db->table(0)->is_open());
}

TEST(DamagedMapDatabase, TruncatedFilesNeverCrash) {
    map_table t;
    t.name = "T";
    t.block_size = 3;
    t.fields.push_back(map_field::oid_field(ints({1, 2, 3, 4, 5})));
    t.fields.push_back(map_field::text_field("N", {"a", "b c", "d", "e", "f"}, "CharString"));
    bytes full = map_database_writer().add_table(t).finish();
    for (std::size_t n = 0; n < full.size(); ++n) {
        bytes cut(full.begin(), full.begin() + n);
        try {
            auto db = open_bytes(cut);
            for (std::size_t i = 0; i < db->table_count(); ++i) {
                VLTable* tab = db->table(i);
                tab->open();
                for (uint32_t f = 0; f < tab->field_count(); ++f)
                    for (uint32_t b = 0; b < tab->block_count(f); ++b)
                        for (uint32_t r = 0; r < tab->block_record_count(f, b); ++r)
                            tab->block_value(b, f, r, nullptr);
            }
        } catch (const vlcmp::VlException&) {
        }
    }
}
