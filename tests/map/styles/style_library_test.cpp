// The style library stream: round trips against the writer, the edge cases
// of sections and records, and damaged streams.
#include <gtest/gtest.h>

#include "map/style/graph_library.h"
#include "util/ansi.h"
#include "tools/citywriter/graphlib_writer.h"

namespace {

using namespace citywriter;

// Passes the pointer and byte count as they stand, so an empty buffer reaches Load with size 0;
// the result is Load's own verdict on the stream.
bool load(GraphLibrary& lib, const bytes& b) {
    return lib.Load(b.data(), b.size());
}

TEST(StyleLibrary, DefaultsExistWithoutAStream) {
    GraphLibrary lib;
    for (int k = 0; k < 4; ++k) {
        // The id -1 asks for the default of a kind, yet the object found carries 0x7FFF as its own
        // id, so the two numbers must not be mixed up.
        TGraphObject* d = lib.Find(k, -1);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->id, 0x7FFF);
        EXPECT_EQ(d->kind, k);
    }
    EXPECT_EQ(lib.Find(1, -1)->pen->lopnWidth.x, 1);
    EXPECT_EQ(lib.Find(2, -1)->brush->outline_pen_id, 0x7FFF);
    EXPECT_EQ(lib.Find(3, -1)->font->lfHeight, 40);
    EXPECT_EQ(std::u16string(lib.Find(3, -1)->font->lfFaceName), u"Arial Cyr");
    EXPECT_TRUE(lib.Find(0, -1)->first->records.empty());
    EXPECT_EQ(lib.Find(0, 5), nullptr);
    EXPECT_EQ(lib.Objects(0).count(5), 1u);  // the lookup left an empty entry
    // The second lookup meets that null entry instead of a missing key and must still give null.
    // Code that walks Objects has to allow for such entries.
    EXPECT_EQ(lib.Find(0, 5), nullptr);
}

TEST(StyleLibrary, DefaultLibraryRoundTrip) {
    bytes stream = default_graphlib();
    GraphLibrary lib;
    ASSERT_TRUE(load(lib, stream));
    // The sizes count filed records alone, since the defaults are not kept in these maps. They are
    // checked before any Find, because a lookup that misses would add an entry.
    EXPECT_EQ(lib.Objects(0).size(), 3u);
    EXPECT_EQ(lib.Objects(1).size(), 5u);
    EXPECT_EQ(lib.Objects(2).size(), 4u);
    EXPECT_EQ(lib.Objects(3).size(), 3u);
    TGraphObject* tram = lib.Find(1, 4);
    ASSERT_NE(tram, nullptr);
    EXPECT_EQ(tram->pen->lopnStyle, 6u);
    ASSERT_TRUE(tram->first && tram->second);
    EXPECT_EQ(tram->first->step, 60);
    TGraphObject* water = lib.Find(2, 3);
    EXPECT_EQ(water->brush->transparent, 1);
    EXPECT_EQ(water->brush->brush.lbStyle, 3u);
    EXPECT_EQ(std::u16string(lib.Find(3, 2)->font->lfFaceName), u"Times New Roman");
    EXPECT_EQ(lib.Find(3, 2)->font->lfWeight, 700);
    // Every object writes back the blob the writer produced: the stream
    // framed again around the written blobs is the original stream.
    graphlib_writer frame;
    // Each obj is dereferenced without a null check, which holds because the lookups above ask
    // only for ids present in the stream.
    for (int k = 0; k < 4; ++k)
        for (const auto& [id, obj] : lib.Objects(k)) {
            bytes one;
            ASSERT_EQ(obj->Write(one), 0);
            style_record raw;
            raw.id = obj->id;
            raw.name = obj->name;
            // Write puts more than the blob into the buffer, so the blob is taken from the end:
            // with 50 bytes written and a BlobSize of 30, bytes 20 to 49 are kept. The framing
            // around it comes from the writer again.
            raw.blob = bytes(one.end() - obj->BlobSize(), one.end());
            frame.add(k, raw);
        }
    // The comparison is byte for byte, so it covers ids, names and record order as well as the
    // blobs.
    EXPECT_EQ(frame.build(), stream);
}

TEST(StyleLibrary, SectionAndRecordEdgeCases) {
    graphlib_writer w;
    w.add(0, symbol_style(1, "first", metafile_builder().build()));
    // Same kind and id as the record before it: the first one filed is kept, and the later one
    // does not make Load fail.
    style_record dup = symbol_style(1, "second", metafile_builder().build());
    w.add(0, dup);
    style_record empty;
    empty.id = 7;
    empty.name = "empty";
    // An explicit blob of zero bytes, unlike kind9 below, whose blob is left alone and whose
    // colour field is read back.
    empty.blob = bytes{};
    w.add(1, empty);
    style_record kind9;  // kind byte outside 1..3: colour follows the flags
    kind9.id = 9;
    kind9.kind = 9;
    kind9.color = 0x123456;
    w.add(1, kind9);
    font_data f;
    f.face = std::string(32, 'A');  // no terminator
    w.add(3, font_style(4, "\xCC\xE5\xF2\xF0\xEE", f, 0xFF));
    GraphLibrary lib;
    ASSERT_TRUE(load(lib, w.build()));
    EXPECT_EQ(lib.Find(0, 1)->name, "first");
    TGraphObject* e = lib.Find(1, 7);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->has_kind_data());
    EXPECT_EQ(e->name, "empty");
    EXPECT_EQ(lib.Find(1, 9)->color, 0x123456u);
    EXPECT_FALSE(lib.Find(1, 9)->has_kind_data());
    TGraphObject* font = lib.Find(3, 4);
    // The length is given because 32 characters fill lfFaceName and leave no room for a
    // terminator; building the string from the pointer alone would read past the array.
    EXPECT_EQ(std::u16string(font->font->lfFaceName, 32), std::u16string(32, u'A'));
    // The object keeps the name as the stream's single-byte text, and the conversion to wide
    // characters happens only here.
    EXPECT_EQ(unicore::ansi_to_wide(font->name), u"Метро");
}

