// Metafile pictures: serialisation against the writer, record transforms,
// and the three ways of drawing a picture.
#include <gtest/gtest.h>

#include "map/style/metafile.h"
#include "platform/gdi/recorder.h"
#include "platform/gdi/surfaces.h"
#include "tools/citywriter/bmp_writer.h"
#include "tools/citywriter/metafile_writer.h"

namespace {

using namespace citywriter;

// Callers pass temporaries, whose bytes are gone once the calling statement ends, so the returned
// picture must not keep pointers into b. Errors from Read pass through to the caller.
TMetafile read(const bytes& b) {
    TMetafile m;
    NorvMap::byte_reader in(b.data(), b.size());
    m.Read(in);
    return m;
}

TEST(Metafile, RoundTripOfEveryRecordType) {
    metafile_builder b;
    b.step = 77;
    b.header_pen = pen16{0, 3, 0, 0x0000FF};
    b.header_brush = brush16{0, 0x00FF00, 0};
    // The four selects cover each combination of pen and brush: both, pen only, brush only and
    // neither. An absent one must stay absent after reading, not turn into a default.
    b.select(pen16{0, 2, 0, 0xFF0000}, brush16{0, 0x00FFFF, 0})
        .select(pen16{1, 1, 0, 0}, std::nullopt)
        .select(std::nullopt, brush16{2, 0, 3})
        .select(std::nullopt, std::nullopt)
        .polygon({{0, 0}, {10, 0}, {5, 8}})
        .polyline({{-5, -5}, {5, 5}})
        .rectangle({{0, 0}, {4, 0}, {4, 4}, {0, 4}})
        .ellipse(-3, 3, 3, -3)
        .arc(-4, 4, 4, -4, {4, 0}, {0, 4})
        .pie(-4, 4, 4, -4, {4, 0}, {0, 4})
        .chord(-4, 4, 4, -4, {4, 0}, {0, 4})
        .stretch_blt({{0, 10}, {10, 10}, {10, 0}, {0, 0}},
                     bmp_file(2, 2, 24, {0, 0xFFFFFF, 0xFFFFFF, 0}));
    bytes pic = b.build();
    TMetafile m = read(pic);
    // Four selects and eight drawing records.
    ASSERT_EQ(m.records.size(), 12u);
    EXPECT_EQ(m.step, 77);
    EXPECT_EQ(m.header_pen.lopnWidth.x, 3);
    EXPECT_EQ(m.header_brush.lbColor, 0x00FF00u);
    // The types stand in the order in which the records were built; the four selects share 0x012D.
    const uint16_t types[] = {0x012D, 0x012D, 0x012D, 0x012D, 0x0324, 0x0325,
                              0x041B, 0x0418, 0x0817, 0x081A, 0x0830, 0x0B23};
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(m.records[i]->Type(), types[i]) << i;
    // The cast is unchecked and relies on records 1 and 3 being selects, which the loop above
    // tests by their type.
    auto* sel = static_cast<TMetaSelectObject*>(m.records[1].get());
    EXPECT_TRUE(sel->pen && !sel->brush);
    sel = static_cast<TMetaSelectObject*>(m.records[3].get());
    EXPECT_TRUE(!sel->pen && !sel->brush);
    EXPECT_EQ(m.Size(), pic.size());
    // Write gets a bare pointer and no capacity, so Size must be exact or it would run past this
    // buffer. The returned pointer must be the buffer's end.
    bytes again(m.Size());
    EXPECT_EQ(m.Write(again.data()), again.data() + again.size());
    // Comparing bytes also covers fields that are not looked at one by one above.
    EXPECT_EQ(again, pic);
}

TEST(Metafile, DamagedPictures) {
    bytes good = metafile_builder().polyline({{0, 0}, {10, 0}}).ellipse(0, 0, 4, 4).build();
    // Each row gives the expected message and the number of records that survive. In the row cut
    // by two bytes the polyline is complete and the ellipse is not, so one is kept. A polyline
    // that announces more points than its data holds is refused whole, with none of its points
    // kept.
    struct row {
        const char* what;
        bytes pic;
        const char* error;
        size_t kept;
    } rows[] = {
        {"short header", bytes(good.begin(), good.begin() + 10), "metafile header truncated", 0},
        {"cut in a record", bytes(good.begin(), good.end() - 2), "metafile record truncated", 1},
        {"unknown record", metafile_builder().ellipse(0, 0, 1, 1).raw(0x0001, {}).build(),
         "Unknown metafile record type", 1},
        {"point count past the end", metafile_builder().raw(0x0325, {0xFF, 0xFF, 0, 0}).build(),
         "metafile record truncated", 0},
        {"blit size below its layout", metafile_builder().raw(0x0B23, {4, 0}).build(),
         "metafile record truncated", 0},
    };
    for (const row& r : rows) {
        // The picture is declared outside the try block so that the records read before the
        // exception can still be counted.
        TMetafile m;
        NorvMap::byte_reader in(r.pic.data(), r.pic.size());
        try {
            m.Read(in);
            // Reached only if Read accepts the damaged picture.
            ADD_FAILURE() << r.what;
        } catch (const metafile_error& e) {
            EXPECT_STREQ(e.what(), r.error) << r.what;
        }
        EXPECT_EQ(m.records.size(), r.kept) << r.what;
    }
}

TEST(MetaRecord, Transforms) {
    TMetaPolyline line;
    line.points = {{10, 0}, {0, 10}};
    // The arguments are a direction, not an angle, and its length doesn't matter: (0, 5) turns
    // like (0, 1). So (10, 0) becomes (0, 10) and (0, 10) becomes (-10, 0).
    line.Rotate(0, 5);  // a quarter turn
    EXPECT_EQ(line.points[0], (MetaPoint{0, 10}));
    EXPECT_EQ(line.points[1], (MetaPoint{-10, 0}));
    // Each axis has its own factor, and a negative one mirrors: (0, 10) becomes (0, -20).
    line.Scale(1.5, -2);
    EXPECT_EQ(line.points[0], (MetaPoint{0, -20}));
    EXPECT_EQ(line.points[1], (MetaPoint{-15, 0}));

    TMetaEllipse e;
    e.rect = {0, 0, 10, 4};
    // The direction (1, 0) is no turn at all, yet the 10 x 4 ellipse becomes a 10 x 10 circle. An
    // upright rectangle can't describe a tilted ellipse, so rotating gives up the height whatever
    // the angle.
    e.Rotate(1, 0);
    EXPECT_EQ(e.rect.right - e.rect.left, 10);
    EXPECT_EQ(e.rect.bottom - e.rect.top, 10);  // a circle of half the width

    // Clipping a square at x = 5, keeping the left side.
    TMetaPolygon sq;
    sq.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The edge passes through (5, 0) in the direction (0, -1). It cuts the bottom and top sides at
    // (5, 0) and (5, 10).
    sq.ClipHalfPlane(5, 0, 0, -1);
    for (const MetaPoint& p : sq.points) EXPECT_LE(p.x, 5);
    EXPECT_EQ(sq.points.size(), 5u);  // two corners, two cuts, the closing point

    TMetaEllipse gone;
    gone.rect = {10, 0, 20, 10};
    // The ellipse spans x = 10 to 20, wholly on the dropped side, so its rectangle is emptied and
    // not moved to the edge.
    gone.ClipHalfPlane(5, 0, 0, -1);
    EXPECT_EQ(gone.rect.right, 0);

    TMetaSelectObject s;
    s.pen = LOGPEN{0, {3, 0}, 0};
    // 3 * 0.1 = 0.3 would round to a width of 0.
    s.Scale(0.1, 1);
    EXPECT_EQ(s.pen->lopnWidth.x, 1);  // 0 or less becomes 1
    // A select draws nothing, so it has no bounds, and code that joins bounds must allow for that.
    EXPECT_FALSE(s.Bounds(1).has_value());
}

TEST(MetaRecord, VertexNormalIsTheBisector) {
    // A segment (dx, dy) has the normal (dy, -dx). The ends use their single segment: (10, 0)
    // gives (0, -10) and (0, 10) gives (10, 0). The middle point gets their sum, (10, -10). The
    // results are not scaled to unit length, so callers can't take them as such.
    POINT pts[3] = {{0, 0}, {10, 0}, {10, 10}};
    double nx, ny;
    VertexNormal(pts, 3, 0, nx, ny);
    EXPECT_EQ(nx, 0);
    EXPECT_EQ(ny, -10);
    VertexNormal(pts, 3, 1, nx, ny);
    EXPECT_EQ(nx, 10);
    EXPECT_EQ(ny, -10);
    VertexNormal(pts, 3, 2, nx, ny);
    EXPECT_EQ(nx, 10);
    EXPECT_EQ(ny, 0);
}

// The matching calls are copied in the order of drawing, so the result stays valid after the
// recording is cleared.
std::vector<gdi::gdi_call> calls_named(HDC dc, const std::string& name) {
    std::vector<gdi::gdi_call> out;
    for (const auto& c : gdi::RecordedCalls(dc))
        if (c.name == name) out.push_back(c);
    return out;
}

TEST(MetafileDraw, DecorationCopiesAlongALine) {
    // A tick at x = 0 repeated every 10 units along a line of length 25.
    TMetafile m = read(metafile_builder().polyline({{0, -2}, {0, 2}}).build());
    // The step is set after reading, so the test doesn't depend on the one the builder writes.
    m.step = 10;
    HDC dc = gdi::CreateRecordingDC(60, 40);
    POINT line[2] = {{5, 20}, {30, 20}};
    m.DrawAlongLine(dc, line, 2, false, 1.0);
    auto ticks = calls_named(dc, "Polyline");
    // Copies sit at distances 0, 10 and 20 from the start, that is x = 5, 15 and 25. The next, at
    // 30, would lie beyond the length of 25.
    ASSERT_EQ(ticks.size(), 4u);  // the base line (null pen) and three copies
    EXPECT_EQ(ticks[1].points[0].x, 5);
    EXPECT_EQ(ticks[2].points[0].x, 15);
    EXPECT_EQ(ticks[3].points[0].x, 25);
    EXPECT_EQ(ticks[0].pen.lopnStyle, static_cast<UINT>(PS_NULL));
    DeleteDC(dc);
}

TEST(MetafileDraw, CopiesOutsideTheClipBoxAreSkipped) {
    TMetafile m = read(metafile_builder().polyline({{0, -2}, {0, 2}}).build());
    m.step = 10;
    HDC dc = gdi::CreateRecordingDC(60, 40);
    // At a step of 10 this line holds 80000 copies, while the device is 60 pixels wide.
    POINT line[2] = {{-400000, 20}, {400000, 20}};
    m.DrawAlongLine(dc, line, 2, false, 1.0);
    size_t ticks = calls_named(dc, "Polyline").size();
    // The copies at x = 0 to 50 and the base line make seven calls. The upper bound leaves room
    // for a few that only touch the edges.
    EXPECT_GE(ticks, 7u);
    EXPECT_LE(ticks, 12u);
    DeleteDC(dc);
}

TEST(MetafileDraw, StepZeroRepeatsEveryTenUnitsAndZeroLengthDrawsBaseOnly) {
    TMetafile m = read(metafile_builder().polyline({{0, -2}, {0, 2}}).build());
    m.step = 0;
    HDC dc = gdi::CreateRecordingDC(60, 40);
    POINT line[2] = {{0, 10}, {20, 10}};
    m.DrawAlongLine(dc, line, 2, false, 1.0);
    auto ticks = calls_named(dc, "Polyline");
    // The base line and the copies at 0 and 10. The copy at 20 is left out because it would fall
    // exactly on the line's end.
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[2].points[0].x, 10);
    gdi::ClearRecordedCalls(dc);
    // Coinciding points give a length of zero and no direction to turn a copy to, so only the base
    // line is drawn.
    POINT still[3] = {{5, 5}, {5, 5}, {5, 5}};
    m.DrawAlongLine(dc, still, 3, false, 1.0);
    EXPECT_EQ(calls_named(dc, "Polyline").size(), 1u);
    DeleteDC(dc);
}

