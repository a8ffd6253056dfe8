// The rubber band of the zoom and print-area tools: a rectangle that follows
// the pointer from a press point in a modal loop under the mouse capture,
// kept to an aspect ratio (width / height), from the press point as its
// centre or as its corner.  The band is drawn by the tool's Draw (the view
// repaints the band's area from its cached picture at every move, so the
// map is never drawn again meanwhile).
#pragma once

#include "platform/types/win32_types.h"

class IVLMapView;

// The band at pointer (x, y) from the press point (x0, y0); an aspect of 1
// leaves the band free (the rectangle between the two points) unless it is
// drawn from the centre.  Aspects that are not positive count as 1.
RECT RubberBandRect(int x0, int y0, int x, int y, double aspect, bool from_centre);

// Tracks the band from (x0, y0), writing it to *band as it goes (the tool
// draws it from there).  The left button's release ends it; the right
// button's release too, except that with right_click set a release at the
// press point is handed to the window (its context menu) and the band
// counts as cancelled; another press or Escape cancels it.  Refused (false)
// while another band runs or while a window holds the capture.  True unless
// refused or cancelled.
bool TrackRubberBand(IVLMapView* view, int x0, int y0, RECT* band, double aspect, bool from_centre,
                     int tool_id, bool right_click);

// True while a band is tracked (in this process).
bool RubberBandRunning();
