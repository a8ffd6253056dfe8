// Damaged map databases: each row says what is broken and the error it gives.
#include "mapdb_fixture.h"
#include "tools/citywriter/mapdb_bit_writer.h"
#include "tools/citywriter/mapdb_container_writer.h"
#include "tools/citywriter/mapdb_integer_writer.h"

using namespace mapdb_test;
using citywriter::container_writer;
using citywriter::map_database_writer;
using citywriter::map_field;
using citywriter::map_field_entry;
using citywriter::map_table;

namespace {

// A table sub-file of one field whose single block holds the given payload.
bytes one_field_table(map_field_entry f, const bytes& block, uint32_t records, uint32_t unpacked) {
    // Containers nest: the block goes into a container of blocks, which becomes the field's
    // payload in the table's container. The record count and unpacked size are written as passed,
    // so a row can claim what the block does not hold.
    bytes blocks = container_writer().add_block(records, block, unpacked).finish();
    return container_writer().add_field(f, blocks).finish();
}

// Compressor and type are set independently, which lets a row pair a codec with a type it cannot
// serve.
map_field_entry field(const char* compressor, uint16_t type, const char* name = "V") {
    map_field_entry f;
    f.name = name;
    f.compressor = compressor;
    f.type = type;
    f.parameter = 2;
    return f;
}

// The length claimed inside the record and the bytes really stored are separate, so a record can
// claim more than its sub-file has. At least 4 bytes are kept, otherwise the resize would cut the
// length itself.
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
    // find_table gives null for a missing table. Throwing here turns that into a text a row can
    // expect like the other errors.
    if (!t) throw std::runtime_error("no table");
    t->open();
    // The values are dropped: asking for them is what makes the blocks decode and their faults
    // surface.
    for (uint32_t b = 0; b < t->block_count(0); ++b)
        for (uint32_t r = 0; r < t->block_record_count(0, b); ++r) t->block_value(b, 0, r, nullptr);
}

}  // namespace

TEST(DamagedMapDatabase, EachFaultHasItsError) {
    // Three integers of 4 bytes each make 12 the honest unpacked size; rows that pass 8 or
    // 60000000 break only that.
    bytes good_ints = citywriter::encode_integer_block(ints({1, 50, -7}));
    // One text of three characters needs 4 bytes unpacked with its terminator, so the row that
    // passes 3 falls short by one.
    bytes words = citywriter::encode_charword_block({"a b"}, {});
    struct row {
        const char* what;
        bytes db;
        std::string error;
    };
    // Each row should break one thing and keep the rest consistent, since an earlier check could
    // otherwise answer first. A thousand integer records come with 4000 unpacked bytes, so the
    // sizes agree and the fault shows only when the bits run out. The count 0x7FFFFFFF is refused
    // as too large before its size is compared.
    const row rows[] = {
        {"table sub-file missing", container_writer().add_file("T.meta", 0, meta(29, 29)).finish(),
         "no table"},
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
         "Block unpacked size does not match its records"},
        {"unpacked size of the integers far above 4 bytes a record",
         container_writer()
             .add_file("T", 1, one_field_table(field("Integer", 1), good_ints, 3, 60000000))
             .finish(),
         "Block unpacked size does not match its records"},
        {"unpacked size of the texts below one byte a record",
         container_writer()
             .add_file("T", 1, one_field_table(field("CharWord", 2), words, 5, 4))
             .finish(),
         "Block unpacked size does not match its records"},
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
        {"table without fields", container_writer().add_file("T", 1, bytes(20, 0)).finish(),
         "Illegal Filed index"},
        {"spatial index shorter than its count",
         container_writer()
             .add_file("T", 1, one_field_table(field("Integer", 1), good_ints, 3, 12))
             .add_file("T.spidx", 0, bytes{5, 0, 0, 0, 1, 2, 3})
             .finish(),
         ""},
    };
    // An empty expected text means that no error may occur: a cut spatial index does not stop the
    // table's values from being read.
    for (const row& r : rows) EXPECT_EQ(error_of([&] { read_all(r.db); }), r.error) << r.what;
}

