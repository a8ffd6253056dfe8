// Databases and tables made by the writer: lookups, values, the OID index and
// rectangle queries.
#include "mapdb_fixture.h"
#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_file_writer.h"

using namespace mapdb_test;
using citywriter::map_database_writer;
using citywriter::map_field;
using citywriter::map_table;
using citywriter::shape;

namespace {

// The corners run around the square and the first is not repeated at the end. Tests tell squares
// apart by x, their left edge: square(400, 0, 10) is bounded by (400, 0) and (410, 10).
shape square(int32_t x, int32_t y, int32_t size, int32_t layer = 1) {
    shape s;
    s.layer = layer;
    citywriter::shape_part p;
    p.kind = 2;
    p.points = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    s.parts.push_back(p);
    return s;
}

// Houses: OIDs 10, 20, 30, 40, 50 in blocks of 2, squares of 10 along x.
map_table houses() {
    map_table t;
    t.name = "Houses";
    t.caption = "Дома";
    // Five records in blocks of 2 put OIDs 10 and 20 in block 0, 30 and 40 in block 1, and 50
    // alone in block 2. The expected query results depend on this split.
    t.block_size = 2;
    t.fields.push_back(map_field::oid_field(ints({10, 20, 30, 40, 50})));
    t.fields.push_back(map_field::text_field("NAME", {"один", "два", "три", "", "пять"}));
    // The two integer extremes stand next to a null so that a codec which reserved either of them
    // as its null marker would be caught.
    t.fields.push_back(
        map_field::integer_field("FLOORS", {5, std::nullopt, 9, INT32_MIN, INT32_MAX}));
    std::vector<std::optional<shape>> s;
    // Left edges are 0, 100, 200, 300 and 400 with a width of 10, which leaves gaps of 90 units
    // where a rectangle can miss the squares or pick out a single one.
    for (int i = 0; i < 5; ++i) s.push_back(square(i * 100, 0, 10));
    // OID 40 keeps its other fields but has no shape, so it can be fetched by OID and must not
    // turn up in a rectangle query.
    s[3] = std::nullopt;
    t.fields.push_back(map_field::shape_field("SHAPE", s));
    return t;
}

bytes houses_db() {
    return map_database_writer().add_table(houses()).finish();
}

// A null pointer becomes a visible marker, because building a std::string from it would be
// undefined and a failed comparison should show that the value was missing.
std::string text(const void* v) {
    return v ? static_cast<const char*>(v) : "<null>";
}
int32_t integer(const void* v) {
    // Copying the four bytes avoids assuming that the decoded value is aligned for an int32_t.
    // There is no null check, so callers pass pointers to values known to be present.
    int32_t i;
    std::memcpy(&i, v, 4);
    return i;
}

// Sets the rectangle and then drains the table's query until next_in_rect returns null, keeping
// OIDs in the order found. The field argument -1 leaves the choice of shape field to the table,
// and the same -1 goes to both calls.
std::vector<uint32_t> query(VLTable& t, GeoRect r) {
    t.set_rect_query(r, -1);
    std::vector<uint32_t> out;
    uint32_t oid;
    while (GeoObject* g = t.next_in_rect(&oid, -1)) {
        // The OID is delivered twice, through the out parameter and inside the object, and the two
        // must agree for each hit.
        EXPECT_EQ(static_cast<uint32_t>(g->oid), oid);
        out.push_back(oid);
    }
    return out;
}

}  // namespace

TEST(MapTable, DescriptionRecordAndLookups) {
    auto db = open_bytes(houses_db());
    ASSERT_EQ(db->table_count(), 1u);  // the table, not its .meta and .spidx
    // The table was written as "Houses", so finding "HOUSES" shows that the name lookup ignores
    // letter case.
    VLTable* t = db->find_table("HOUSES", true);
    ASSERT_NE(t, nullptr);
    t->open();
    EXPECT_EQ(t->caption(), "Дома");
    EXPECT_EQ(t->record_count(), 5u);
    // With the flag false the caption finds the table too. Comparing pointers shows that both
    // lookups lead to the same object, not to a second copy.
    EXPECT_EQ(db->find_table("Дома", false), t);
    // File names, unlike table names, are matched with their exact letter case.
    EXPECT_EQ(db->open_file("houses.meta"), nullptr);
    EXPECT_NE(db->open_file("Houses.meta"), nullptr);
    EXPECT_EQ(t->field_index("name", false), 1);
    EXPECT_EQ(t->field_index("missing", false), -1);
    EXPECT_EQ(t->oid_field(), 0);
    // Field numbers follow the order in which houses() adds them: the OID is 0, NAME 1, FLOORS 2
    // and SHAPE 3.
    EXPECT_EQ(t->query_field(), 3);
}

