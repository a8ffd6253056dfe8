// Where a ring's label goes: the longest inside chord of three scan lines at
// a quarter, half and three quarters of the ring's height (or width, with
// swapped axes), the middle line winning unless another chord is longer by
// more than a sixteenth.
#pragma once

#include "geometry/geo_complex.h"

struct LabelSegment {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The segment is left unchanged when no scan line finds a chord.
void FindLabelPointInPolygon(bool swapped, const GeoComplex& ring, LabelSegment* segment);
