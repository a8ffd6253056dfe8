// The green theme: its colours come from the INI sections, and each drawing
// operation puts those colours and the theme's images where it should,
// checked pixel by pixel on a memory canvas.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/draw.h"
#include "platform/win32/window.h"
#include "resources/builtin_resources.h"
#include "tests/support/site_window.h"
#include "tests/support/test_font.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/resource_string.h"

namespace {

// A white 32-bit canvas with its pixels at hand.
struct canvas {
    int w, h;
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* px = nullptr;
    canvas(int width, int height) : w(width), h(height) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down: row 0 comes first in memory, so pixel (x,
        // y) is simply px[y * w + x].
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        px = static_cast<uint32_t*>(bits);
        dc = CreateCompatibleDC(nullptr);
        // The previous bitmap is kept because a bitmap cannot be deleted while it is selected into
        // a DC; the destructor puts it back first.
        old = SelectObject(dc, bm);
        xtp_draw::fill(dc, RECT{0, 0, w, h}, RGB(255, 255, 255));
    }
    ~canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    COLORREF at(int x, int y) const {
        // GDI may batch its drawing, so it is flushed before the bits are read directly.
        GdiFlush();
        uint32_t p = px[static_cast<size_t>(y) * w + x];
        // The bitmap holds 0xRRGGBB while a COLORREF has red lowest: 0xFFAB3F is returned as
        // RGB(255, 171, 63).
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // How many pixels of the rectangle are within `tol` of a colour.
    int count(const RECT& r, COLORREF c, int tol = 0) const {
        // Right and bottom are excluded, as in GDI: RECT{10, 29, 250, 30} is one row of 240
        // pixels. The tolerance applies to each channel separately.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF p = at(x, y);
                if (std::abs(GetRValue(p) - GetRValue(c)) <= tol &&
                    std::abs(GetGValue(p) - GetGValue(c)) <= tol &&
                    std::abs(GetBValue(p) - GetBValue(c)) <= tol)
                    ++n;
            }
        return n;
    }
    // The pixel of the rectangle farthest from `from` (the ink of a text).
    COLORREF darkest(const RECT& r, COLORREF from) const {
        COLORREF best = from;
        // Starts below any distance, so the first pixel is taken whatever its colour. An empty
        // rectangle returns `from`, and of equally distant pixels the first one stays.
        int best_d = -1;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF p = at(x, y);
                int d = std::abs(GetRValue(p) - GetRValue(from)) +
                        std::abs(GetGValue(p) - GetGValue(from)) +
                        std::abs(GetBValue(p) - GetBValue(from));
                if (d > best_d) best_d = d, best = p;
            }
        return best;
    }
};

COLORREF ini(const NorvPaintManager& pm, const char* section, const char* key) {
    // CLR_INVALID is no RGB colour, so a missing key cannot pass for a drawn one.
    return pm.GetResourceTheme().GetColor(section, key, CLR_INVALID);
}