TEST(MetafileDraw, SymbolsAtPointsByOrientation) {
    TMetafile m = read(metafile_builder().polyline({{0, 0}, {5, 0}}).build());
    HDC dc = gdi::CreateRecordingDC(60, 60);
    POINT pts[3] = {{10, 10}, {10, 30}, {40, 30}};
    // Orientation 0 draws at each point. Orientations 1 and 2 need a neighbour to turn to, so
    // three points give two symbols. A single point has no neighbour but is still drawn once.
    struct row {
        int orientation;
        int count;
        size_t drawn;
    } rows[] = {{0, 3, 3}, {1, 3, 2}, {1, 1, 1}, {2, 3, 2}};
    for (const row& r : rows) {
        gdi::ClearRecordedCalls(dc);
        m.DrawAtPoints(dc, pts, r.count, false, 1.0, r.orientation);
        EXPECT_EQ(calls_named(dc, "Polyline").size(), r.drawn) << r.orientation << " " << r.count;
    }
    // Orientation 1 turns the first copy toward the next point (downward).
    gdi::ClearRecordedCalls(dc);
    m.DrawAtPoints(dc, pts, 3, false, 1.0, 1);
    auto c = calls_named(dc, "Polyline");
    // The first point is (10, 10) and the next lies straight below it, so the symbol's end at (5,
    // 0) turns to (0, 5) and lands on (10, 15).
    EXPECT_EQ(c[0].points[1].x, 10);
    EXPECT_EQ(c[0].points[1].y, 15);
    DeleteDC(dc);
}

