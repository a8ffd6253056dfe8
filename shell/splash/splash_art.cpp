/*
 * Draws the program's own splash pictures with GDI calls and scales pictures taken from elsewhere.
 * Small helpers make fonts, text, filled polygons and the pin emblem; they put back the objects
 * they select and delete the pens and brushes they create. The logo is built from these helpers
 * and is drawn again as part of the shut-down background. The bitmaps lie on the key colour, which
 * their users treat as transparent. ScalePicture stands apart from GDI and works on pixel arrays
 * alone.
 */
#include "shell/splash/splash_art.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/picture_bitmap.h"
#include "shell/splash/splash_dialog.h"

namespace NorvShell {
namespace {

constexpr COLORREF kDarkGreen = RGB(33, 84, 63);
constexpr COLORREF kGreen = RGB(51, 102, 51);
constexpr COLORREF kLightGreen = RGB(214, 236, 222);

HFONT make_font(int height, int weight, const char16_t* face = u"DejaVu Sans") {
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    std::u16string name(face);
    // The face name field holds 32 characters; at most 31 are copied, so the zeroed structure
    // always leaves a terminator.
    name.copy(f.lfFaceName, std::min<size_t>(name.size(), 31));
    return CreateFontIndirectW(&f);
}

void text(HDC dc, const std::u16string& t, int x, int y, COLORREF c, HFONT font) {
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, c);
    TextOutW(dc, x, y, t.c_str(), static_cast<int>(t.size()));
    // The font is deselected so that its owner can delete it; the background mode and text colour
    // stay changed.
    SelectObject(dc, old);
}

// The outline of a rectangle with rounded corners of radius r.
std::vector<POINT> rounded(const RECT& box, int r) {
    std::vector<POINT> pts;
    struct corner {
        int cx, cy;
        // The angle at which the corner's quarter circle starts, in degrees. Because y grows
        // downwards, -90 points up and the angles run clockwise on the screen.
        double from;
    } corners[] = {{box.right - r, box.top + r, -90},
                   {box.right - r, box.bottom - r, 0},
                   {box.left + r, box.bottom - r, 90},
                   {box.left + r, box.top + r, 180}};
    // The corners follow each other clockwise from the top right, so the polygon's straight sides
    // come from joining the last point of one arc to the first of the next. With nine points per
    // corner the outline has 36. For r = 14 the first arc runs from (cx, cy - 14) to (cx + 14,
    // cy).
    for (const corner& c : corners)
        for (int step = 0; step <= 8; ++step) {
            double a = (c.from + step * 90.0 / 8) * M_PI / 180;
            pts.push_back({c.cx + static_cast<int>(std::lround(r * std::cos(a))),
                           c.cy + static_cast<int>(std::lround(r * std::sin(a)))});
        }
    return pts;
}

void polygon(HDC dc, const std::vector<POINT>& pts, COLORREF fill_color, COLORREF line) {
    HBRUSH b = CreateSolidBrush(fill_color);
    HPEN p = CreatePen(0, 1, line);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    Polygon(dc, pts.data(), static_cast<int>(pts.size()));
    // Pens and brushes must be out of the DC before they are deleted.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
}

// A map pin: a round head over a point, the emblem of the logo.
void pin(HDC dc, int cx, int top, int size, COLORREF body, COLORREF hole) {
    int r = size / 2;
    // The triangle is drawn first and the round head over it, which hides the triangle's upper
    // edge. For size 27 the radius is 13: the base lies 19 below the top, 9 to either side, and
    // the tip 33 below the top.
    std::vector<POINT> tip{{cx - r * 7 / 10, top + r + r / 2},
                           {cx + r * 7 / 10, top + r + r / 2},
                           {cx, top + size + r / 2}};
    polygon(dc, tip, body, body);
    HBRUSH b = CreateSolidBrush(body);
    HPEN p = CreatePen(0, 1, body);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    // Ellipse leaves out the right and bottom edges of its box, so one is added to keep the head
    // symmetric around cx.
    Ellipse(dc, cx - r, top, cx + r + 1, top + 2 * r + 1);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
    HBRUSH h = CreateSolidBrush(hole);
    HPEN hp = CreatePen(0, 1, hole);
    ob = SelectObject(dc, h);
    op = SelectObject(dc, hp);
    int hr = r * 2 / 5;
    Ellipse(dc, cx - hr, top + r - hr, cx + hr + 1, top + r + hr + 1);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(h);
    DeleteObject(hp);
}

}  // namespace