// A pixel of a theme image as an opaque colour (the images are opaque where
// these tests look).
COLORREF image_pixel(const NorvPaintManager& pm, const char* name, int x, int y) {
    // The image must exist, as there is no null check. Frames are stacked vertically, so callers
    // add frame * height to y.
    const CXTPResourceImage* img = pm.GetResourceTheme().GetImage(name);
    uint32_t p = img->picture().at(x, y);
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

struct theme_fixture : ::testing::Test {
    NorvPaintManager pm;
    void SetUp() override {
        std::string got;
        // A fatal failure in SetUp keeps the test body from running. Sizes and ink checks depend
        // on the font, so with another one they would fail for the wrong reason.
        ASSERT_TRUE(norv_test::test_font_is_pinned(&got)) << "the test font resolves to " << got;
        pm.SetFontFace(norv_test::kTestFontFace, 11);
    }
};

using Theme = theme_fixture;

TEST_F(Theme, ColoursComeFromTheIniSectionsAndTheFixedTable) {
    ASSERT_TRUE(pm.GetResourceTheme().IsLoaded());
    EXPECT_EQ(pm.GetCriteriaLineFont(), RGB(223, 241, 224));
    EXPECT_EQ(pm.GetCriteriaDirRedFont(), RGB(201, 37, 37));
    EXPECT_EQ(pm.GetCriteriaDirGreenFont(), RGB(78, 111, 69));
    EXPECT_EQ(pm.GetInfoCardColor("BorderActive"), RGB(102, 102, 102));
    EXPECT_EQ(pm.GetInfoCardColor("CaptionTextActiveTitle"), RGB(0, 100, 0));
    EXPECT_EQ(pm.GetInfoCardColor("RibbonFace"), RGB(228, 228, 228));
    EXPECT_EQ(pm.GetInfoCardColor("TabSelectedText"), RGB(51, 51, 51));
    EXPECT_EQ(pm.GetInfoCardColor("TabNormalText"), RGB(102, 102, 102));
    EXPECT_EQ(pm.GetDirectoryColor("DirActiveCellBorder"), RGB(204, 204, 204));
    EXPECT_EQ(pm.GetDirectoryColor("DirActiveCellBackground"), RGB(223, 223, 223));
    EXPECT_EQ(pm.GetDirectoryColor("DirUpdateCellBorder"), RGB(255, 145, 0));
    EXPECT_EQ(pm.GetDirectoryColor("DirUpdateCellBackground"), RGB(255, 210, 150));
    EXPECT_EQ(ini(pm, "OstrelCustom", "ActiveSearchControlBorder"), RGB(255, 171, 63));
    // The toolkit's numbered colours that the operations use.
    EXPECT_EQ(pm.GetXtremeColor(56), ini(pm, "DockingPane", "CaptionFace"));
    EXPECT_EQ(pm.GetXtremeColor(52), ini(pm, "DockingPane", "CaptionBorder"));
    EXPECT_EQ(pm.GetXtremeColor(44), ini(pm, "DockingPane", "CaptionText"));
    EXPECT_EQ(pm.GetXtremeColor(18), ini(pm, "Toolbar", "Text"));
    EXPECT_EQ(pm.GetXtremeColor(17), ini(pm, "Toolbar", "TextDisabled"));

    // The literals are COLORREFs, to be read as BBGGRR: 0x5AD25A is RGB(90, 210, 90), and 0x2525C9
    // is RGB(201, 37, 37), the same red as GetCriteriaDirRedFont above.
    EXPECT_EQ(NorvPaintManager::GetTreeColorA(), 0x5AD25Au);
    EXPECT_EQ(NorvPaintManager::GetTreeColorB(), 0xE65A5Au);
    EXPECT_EQ(NorvPaintManager::GetRedTextColor(), 0x2525C9u);
    EXPECT_EQ(NorvPaintManager::GetGrayTextColor(), 0x666666u);
    EXPECT_EQ(NorvPaintManager::GetPanelAccentColor(), 0x7EA572u);
    struct row_case {
        int row;
        COLORREF c;
    };
    // Odd rows are grey and even ones white, below zero as well. In C++ -1 % 2 is -1, so a test
    // for a remainder of 1 would get row -1 wrong.
    for (row_case r :
         {row_case{-1, 0xEDEDED}, {0, 0xFFFFFF}, {1, 0xEDEDED}, {2, 0xFFFFFF}, {-2, 0xFFFFFF}})
        EXPECT_EQ(NorvPaintManager::GetRowBackgroundColor(r.row), r.c) << r.row;
    // The colour goes by the parity of the two coordinates together: 1 + 2 is odd and grey, 1 + 1
    // is even and white, and -1 + 0 is odd and grey again.
    EXPECT_EQ(NorvPaintManager::GetCheckerColor(1, 2), 0xE1E1E1u);
    EXPECT_EQ(NorvPaintManager::GetCheckerColor(1, 1), 0xFFFFFFu);
    EXPECT_EQ(NorvPaintManager::GetCheckerColor(-1, 0), 0xE1E1E1u);
    EXPECT_EQ(NorvPaintManager::GetCriteriaLineMargins().left, 3);
    EXPECT_EQ(NorvPaintManager::GetCriteriaLineMargins().bottom, 1);
    EXPECT_EQ(NorvPaintManager::GetPanelMargins().top, 4);
}

TEST_F(Theme, SmallAndItalicFontsFollowTheToolkitFonts) {
    LOGFONTW regular{}, bold{}, small{}, small_bold{}, italic{};
    GetObjectW(pm.GetRegularFont(), sizeof regular, &regular);
    GetObjectW(pm.GetRegularBoldFont(), sizeof bold, &bold);
    GetObjectW(pm.GetSmallFont(), sizeof small, &small);
    GetObjectW(pm.GetSmallBoldFont(), sizeof small_bold, &small_bold);
    GetObjectW(pm.GetItalicFont(), sizeof italic, &italic);
    // Integer arithmetic that truncates toward zero: a height of -11 would give -990 / 100 = -9.
    EXPECT_EQ(small.lfHeight, regular.lfHeight * 90 / 100);
    EXPECT_EQ(small_bold.lfHeight, bold.lfHeight * 90 / 100);
    EXPECT_EQ(small_bold.lfWeight, bold.lfWeight);
    // The italic font takes its height from the bold font, not from the regular one.
    EXPECT_EQ(italic.lfHeight, bold.lfHeight);
    EXPECT_EQ(italic.lfItalic, 1);
    // The same handle both times: the font is shared between callers, so none of them may delete
    // it.
    EXPECT_EQ(pm.GetSmallFont(), pm.GetSmallFont());  // made once
    canvas c(10, 10);
    SIZE bold_space, small_space;
    // The fonts belong to `pm`, a member of the fixture, and so outlive the canvas whose DC they
    // are selected into.
    SelectObject(c.dc, pm.GetRegularBoldFont());
    GetTextExtentPoint32W(c.dc, u" ", 1, &bold_space);
    SelectObject(c.dc, pm.GetSmallFont());
    GetTextExtentPoint32W(c.dc, u" ", 1, &small_space);
    // One bold line plus 8 pixels. A single space is enough to measure, since the line height does
    // not depend on the text.
    EXPECT_EQ(pm.GetCriteriaItemHeight(c.dc, false), bold_space.cy + 8);
    // The second line is set in the small font and adds its height only, with no further padding.
    EXPECT_EQ(pm.GetCriteriaItemHeight(c.dc, true), bold_space.cy + small_space.cy + 8);
}

TEST_F(Theme, PanelCaptionInTheCaptionColoursWithItsTextInset) {
    canvas c(260, 40);
    // 240 pixels wide and 25 high. The text is made too long on purpose, so that it has to be cut.
    RECT r{10, 5, 250, 30};
    pm.DrawPanelCaption(c.dc, u"Слои информации на карте и очень длинная подпись панели", r);
    COLORREF face = pm.GetXtremeColor(56), line = pm.GetXtremeColor(52),
             ink = pm.GetXtremeColor(44);
    EXPECT_EQ(c.at(11, 6), face);
    // The bottom is exclusive, so y = 29 is the last row of the rectangle and carries the border
    // line.
    EXPECT_EQ(c.at(100, 29), line);
    EXPECT_EQ(c.count(RECT{10, 29, 250, 30}, line), 240);
    // The text stays 10 pixels clear of either edge and is cut to fit.
    EXPECT_EQ(c.count(RECT{10, 5, 20, 29}, face), 10 * 24);
    EXPECT_EQ(c.count(RECT{240, 5, 250, 29}, face), 10 * 24);
    COLORREF dark = c.darkest(RECT{20, 5, 240, 29}, face);
    // Compares the sum of the three channel differences. Smoothed glyph edges may never reach the
    // full ink colour, so up to 24 is allowed.
    EXPECT_LE(std::abs(GetRValue(dark) - GetRValue(ink)) +
                  std::abs(GetGValue(dark) - GetGValue(ink)) +
                  std::abs(GetBValue(dark) - GetBValue(ink)),
              24);
    // Nothing is drawn outside the rectangle.
    EXPECT_EQ(c.count(RECT{0, 0, 260, 5}, RGB(255, 255, 255)), 260 * 5);
}

TEST_F(Theme, ActiveCellBorderAndUpdateCell) {
    canvas c(100, 40);
    pm.DrawActiveCellBorder(c.dc, RECT{10, 10, 90, 30});
    COLORREF border = RGB(204, 204, 204);
    // The border is two lines only, at y = 10 and y = 29, each 90 - 10 = 80 pixels long.
    EXPECT_EQ(c.count(RECT{10, 10, 90, 11}, border), 80);
    EXPECT_EQ(c.count(RECT{10, 29, 90, 30}, border), 80);
    // The 18 rows between the lines are still white, side columns included: there are no vertical
    // edges and no fill.
    EXPECT_EQ(c.count(RECT{10, 11, 90, 29}, RGB(255, 255, 255)), 80 * 18);
    // Ends at x = 10 and y = 10, both exclusive, so it does not touch the border drawn before.
    pm.FillUpdateCell(c.dc, RECT{0, 0, 10, 10});
    EXPECT_EQ(c.count(RECT{0, 0, 10, 10}, RGB(255, 210, 150)), 100);
}

TEST_F(Theme, ScaleWithLabelsAtTheirOffsetsAndTheThumbFrames) {
    ASSERT_GT(pm.GetScaleWidth(), 0);
    ASSERT_GT(pm.GetThumbHeight(), 0);
    ASSERT_GT(pm.GetLabelHeight(), 0);
    const int H = pm.GetLabelHeight();
    canvas c(200, 260);
    POINT origin{20, 10};
    // After the origin come the thumb's left edge and centre y, then the slider state (1 with
    // labels, 0 without), then the thumb's frame.
    pm.DrawScale(c.dc, origin, 20, 120, 1, 0);
    // The scale image, unscaled, below half the label height (away from the thumb).
    for (POINT p : {POINT{10, 5}, POINT{11, 150}, POINT{6, 14}})
        EXPECT_EQ(c.at(origin.x + p.x, origin.y + H / 2 + p.y),
                  image_pixel(pm, "VELMAPSCALE", p.x, p.y))
            << p.x << "," << p.y;
    // The four labels 49 pixels apart from 17 below the origin, beside the scale.
    int left = origin.x + pm.GetScaleWidth() + 10;
    // With the origin at y = 10 the labels start at 27, 76, 125 and 174.
    for (int i = 0; i < 4; ++i) {
        int top = origin.y + 17 + i * 49;
        // Looks for more than three nearly black pixels instead of exact ones, because the letters
        // are smoothed.
        EXPECT_GT(c.count(RECT{left, top, left + pm.GetLabelWidth(), top + H}, RGB(0, 0, 0), 60), 3)
            << i;
        // The gap from 2 pixels below a label to 2 above the next must be white: 45 - H rows of 60
        // pixels, which catches a label drawn too low or too tall.
        EXPECT_EQ(c.count(RECT{left, top + H + 2, left + 60, top + 47}, RGB(255, 255, 255)),
                  60 * (45 - H))
            << i;
    }
    // The thumb: frame 0 centred on its y.
    int tw = pm.GetThumbWidth(), th = pm.GetThumbHeight();
    // The y given is the thumb's centre, so its top is half its height above 120.
    int ty = 120 - th / 2;
    EXPECT_EQ(c.at(20 + tw / 2, ty + th / 2),
              image_pixel(pm, "VELMAPSCALETODDLER", tw / 2, th / 2));
    canvas hot(200, 260);
    pm.DrawScale(hot.dc, origin, 20, 120, 0, 2);
    // Frame 2 starts 2 * th rows down in the image; a pixel near its corner shows that the right
    // frame was cut out.
    EXPECT_EQ(hot.at(20 + 3, ty + 3), image_pixel(pm, "VELMAPSCALETODDLER", 3, 2 * th + 3));
    // Without labels nothing is drawn right of the scale.
    EXPECT_EQ(hot.count(RECT{left, 0, 200, 260}, RGB(255, 255, 255)), (200 - left) * 260);

    // The hit area is the thumb's own rectangle: x runs from 20 to 20 + tw - 1, so 19 and 20 + tw
    // miss, and the top row at 120 - th / 2 hits.
    EXPECT_TRUE(pm.HitTestThumb(20, 120, POINT{20, 120 - th / 2}));
    EXPECT_TRUE(pm.HitTestThumb(20, 120, POINT{20 + tw - 1, 120}));
    EXPECT_FALSE(pm.HitTestThumb(20, 120, POINT{20 + tw, 120}));
    EXPECT_FALSE(pm.HitTestThumb(20, 120, POINT{19, 120}));
}

TEST_F(Theme, InvalidSliderAndThumbStatesThrowAfterDrawingWhatTheyCan) {
    EXPECT_EQ(pm.GetSliderSize(0).cx, pm.GetScaleWidth());
    EXPECT_EQ(pm.GetSliderSize(0).cy, pm.GetLabelHeight() + pm.GetScaleHeight());
    // The labelled slider is wider by the labels and by the 10-pixel gap that DrawScale leaves
    // between them and the scale.
    EXPECT_EQ(pm.GetSliderSize(1).cx, pm.GetLabelWidth() + pm.GetScaleWidth() + 10);
    // Written out as try and catch because the message is checked too; ADD_FAILURE reports the
    // case where nothing is thrown.
    try {
        pm.GetSliderSize(2);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid slider state");
    }
    canvas c(200, 260);
    try {
        // The slider state is valid and the thumb's frame is not, so the scale and labels are
        // drawn before the error is noticed.
        pm.DrawScale(c.dc, POINT{0, 0}, 0, 100, 1, 3);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid traveler state");
    }
    const int H = pm.GetLabelHeight();
    // Scale and labels are on the canvas in spite of the exception. A caller that catches it is
    // left with a picture without a valid thumb and not with an empty one.
    EXPECT_EQ(c.at(10, H / 2 + 5), image_pixel(pm, "VELMAPSCALE", 10, 5));
    EXPECT_GT(c.count(RECT{pm.GetScaleWidth() + 10, 17, 200, 17 + H}, RGB(0, 0, 0), 60), 3);
    NorvSliderMetrics m = pm.GetSliderMetrics();
    // The offsets count from half a label's height, where the scale image begins. The track runs
    // from 3 to 164, which is 161 pixels.
    EXPECT_EQ(m.track_top, H / 2 + 3);
    EXPECT_EQ(m.track_bottom, H / 2 + 164);
    EXPECT_EQ(m.thumb_offset, 7);
    // 66 - 17 = 49, the same distance that separates the labels in the drawing.
    EXPECT_EQ(m.second_label, H / 2 + 66);
    EXPECT_EQ(m.first_label, H / 2 + 17);
}

TEST_F(Theme, DirectoryTitleFrameByFlagsAndItsCountLine) {
    const CXTPResourceImage* img = pm.GetResourceTheme().GetImage("VELMAPDIRECTORYTITLE");
    ASSERT_NE(img, nullptr);
    // The image holds six frames of equal height, one below the other.
    int fh = img->GetHeight() / 6;
    struct flag_case {
        int flags, frame;
    };
    // Flag 1 picks the second set of three frames; within a set, flag 2 gives the third frame and
    // overrides flag 4, which gives the second. So 5 is 3 + 1 = 4, and 7 is 3 + 2 = 5.
    for (flag_case f : {flag_case{0, 0}, {4, 1}, {2, 2}, {6, 2}, {1, 3}, {5, 4}, {3, 5}, {7, 5}}) {
        // As high as a frame, so that only the width is stretched.
        canvas c(200, fh);
        pm.DrawDirectoryTitle(c.dc, RECT{0, 0, 200, fh}, f.flags, u"", -1);
        // The left column is copied without stretching, so it must match exactly; the next check
        // samples the stretched middle.
        EXPECT_EQ(c.at(0, 1), image_pixel(pm, "VELMAPDIRECTORYTITLE", 0, f.frame * fh + 1))
            << f.flags;
        EXPECT_EQ(c.at(100, fh / 2), image_pixel(pm, "VELMAPDIRECTORYTITLE", img->GetWidth() / 2,
                                                 f.frame * fh + fh / 2))
            << f.flags;
    }
    // The count line reads "(найдено N)".
    EXPECT_EQ(unicore::load_resource_string(326), u"найдено ");
    COLORREF normal = pm.GetXtremeColor(18), dim = pm.GetXtremeColor(17);
    // Returns the ink of the count line first and that of the title second, each found as the
    // colour farthest from the background taken at (150, 40).
    auto count_line = [&](int count) {
        canvas c(300, 60);
        pm.DrawDirectoryTitle(c.dc, RECT{0, 0, 300, 60}, 0, u"Организации", count);
        COLORREF bg = c.at(150, 40);
        return std::make_pair(c.darkest(RECT{5, 40, 295, 57}, bg),
                              c.darkest(RECT{5, 3, 295, 20}, bg));
    };
    // Allows a total of 30 over the three channels, since smoothed text need not reach its full
    // colour.
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
                   std::abs(GetBValue(a) - GetBValue(b)) <=
               30;
    };
    // With a count of 0 only the count line turns to the disabled text colour; the title stays
    // normal. A count of 5 is drawn in the normal colour.
    auto [zero_ink, title_ink] = count_line(0);
    EXPECT_TRUE(near(zero_ink, dim)) << std::hex << zero_ink;
    EXPECT_TRUE(near(title_ink, normal)) << std::hex << title_ink;
    EXPECT_TRUE(near(count_line(5).first, normal));
    // Without a count the bottom stays the frame's.
    canvas c(300, 60);
    pm.DrawDirectoryTitle(c.dc, RECT{0, 0, 300, 60}, 0, u"Организации", -1);
    // Each row is compared with its own pixel at x = 150, because the frame may change colour from
    // row to row. All 285 - 10 = 275 pixels have to agree within 2, so any text would show.
    for (int y = 42; y < 56; ++y) {
        COLORREF bg = c.at(150, y);
        EXPECT_EQ(c.count(RECT{10, y, 285, y + 1}, bg, 2), 275) << y;
    }
}

