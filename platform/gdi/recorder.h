// The recording DC: a memory DC that also logs every drawing call with the
// state it was drawn with (pen, brush, font, colours, modes), so that tests
// can check what was drawn without probing pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi {

struct gdi_call {
    std::string name;           // the GDI function, such as "Polyline" or "TextOutW"
    std::vector<POINT> points;  // logical coordinates as passed (rectangles as two corners)
    std::vector<int> counts;    // PolyPolygon part counts
    std::u16string text;        // text calls
    DWORD rop = 0;              // blits
    COLORREF color = 0;         // SetPixel
    LOGPEN pen{};
    LOGBRUSH brush{};
    LOGFONTW font{};
    COLORREF text_color = 0;
    COLORREF bk_color = 0;
    int bk_mode = 0;
    int rop2 = 0;
    int fill_mode = 0;
    int map_mode = 0;
    UINT text_align = 0;
};

class recorder {
public:
    std::vector<gdi_call> calls;
};

// A memory DC over a fresh white width x height bitmap that records its calls.
HDC CreateRecordingDC(int width, int height);
// The calls recorded so far (empty for a DC that does not record).
const std::vector<gdi_call>& RecordedCalls(HDC hdc);
void ClearRecordedCalls(HDC hdc);

// Records a call on a recording DC (no-op on any other DC).
void record_call(HDC hdc, const char* name, const POINT* points, int count,
                 const std::u16string& text = {}, DWORD rop = 0);

}  // namespace gdi
