// The memory DC, the marching frame and the window shape of a bitmap.
#include <gtest/gtest.h>

#include "platform/gdi/draw_util.h"
#include "platform/gdi/recorder.h"

namespace {

// Checks three drawing helpers by what they leave behind: returned phases, recorded calls, pixels
// and regions. Most tests draw on small recording DCs, which begin white. The region tests hand a
// bitmap to the helper and catch the result in a sink.
constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST(MarchingFrame, PhaseCyclesAroundThePerimeter) {
    HDC dc = gdi::CreateRecordingDC(40, 40);
    RECT r{5, 5, 15, 10};  // 10 x 5: perimeter 30
    int phase = 0;
    for (int i = 0; i < 29; ++i)
        phase = NorvUtil::draw_marching_frame(dc, r, phase, 0, PS_DOT, R2_XORPEN);
    EXPECT_EQ(phase, 29);
    // Each call moves the phase on by one; from 29, the last step of the perimeter, it wraps to 0.
    EXPECT_EQ(NorvUtil::draw_marching_frame(dc, r, phase, 0, PS_DOT, R2_XORPEN), 0);
    DeleteDC(dc);
}

TEST(MarchingFrame, EmptyAndInvertedRectanglesDrawNothing) {
    HDC dc = gdi::CreateRecordingDC(40, 40);
    // The rectangle wide has a negative width beside a positive height, and doubling either side
    // would overflow a 32-bit LONG, so emptiness has to be found before any perimeter is worked
    // out.
    RECT empty{5, 5, 5, 5}, inverted{20, 20, 10, 10}, wide{0, 0, -2000000000, 2000000000};
    for (const RECT& r : {empty, inverted, wide}) {
        gdi::ClearRecordedCalls(dc);
        EXPECT_EQ(NorvUtil::draw_marching_frame(dc, r, 7, 0, PS_SOLID, R2_COPYPEN), 0);
        EXPECT_TRUE(gdi::RecordedCalls(dc).empty());
    }
    DeleteDC(dc);
}

TEST(MarchingFrame, StartMovesAndXorErases) {
    HDC dc = gdi::CreateRecordingDC(40, 40);
    RECT r{5, 5, 15, 10};
    gdi::ClearRecordedCalls(dc);
    NorvUtil::draw_marching_frame(dc, r, 12, RGB(255, 0, 0), PS_SOLID, R2_XORPEN);
    const auto& calls = gdi::RecordedCalls(dc);
    // Starting partway down the right side splits that side in two, so the four sides take five
    // calls.
    ASSERT_EQ(calls.size(), 5u);
    // 12 = top side (10) + 2 down the right side.
    EXPECT_EQ(calls[0].points[0].x, 14);
    EXPECT_EQ(calls[0].points[0].y, 7);
    EXPECT_EQ(calls[0].rop2, R2_XORPEN);
    EXPECT_NE(GetPixel(dc, 8, 5), kWhite);
    NorvUtil::draw_marching_frame(dc, r, 12, RGB(255, 0, 0), PS_SOLID, R2_XORPEN);
    for (int x = 5; x < 15; ++x) EXPECT_EQ(GetPixel(dc, x, 5), kWhite) << x;
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
    DeleteDC(dc);
}

// Owns the region it is given and deletes it at the end. The handle stays null when no region was
// set, and each sink serves one bitmap.
struct region_sink : NorvUtil::window_region_target {
    HRGN got = nullptr;
    void set_window_region(HRGN r, bool) override { got = r; }
    ~region_sink() override {
        if (got) DeleteObject(got);
    }
};

TEST(WindowRegion, TopLeftColourIsCutOut) {
    HDC dc = gdi::CreateRecordingDC(4, 3);
    SetPixel(dc, 1, 1, RGB(1, 2, 3));
    SetPixel(dc, 3, 2, RGB(1, 2, 3));
    region_sink sink;
    NorvUtil::set_window_region_from_bitmap(sink,
                                            static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)));
    ASSERT_NE(sink.got, nullptr);
    EXPECT_TRUE(PtInRegion(sink.got, 1, 1));
    EXPECT_TRUE(PtInRegion(sink.got, 3, 2));
    EXPECT_FALSE(PtInRegion(sink.got, 0, 0));
    EXPECT_FALSE(PtInRegion(sink.got, 2, 1));
    DeleteDC(dc);

    HDC plain = gdi::CreateRecordingDC(4, 3);
    region_sink all;
    NorvUtil::set_window_region_from_bitmap(
        all, static_cast<HBITMAP>(GetCurrentObject(plain, OBJ_BITMAP)));
    RECT box;
    ASSERT_NE(all.got, nullptr);
    // A bitmap of one colour is cut out whole: its region is set but empty, while the monochrome
    // bitmap below gets none at all.
    EXPECT_EQ(GetRgnBox(all.got, &box), NULLREGION);
    DeleteDC(plain);

    uint16_t rows[1] = {0};
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, rows);
    region_sink none;
    NorvUtil::set_window_region_from_bitmap(none, mono);
    EXPECT_EQ(none.got, nullptr);
    DeleteObject(mono);
}

TEST(MemoryDc, DrawsInTargetCoordinates) {
    HDC target = gdi::CreateRecordingDC(50, 50);
    RECT area{20, 20, 40, 40};
    NorvUtil::memory_dc mem(target, area);
    RECT all{20, 20, 40, 40};
    FillRect(mem.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetPixel(mem.dc(), 25, 26, RGB(255, 0, 0));
    mem.blit(target, 20, 20);
    EXPECT_EQ(GetPixel(target, 25, 26), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(target, 24, 26), kWhite);
    // Released by hand because the destructor of mem runs only after the target DC has been
    // deleted.
    mem.release();
    EXPECT_EQ(mem.dc(), nullptr);
    DeleteDC(target);
}

}  // namespace