void DrawSplashLogo(HDC dc, const RECT& rect) {
    // The measures follow from the height. The 150 x 46 rectangle of the shut-down background
    // gives an emblem of 27, a text start 35 pixels from the left, 115 pixels of room and a first
    // font size of 20.
    int h = rect.bottom - rect.top;
    int emblem = h * 3 / 5;
    pin(dc, rect.left + emblem / 2 + 2, rect.top + h / 8, emblem, kDarkGreen, RGB(236, 246, 240));
    int x = rect.left + emblem + 8;
    int room = rect.right - x;
    // The name as large as the rectangle allows.
    int size = h * 4 / 9;
    HFONT big = nullptr;
    // Tries smaller and smaller fonts until the name fits. A font that is too wide is deleted and
    // big is reset to null, so after the loop null means that nothing down to size 9 fitted and
    // size 8 is used regardless. size is needed below for the second line's font and position.
    for (; size > 8; --size) {
        big = make_font(-size, 700);
        HGDIOBJ old = SelectObject(dc, big);
        SIZE extent{};
        GetTextExtentPoint32W(dc, u"Веллоран", 8, &extent);
        SelectObject(dc, old);
        if (extent.cx <= room) break;
        DeleteObject(big);
        big = nullptr;
    }
    if (!big) big = make_font(-8, 700);
    // A name of size 20 gives 20 * 9 / 20 = 9 for the second line; below 8 it is not reduced
    // further.
    HFONT small = make_font(-std::max(8, size * 9 / 20), 400);
    text(dc, u"Веллоран", x, rect.top + h / 8, kDarkGreen, big);
    text(dc, u"справочник города", x + 1, rect.top + h / 8 + size * 6 / 5, kGreen, small);
    DeleteObject(big);
    DeleteObject(small);
}

HBITMAP CreateNextIcon() {
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, nullptr);  // colour, not the DC's monochrome
    HGDIOBJ old = SelectObject(screen, bitmap);
    // Pixels the arrow does not cover keep the key colour, which the flat button skips when it
    // draws the icon.
    SplashFill(screen, RECT{0, 0, 16, 16}, kSplashKeyColor);
    // A right arrow: a shaft and a head.
    std::vector<POINT> arrow{{2, 6}, {8, 6}, {8, 2}, {14, 8}, {8, 14}, {8, 10}, {2, 10}};
    polygon(screen, arrow, RGB(64, 150, 90), kDarkGreen);
    SelectObject(screen, old);
    DeleteDC(screen);
    return bitmap;
}