TEST(DamagedMapDatabase, TruncatedSpatialIndexIsReported) {
    map_table t;
    t.name = "T";
    t.fields.push_back(map_field::integer_field("V", {1}));
    // The index claims 5 rectangles and has three bytes after the count.
    bytes db_bytes =
        map_database_writer().add_table(t).add_file("T.spidx", bytes{5, 0, 0, 0, 1, 2, 3}).finish();
    auto db = open_bytes(db_bytes);
    // Opening the database and finding the table happen outside error_of and must succeed; the
    // index is looked at only when the extent is asked for.
    EXPECT_EQ(error_of([&] { db->table(0)->extent(); }), "Spatial index truncated");
}

TEST(DamagedMapDatabase, OidIndexRefusesRowsBeyondSixteenBits) {
    map_table t;
    t.name = "T";
    // A block size above the row count keeps all 66000 rows in one block, past the 65535 rows a
    // block may have in the index.
    t.block_size = 70000;
    std::vector<std::optional<int32_t>> oids;
    for (int i = 1; i <= 66000; ++i) oids.push_back(i);
    t.fields.push_back(map_field::oid_field(oids));
    auto db = open_bytes(map_database_writer().add_table(t).finish());
    EXPECT_EQ(error_of([&] { db->table(0)->open(); }),
              "OID index overflow: more than 65536 blocks or 65535 rows");
    // A failed open must leave the table closed, not half open with a partial index.
    EXPECT_FALSE(db->table(0)->is_open());
}