TEST(MapTable, ValuesByOid) {
    auto db = open_bytes(houses_db());
    VLTable& t = *db->find_table("Houses", true);
    // Starts true so that the EXPECT_FALSE below proves that get_value wrote the flag.
    bool is_null = true;
    EXPECT_EQ(text(t.get_value(30, 1, &is_null)), "три");
    EXPECT_FALSE(is_null);
    EXPECT_EQ(text(t.get_value(40, 1, &is_null)), "");
    EXPECT_EQ(integer(t.get_value(10, 2, &is_null)), 5);
    // A null integer is signalled twice, by a null pointer and by the flag. Callers must test one
    // of them before passing the result to integer().
    EXPECT_EQ(t.get_value(20, 2, &is_null), nullptr);
    EXPECT_TRUE(is_null);
    EXPECT_EQ(integer(t.get_value(40, 2, &is_null)), INT32_MIN);
    EXPECT_EQ(integer(t.get_value(50, 2, &is_null)), INT32_MAX);
    auto* g = static_cast<const GeoObject*>(t.get_value(50, 3, &is_null));
    ASSERT_NE(g, nullptr);
    // The decoded shape carries the OID of its own record. Record 5 was made with i = 4, hence the
    // left edge 4 * 100 = 400.
    EXPECT_EQ(g->oid, 50);
    EXPECT_EQ(g->MinCorner(), (GeoPoint{400, 0}));
    EXPECT_EQ(t.get_value(40, 3, &is_null), nullptr);  // null shape
    EXPECT_TRUE(is_null);
}

TEST(MapTable, AnAbsentOidIsAbsentNotTheFirstRecord) {
    auto db = open_bytes(houses_db());
    VLTable& t = *db->find_table("Houses", true);
    // The four values cover zero, the gap between 10 and 20, a value just past the last OID 50,
    // and the largest unsigned number. A search that settled for the nearest record or fell back
    // to row 0 would return a name here.
    for (uint32_t oid : {0u, 11u, 60u, 0xFFFFFFFFu}) {
        bool is_null = false;
        EXPECT_EQ(t.get_value(oid, 1, &is_null), nullptr) << oid;
        EXPECT_TRUE(is_null);
    }
}

TEST(MapTable, NullIntegersKeepTheirBytes) {
    map_table t;
    t.name = "T";
    t.fields.push_back(map_field::integer_field("V", {7, std::nullopt, 9}));
    auto db = open_bytes(map_database_writer().add_table(t).finish());
    VLTable& tab = *db->table(0);
    tab.open();
    // block_value reads what has been unpacked, so the block is decoded first. get_value, used
    // further down, needs no such call from the test.
    tab.decode_block(0, 0);
    bool is_null;
    // Row 2 reads 9 although row 1 before it is null: the null still occupies its place, so a
    // value can be addressed by its row number.
    EXPECT_EQ(integer(tab.block_value(0, 0, 2, &is_null)), 9);
    EXPECT_EQ(tab.block_value(0, 0, 1, &is_null), nullptr);
    // No OID field: OIDs are positions.
    EXPECT_EQ(integer(tab.get_value(3, 0, &is_null)), 9);
    EXPECT_EQ(tab.oid_field(), -1);
    EXPECT_EQ(tab.record_count(), 3u);
}