TEST(MetafileDraw, FillPatternTilesInsideTheArea) {
    metafile_builder b;
    b.step = 10;
    // Colours are stored with red in the lowest byte, so 0x00FFFF is yellow and 0x0000FF below is
    // red.
    b.header_brush = brush16{0, 0x00FFFF, 0};          // yellow background
    b.select(pen16{0, 1, 0, 0x0000FF}, std::nullopt);  // red ticks
    b.polyline({{0, 0}, {3, 0}});
    TMetafile m = read(b.build());
    HDC dc = gdi::CreateRecordingDC(60, 60);
    POINT square[4] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}};
    INT counts[1] = {4};
    m.FillPattern(dc, square, counts, 1, false, 1.0);
    EXPECT_EQ(GetPixel(dc, 25, 25), RGB(255, 255, 0));
    // The tile whose origin is at (20, 20) has its tick from x = 20 to 23. The pixel (25, 25)
    // above lies between the ticks and shows the background.
    EXPECT_EQ(GetPixel(dc, 21, 20), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 50, 20), RGB(255, 255, 255));  // tiles stop at the area
    // Filling narrows the clip to the area. If it weren't put back, later drawing on this device
    // context would be cut to the square.
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 60);  // the clip is back as before
    // With the background flag only the background is filled.
    gdi::ClearRecordedCalls(dc);
    m.FillPattern(dc, square, counts, 1, true, 1.0);
    EXPECT_TRUE(calls_named(dc, "Polyline").empty());
    DeleteDC(dc);
}

