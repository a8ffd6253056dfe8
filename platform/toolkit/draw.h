// Small drawing helpers of the toolkit over platform/gdi: solid and graded
// fills, frames, lines, arrows and text in a font and colour.  Every helper
// leaves the DC's selected objects and colours as it found them.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"

namespace xtp_draw {

void fill(HDC dc, const RECT& r, COLORREF c);
// A vertical gradient from top (first row) to bottom (last row).
void gradient(HDC dc, const RECT& r, COLORREF top, COLORREF bottom);
// A one-pixel outline inside r.
void frame(HDC dc, const RECT& r, COLORREF c);
// A one-pixel outline with the four corner pixels left out.
void rounded_frame(HDC dc, const RECT& r, COLORREF c);
void hline(HDC dc, int x1, int x2, int y, COLORREF c);
void vline(HDC dc, int x, int y1, int y2, COLORREF c);
// A small filled triangle pointing down (dir 0), right (1), up (2) or left (3),
// centred in r.
void arrow(HDC dc, const RECT& r, COLORREF c, int dir = 0);

// Text drawn transparently with DrawTextW in a font and colour.
void text(HDC dc, const std::u16string& s, RECT r, UINT format, HFONT font, COLORREF c);
// The extent of a single line in a font ('&' prefixes removed unless noprefix).
SIZE text_size(HDC dc, const std::u16string& s, HFONT font, bool noprefix = false);
// The text cut to fit `width` pixels with "..." at its end.
std::u16string ellipsis(HDC dc, const std::u16string& s, int width, HFONT font);
// The caption without its '&' access-key marks ("&&" stays one '&').
std::u16string strip_access_key(const std::u16string& s);
// The access key of a caption in upper case ('&' before it), or 0.
char16_t access_key(const std::u16string& s);

COLORREF blend(COLORREF a, COLORREF b, int percent_b);

}  // namespace xtp_draw