TEST(MapTable, SimpleOidIndexFromBlockCounts) {
    // Block counts 3, 2 and 4 stand for OIDs 1 to 3, 4 to 5 and 6 to 9. Lookup turns a one-based
    // OID into a zero-based block and row: OID 4 is the first of block 1, and OID 9 is row 9 - 5 -
    // 1 = 3 of block 2.
    SimpleOidIndex idx({3, 2, 4});
    uint32_t b, r;
    idx.lookup(4, &b, &r);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(r, 0u);
    idx.lookup(9, &b, &r);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(r, 3u);
    // oid_of is the inverse of lookup: block 2, row 3 leads back to 9.
    EXPECT_EQ(idx.oid_of(2, 3), 9u);
    EXPECT_EQ(idx.max(), 9u);
    // 0 and 10 are the nearest values outside the valid range 1 to 9, and both raise an error.
    for (uint32_t bad : {0u, 10u})
        EXPECT_EQ(error_of([&] { idx.lookup(bad, &b, &r); }),
                  "Illegal OID: request OID = 0 or biger then maximumum");
}

TEST(MapTable, FirstOccurrenceOfAnOidWins) {
    map_table t;
    t.name = "T";
    t.fields.push_back(map_field::oid_field(ints({7, 7, 12})));
    t.fields.push_back(map_field::integer_field("V", {1, 2, 3}));
    auto db = open_bytes(map_database_writer().add_table(t).finish());
    VLTable& tab = *db->table(0);
    tab.open();
    uint32_t b, r;
    // OID 7 is stored in rows 0 and 1, and the lookup must settle on the earlier one.
    ASSERT_TRUE(tab.oid_index()->lookup(7, &b, &r));
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(tab.oid_index()->max(), 12u);
    // The repeated OID is still counted: block 0 holds three rows though there are two distinct
    // ids. Dropping it would shift the rows that follow.
    EXPECT_EQ(tab.oid_index()->count(0), 3u);
}

TEST(MapTable, RectangleQueries) {
    auto db = open_bytes(houses_db());
    VLTable& t = *db->find_table("Houses", true);
    t.open();
    // The rectangle covers the whole row of squares, yet 40 is missing because its shape is null.
    // The others come in record order.
    EXPECT_EQ(query(t, GeoRect(-1000, -1000, 1000, 1000)), (std::vector<uint32_t>{10, 20, 30, 50}));
    // Touching the first block's rectangle along an edge.
    EXPECT_EQ(query(t, GeoRect(110, 0, 150, 10)), (std::vector<uint32_t>{20}));
    // Block 0 is bounded by x 0 to 110 and y 0 to 10, so this rectangle fits its x range but lies
    // above it in y.
    EXPECT_EQ(query(t, GeoRect(50, 50, 60, 60)), (std::vector<uint32_t>{}));
    // Block 1 (records 30, 40) meets it; 40 has no shape.
    EXPECT_EQ(query(t, GeoRect(200, 0, 320, 10)), (std::vector<uint32_t>{30}));
    // A default-constructed rectangle is empty and meets nothing.
    EXPECT_EQ(query(t, GeoRect()), (std::vector<uint32_t>{}));
    GeoRect e = t.extent();
    EXPECT_EQ(e.MinCorner(), (GeoPoint{0, 0}));
    // The right edge comes from the last square, 400 + 10 = 410. The record without a shape adds
    // nothing to the extent.
    EXPECT_EQ(e.MaxCorner(), (GeoPoint{410, 10}));
    // Field 2 is FLOORS, an integer field. The refusal comes from set_rect_query itself, before a
    // single record is fetched.
    EXPECT_EQ(error_of([&] { t.set_rect_query(GeoRect(0, 0, 1, 1), 2); }),
              "Rect query field not a shape");
}

