// Scanners, filter iterators, free filters and spatial filters over
// writer-made tables with small blocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "storage/free_filters.h"
#include "storage/spatial_filter.h"
#include "storage/table_filter.h"
#include "tests/storage/table_fixture.h"
#include "tools/citywriter/index_writer.h"

using citywriter::column;
using namespace NorvData;
using norv_test::error_of;
using norv_test::opened_table;

namespace {

using text_sep = srv_field_separate_val_file<std::u16string>;
using text_grp = srv_field_grouped_val_file<std::u16string>;
using uint_sep = srv_field_separate_val_file<uint32_t>;
using uint_grp = srv_field_grouped_val_file<uint32_t>;
using flag_grp = srv_field_grouped_val_file<bool>;
using fk_grp = srv_field_grouped_val_file<uint32_t, indexed_data_file>;

// Collects the rows an iterator accepts: find_from gives the first at or after the start, and
// next(1) moves on from there. Rows count from 1. The limit ends the loop if an iterator keeps
// yielding rows, so a broken filter fails the comparison instead of filling memory.
std::vector<uint32_t> rows_of(qit_table_filter& it, uint32_t from, std::size_t limit = 100000) {
    std::vector<uint32_t> rows;
    for (bool ok = it.find_from(from); ok && rows.size() < limit; ok = it.next(1))
        rows.push_back(it.current_row());
    return rows;
}

TEST(TableScan, AccessorsFollowTheRowAndFieldIsBounded) {
    std::vector<std::u16string> names;
    std::vector<uint32_t> nums;
    for (uint32_t i = 0; i < 300; ++i) {
        // Row r holds names[r - 1]. The letter changes with each row while the number changes
        // every tenth, which suits a grouped column: 300 rows give the values 0 to 29.
        names.push_back(u"n" + std::u16string(1, char16_t(u'a' + i % 26)));
        nums.push_back(i / 10);
    }
    // Blocks of 9 and 7 rows rarely end together, so a seek often crosses a border in one column
    // and not in the other.
    opened_table t(citywriter::table_writer()
                       .add(column::text("name", names, 9))
                       .add(column::grouped_unsigned("g", nums, 7)));
    srv_fld_data_file_gen ns(t.column("name")), gs(t.column("g"));
    qit_table_scan scan;
    // The returned accessors are kept for the whole test. They are not fetched again after a seek,
    // because they show the value of the scanner's current row.
    auto* n = scan.add_column<text_sep>(ns, 64);
    auto* g = scan.add_column<uint_grp>(gs, 64);
    ASSERT_TRUE(scan.seek(1));
    // The stride varies from 1 to 5 with the row, so seeks land at different places inside the
    // blocks and not just on neighbouring rows.
    for (uint32_t r = 1; r <= 300; r += 1 + r % 5) {
        ASSERT_TRUE(scan.seek(r));
        ASSERT_EQ(std::u16string(n->value()), names[r - 1]);
        ASSERT_EQ(g->value(), nums[r - 1]);
        // Fields are numbered from 0 in the order they were added, which makes the grouped column
        // number 1.
        ASSERT_EQ(&scan.field(1), static_cast<qit_table_scan::field_scan_base*>(g));
    }
    ASSERT_TRUE(scan.seek(290));
    // 290 + 10 = 300 is the last row and still succeeds, with value 299 / 10 = 29. One more step
    // leaves the table.
    ASSERT_TRUE(scan.skip(10));
    EXPECT_EQ(g->value(), 29u);
    EXPECT_FALSE(scan.skip(1));
    EXPECT_EQ(error_of([&] { scan.field(2); }), "'at()' out of bounds");
    qit_table_scan none;
    // It is the columns that limit a scanner: without one, even row 12345 can be sought.
    EXPECT_TRUE(none.seek(12345));
}

TEST(TableFilter, WithoutFiltersVisitsEveryRowUntilAColumnEnds) {
    opened_table t(citywriter::table_writer()
                       .add(column::unsigned_values("a", {1, 2, 3, 4, 5, 6}, 2))
                       .add(column::unsigned_values("b", {10, 20, 30, 40}, 3)));
    srv_fld_data_file_gen a(t.column("a")), b(t.column("b"));
    qit_table_filter it;
    it.add_column<uint_sep>(a, 8);
    auto* bs = it.add_column<uint_sep>(b, 8);
    // Column a has six rows and b four. The walk stops with the shorter one, because a row counts
    // only if every column can reach it.
    EXPECT_EQ(rows_of(it, 1), (std::vector<uint32_t>{1, 2, 3, 4}));
    // The walk above ran off the end, and find_from positions the same iterator afresh. Row 3 of b
    // is 30.
    ASSERT_TRUE(it.find_from(3));
    EXPECT_EQ(bs->value(), 30u);
}

TEST(TableFilter, FlagFilterJumpsOverAnUnsetRun) {
    std::vector<bool> flags(1010, false);
    // The indexes count from 0 and rows from 1, so these flags belong to rows 1001 and 1004.
    flags[1000] = flags[1003] = true;
    opened_table t(citywriter::table_writer().add(column::grouped_flags("f", flags, 2000)));
    srv_fld_data_file_gen fs(t.column("f"));
    qit_table_filter it;
    auto* f = it.add_filter_column<flag_grp, srv_filter_flag>(fs, 8192);
    // The filter is also driven by hand here. match returns 0 for an accepted row and otherwise
    // how far to move on, which lets a grouped column skip a run of equal values at once.
    ASSERT_TRUE(f->seek(1));
    EXPECT_EQ(f->match(), 1000);  // one step from row 1 to row 1001
    EXPECT_EQ(rows_of(it, 1), (std::vector<uint32_t>{1001, 1004}));
}

TEST(TableFilter, TwoFiltersFindTheFirstRowBothAccept) {
    // a = row % 3 == 0, b = row % 4 == 0, in blocks of different sizes.
    std::vector<uint32_t> a, b;
    std::vector<std::u16string> names;
    for (uint32_t r = 1; r <= 200; ++r) {
        a.push_back(r % 3 == 0 ? 1 : 0);
        b.push_back(r % 4 == 0 ? 7 : 8);
        names.push_back(r % 5 == 0 ? u"Улица Ленина" : u"проспект Мира");
    }
    opened_table t(citywriter::table_writer()
                       .add(column::unsigned_values("a", a, 5))
                       .add(column::grouped_unsigned("b", b, 6))
                       .add(column::text("name", names, 11)));
    srv_fld_data_file_gen as(t.column("a")), bs(t.column("b")), ns(t.column("name"));
    qit_table_filter it;
    // The flag filter works on numbers too and takes the nonzero ones, here the multiples of 3.
    it.add_filter_column<uint_sep, srv_filter_flag>(as, 16);
    it.add_filter_column<uint_grp, srv_filter_eq_val<uint32_t>>(bs, 16, 7u);
    auto* n = it.add_column<text_sep>(ns, 16);
    std::vector<uint32_t> want;
    for (uint32_t r = 1; r <= 200; ++r)
        if (r % 12 == 0) want.push_back(r);
    EXPECT_EQ(rows_of(it, 1), want);
    ASSERT_TRUE(it.find_from(13));
    // From row 13 the next common row is 24. The unfiltered name column must have followed to the
    // same row, whose text is names[23].
    EXPECT_EQ(it.current_row(), 24u);
    EXPECT_EQ(std::u16string(n->value()), names[23]);

    // Substring filters: separate and grouped text, any letter case.
    qit_table_filter s;
    // The capitals must match inside "Улица Ленина", which stands in every fifth row.
    s.add_filter_column<text_sep, srv_filter_substring>(ns, 16, u"ЛЕНИН");
    std::vector<uint32_t> fives;
    for (uint32_t r = 5; r <= 200; r += 5) fives.push_back(r);
    EXPECT_EQ(rows_of(s, 1), fives);
    qit_table_filter empty_text;
    empty_text.add_filter_column<text_sep, srv_filter_substring>(ns, 16, u"");
    EXPECT_EQ(rows_of(empty_text, 1).size(), 200u);
}

// A free filter that takes any row and accepts only the listed ones, one
// rejected row at a time.
struct listed_rows {
    std::vector<uint32_t> rows;
    uint32_t row = 0;
    // Any row can be sought, so this filter by itself gives the iterator no end to stop at.
    bool seek(uint32_t a) {
        row = a;
        return true;
    }
    // Follows the convention for match: 0 accepts the row, and 1 rejects it and asks for the next.
    int64_t match() { return std::count(rows.begin(), rows.end(), row) ? 0 : 1; }
    uint32_t recorded_row() const { return row; }
};

TEST(TableFilter, FreeFilterThatNeverFailsStopsAtTheEndOfTheColumns) {
    // Column a reaches row 50 and n row 40. The listed row 45 lies between the two ends, so the
    // shorter column decides.
    opened_table t(citywriter::table_writer()
                       .add(column::unsigned_values("a", std::vector<uint32_t>(50, 1), 8))
                       .add(column::text("n", std::vector<std::u16string>(40, u"x"), 8)));
    srv_fld_data_file_gen a(t.column("a")), n(t.column("n"));
    qit_table_filter it;
    it.add_free_filter(listed_rows{{3, 45}});
    it.add_column<uint_sep>(a, 8);
    it.add_filter_column<text_sep, srv_filter_substring>(n, 8, u"X");
    // Row 45 lies past the text column: the walk ends there, not at 2^32.
    EXPECT_EQ(rows_of(it, 1), (std::vector<uint32_t>{3}));
}

TEST(TableFilter, KeyQueriesOnASortedForeignKey) {
    // Rows 1 and 2 hold key 5 and row 3 holds key 7. Key 6 falls in the gap and 8 lies past the
    // largest.
    opened_table t(citywriter::table_writer().add(column::indexed("fk", {5, 5, 7}, 1)));
    srv_ifld_data_file_gen fk(t.column("fk"));
    {
        qit_table_idxfilter it;
        // This kind of index filter wants the exact key, so next(1) stops at the end of the run
        // with key 5, and keys 6 and 8 find nothing.
        it.add_index_filter<qit_table_idxfilter::data_field_idxfilter<fk_grp>>(fk, 8);
        ASSERT_TRUE(it.find_first_free(5));
        std::vector<uint32_t> rows{it.current_row()};
        while (it.next(1)) rows.push_back(it.current_row());
        EXPECT_EQ(rows, (std::vector<uint32_t>{1, 2}));
        EXPECT_FALSE(it.find_first_free(6));
        EXPECT_FALSE(it.find_first_free(8));
        ASSERT_TRUE(it.find_first_from(2));
        EXPECT_EQ(it.current_row(), 2u);
        EXPECT_FALSE(it.next(1));  // a start query yields exactly the start row
    }
    {
        qit_table_idxfilter it;
        // This kind takes the first row whose key is not below the one asked for: 6 is missing, so
        // the search lands on row 3 with key 7.
        it.add_index_filter<qit_table_idxfilter::data_field_idxstart<fk_grp>>(fk, 8);
        ASSERT_TRUE(it.find_first_free(6));
        EXPECT_EQ(it.current_row(), 3u);
        qit_table_filter plain;
        // Without an index filter there is nothing to look the key up in, and the query simply
        // fails.
        EXPECT_FALSE(plain.find_first_free(5));
    }
}

TEST(TableFilter, KeyQueriesOverManyBlocks) {
    // Keys 1..300 with gaps, 0 to 4 rows each, blocks cut where values change.
    std::vector<uint32_t> v;
    for (uint32_t k = 1; k <= 300; ++k)
        for (uint32_t i = 0; i < (k * 7) % 5; ++i) v.push_back(k);
    opened_table t(citywriter::table_writer().add(column::indexed("fk", v, 3)));
    srv_ifld_data_file_gen fk(t.column("fk"));
    qit_table_idxfilter it;
    it.add_index_filter<qit_table_idxfilter::data_field_idxfilter<fk_grp>>(fk, 32);
    // The keys jump back and forth on one iterator, so a query may not rely on where the last one
    // ended. 5, 150 and 300 are gaps, and 0 and 301 lie outside the range.
    for (uint32_t k : {1u, 2u, 5u, 150u, 3u, 299u, 300u, 301u, 0u, 77u, 78u}) {
        std::vector<uint32_t> want, got;
        for (uint32_t i = 0; i < v.size(); ++i)
            if (v[i] == k) want.push_back(i + 1);
        if (it.find_first_free(k)) {
            got.push_back(it.current_row());
            while (it.next(1)) got.push_back(it.current_row());
        }
        EXPECT_EQ(got, want) << k;
    }
}

TEST(FreeFilters, ReferencedRowsOfAChildTable) {
    // Parent rows 1..10; child rows refer to parents 2, 2, 5, 9 and carry a flag.
    opened_table child(citywriter::table_writer()
                           .add(column::indexed("parent", {2, 2, 5, 9}, 1))
                           .add(column::unsigned_values("ok", {0, 1, 0, 1}, 1)));
    opened_table parent(citywriter::table_writer().add(
        column::unsigned_values("id", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3)));
    srv_ifld_data_file_gen fk(child.column("parent"));
    srv_fld_data_file_gen ok(child.column("ok")), id(parent.column("id"));
    // Each call builds a new inner iterator over the child table and moves it into the filter. The
    // position in the child table is thus not shared between the two parent walks.
    auto make = [&](bool with_flag) {
        auto inner = std::make_unique<qit_table_idxfilter>();
        // Starting at the first key not below the current parent row lets the filter learn the
        // next referenced parent: from row 3, the next child key is 5.
        inner->add_index_filter<qit_table_idxfilter::data_field_idxstart<fk_grp>>(fk, 8);
        // The flag leaves child rows 2 and 4. Parent 2 stays through its second child, while
        // parent 5 drops out because its one child has flag 0.
        if (with_flag) inner->add_filter_column<uint_sep, srv_filter_flag>(ok, 8);
        return srv_filter_kfk(std::move(inner));
    };
    qit_table_filter all;
    all.add_column<uint_sep>(id, 8);
    all.add_free_filter(make(false));
    EXPECT_EQ(rows_of(all, 1), (std::vector<uint32_t>{2, 5, 9}));
    qit_table_filter flagged;
    flagged.add_column<uint_sep>(id, 8);
    flagged.add_free_filter(make(true));
    EXPECT_EQ(rows_of(flagged, 1), (std::vector<uint32_t>{2, 9}));
}

TEST(FreeFilters, RowsListedUnderAnIndexKey) {
    citywriter::index_writer w(2);
    // Key 5 is left out on purpose and is queried below. The row lists are ascending, in the order
    // the walk moves.
    w.add(3, {4, 8, 9}).add(4, {1}).add(6, {2, 3, 7, 10});
    opened_table t(w.finish());
    srv_idx_impl index(t.table);
    // Twelve rows reach past 10, the largest row listed, so the lists and not the column decide
    // the results. The values themselves play no part.
    opened_table rows(citywriter::table_writer().add(
        column::unsigned_values("v", std::vector<uint32_t>(12, 1), 4)));
    srv_fld_data_file_gen vs(rows.column("v"));
    for (auto [key, want] : std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{
             {3, {4, 8, 9}}, {6, {2, 3, 7, 10}}, {5, {}}, {4, {1}}}) {
        qit_table_filter it;
        it.add_column<uint_sep>(vs, 8);
        it.add_free_filter(srv_filter_idxval(index, key));
        EXPECT_EQ(rows_of(it, 1), want) << key;
    }
    qit_table_filter late;
    late.add_column<uint_sep>(vs, 8);
    late.add_free_filter(srv_filter_idxval(index, 6));
    // A walk that begins at row 5 has passed 2 and 3 of key 6 and must enter the list in the
    // middle, at 7.
    EXPECT_EQ(rows_of(late, 5), (std::vector<uint32_t>{7, 10}));
}

TEST(FreeFilters, UnionOfTextTestsTakesTheNearestAcceptedRow) {
    std::vector<std::u16string> a(20, u"нет"), b(20, u"нет");
    // The three changed texts contain "да" in different letter cases, twice in column b and once
    // in a, so a union that asked a single member would miss rows.
    a[9] = u"Да";    // row 10
    b[3] = u"даже";  // row 4
    b[14] = u"ДА";   // row 15
    opened_table t(citywriter::table_writer()
                       .add(column::grouped_text("a", a, 6))
                       .add(column::grouped_text("b", b, 6)));
    srv_fld_data_file_gen as(t.column("a")), bs(t.column("b"));
    // A row is accepted if either member accepts it. When both reject it, the walk may move no
    // further than the nearer of their next rows: going from row 1 straight to a's row 10 would
    // skip b's row 4.
    srv_or_free_filter any;
    any.add(srv_or_free_filter::substring_member(as, 16, u"да"));
    any.add(srv_or_free_filter::substring_member(bs, 16, u"да"));
    qit_table_filter it;
    // No column is added to this iterator, so the end of the walk has to come from the union
    // itself.
    it.add_free_filter(std::move(any));
    EXPECT_EQ(rows_of(it, 1), (std::vector<uint32_t>{4, 10, 15}));
}

TEST(FreeFilters, JoinScannerFollowsTheReferencedTable) {
    opened_table child(
        citywriter::table_writer().add(column::grouped_unsigned("city", {2, 2, 0, 3, 9}, 2)));
    opened_table cities(
        citywriter::table_writer().add(column::text("name", {u"Заречье", u"Oakfield", u"Ы"}, 2)));
    srv_fld_data_file_gen cs(child.column("city")), ns(cities.column("name"));
    auto ref = std::make_unique<qit_table_scan>();
    auto* name = ref->add_column<text_sep>(ns, 8);
    qit_table_scan scan;
    // The inner scanner is moved in, and seeking the outer row moves it to the referenced one. The
    // pointer name was taken before the move and is read through afterwards.
    auto* city = scan.add_fk_column<uint_grp>(cs, 8, std::move(ref));
    const char16_t* want[] = {u"Oakfield", u"Oakfield", nullptr, u"Ы", nullptr};
    // Row 5 stores 9, but the accessor reports 0 for a reference that leads nowhere, just as for a
    // stored 0. Seeking such a row still succeeds.
    uint32_t ids[] = {2, 2, 0, 3, 0};
    for (uint32_t r = 1; r <= 5; ++r) {
        ASSERT_TRUE(scan.seek(r));
        EXPECT_EQ(city->value(), ids[r - 1]) << r;
        EXPECT_EQ(city->value_ref(), ids[r - 1]) << r;
        // The name is read just for rows with a valid reference; for rows 3 and 5 the inner
        // scanner has no row to show.
        if (want[r - 1]) {
            EXPECT_EQ(std::u16string(name->value()), want[r - 1]) << r;
        }
    }
}

TEST(SpatialFilter, RectangleAndCircle) {
    // A radius of 0 leaves the centre as the one point inside.
    auto c = make_circle_filter(10, -5, 0);
    EXPECT_TRUE(c->contains(10, -5));
    EXPECT_FALSE(c->contains(11, -5));
    EXPECT_FALSE(c->contains(10, -4));
    auto r = make_circle_filter(0, 0, 5);
    int32_t x0, x1, y0, y1;
    r->bounds(x0, x1, y0, y1);
    EXPECT_EQ((std::vector<int32_t>{x0, x1, y0, y1}), (std::vector<int32_t>{-5, 5, -5, 5}));
    // Points on the circle belong to it: 3² + 4² = 25 = 5². At (4, 4) the sum is 32 and the point
    // is outside.
    EXPECT_TRUE(r->contains(3, 4));
    EXPECT_TRUE(r->contains(0, -5));
    EXPECT_FALSE(r->contains(4, 4));
    // The arguments are both x limits and then both y limits: x from 1 to 3, y from 10 to 20,
    // edges included.
    rect_filter box(1, 3, 10, 20);
    EXPECT_TRUE(box.contains(1, 20));
    EXPECT_TRUE(box.contains(3, 10));
    EXPECT_FALSE(box.contains(0, 15));
    EXPECT_FALSE(box.contains(2, 21));
    // Centre plus radius would overflow here, so the bounds have to stop at the ends of the
    // int32_t range. Wrapped bounds would shut out the point tested below, whose squared distance
    // 3² + 4² is well under 10².
    auto edge = make_circle_filter(INT32_MAX, INT32_MIN, 10);
    edge->bounds(x0, x1, y0, y1);
    EXPECT_EQ(x1, INT32_MAX);
    EXPECT_EQ(y0, INT32_MIN);
    EXPECT_TRUE(edge->contains(INT32_MAX - 3, INT32_MIN + 4));
}

TEST(SpatialFilter, TheRadiusSearchNamesOfTheSameSlots) {
    std::unique_ptr<i_filter_spatial> c = CreateCircleFilter(100, 200, 50);
    int32_t b[4];
    // The four results come as lowest x, highest x, lowest y, highest y: 100 ± 50 and 200 ± 50.
    c->get_bounds(b[0], b[1], b[2], b[3]);
    EXPECT_EQ((std::vector<int32_t>(b, b + 4)), (std::vector<int32_t>{50, 150, 150, 250}));
    EXPECT_TRUE(c->check_point(130, 240));  // 30² + 40² = 50²
    // 31² + 40² = 2561 exceeds 2500, though the point is still within the bounds.
    EXPECT_FALSE(c->check_point(131, 240));
    EXPECT_FALSE(c->check_point(151, 200));  // outside the bounds
    // An area of another kind answers through both names.
    struct left_half : i_filter_spatial {
        // The class overrides just contains and bounds; check_point and get_bounds are inherited
        // and must answer through these two.
        bool contains(int32_t x, int32_t) const override { return x < 0; }
        void bounds(int32_t& a, int32_t& b, int32_t& c, int32_t& d) const override {
            a = INT32_MIN, b = -1, c = INT32_MIN, d = INT32_MAX;
        }
    } half;
    const i_filter_spatial& area = half;
    EXPECT_TRUE(area.check_point(-1, 7));
    EXPECT_FALSE(area.check_point(0, 7));
    area.get_bounds(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(b[1], -1);
}

}  // namespace

namespace {

// A free filter that rejects every row, one row at a time, and counts its tests.
struct reject_each_row {
    // The counter belongs to the test and is reached by pointer, because the filter object itself
    // is handed over to the iterator.
    uint32_t* tests;
    uint32_t row = 0;
    bool seek(uint32_t r) {
        row = r;
        return true;
    }
    int64_t match() {
        // Counting here records how many rows the iterator really put to the filter, including a
        // row past the end if it went that far.
        ++*tests;
        return 1;
    }
    uint32_t recorded_row() const { return row; }
};

}  // namespace

TEST(FreeFilters, RejectingEveryRowStopsAtTheEndOfTheTable) {
    opened_table t(citywriter::table_writer().add(
        column::unsigned_values("v", std::vector<uint32_t>(40, 7), 8)));
    srv_fld_data_file_gen vs(t.column("v"));
    uint32_t tests = 0;
    qit_table_filter it;
    it.add_column<uint_sep>(vs, 8);
    // The filter accepts nothing and never fails a seek, so the column of 40 rows is what ends the
    // search.
    it.add_free_filter(reject_each_row{&tests, 0});
    EXPECT_FALSE(it.find_from(1));
    // Each of the 40 rows is tested once; the row past the end is not walked on.
    EXPECT_EQ(tests, 40u);
}
