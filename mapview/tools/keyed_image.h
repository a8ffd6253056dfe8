// A picture of the program's resources drawn with its key colour (0xFF00FF)
// left out, as the tools keep their markers, buttons and pointer pictures.
#pragma once

#include "platform/gdi/gdi.h"

class IVLMapView;

class KeyedImage {
public:
    static constexpr COLORREF kKeyColour = RGB(255, 0, 255);

    KeyedImage() = default;
    ~KeyedImage();
    KeyedImage(const KeyedImage&) = delete;
    KeyedImage& operator=(const KeyedImage&) = delete;

    // The image resource `id` of the view's resource manager, scaled to
    // width x height (0 x 0: its own size).  False, and empty, when there is
    // no such image.
    bool Load(IVLMapView* view, UINT id, int width = 0, int height = 0);
    bool IsEmpty() const { return bitmap_ == nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The bitmap (owned), for copying it whole.
    HBITMAP Bitmap() const { return bitmap_; }
    // Draws it with its top-left corner at (x, y).
    void Draw(HDC dc, int x, int y) const;

private:
    HBITMAP bitmap_ = nullptr;
    int width_ = 0, height_ = 0;
};