TEST(MetafileDraw, StretchBlitKeepsWhiteTransparent) {
    // 2 x 2: black and white checks.
    bytes bmp = bmp_file(2, 2, 24, {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000});
    // Picture y points up and device y down, so the corner at (20, -20) lands 20 pixels below the
    // point drawn at. Each bitmap pixel covers 10 x 10 device pixels.
    TMetafile m =
        read(metafile_builder().stretch_blt({{0, 0}, {20, 0}, {20, -20}, {0, -20}}, bmp).build());
    HDC dc = gdi::CreateRecordingDC(40, 40);
    // A fresh canvas is white, which would hide a white pixel painted by mistake. On blue it
    // shows.
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    POINT at{10, 10};
    m.DrawAtPoints(dc, &at, 1, false, 1.0, 0);
    // The picture covers 10 to 30 on both axes. (12, 12) and (25, 25) fall in the black checks,
    // (25, 12) in a white one.
    EXPECT_EQ(GetPixel(dc, 12, 12), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 25, 12), RGB(0, 0, 255));  // white is transparent
    EXPECT_EQ(GetPixel(dc, 25, 25), RGB(0, 0, 0));
    DeleteDC(dc);
}

TEST(MetafileDraw, StretchBlitOnAMetafileDc) {
    bytes bmp = bmp_file(2, 2, 24, {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000});
    TMetafile m =
        read(metafile_builder().stretch_blt({{0, 0}, {20, 0}, {20, -20}, {0, -20}}, bmp).build());
    // The blit is recorded before the blue background exists, so transparency can't be worked out
    // from the pixels below at recording time. It has to survive in the metafile and take effect
    // on playback.
    HDC rec = gdi::CreateMetafileDC(40, 40);
    POINT at{10, 10};
    m.DrawAtPoints(rec, &at, 1, false, 1.0, 0);
    gdi::metafile_object* mf = gdi::CloseMetafileDC(rec);
    HDC dc = gdi::CreateRecordingDC(40, 40);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    // The target has the size of the recording, 40 x 40, so nothing is stretched and the pixels
    // tested are those of the direct drawing above.
    gdi::PlayMetafile(dc, mf, &all);
    EXPECT_EQ(GetPixel(dc, 12, 12), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 25, 12), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 25, 25), RGB(0, 0, 0));
    gdi::DeleteMetafile(mf);
    DeleteDC(dc);
}

}  // namespace