TEST(DamagedMapDatabase, TruncatedFilesNeverCrash) {
    map_table t;
    t.name = "T";
    // Five rows in blocks of three give a full and a partial block per field, so cuts fall inside
    // and between blocks.
    t.block_size = 3;
    t.fields.push_back(map_field::oid_field(ints({1, 2, 3, 4, 5})));
    t.fields.push_back(map_field::text_field("N", {"a", "b c", "d", "e", "f"}, "CharString"));
    bytes full = map_database_writer().add_table(t).finish();
    // Runs through each proper prefix, from the empty file to one byte short of the whole.
    for (std::size_t n = 0; n < full.size(); ++n) {
        bytes cut(full.begin(), full.begin() + n);
        // Both outcomes are fine for a cut file: it reads without error or throws a VlException.
        // Another exception type is not caught and fails the test.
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

namespace {

// A table "T" of one integer field whose blocks each claim a million
// records of one repeated value: a one-symbol code costs no bits, so a few
// hundred bytes claim 8 MiB of values and offsets per block.
bytes blocks_of_a_million(uint32_t blocks, map_field_entry f = field("Integer", 1)) {
    constexpr uint32_t records = 1u << 20;
    citywriter::integer_options base7;
    // With the base fixed at 7, each 7 is stored as the same symbol, so the code table has one
    // entry and reading a value takes no bits.
    base7.fixed_base = true;
    base7.base = 7;
    bytes payload = citywriter::encode_integer_block(ints({7, 7}), base7);
    container_writer field_blocks;
    // The unpacked size matches the claimed count at 4 bytes a record, so the size check passes
    // and only the memory budget can refuse the block. The payload itself was encoded from just
    // two values.
    for (uint32_t i = 0; i < blocks; ++i) field_blocks.add_block(records, payload, 4 * records);
    bytes table = container_writer().add_field(f, field_blocks.finish()).finish();
    return container_writer().add_file("T", 1, table).finish();
}

}  // namespace

TEST(DamagedMapDatabase, ClaimsBeyondTheStoredBytesAreHeldToTheDecodeBudget) {
    bytes db_bytes = blocks_of_a_million(6);
    ASSERT_LT(db_bytes.size(), 1000u);
    auto db = open_bytes(db_bytes);
    VLTable& t = *db->table(0);
    t.open();
    // Two blocks of 8 MiB take 16 MiB, and a third would need 24, above this bound.
    EXPECT_LT(t.decode_budget(), 20u << 20);
    // Values kept by the caller stay: the third block finds no room.
    std::string error;
    uint32_t b = 0;
    // b grows once more after the failing call, so a failure at index 2, the third block, leaves
    // 3.
    for (; b < 6 && error.empty(); ++b) error = error_of([&] { t.block_value(b, 0, 5, nullptr); });
    EXPECT_EQ(error, "Decoded blocks exceed the table's memory budget");
    EXPECT_EQ(b, 3u);
    // The refused block must not stay in the count, or later decodes would find less room than
    // there is.
    EXPECT_LE(t.decoded_bytes(), t.decode_budget());
    // Given back, blocks make way for the next ones and are decoded again
    // when asked for.
    for (b = 0; b < 6; ++b) {
        // Releasing before each call keeps one block's values at a time. The pointer v is used
        // only before the next release.
        t.release_values();
        bool is_null = true;
        // The last record shows that the whole claimed block was decoded and not only its start.
        const void* v = t.block_value(b, 0, (1u << 20) - 1, &is_null);
        ASSERT_NE(v, nullptr) << b;
        EXPECT_EQ(*static_cast<const int32_t*>(v), 7);
        EXPECT_LE(t.decoded_bytes(), t.decode_budget());
    }
    t.release_values();
    EXPECT_EQ(*static_cast<const int32_t*>(t.block_value(0, 0, 0, nullptr)), 7);
}

TEST(DamagedMapDatabase, AnOidIndexBeyondTheBudgetFailsTheOpen) {
    // 40 blocks of 65,535 ids that cost no bits: 2.6 million index entries
    // from a file of two kilobytes.
    map_field_entry oid = field("Integer", 4095, "OID");
    // This is the largest row count the index accepts, and 40 blocks are far below its block
    // limit, so it is the budget that stops the open and not the overflow check.
    constexpr uint32_t rows = 65535;
    std::vector<std::optional<int32_t>> ids;
    // Neighbouring ids differ by 1, so the differences are all one symbol.
    for (uint32_t i = 0; i < rows; ++i) ids.push_back(int32_t(i + 1));
    bytes payload = citywriter::encode_integer_block(ids);
    container_writer field_blocks;
    // The same payload serves for all 40 blocks. Ids repeat across them, but each row still claims
    // its own index entry.
    for (int i = 0; i < 40; ++i) field_blocks.add_block(rows, payload, 4 * rows);
    bytes table = container_writer().add_field(oid, field_blocks.finish()).finish();
    bytes db_bytes = container_writer().add_file("T", 1, table).finish();
    ASSERT_LT(db_bytes.size(), 3000u);
    auto db = open_bytes(db_bytes);
    EXPECT_EQ(error_of([&] { db->table(0)->open(); }),
              "Decoded blocks exceed the table's memory budget");
    EXPECT_FALSE(db->table(0)->is_open());
}

// A shape block of one object whose parts cost one bit each (every other
// stream is a one-symbol code): 128 KB of orientation bits claim a million
// parts, over 100 MB as objects.
bytes block_of_one_bit_parts(uint32_t parts) {
    // The fields are written in the order the decoder reads them. Moving a line shifts all the
    // bits after it.
    citywriter::bit_writer out;
    out.put_bit(true);                         // absolute coordinates
    out.put_bit(false);                        // not a single part
    out.put_bit(true);                         // one kind for every part
    out.put_variable(0);                       // kind 0
    out.put_variable(0), out.put_variable(0);  // origin
    out.put_variable(12323), out.put_variable(parts);
    out.put_bit(false);  // no heights
    // Starts a stream whose only value is v. start writes the code table into out at once; later
    // write_one calls for v add no bits.
    auto constant = [&](int32_t v) {
        citywriter::integer_options o;
        o.fixed_base = true;
        o.base = v;
        citywriter::integer_stream_writer w(o);
        w.start({v}, out);
        return w;
    };
    // The initialisers run from left to right, and each writes its table to out as it runs. The
    // order count, layer, points, x, y is therefore part of the format and must not be changed.
    auto count = constant(int32_t(parts)), layer = constant(1), points = constant(1),
         x = constant(5), y = constant(5);
    count.write_one(int32_t(parts), out);
    layer.write_one(1, out);
    for (uint32_t i = 0; i < parts; ++i) {
        // The one bit a part really costs. The three writes below add nothing, so a million parts
        // take 125000 bytes.
        out.put_bit(true);
        points.write_one(1, out);
        x.write_one(5, out);
        y.write_one(5, out);
    }
    return out.finish();
}

TEST(DamagedMapDatabase, AShapeBlockOfManyPartsIsHeldToTheBudget) {
    bytes block = block_of_one_bit_parts(1000000);
    // 125000 bytes of part bits plus a short head. The bound would break if one of the constant
    // streams began to cost bits.
    EXPECT_LT(block.size(), 130000u);
    bytes db_bytes = container_writer()
                         .add_file("T", 1, one_field_table(field("Shape", 4094), block, 1, 4))
                         .finish();
    auto db = open_bytes(db_bytes);
    VLTable& t = *db->table(0);
    t.open();
    EXPECT_LT(t.decode_budget(), 40u << 20);
    // The block's record count and stored size are modest, so the refusal has to come from
    // counting the parts as they become objects.
    EXPECT_EQ(error_of([&] { t.block_value(0, 0, 0, nullptr); }),
              "Decoded blocks exceed the table's memory budget");
    EXPECT_LE(t.decoded_bytes(), t.decode_budget());
    // The same block with few parts decodes.
    bytes small =
        container_writer()
            .add_file("T", 1,
                      one_field_table(field("Shape", 4094), block_of_one_bit_parts(1000), 1, 4))
            .finish();
    // A second database is used, so nothing counted in the first one affects this decode.
    auto db2 = open_bytes(small);
    db2->table(0)->open();
    auto* g = static_cast<const GeoObject*>(db2->table(0)->block_value(0, 0, 0, nullptr));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->PartCount(), 1000);
    // All points are (5, 5), so the smallest corner is that point as well.
    EXPECT_EQ(g->MinCorner(), (GeoPoint{5, 5}));
}

// A shape block whose header claims 65,535 records beside an object-id block
// of three: the rectangle query refuses the block at once instead of walking
// the rows that are not there (in each of up to 65,536 such blocks).
TEST(DamagedMapDatabase, ABlockClaimingMoreRowsThanItsObjectIdsIsRefused) {
    citywriter::shape square;
    square.layer = 1;
    citywriter::shape_part ring;
    ring.kind = 2;
    // A square of side 100 from the origin, well inside the query rectangle used below.
    ring.points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    square.parts.push_back(ring);
    bytes shapes = citywriter::encode_shape_block({square, square, square});
    bytes oids = citywriter::encode_integer_block(ints({1, 2, 3}));
    bytes spidx;
    // One rectangle for the table's single block: the count, then the four edges 0, 0, 100, 100.
    citywriter::put_u32le(spidx, 1);
    for (int32_t v : {0, 0, 100, 100}) citywriter::put_u32le(spidx, static_cast<uint32_t>(v));
    // Only the shape block's record count varies. The object-id block says 3 in both files, and
    // both shape blocks hold the same three squares.
    auto table = [&](uint32_t claimed) {
        bytes oid_blocks = container_writer().add_block(3, oids, 12).finish();
        bytes shape_blocks = container_writer().add_block(claimed, shapes, 4).finish();
        bytes t = container_writer()
                      .add_field(field("Integer", 4095, "OID"), oid_blocks)
                      .add_field(field("Shape", 4094, "SHAPE"), shape_blocks)
                      .finish();
        return container_writer().add_file("T", 1, t).add_file("T.spidx", 0, spidx).finish();
    };
    auto count_in_rect = [](const bytes& db_bytes) {
        auto db = open_bytes(db_bytes);
        VLTable* t = db->find_table("T", true);
        // The rectangle encloses the block's own, so the block cannot be skipped by the spatial
        // index and its rows have to be looked at.
        t->set_rect_query(GeoRect(-10, -10, 200, 200), 1);
        int n = 0;
        uint32_t oid = 0;
        while (t->next_in_rect(&oid, 1)) ++n;
        return n;
    };
    // The honest count comes first: it proves that the file is otherwise valid, so the error below
    // is due to the claimed count alone.
    EXPECT_EQ(count_in_rect(table(3)), 3);
    EXPECT_EQ(error_of([&] { count_in_rect(table(65535)); }),
              "Block record count does not match the table's");
}
