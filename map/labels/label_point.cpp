/*
 * Cuts the ring with three parallel lines, pairs the sorted crossings into inside chords and
 * writes a chord to out whenever it beats the best so far. The accessors v and w exchange the
 * axes, so one loop serves horizontal and vertical lines. best is carried from line to line and
 * holds a score, which can be more than the chord's length.
 */
#include "map/labels/label_point.h"

#include <vector>

void FindLabelPointInPolygon(bool swapped, const GeoComplex& ring, LabelSegment* out) {
    const GeoPoint* pts = ring.Points();
    int n = ring.Count();
    if (n < 2) return;
    auto v = [&](int i) { return double(swapped ? pts[i].x : pts[i].y); };
    auto w = [&](int i) { return double(swapped ? pts[i].y : pts[i].x); };
    int64_t lo = swapped ? ring.minX : ring.minY, hi = swapped ? ring.maxX : ring.maxY;
    int64_t best = 0;
    bool found = false;
    std::vector<int32_t> crossings;
    for (int k = 1; k <= 3; ++k) {
        int64_t c = lo + k * ((hi - lo) / 4);
        crossings.clear();
        // No edge joins the last point to the first, so the ring must repeat its first point at
        // the end.
        for (int j = 1; j < n; ++j) {
            bool a = v(j - 1) <= double(c), b = v(j) <= double(c);
            // A point on the line counts as below it, so a vertex is not crossed twice, and edges
            // along the line are left out before the division.
            if (a == b) continue;
            double t = (double(c) - v(j - 1)) / (v(j) - v(j - 1));
            crossings.push_back(static_cast<int32_t>(t * (w(j) - w(j - 1)) + w(j - 1)));
        }
        // Stable exchange sort by the other coordinate.
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i)
            for (std::size_t j = 0; j + 1 < crossings.size() - i; ++j)
                if (crossings[j] > crossings[j + 1]) std::swap(crossings[j], crossings[j + 1]);
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            int64_t g = int64_t(crossings[i + 1]) - crossings[i];
            bool take = false;
            int64_t score = best;
            if (g > best) {
                take = true;
                score = k == 2 ? g + (g >> 4) : g;
            } else if (k == 2 && best - g < (g >> 4)) {
                // With best 165 from the first line, a middle chord of 160 wins because 5 < 10,
                // and best becomes 175.
                take = true;
                score = best + (g >> 4);
            }
            if (!take) continue;
            best = score;
            found = true;
            int32_t cc = static_cast<int32_t>(c);
            if (swapped) {
                *out = {cc, crossings[i], cc, crossings[i + 1]};
            } else {
                *out = {crossings[i], cc, crossings[i + 1], cc};
            }
        }
    }
    (void)found;
}
