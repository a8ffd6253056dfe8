// A decoded picture made ready for drawing: a 32-bit DIB section in a
// memory DC, premultiplied for blending by its alpha, or composed over
// white for devices that cannot blend (printers).
#pragma once

#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/image/picture.h"

namespace NorvMap {

class PictureBitmap {
public:
    enum class mode { blend, over_white, masked };
    // masked: pixels with alpha of 128 or more opaque, the others left out.
    PictureBitmap(std::shared_ptr<const imaging::picture> picture, mode m);
    ~PictureBitmap();
    PictureBitmap(const PictureBitmap&) = delete;
    PictureBitmap& operator=(const PictureBitmap&) = delete;

    bool ok() const { return dc_ && bitmap_; }
    mode kind() const { return mode_; }
    const std::shared_ptr<const imaging::picture>& picture() const { return picture_; }
    // Draws the whole picture stretched into the rectangle.
    void Draw(HDC dc, const RECT& r) const;

private:
    std::shared_ptr<const imaging::picture> picture_;
    mode mode_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Whether a picture can be drawn (not empty, all its pixels present).
bool DrawablePicture(const imaging::picture* p);

}  // namespace NorvMap
