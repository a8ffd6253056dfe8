// Operations on the pictures behind the program's rasters: highlighting
// with a colour and rotation by whole degrees.
#pragma once

#include <memory>

#include "platform/image/picture.h"
#include "platform/types/win32_types.h"

namespace NorvUtil {

// A copy with the colour's red, green and blue added to every pixel (to the
// palette entries of a palette picture), each channel held at 255; alpha
// unchanged.  Throws std::runtime_error for an empty picture.
std::shared_ptr<const imaging::picture> HighlightPicture(const imaging::picture& picture,
                                                         COLORREF colour);

// A copy turned by `degrees` (0..359, counter-clockwise on the screen) about
// its centre, on a canvas of the turned bounds, the corners transparent;
// nearest-pixel sampling.  The picture itself for 0 degrees; null for an
// empty picture or when the turned canvas would exceed the image limits.
std::shared_ptr<const imaging::picture> RotatePicture(
    const std::shared_ptr<const imaging::picture>& picture, int degrees);

}  // namespace NorvUtil
