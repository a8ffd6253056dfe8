// The layers panel's pictures, drawn by us at 16 x 16: the toolbar's and
// menu's images (0 folder, 1 updatable group, 2 point, 3 line, 4 polygon,
// 5 note, 6 notes folder, 7 open, 8 save, 9 edit, 10 delete), of which the
// first seven are the default tree pictures of the document's objects.
#pragma once

#include <string>

#include "platform/image/picture.h"

namespace sketch {

inline constexpr int kPanelPictureSize = 16;
inline constexpr int kPanelPictureCount = 11;
inline constexpr int kDefaultTreePictureCount = 7;

// The picture of an index (0xAARRGGBB); empty outside 0..10.
imaging::picture PanelPicture(int index);

// A picture of the user's for the tree: stretched (nearest pixels) into
// 16 x 16; a picture without any transparent pixel takes its top-left
// pixel's colour as transparent.  Empty for an empty picture.
imaging::picture TreePictureOf(const imaging::picture& source);

}  // namespace sketch