TEST_F(Theme, FramesOfMapOverlaysAndTheCriteriaLine) {
    canvas c(120, 80);
    pm.DrawOnMapFrame(c.dc, RECT{10, 10, 110, 70});
    const CXTPResourceImage* on_map = pm.GetResourceTheme().GetImage("VELMAPONMAPFRAME");
    ASSERT_NE(on_map, nullptr);
    // Offset 1 from the frame's left edge is image column 1: the corners are copied at their own
    // size.
    EXPECT_EQ(c.at(11, 10), image_pixel(pm, "VELMAPONMAPFRAME", 1, 0));
    // The last column and, below, the last row of the rectangle must show the image's last column
    // and row. Index 7 is a sample from the stretched middle part.
    EXPECT_EQ(c.at(109, 40), image_pixel(pm, "VELMAPONMAPFRAME", on_map->GetWidth() - 1, 7));
    EXPECT_EQ(c.at(60, 69), image_pixel(pm, "VELMAPONMAPFRAME", 7, on_map->GetHeight() - 1));
    const CXTPResourceImage* line = pm.GetResourceTheme().GetImage("VELMAPCRITERIALINE");
    ASSERT_NE(line, nullptr);
    int lh = line->GetHeight();
    // As high as the image, so only the width is stretched and the rows can be compared one to
    // one.
    canvas d(120, lh);
    pm.DrawCriteriaLineFrame(d.dc, RECT{0, 0, 120, lh});
    EXPECT_EQ(d.at(60, 0), image_pixel(pm, "VELMAPCRITERIALINE", 5, 0));
    EXPECT_EQ(d.at(60, lh / 2), image_pixel(pm, "VELMAPCRITERIALINE", 5, lh / 2));
    EXPECT_EQ(d.at(0, lh / 2), image_pixel(pm, "VELMAPCRITERIALINE", 0, lh / 2));
}