TEST(StyleLibrary, NegativeRecordCountMeansNone) {
    // A count of 0x8000 (negative as 16 bits): no records, and the pen
    // section starts right after the symbol section's header.
    graphlib_writer direct;
    direct.count_override(0, static_cast<int16_t>(0x8000));
    direct.add(1, pen_style(2, "p", pen16{0, 3, 0, 0}));
    GraphLibrary lib;
    ASSERT_TRUE(load(lib, direct.build()));
    // Read as unsigned, the count would be 32768, and the bytes of the pen section would be taken
    // for symbol records.
    EXPECT_TRUE(lib.Objects(0).empty());
    ASSERT_NE(lib.Find(1, 2), nullptr);
    EXPECT_EQ(lib.Find(1, 2)->pen->lopnWidth.x, 3);
}

TEST(StyleLibrary, DamagedStreams) {
    bytes good = default_graphlib();
    struct row {
        const char* what;
        bytes stream;
        bool loads;
        size_t pens;
    } rows[] = {
        {"cut in the header", bytes(good.begin(), good.begin() + 10), false, 0},
        {"cut inside a record", bytes(good.begin(), good.begin() + good.size() / 2), false, 0},
        {"empty", bytes{}, false, 0},
    };
    for (const row& r : rows) {
        // A new library for each row, so that nothing filed by an earlier stream can hide a
        // failure.
        GraphLibrary lib;
        EXPECT_EQ(load(lib, r.stream), r.loads) << r.what;
        // A failed Load must leave the defaults of all four kinds in place.
        for (int k = 0; k < 4; ++k) EXPECT_NE(lib.Find(k, -1), nullptr) << r.what;
    }
    // A blob whose picture runs past the blob: filed without pictures or kind data.
    graphlib_writer w;
    style_record broken = pen_style(3, "broken", pen16{6, 1, 0, 0});
    bytes pic = metafile_builder().polyline({{0, 0}, {10, 0}}).build();
    pic.erase(pic.end() - 3, pic.end());
    broken.first = pic;
    w.add(1, broken);
    // A sound record behind the broken one shows that the damage stays within its own record: Load
    // succeeds and reading resumes at the right byte.
    w.add(1, pen_style(4, "after", pen16{0, 2, 0, 0}));
    GraphLibrary lib;
    EXPECT_TRUE(load(lib, w.build()));
    ASSERT_NE(lib.Find(1, 3), nullptr);
    EXPECT_FALSE(lib.Find(1, 3)->has_kind_data());
    EXPECT_EQ(lib.Find(1, 3)->first, nullptr);
    ASSERT_NE(lib.Find(1, 4), nullptr);
    EXPECT_EQ(lib.Find(1, 4)->pen->lopnWidth.x, 2);
}

TEST(StyleLibrary, UnknownRecordReportedOnce) {
    int reports = 0;
    std::u16string text, caption;
    // The reporter is static and this lambda holds references to the test's locals, so it is set
    // before Load and taken out again at the end of the test.
    GraphLibrary::SetErrorReporter([&](const std::u16string& t, const std::u16string& c) {
        ++reports;
        text = t;
        caption = c;
    });
    graphlib_writer w;
    for (int id = 1; id <= 3; ++id)
        w.add(0, symbol_style(id, "bad",
                              metafile_builder().raw(0x0999, {1, 2}).ellipse(0, 0, 5, 5).build()));
    w.add(0, symbol_style(4, "good", metafile_builder().ellipse(0, 0, 5, 5).build()));
    GraphLibrary lib;
    EXPECT_TRUE(load(lib, w.build()));
    // Three pictures hold the unknown type, but only the first of them is reported.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(text, u"Unknown metafile record type");
    EXPECT_EQ(caption, u"Error");
    // One unknown record discards the whole picture, including the valid ellipse after it, while
    // the object itself stays filed.
    EXPECT_EQ(lib.Find(0, 1)->first, nullptr);
    ASSERT_NE(lib.Find(0, 4)->first, nullptr);
    EXPECT_EQ(lib.Find(0, 4)->first->records.size(), 1u);
    GraphLibrary::SetErrorReporter(nullptr);
}

}  // namespace