HBITMAP CreateShutDownBackground() {
    constexpr int kWidth = 300, kHeight = 306;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The panel starts at (1, 1), so pixel (0, 0) keeps the key colour. The window region is cut
    // by that pixel's colour, so nothing may be drawn over it.
    SplashFill(dc, RECT{0, 0, kWidth, kHeight}, kSplashKeyColor);
    RECT panel{1, 1, kWidth - 2, kHeight - 2};
    polygon(dc, rounded(panel, 14), RGB(172, 211, 188), RGB(54, 99, 91));
    // A lighter top that fades into the panel, row by row.
    for (int y = 4; y < 100; ++y) {
        // t runs from 0 at y = 4 to 252 at y = 99, taking red from 219 down to 173, one short of
        // the panel's 172, so no edge shows where the fade stops.
        int t = (y - 4) * 255 / 96;
        COLORREF c = RGB(219 - (219 - 172) * t / 255, 241 - (241 - 211) * t / 255,
                         228 - (228 - 188) * t / 255);
        // In the upper rows the strip is shortened to follow the rounded corner. At y = 4 the root
        // of 225 - 121 is about 10.2, so the inset is 5; from y = 15 it is a constant 2. Without
        // it the strips would paint over the key colour outside the corner and square off the
        // window.
        int inset = y < 15 ? 15 - static_cast<int>(std::sqrt(225.0 - (15 - y) * (15 - y))) : 2;
        SplashFill(dc, RECT{inset + 1, y, kWidth - inset - 2, y + 1}, c);
    }
    // Drawn after the fade, which would otherwise cover it.
    DrawSplashLogo(dc, RECT{12, 6, 162, 52});
    // The band of the city's name.
    SplashFill(dc, RECT{10, 57, kWidth - 12, 91}, kLightGreen);
    // The frame of the closing picture and of the progress bar.
    HBRUSH line = CreateSolidBrush(RGB(54, 99, 91));
    // One pixel larger on every side than ShutDownDlg::kPictureRect, so the closing picture fills
    // the frame without covering it. The two rectangles must change together.
    RECT picture{16, 107, 283, 271};
    FrameRect(dc, &picture, line);
    DeleteObject(line);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

imaging::picture ScalePicture(const imaging::picture& source, int width, int height) {
    imaging::picture out;
    out.width = std::max(width, 0);
    out.height = std::max(height, 0);
    // Starts opaque white, which is also the result when the source is unusable. Negative sizes
    // were raised to 0 and give an empty picture.
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0xFFFFFFFFu);
    // A source with fewer pixels than its size claims is treated as empty, because the loops below
    // would read past its end.
    if (source.empty() || out.empty() ||
        source.pixels.size() < static_cast<size_t>(source.width) * source.height)
        return out;
    for (int y = 0; y < out.height; ++y) {
        int sy0 = static_cast<int>(static_cast<int64_t>(y) * source.height / out.height);
        int sy1 = std::max(
            sy0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * source.height / out.height));
        for (int x = 0; x < out.width; ++x) {
            // Each target pixel covers the source columns sx0 up to but not including sx1. Going
            // from 530 to 265 columns, x = 10 covers 20 and 21. Going from 100 to 265, x = 3 gives
            // 1 for both ends, and the maximum raises sx1 to 2 so that one pixel is still read.
            // The 64-bit products cannot overflow for large pictures.
            int sx0 = static_cast<int>(static_cast<int64_t>(x) * source.width / out.width);
            int sx1 = std::max(
                sx0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * source.width / out.width));
            uint64_t r = 0, g = 0, b = 0, n = 0;
            for (int sy = sy0; sy < sy1 && sy < source.height; ++sy)
                for (int sx = sx0; sx < sx1 && sx < source.width; ++sx) {
                    uint32_t p = source.at(sx, sy);
                    // Over white, as the slot's white fill shows through.
                    uint32_t a = p >> 24;
                    // Black at alpha 128 becomes 255 * 127 / 255 = 127. Blending comes before
                    // averaging, so the colour hidden in a fully transparent pixel does not tint
                    // its neighbours.
                    r += (((p >> 16) & 0xFF) * a + 255 * (255 - a)) / 255;
                    g += (((p >> 8) & 0xFF) * a + 255 * (255 - a)) / 255;
                    b += ((p & 0xFF) * a + 255 * (255 - a)) / 255;
                    ++n;
                }
            if (n == 0) continue;
            // The transparency is already blended in, so the result is written fully opaque.
            out.pixels[static_cast<size_t>(y) * out.width + x] =
                0xFF000000u | static_cast<uint32_t>(r / n) << 16 |
                static_cast<uint32_t>(g / n) << 8 | static_cast<uint32_t>(b / n);
        }
    }
    return out;
}

}  // namespace NorvShell
