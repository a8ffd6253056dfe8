// A plain window that shows a map view: it hands the view its paints, its
// sizes and every other message.  norv-inspect and the tests show views in
// it; the program's map pane is the map window's own.
#pragma once

#include "map/view/map_view.h"
#include "platform/win32/window_types.h"

// Creates the window (top-level without a parent) and attaches the view to
// it.  With owns_view the window releases the view (DestroyMapView) when it
// is destroyed.
HWND CreateMapViewHost(IVLMapView* view, HWND parent, const RECT& rect, DWORD style,
                       bool owns_view);
// The view of a host window, or null.
IVLMapView* MapViewOfHost(HWND hwnd);
