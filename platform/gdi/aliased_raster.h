// The aliased rasteriser of the commonest drawing into bitmaps: polygons
// filled with a solid brush and lines of a solid pen, painted straight into
// the bitmap's pixels instead of through cairo.
//
// It paints what cairo's aliased drawing paints: a pixel belongs to a shape
// when its centre lies inside (left and top edges inside, right and bottom
// edges outside).  A line of a one-pixel pen is the rectangle one pixel wide
// around each segment, with mitred joins (bevelled beyond cairo's miter
// limit of 10) and flat ends; a line of a wider pen is the union of its
// segments' rectangles and a disc at every vertex (round joins and ends).
// Shapes are clipped to the bitmap and to the clip rectangles.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_objects.h"

namespace gdi {

struct raster_target {
    bitmap_object* bitmap;
    const std::vector<RECT>* clip;  // device pixels; null: no clip
};

// Fills the polygons (device coordinates, counts[i] points each) by the
// even-odd rule, or by the non-zero winding rule.
void raster_fill(const raster_target& t, const double* xy, const int* counts, int parts,
                 bool winding, uint32_t pixel);

// Strokes a polyline (closed: its last point joined back to its first) with
// a pen of the width in device pixels: 1 for the one-pixel pen.
void raster_stroke(const raster_target& t, const double* xy, int count, bool closed, double width,
                   uint32_t pixel);

}  // namespace gdi
