// The data reader itself: reads, skips, windows, copies, and values longer
// than a window.
#include "storage/data_file.h"

#include <gtest/gtest.h>

#include "storage/column_service.h"
#include "storage/value_file.h"
#include "tests/storage/table_fixture.h"

using citywriter::bytes;
using citywriter::column;
using namespace NorvData;
using norv_test::error_of;
using norv_test::opened_table;

namespace {

TEST(DataFile, ReadsAndSkipsStopAtTheEndOfData) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 100; ++i) v.push_back(i);  // one byte each
    opened_table t(citywriter::table_writer().add(column::unsigned_values("u", v, 10)));
    srv_fld_data_file_gen svc(t.column("u"));
    data_file d = svc.open_data_file(16);
    EXPECT_EQ(d.row_count(), 100u);
    EXPECT_EQ(d.length(), 100u);
    // Ten values share a block, so row 35 lies in the block of rows 31 to 40: the entry is row 31
    // and, at one byte a value, position 30.
    ASSERT_EQ(d.find_entry(35), 31u);
    EXPECT_EQ(d.position(), 30u);
    EXPECT_TRUE(d.in_block(40));
    EXPECT_FALSE(d.in_block(41));
    uint8_t buf[200];
    ASSERT_EQ(d.read(buf, 25), 25u);  // crosses blocks and windows
    for (uint32_t i = 0; i < 25; ++i) ASSERT_EQ(buf[i], 30 + i);
    EXPECT_TRUE(d.in_block(55));  // the entry followed the position
    // Reading 25 bytes from 30 left the position at 55. Skipping 40 and reading one reaches 96, so
    // the next skip of 10 finds only 4 bytes and returns that count instead of throwing.
    EXPECT_EQ(d.skip(40), 40u);
    EXPECT_EQ(d.read_byte(), 95u);
    EXPECT_EQ(d.skip(10), 4u);
    EXPECT_EQ(d.read(buf, 1), 0u);
    EXPECT_EQ(error_of([&] { d.read_byte(); }), "read beyond EOF");
    EXPECT_EQ(error_of([&] { d.skip_exactly(1); }), "read beyond EOF");
    ASSERT_EQ(d.find_entry(1), 1u);
    EXPECT_EQ(error_of([&] { d.read_exactly(buf, 101); }), "read beyond EOF");
    // Row 1 is sought again because the failed read may have moved the position.
    ASSERT_EQ(d.find_entry(1), 1u);
    d.read_exactly(buf, 100);
    EXPECT_EQ(buf[99], 99u);
}

TEST(DataFile, CopiesShareBuffersButKeepTheirOwnPosition) {
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < 400; ++i)
        texts.push_back(std::u16string(1 + i % 13, char16_t(u'а' + i % 32)));
    opened_table t(citywriter::table_writer().add(column::text("t", texts, 3)));
    srv_fld_data_file_gen svc(t.column("t"));
    srv_field_separate_val_file<std::u16string> a(svc.open_data_file(32));
    ASSERT_TRUE(a.seek(10));
    srv_field_separate_val_file<std::u16string> b = a;  // same buffers, same state
    // b climbs from row 10 while a falls from row 400, by turns, so a buffer filled for one must
    // not be taken for the other's data. With r = 17, b reads row 17 and a row 393.
    for (uint32_t r = 10; r < 400; r += 7) {
        ASSERT_TRUE(b.seek(r));
        ASSERT_TRUE(a.seek(410 - r));
        ASSERT_EQ(b.value(), texts[r - 1]);
        ASSERT_EQ(a.value(), texts[409 - r]);
    }
}

TEST(DataFile, ValuesLongerThanTheWindow) {
    // At 20000 characters the value is larger than the 8192-byte window, so it has to be put
    // together from several. The Latin Q at index 7 breaks the run of Cyrillic high bytes.
    std::u16string big(20000, u'ж');
    big[7] = u'Q';
    std::vector<std::u16string> texts = {u"a", big, u"b", big + u"!"};
    std::vector<bytes> blobs = {bytes(70000, 0x11), {}, bytes(3, 0x3C)};
    opened_table t(citywriter::table_writer()
                       .add(column::text("t", texts, 1))
                       .add(column::grouped_text("g", texts, 2))
                       .add(column::byte_vectors("b", blobs)));
    srv_fld_data_file_gen ts(t.column("t")), gs(t.column("g")), bs(t.column("b"));
    srv_field_separate_val_file<std::u16string> a(ts.open_data_file(8192));
    srv_field_grouped_val_file<std::u16string> g(gs.open_data_file(8192));
    srv_field_separate_val_file<byte_vector> b(bs.open_data_file(8192));
    // Goes forward over the long values and then back, so a reader cannot depend on where the last
    // value left it.
    for (uint32_t r : {1u, 2u, 3u, 4u, 2u, 1u, 4u}) {
        ASSERT_TRUE(a.seek(r));
        EXPECT_EQ(a.value(), texts[r - 1]) << r;
        ASSERT_TRUE(g.seek(r));
        EXPECT_EQ(g.value(), texts[r - 1]) << r;
    }
    for (uint32_t r : {1u, 3u, 2u, 1u}) {
        ASSERT_TRUE(b.seek(r));
        EXPECT_EQ(b.value(), blobs[r - 1]) << r;
    }
}

}  // namespace
