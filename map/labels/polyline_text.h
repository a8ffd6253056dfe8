// Labels drawn along the geometry they belong to: text bent along a
// polyline (placement type 0), one character per vertex (1), and leader
// labels with an underline starting (2) or ending (3) at the anchor.
// Characters are drawn one at a time with TextOutA, each with a font turned
// to its own direction.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

// The GDI escapement (tenths of a degree, counter-clockwise on the screen)
// of the direction from point 1 to point 2; 0 for equal points; 1 for a
// horizontal direction (0 and 3600 become 1).
int DirectionAngle(double x1, double y1, double x2, double y2);

// Draws an ANSI text by placement type.  font is already scaled to the DC;
// the DC's text colour and TA_BASELINE alignment are set by the caller.
void DrawPolylineText(HDC hdc, const POINT* points, int count, const LOGFONTW& font,
                      const std::string& text, int type);

// The ink box of one glyph of a text along a polyline (device pixels, the
// corners in order: baseline start, baseline end, top end, top start).
struct GlyphBox {
    struct corner_point {
        double x = 0, y = 0;
    } corner[4];
};

// The glyph boxes of a text laid along a polyline (placement type 0) as it
// would be drawn; empty when it is not drawn, as when the path turns so
// sharply that neighbouring glyphs would overlap.
std::vector<GlyphBox> TextAlongPolylineBoxes(HDC hdc, const POINT* points, int count,
                                             const LOGFONTW& font, const std::string& text);
