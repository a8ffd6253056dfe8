// How the map-side panels draw: the on-map frame of a panel, the embedded
// buttons and the zoom slider's scale and thumb.  The city window's theme
// provides it; PlainPanelPainter draws the same parts in plain colours where
// no theme is loaded.
#pragma once

#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/image/picture.h"

namespace NorvMap {

struct PanelMargins {
    int left = 4, top = 4, right = 4, bottom = 4;
};

// Positions of the slider's scale, from its top.
struct SliderMetrics {
    int track_top = 0;     // S: the thumb's centre at the top of the track
    int track_bottom = 0;  // E: ... at its bottom
};

// State bits of an embedded button.
constexpr int kButtonEnabled = 1;
constexpr int kButtonChecked = 2;
constexpr int kButtonPressed = 4;
constexpr int kButtonHot = 8;

class PanelPainter {
public:
    virtual ~PanelPainter() = default;
    virtual void DrawOnMapFrame(HDC dc, const RECT& rect) = 0;
    virtual PanelMargins GetPanelMargins() const { return PanelMargins{}; }
    virtual int GetPanelSpacing() const { return 2; }
    // The button's background for the state bits, then the icon (may be
    // null) centred, grey when not enabled.
    virtual void DrawEmbeddedButton(HDC dc, const RECT& rect, int state,
                                    const imaging::picture* icon) = 0;
    // State 0 (collapsed) or 1 (expanded); any other throws
    // std::runtime_error "Invalid slider state".
    virtual SIZE GetSliderSize(int state) const = 0;
    virtual SliderMetrics GetSliderMetrics() const = 0;
    virtual int GetThumbWidth() const = 0;
    virtual int GetThumbHeight() const = 0;
    // The scale at origin (with labels when show_labels is 1) and the thumb
    // (state 0 normal, 1 hot, 2 dragged) with its left edge at thumb_x,
    // centred on thumb_y.
    virtual void DrawScale(HDC dc, POINT origin, int thumb_x, int thumb_y, int show_labels,
                           int thumb_state) = 0;
    virtual bool HitTestThumb(int thumb_x, int thumb_y, POINT pt) const = 0;
    // The step of a short click on a zoom button, in pixels.
    virtual int GetSliderStep() const { return 7; }
};

// Draws an image with its alpha channel over what the DC holds.
void DrawPictureBlended(HDC dc, const imaging::picture& picture, int x, int y, bool grey = false);

class PlainPanelPainter : public PanelPainter {
public:
    void DrawOnMapFrame(HDC dc, const RECT& rect) override;
    void DrawEmbeddedButton(HDC dc, const RECT& rect, int state,
                            const imaging::picture* icon) override;
    SIZE GetSliderSize(int state) const override;
    SliderMetrics GetSliderMetrics() const override;
    int GetThumbWidth() const override { return 22; }
    int GetThumbHeight() const override { return 10; }
    void DrawScale(HDC dc, POINT origin, int thumb_x, int thumb_y, int show_labels,
                   int thumb_state) override;
    bool HitTestThumb(int thumb_x, int thumb_y, POINT pt) const override;
};

}  // namespace NorvMap