TEST_F(Theme, EmbeddedButtonHasTheStateBackgroundAndTheIconInItsMiddle) {
    CXTPImageManager images;
    uint32_t ids[] = {1, 2, 3};
    ASSERT_TRUE(images.SetIcons(299, ids, 3));
    // Asks for command 1 at 16 pixels, the size that the placement below relies on.
    const CXTPImageManagerIcon* icon = images.GetImage(1, 16);
    ASSERT_NE(icon, nullptr);
    canvas c(60, 40);
    pm.DrawEmbeddedButton(c.dc, RECT{0, 0, 36, 36}, xtpStateEnabled | xtpStateHighlighted, icon);
    // The highlight's border, and the icon at (10, 10).
    EXPECT_EQ(c.at(18, 0), pm.GetXtremeColor(XPCOLOR_HIGHLIGHT_BORDER));
    // The 36-pixel button leaves (36 - 16) / 2 = 10 pixels around the icon, so icon pixel (8, 8)
    // lands on canvas pixel (18, 18).
    uint32_t p = icon->picture().at(8, 8);
    // Only a fully opaque pixel keeps its colour; a translucent one is blended with the highlight
    // behind it and cannot be compared.
    if ((p >> 24) == 0xFF) {
        EXPECT_EQ(c.at(18, 18), RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
    canvas plain(60, 40);
    pm.DrawEmbeddedButton(plain.dc, RECT{0, 0, 36, 36}, xtpStateEnabled, nullptr);
    // Enabled but not highlighted, and without an icon, the button draws nothing at all.
    EXPECT_EQ(plain.count(RECT{0, 0, 36, 36}, RGB(255, 255, 255)), 36 * 36);
}

TEST_F(Theme, CheckBoxGlyphFollowsItsState) {
    struct map_case {
        int state, frame;
    };
    // Only states 1 and 3 have frames of their own; everything else, unknown values such as 7
    // included, falls back to frame 0.
    for (map_case m : {map_case{1, 1}, {3, 2}, {2, 0}, {0, 0}, {7, 0}})
        EXPECT_EQ(NorvPaintManager::CheckStateToFrame(m.state), m.frame) << m.state;
    const CXTPResourceImage* img = pm.GetResourceTheme().GetImage("VELMAPTREEVIEWCHECKBOX");
    ASSERT_NE(img, nullptr);
    // The frames are square, so the image's width is also the height of one frame and the step to
    // the next.
    int side = img->GetWidth();
    CXTPControl box(XTPControlType::xtpControlCheckBox);
    box.SetCaption(u"Остановки");
    box.SetRect(RECT{0, 0, 120, 22});
    // The glyph is centred in the control's height of 22.
    int gy = (22 - side) / 2;
    for (map_case m : {map_case{1, 1}, {2, 0}, {3, 2}}) {
        canvas c(140, 30);
        RECT glyph = pm.DrawCheckBox(c.dc, box, m.state, nullptr);
        EXPECT_EQ(glyph.left, 3);
        EXPECT_EQ(glyph.top, gy);
        for (POINT p : {POINT{0, side / 2}, POINT{side / 2, side / 2}, POINT{4, 6}})
            EXPECT_EQ(c.at(glyph.left + p.x, glyph.top + p.y),
                      image_pixel(pm, "VELMAPTREEVIEWCHECKBOX", p.x, m.frame * side + p.y))
                << m.state << " " << p.x << "," << p.y;
        // The caption starts 6 pixels after the glyph.
        EXPECT_EQ(c.count(RECT{glyph.right, 0, glyph.right + 6, 22}, RGB(255, 255, 255)), 6 * 22);
        EXPECT_GT(c.count(RECT{glyph.right + 6, 0, 120, 22}, RGB(255, 255, 255)), 0);
        // Fewer white pixels than the area holds, so there is some caption in it. The area is 120
        // - (glyph.right + 6) = 114 - glyph.right wide.
        EXPECT_LT(c.count(RECT{glyph.right + 6, 0, 120, 22}, RGB(255, 255, 255)),
                  (114 - glyph.right) * 22);
    }
    // State 0 (not yet refreshed): the checked frame, fainter.
    canvas zero(140, 30), one(140, 30);
    pm.DrawCheckBox(zero.dc, box, 0, nullptr);
    pm.DrawCheckBox(one.dc, box, 1, nullptr);
    // The same spot inside both glyphs. On a white canvas a fainter glyph has the larger sum of
    // channels.
    COLORREF z = zero.at(3, gy + side / 2), o = one.at(3, gy + side / 2);
    EXPECT_NE(z, o);
    EXPECT_GT(GetRValue(z) + GetGValue(z) + GetBValue(z),
              GetRValue(o) + GetGValue(o) + GetBValue(o));
    // Size: glyph, gap, caption, icon room; the icon-only style is wider.
    canvas m(10, 10);
    SIZE s = pm.GetCheckBoxSize(m.dc, box);
    SIZE t = xtp_draw::text_size(m.dc, box.GetCaption(), pm.GetRegularFont());
    // From left to right: margin 3, glyph, gap 6, caption, gap 3, icon 16, margin 3. The caption
    // is measured in the regular font.
    EXPECT_EQ(s.cx, 3 + side + 6 + t.cx + 3 + 16 + 3);
    box.SetStyle(XTPButtonStyle::xtpButtonIcon);
    // The icon style adds 4 + 17 pixels. The 4 is on the left, as the glyph then starts at 7 and
    // no longer at 3.
    EXPECT_EQ(pm.GetCheckBoxSize(m.dc, box).cx, s.cx + 4 + 17);
    canvas icon_style(140, 30);
    EXPECT_EQ(pm.DrawCheckBox(icon_style.dc, box, 1, nullptr).left, 7);
}

TEST_F(Theme, TreeCheckBoxImagesAreBottomUpWithMasks) {
    auto list = pm.GetTreeCheckBoxImages();
    ASSERT_NE(list, nullptr);
    const CXTPResourceImage* img = pm.GetResourceTheme().GetImage("VELMAPTREEVIEWCHECKBOX");
    int side = img->GetWidth();
    ASSERT_EQ(list->GetImageCount(), 4);
    EXPECT_EQ(list->GetImageSize(), side);
    // The list has four entries for three frames: entries 0 and 1 both show frame 0, so entry i is
    // not frame i.
    const int frames[4] = {0, 0, 1, 2};
    for (int i = 0; i < 4; ++i) {
        const auto& e = list->GetEntry(i);
        for (int y : {0, side / 2, side - 1})
            for (int x : {0, side / 2}) {
                uint32_t want = img->picture().at(x, frames[i] * side + y);
                // Rows are stored from the bottom up: image row 0 is the last row in memory, and
                // row side - 1 is the first.
                size_t at = static_cast<size_t>(side - 1 - y) * side + x;
                EXPECT_EQ(e.image_bits[at], want) << i << " " << x << "," << y;
                // A mask has no half tones: alpha of 128 or more becomes black and is drawn,
                // anything less becomes white and lets the background through.
                EXPECT_EQ(e.mask_bits[at] & 0xFFFFFF, (want >> 24) >= 128 ? 0u : 0xFFFFFFu);
            }
    }
    // The corners of the drawn glyphs are transparent: white in the mask.
    EXPECT_EQ(list->GetEntry(0).mask_bits[0] & 0xFFFFFF, 0xFFFFFFu);
}

// A bar of the program as the theme sees it.
struct ProgramToolBar : CXTPToolBar, NorvThemedToolBar {
    // Switched by the test. Being a NorvThemedToolBar is not enough for the theme's face: a bar
    // that calls itself external gets the toolkit's.
    bool external = false;
    bool IsExternalToolBar() const override { return external; }
};

// A search field of the search panels.
struct SearchField : CXTPControlComboBox, NorvThemedSearchComboBox {};

TEST_F(Theme, ProgramToolBarsTakeTheThemeFaceAndOtherBarsTheToolkitFace) {
    HWND site = norv_test::make_site_window(u"ThemeTestSite", norv_test::white_site_proc, 300, 200);
    ASSERT_NE(site, nullptr);
    CXTPCommandBars bars(site);
    auto owned = std::make_unique<NorvPaintManager>();
    owned->SetFontFace(norv_test::kTestFontFace, 11);
    // Kept as a plain pointer because the command bars take ownership on the next line; it is
    // valid as long as they keep this manager.
    NorvPaintManager* theme = owned.get();
    bars.SetPaintManager(std::move(owned));
    auto* ours =
        static_cast<ProgramToolBar*>(bars.Add(std::make_unique<ProgramToolBar>(), u"ours"));
    auto* external =
        static_cast<ProgramToolBar*>(bars.Add(std::make_unique<ProgramToolBar>(), u"external"));
    external->external = true;
    auto* plain = static_cast<CXTPToolBar*>(bars.Add(std::make_unique<CXTPToolBar>(), u"plain"));
    const CXTPResourceImage* face = theme->GetResourceTheme().GetImage("TOOLBARFACEHORIZONTAL");
    ASSERT_NE(face, nullptr);
    COLORREF toolkit_face = ini(*theme, "Toolbar", "Face");
    for (CXTPToolBar* bar :
         {static_cast<CXTPToolBar*>(ours), static_cast<CXTPToolBar*>(external), plain}) {
        RECT client;
        GetClientRect(bar->GetSafeHwnd(), &client);
        // Exactly the bar's client size, so that the first and last rows of the canvas are the
        // first and last rows of the face.
        canvas c(client.right, client.bottom);
        bar->DrawCommandBar(c.dc, client);
        if (bar == ours) {
            // Stretched: the top row and the last row of the image, the middle in between.
            EXPECT_EQ(c.at(100, 0), image_pixel(*theme, "TOOLBARFACEHORIZONTAL", 8, 0));
            EXPECT_EQ(c.at(100, client.bottom - 1),
                      image_pixel(*theme, "TOOLBARFACEHORIZONTAL", 8, face->GetHeight() - 1));
        } else {
            // Flat toolkit colour in every pixel: no part of the theme's image may show on the
            // external or the plain bar.
            EXPECT_EQ(c.count(RECT{0, 0, client.right, client.bottom}, toolkit_face),
                      client.right * client.bottom);
        }
    }
    // A search field with text is framed in orange while highlighted.
    auto* field =
        static_cast<SearchField*>(plain->GetControls()->Add(std::make_unique<SearchField>(), 7));
    auto* other = static_cast<CXTPControlComboBox*>(
        plain->GetControls()->Add(std::make_unique<CXTPControlComboBox>(), 8));
    // Gives the new controls their rectangles, which framed() reads through GetRect.
    plain->Layout();
    COLORREF orange = RGB(255, 171, 63);
    // Draws on a fresh canvas each time, so an earlier frame cannot show through. The middle of
    // the left edge and the top right pixel stand for the whole frame.
    auto framed = [&](CXTPControlComboBox* box) {
        canvas c(300, 40);
        box->Draw(c.dc, XTPBarPosition::toolbar);
        RECT r = box->GetRect();
        return c.at(r.left, (r.top + r.bottom) / 2) == orange && c.at(r.right - 1, r.top) == orange;
    };
    // The frame needs three things at once: highlight, text and the search-field type. Each check
    // that expects no frame takes away one of them.
    plain->SetSelected(field);
    EXPECT_FALSE(framed(field));  // highlighted, empty
    field->SetEditText(u"Ленина");
    EXPECT_TRUE(framed(field));
    plain->SetSelected(nullptr);
    EXPECT_FALSE(framed(field));  // text, not highlighted
    other->SetEditText(u"Ленина");
    plain->SetSelected(other);
    EXPECT_FALSE(framed(other));  // not a search field
    bars.Remove(ours);
    DestroyWindow(site);
}

}  // namespace
