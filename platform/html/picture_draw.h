// Decoded pictures drawn into any DC with their alpha channel: placed,
// stretched, tiled and nine-sliced.  GDI itself has no alpha drawing, so
// these go straight to the DC's cairo context (with the DC's map mode, clip
// and, for printer and metafile DCs, their surfaces).  Rectangles are in the
// DC's logical units.
#pragma once

#include <cairo.h>

#include <map>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/image/picture.h"

namespace html {

// Premultiplied cairo surfaces of pictures, made once per picture.
class picture_cache {
public:
    picture_cache() = default;
    ~picture_cache();
    picture_cache(const picture_cache&) = delete;
    picture_cache& operator=(const picture_cache&) = delete;

    // Null for an empty picture.
    cairo_surface_t* surface(const std::shared_ptr<const imaging::picture>& p);
    void clear();

private:
    struct entry {
        std::shared_ptr<const imaging::picture> picture;
        cairo_surface_t* surface = nullptr;
    };
    std::map<const imaging::picture*, entry> entries_;
};

// The whole picture stretched to dst.
void draw_picture(HDC dc, cairo_surface_t* picture, const RECT& dst);
// Tiles of tile_w x tile_h whose grid passes through (x, y), inside area;
// repeat_x / repeat_y false keep the single row or column through (x, y).
void draw_picture_tiled(HDC dc, cairo_surface_t* picture, int x, int y, int tile_w, int tile_h,
                        bool repeat_x, bool repeat_y, const RECT& area);
// Nine slices: the corners keep their size, the edges and the centre are
// stretched to fill dst; insets are in picture pixels (top, right, bottom,
// left) and are limited to the picture.
void draw_picture_nine(HDC dc, cairo_surface_t* picture, int top, int right, int bottom, int left,
                       const RECT& dst);
// A rectangle filled with a colour of the given opacity (0-255).
void fill_alpha(HDC dc, const RECT& r, COLORREF color, int alpha);

}  // namespace html
