// Printer DCs writing PDF pages and metafiles played back into bitmaps.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/gdi/recorder.h"
#include "platform/gdi/surfaces.h"
#include "tests/support/temp_file.h"

namespace {

TEST(PrinterDc, PagesOfAPdfFile) {
    norv_test::temp_file file(".pdf");
    HDC dc = gdi::CreatePrinterDC(file.path(), 210, 297, 300);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 210);
    EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), 297);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2480);
    SetMapMode(dc, MM_LOMETRIC);
    POINT p{100, -100};  // 1 cm in from the top-left corner
    LPtoDP(dc, &p, 1);
    EXPECT_NEAR(p.x, 118, 1);
    EXPECT_NEAR(p.y, 118, 1);
    StartDoc(dc);
    for (int page = 0; page < 2; ++page) {
        StartPage(dc);
        Rectangle(dc, 100, -100, 1000, -500);
        SetROP2(dc, R2_XORPEN);  // drawn as a plain copy on paper
        POINT line[2] = {{100, -600}, {1000, -600}};
        Polyline(dc, line, 2);
        SetROP2(dc, R2_COPYPEN);
        EXPECT_TRUE(PatBlt(dc, 0, -800, 200, -100, PATCOPY));
        EXPECT_FALSE(PatBlt(dc, 0, -800, 200, -100, DSTINVERT));  // needs pixels
        TextOutW(dc, 100, -700, u"Страница", 8);
        EndPage(dc);
    }
    EXPECT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    std::ifstream in(file.path(), std::ios::binary);
    std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
}

TEST(MetafileDc, PlaysBackScaled) {
    HDC rec = gdi::CreateMetafileDC(10, 10);
    ASSERT_NE(rec, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{0, 0, 5, 5};
    FillRect(rec, &r, red);
    DeleteObject(red);
    gdi::metafile_object* mf = gdi::CloseMetafileDC(rec);
    ASSERT_NE(mf, nullptr);
    HDC dc = gdi::CreateRecordingDC(40, 40);
    RECT target{10, 10, 30, 30};
    EXPECT_TRUE(gdi::PlayMetafile(dc, mf, &target));
    EXPECT_EQ(GetPixel(dc, 12, 12), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 19, 19), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 25, 25), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));
    gdi::DeleteMetafile(mf);
    DeleteDC(dc);
}

TEST(MetafileDc, RecordsAtTheResolutionItIsGiven) {
    // A printer's sheet is recorded at the printer's resolution, so that
    // what is laid out on it measures as on the printer.
    HDC rec = gdi::CreateMetafileDC(2480, 3508, 300);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(GetDeviceCaps(rec, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(rec, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(rec, HORZRES), 2480);
    EXPECT_EQ(GetDeviceCaps(rec, HORZSIZE), 210);
    EXPECT_EQ(GetDeviceCaps(rec, VERTSIZE), 297);
    gdi::DeleteMetafile(gdi::CloseMetafileDC(rec));
    HDC plain = gdi::CreateMetafileDC(10, 10);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetDeviceCaps(plain, LOGPIXELSX), 96);
    gdi::DeleteMetafile(gdi::CloseMetafileDC(plain));
    for (int dpi : {0, -1, 2401}) EXPECT_EQ(gdi::CreateMetafileDC(10, 10, dpi), nullptr) << dpi;
}

TEST(GdiObjects, DeletingASelectedObjectWaitsForItsRelease) {
    HDC dc = gdi::CreateRecordingDC(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    int saved = SaveDC(dc);
    EXPECT_TRUE(DeleteObject(pen));
    POINT line[2] = {{0, 5}, {10, 5}};
    Polyline(dc, line, 2);  // still drawn with the pen
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    SelectObject(dc, old);  // the saved state still holds it
    RestoreDC(dc, saved);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    SelectObject(dc, old);  // the last hold: the pen is freed now
    DeleteDC(dc);
    // A BS_PATTERN brush whose bitmap number is not a bitmap is refused.
    LOGBRUSH lb{BS_PATTERN, 0, 12345};
    EXPECT_EQ(CreateBrushIndirect(&lb), nullptr);
}

}  // namespace
