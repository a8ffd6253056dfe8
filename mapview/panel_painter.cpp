/*
 * Draws panel frames, buttons and the zoom slider with plain GDI calls, and supplies the slider
 * geometry that goes with them. GetSliderMetrics, DrawScale and HitTestThumb all derive their
 * positions from the same thumb size, so a change to it moves the track, the drawn thumb and its
 * hit area together. Icons go through DrawPictureBlended, which mixes each pixel with what the DC
 * already shows; backgrounds therefore have to be drawn before them. The painter keeps no state
 * between calls.
 */
#include "mapview/panel_painter.h"

#include <algorithm>
#include <stdexcept>

namespace NorvMap {

namespace {

constexpr COLORREF kFrame = RGB(0x72, 0xA5, 0x7E);
constexpr COLORREF kFace = RGB(0xF4, 0xF8, 0xF2);
constexpr COLORREF kHot = RGB(0xDD, 0xEE, 0xD6);
constexpr COLORREF kPressed = RGB(0xB9, 0xD9, 0xAE);
constexpr COLORREF kChecked = RGB(0xC8, 0xE2, 0xBD);

// FillRect leaves out the right and bottom edges. The brush is made and deleted on each call, so
// no GDI handle is left behind.
void fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Draws a one-unit border just inside the rectangle and leaves the interior alone, so it has to
// follow fill, which would cover it.
void frame(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

// The scale is a rail with ticks; the thumb a rounded bar across it.
constexpr int kScaleWidth = 22;
constexpr int kScaleHeight = 172;
constexpr int kExpandedWidth = 70;

}  // namespace

void DrawPictureBlended(HDC dc, const imaging::picture& p, int x, int y, bool grey) {
    if (p.empty()) return;
    for (int row = 0; row < p.height; ++row) {
        for (int col = 0; col < p.width; ++col) {
            uint32_t argb = p.at(col, row);
            unsigned a = argb >> 24;
            // A fully transparent pixel is skipped, saving the slow GetPixel and SetPixel calls.
            if (a == 0) continue;
            unsigned r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            if (grey) {
                // The weights add up to 100, so brightness stays in 0 to 255. Averaging with 255
                // then fades it: black becomes 127, white stays 255. This precedes the blend, so
                // the background is not greyed.
                unsigned l = (r * 30 + g * 59 + b * 11) / 100;
                r = g = b = (l + 255) / 2;
            }
            // Colours are taken as not premultiplied by alpha. Red 200 with alpha 128 over red 100
            // gives (200 * 128 + 100 * 127) / 255 = 150. An opaque pixel needs no reading back.
            if (a < 255) {
                COLORREF under = GetPixel(dc, x + col, y + row);
                unsigned ur = GetRValue(under), ug = GetGValue(under), ub = GetBValue(under);
                r = (r * a + ur * (255 - a)) / 255;
                g = (g * a + ug * (255 - a)) / 255;
                b = (b * a + ub * (255 - a)) / 255;
            }
            SetPixel(dc, x + col, y + row, RGB(r, g, b));
        }
    }
}

void PlainPanelPainter::DrawOnMapFrame(HDC dc, const RECT& rect) {
    fill(dc, rect, kFace);
    frame(dc, rect, kFrame);
}

void PlainPanelPainter::DrawEmbeddedButton(HDC dc, const RECT& rect, int state,
                                           const imaging::picture* icon) {
    bool enabled = state & kButtonEnabled;
    // The first match wins: pressed, hot, then checked. Pressed and hot count only when enabled,
    // checked also when disabled: state 11 (enabled, checked, hot) is drawn hot, state 6 (checked,
    // pressed) is drawn checked. With no match the background is left as it was.
    if (enabled && (state & kButtonPressed))
        fill(dc, rect, kPressed), frame(dc, rect, kFrame);
    else if (enabled && (state & kButtonHot))
        fill(dc, rect, kHot), frame(dc, rect, kFrame);
    else if (state & kButtonChecked)
        fill(dc, rect, kChecked), frame(dc, rect, kFrame);
    if (!icon || icon->empty()) return;
    // A 16 pixel icon in a 24 pixel button starts 4 pixels in; a larger icon sticks out on both
    // sides, as nothing clips it.
    int x = rect.left + (rect.right - rect.left - icon->width) / 2;
    int y = rect.top + (rect.bottom - rect.top - icon->height) / 2;
    DrawPictureBlended(dc, *icon, x, y, !enabled);
}

SIZE PlainPanelPainter::GetSliderSize(int state) const {
    if (state != 0 && state != 1) throw std::runtime_error("Invalid slider state");
    return SIZE{state ? kExpandedWidth : kScaleWidth, kScaleHeight};
}

SliderMetrics PlainPanelPainter::GetSliderMetrics() const {
    // With the thumb height of 10 the half is 5, so the track runs from 8 to 169, a length of 161.
    int half = GetThumbHeight() / 2;
    return SliderMetrics{half + 3, half + 164};
}

// thumb_x and thumb_y are DC coordinates like origin, not offsets from it.
void PlainPanelPainter::DrawScale(HDC dc, POINT origin, int thumb_x, int thumb_y, int show_labels,
                                  int thumb_state) {
    SliderMetrics m = GetSliderMetrics();
    int cx = origin.x + kScaleWidth / 2;
    RECT rail{cx - 2, origin.y + m.track_top, cx + 2, origin.y + m.track_bottom};
    fill(dc, rail, RGB(0xA8, 0xC4, 0x9E));
    // Ticks at the segment boundaries (1:1400 and 1:5000) and the ends.
    const int ticks[] = {0, 14, 63, m.track_bottom - m.track_top};
    // The values are offsets from the track's top: with origin.y 0 the one-pixel ticks stand at 8,
    // 22, 71 and 169.
    for (int t : ticks) {
        RECT tick{cx - 6, origin.y + m.track_top + t, cx + 6, origin.y + m.track_top + t + 1};
        fill(dc, tick, kFrame);
    }
    if (show_labels) {
        static const char16_t* labels[] = {u"дома", u"улицы", u"районы", u"город"};
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0x33, 0x55, 0x33));
        // Labels pair with ticks by index, so both arrays must keep the same length and order.
        // Each box reaches 7 pixels above and below its tick, and DT_VCENTER centres the text in
        // it only together with DT_SINGLELINE.
        for (int i = 0; i < 4; ++i) {
            int t = ticks[i];
            RECT r{origin.x + kScaleWidth + 2, origin.y + m.track_top + t - 7,
                   origin.x + kExpandedWidth, origin.y + m.track_top + t + 7};
            DrawTextW(dc, labels[i], -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        }
    }
    // Drawn last, over rail and ticks. The bottom is the top plus the full height, so an odd
    // height would lose no pixel to the halving.
    RECT thumb{thumb_x, thumb_y - GetThumbHeight() / 2, thumb_x + GetThumbWidth(),
               thumb_y - GetThumbHeight() / 2 + GetThumbHeight()};
    fill(dc, thumb, thumb_state == 0 ? RGB(0xFF, 0xFF, 0xFF) : thumb_state == 1 ? kHot : kPressed);
    frame(dc, thumb, RGB(0x33, 0x66, 0x33));
}

// Tests the rectangle DrawScale fills, right and bottom edges excluded: for thumb_y 50 the rows 45
// to 54 hit.
bool PlainPanelPainter::HitTestThumb(int thumb_x, int thumb_y, POINT pt) const {
    return pt.x >= thumb_x && pt.x < thumb_x + GetThumbWidth() &&
           pt.y >= thumb_y - GetThumbHeight() / 2 &&
           pt.y < thumb_y - GetThumbHeight() / 2 + GetThumbHeight();
}

}  // namespace NorvMap