// Objects whose bounds meet the query although no point or segment lies in
// it: the query tests the bounds of every part, text parts included.
TEST(MapTable, RectangleQueriesTestTheBoundsOfEveryPart) {
    auto part = [](int32_t kind, std::vector<citywriter::map_point> points) {
        citywriter::shape_part p;
        p.kind = kind;
        p.points = std::move(points);
        // Among the parts built through this lambda, the text part of kind 3 alone gets attribute
        // values; the two points and the line go without.
        if (kind >= 3) p.attributes = {1, 2};
        shape s;
        s.layer = 1;
        s.parts.push_back(std::move(p));
        return s;
    };
    map_table t;
    t.name = "Mixed";
    t.block_size = 2;
    t.fields.push_back(map_field::oid_field(ints({1, 2, 3, 4})));
    t.fields.push_back(
        map_field::shape_field("SHAPE", {part(1, {{0, 0}, {100, 100}}),    // a diagonal line
                                         part(0, {{200, 0}, {300, 100}}),  // two points
                                         part(3, {{400, 0}, {500, 100}}),  // a text part only
                                         square(600, 0, 100)}));
    auto db = open_bytes(map_database_writer().add_table(t).finish());
    VLTable& tab = *db->table(0);
    tab.open();
    struct {
        GeoRect rect;
        std::vector<uint32_t> oids;
    } cases[] = {
        {GeoRect(80, 0, 100, 20), {1}},      // off the line, inside its bounds
        {GeoRect(240, 40, 260, 60), {2}},    // between the two points
        {GeoRect(440, 40, 460, 60), {3}},    // inside the text part's bounds
        {GeoRect(500, 100, 510, 110), {3}},  // touching its corner
        {GeoRect(101, 0, 199, 100), {}},     // between the objects
        {GeoRect(0, 0, 700, 100), {1, 2, 3, 4}},
    };
    // The left edge of the rectangle differs from case to case, so printing it on failure
    // identifies the case.
    for (const auto& c : cases) EXPECT_EQ(query(tab, c.rect), c.oids) << c.rect.minX;
}

// A record without an object id is passed over, and a record whose id
// repeats an earlier one's shows its own shape: records are addressed by
// block and row.
TEST(MapTable, RectangleQueriesWalkEveryRecordOfABlock) {
    map_table t;
    t.name = "Ids";
    t.block_size = 3;
    // Blocks of 3 split the ids into (null, 20, 30) and (40, 40, null). A walk that stopped at a
    // missing id would lose 20 and 30, and one that searched by OID could not reach the second 40.
    t.fields.push_back(map_field::oid_field({std::nullopt, 20, 30, 40, 40, std::nullopt}));
    t.fields.push_back(map_field::shape_field(
        "SHAPE", {square(0, 0, 10), square(100, 0, 10), square(200, 0, 10), square(300, 0, 10),
                  square(400, 0, 10), square(500, 0, 10)}));
    auto db = open_bytes(map_database_writer().add_table(t).finish());
    VLTable& tab = *db->table(0);
    tab.open();
    // The loop is written out instead of calling query(), because the left edge of each returned
    // shape has to be recorded along with its id.
    tab.set_rect_query(GeoRect(-1000, -1000, 1000, 1000), -1);
    std::vector<std::pair<uint32_t, int32_t>> seen;  // oid, left edge of its shape
    uint32_t oid;
    while (GeoObject* g = tab.next_in_rect(&oid, -1)) seen.push_back({oid, g->minX});
    // Both records with id 40 appear, with their own edges 300 and 400. Fetching the shape by OID
    // would have shown 300 twice. The squares at 0 and 500 have no id and are absent.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int32_t>>{
                        {20, 100}, {30, 200}, {40, 300}, {40, 400}}));
    // The square at 0 fills exactly this rectangle, but its record has no id, so nothing is
    // reported.
    EXPECT_EQ(query(tab, GeoRect(0, 0, 10, 10)), (std::vector<uint32_t>{}));
    EXPECT_EQ(query(tab, GeoRect(400, 0, 410, 10)), (std::vector<uint32_t>{40}));
}

TEST(MapTable, WithoutSpatialIndexQueriesFindNothing) {
    map_table h = houses();
    h.write_spidx = false;
    auto db = open_bytes(map_database_writer().add_table(h).finish());
    VLTable& t = *db->table(0);
    t.open();
    // A missing spatial index is not an error: the squares are stored, but the query ends at once
    // and the extent is empty.
    EXPECT_EQ(query(t, GeoRect(-1000, -1000, 1000, 1000)), (std::vector<uint32_t>{}));
    EXPECT_TRUE(t.extent().IsEmpty());
    map_table plain;
    plain.name = "P";
    plain.fields.push_back(map_field::integer_field("V", {1}));
    auto db2 = open_bytes(map_database_writer().add_table(plain).finish());
    db2->table(0)->open();
    // Here there is no shape field for -1 to resolve to, and that does raise an error, unlike a
    // shape field without an index.
    EXPECT_EQ(error_of([&] { db2->table(0)->set_rect_query(GeoRect(0, 0, 1, 1), -1); }),
              "There is no shape field");
}

TEST(MapTable, WithoutDescriptionTheCaptionIsTheName) {
    map_table h = houses();
    h.write_meta = false;
    auto db = open_bytes(map_database_writer().add_table(h).finish());
    VLTable& t = *db->table(0);
    t.open();
    EXPECT_EQ(t.caption(), "Houses");
    // The record count depends on the description as well: five records were written, yet without
    // it the table reports 0.
    EXPECT_EQ(t.record_count(), 0u);
}

TEST(MapTable, EachBlockIsDecodedOnce) {
    auto db = open_bytes(houses_db());
    VLTable& t = *db->find_table("Houses", true);
    bool n;
    const void* a = t.get_value(10, 1, &n);
    const void* b = t.get_value(10, 1, &n);
    // Equal pointers mean that the second call found the block already unpacked and did not decode
    // it into a new place.
    EXPECT_EQ(a, b);
    // OID 20 shares block 0 with OID 10, and its text starts right after the zero byte that ends
    // "один". In UTF-8 that is 4 * 2 + 1 = 9 bytes further on.
    EXPECT_EQ(t.get_value(20, 1, &n), static_cast<const char*>(a) + std::strlen("один") + 1);
}

TEST(MapDatabase, EmbeddedAsTheMapBlockOfACityFile) {
    citywriter::city_file_writer w;
    // A block placed ahead of the map pushes the map away from the start of the file, so a
    // database that ignored its offset would fail to open.
    w.blocks.add("data", bytes{1, 2, 3});
    w.blocks.add("map", houses_db());
    norv_test::temp_file f(w.finish());
    NorvData::base_file file(f.wpath());
    unicore::file_view map = file.map_block();
    ASSERT_GT(map.offset(), 0u);
    VLDatabase db(f.wpath());
    // The database opens the city file by itself and needs the range found by base_file, since the
    // map is just one part of that file.
    db.open(map.offset(), map.length());
    bool n;
    EXPECT_EQ(text(db.find_table("houses", true)->get_value(50, 1, &n)), "пять");
    // Opening again with the same path leaves it open; another path reopens.
    VLTable* before = db.find_table("houses", true);
    db.open(f.wpath(), map.offset(), map.length());
    // The table pointer obtained before the second open is still the one returned, so nothing was
    // rebuilt.
    EXPECT_EQ(db.find_table("houses", true), before);
}

TEST(MapDatabase, BareFileAtOffsetZero) {
    norv_test::temp_file f(houses_db(), ".db");
    VLDatabase db(f.wpath());
    // No length is passed: the file holds nothing but the database and is read from its first
    // byte.
    db.open(0);
    EXPECT_EQ(db.table_count(), 1u);
    GeoRect e = db.extent();
    EXPECT_EQ(e.MaxCorner(), (GeoPoint{410, 10}));
    db.close();
    // After close a lookup raises an error, whereas an unknown table in an open database gives
    // null.
    EXPECT_EQ(error_of([&] { db.find_table("Houses", true); }), "Database not open");
}

TEST(MapDatabase, OpeningAnotherPathClosesTheFirst) {
    map_table other;
    other.name = "Other";
    other.fields.push_back(map_field::integer_field("V", {1}));
    norv_test::temp_file a(houses_db(), ".db");
    norv_test::temp_file b(map_database_writer().add_table(other).finish(), ".db");
    VLDatabase db;
    db.open(a.wpath(), 0);
    EXPECT_NE(db.find_table("Houses", true), nullptr);
    db.open(b.wpath(), 0);
    // Null, not an error, shows that the database is open and that the tables of the first file
    // are gone from it.
    EXPECT_EQ(db.find_table("Houses", true), nullptr);
    EXPECT_NE(db.find_table("Other", true), nullptr);
    EXPECT_EQ(db.path(), b.wpath());
}
