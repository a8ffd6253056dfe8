// The drawing half of GraphLibrary: styles turned into GDI objects or
// picture drawing, cached until another style is asked for.
#include <algorithm>
#include <cmath>
#include <optional>

#include "map/labels/polyline_text.h"
#include "map/style/graph_library.h"
#include "map/style/raster.h"

// Rows of 8x8 monochrome patterns, one byte per row, indexed by hatch number. MakeHatchBrush
// accepts 1 to 45, so entry 0 only keeps the numbers equal to the indexes.
const uint8_t HatchPatterns[46][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF, 0x77},
    {0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55},
    {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44},
    {0x00, 0x44, 0x00, 0x11, 0x00, 0x44, 0x00, 0x11},
    {0x40, 0x00, 0x04, 0x00, 0x40, 0x00, 0x04, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00},
    {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10},
    {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF},
    {0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},
    {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33},
    {0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30},
    {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF},
    {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},
    {0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11, 0x88},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
    {0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44},
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99, 0xCC},
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},
    {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99},
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},
    {0x00, 0x18, 0x24, 0x42, 0x42, 0x24, 0x18, 0x00},
    {0xD8, 0xC6, 0x06, 0x60, 0x6C, 0x8D, 0x81, 0x18},
    {0x10, 0x80, 0x04, 0x20, 0x02, 0x40, 0x08, 0x01},
    {0x40, 0xFF, 0x04, 0x04, 0x04, 0xFF, 0x40, 0x40},
    {0x44, 0x88, 0x00, 0x00, 0x22, 0x11, 0x00, 0x00},
    {0x22, 0x14, 0x08, 0x08, 0x08, 0x14, 0x22, 0xC9},
    {0xA3, 0xC7, 0x8B, 0x11, 0xB8, 0x7C, 0x3A, 0x11},
    {0x02, 0xAA, 0x50, 0x20, 0x20, 0xAA, 0x05, 0x02},
    {0x44, 0x44, 0x44, 0x82, 0x01, 0x10, 0x28, 0x44},
    {0xFD, 0x85, 0x85, 0x85, 0x85, 0xFD, 0x00, 0xFD},
    {0x00, 0x55, 0x00, 0x40, 0x00, 0x44, 0x00, 0x40},
    {0x02, 0x04, 0x0E, 0x11, 0xE0, 0x40, 0x80, 0x01},
    {0x00, 0x44, 0xA0, 0x11, 0x0A, 0x44, 0x00, 0x55},
    {0x00, 0x20, 0x50, 0x00, 0x00, 0x02, 0x05, 0x00},
    {0x08, 0x18, 0x24, 0x42, 0x81, 0x60, 0x10, 0x08},
    {0xF1, 0x40, 0x40, 0xA0, 0x1F, 0x04, 0x04, 0x0A},
    {0x40, 0x80, 0x01, 0xA2, 0x55, 0xFF, 0x10, 0x20},
    {0x7C, 0xBB, 0xC4, 0xC7, 0xC7, 0xBB, 0x4C, 0x7C},
    {0x10, 0x28, 0x54, 0xAA, 0x54, 0x28, 0x10, 0x00},
};

// Logical units of the DC in a tenth of a millimetre. The metric modes have fixed answers;
// otherwise the device's pixels per millimetre are divided by 10, so 1920 pixels over 508 mm give
// about 0.378. A device that reports no size is taken as 5.66 pixels per millimetre.
double UnitsPerTenthMm(HDC hdc) {
    int mode = GetMapMode(hdc);
    if (mode == MM_LOMETRIC) return 1.0;
    if (mode == MM_HIMETRIC) return 10.0;
    int res = GetDeviceCaps(hdc, HORZRES), size = GetDeviceCaps(hdc, HORZSIZE);
    double p = res == 0 || size == 0 ? 5.66 : static_cast<double>(res) / size;
    if (mode == MM_ISOTROPIC) {
        SIZE win{1, 1}, vp{1, 1};
        GetWindowExtEx(hdc, &win);
        GetViewportExtEx(hdc, &vp);
        // Here a logical unit is not a pixel, so the pixel count is converted by the ratio of
        // window to viewport extent: a window of 2000 on a viewport of 1000 doubles the result.
        return static_cast<double>(win.cx) / vp.cx * p / 10;
    }
    return p / 10;
}

// Returns a brush the caller must delete. A number outside the table, or a failed GDI call, gives
// solid green instead.
HBRUSH MakeHatchBrush(int n) {
    if (n < 1 || n > 45) return CreateSolidBrush(RGB(0, 255, 0));
    // Rows padded to 16 bits, as monochrome bitmaps store them.
    uint8_t rows[16] = {};
    // CreateBitmap expects each row to fill a whole 16-bit word, so pattern row 3 goes to byte 6
    // and byte 7 stays zero.
    for (int i = 0; i < 8; ++i) rows[2 * i] = HatchPatterns[n][i];
    HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
    if (!bm) return CreateSolidBrush(RGB(0, 255, 0));
    HBRUSH b = CreatePatternBrush(bm);
    // The pattern brush keeps its own copy of the bitmap, which can therefore be deleted at once.
    DeleteObject(bm);
    return b ? b : CreateSolidBrush(RGB(0, 255, 0));
}

void GraphLibrary::SetScale(double factor, HDC hdc) {
    double s = UnitsPerTenthMm(hdc) * factor;
    // Cached pens, brushes and fonts were sized for the former scale, so a real change drops them.
    // The tolerance keeps rounding noise from forcing new objects on each redraw.
    bool changed = std::fabs(s - scale_) > 0.00001;
    scale_ = s;
    if (changed) ResetGdi(hdc);
}

int GraphLibrary::SetMode(int mode) {
    int old = mode_;
    mode_ = mode;
    return old;
}

void GraphLibrary::SetHighlight(COLORREF highlight, COLORREF xor_color, bool hollow) {
    highlight_ = highlight;
    xor_color_ = xor_color;
    hollow_highlight_ = hollow;
}

// Empties the selection cache. A stock object is selected before each deletion because GDI does
// not delete an object still in use by a DC, so hdc has to be the DC the objects were selected
// into. The pictures belong to the style objects and are only forgotten, and the ids of -1 make
// the drawing calls select afresh.
void GraphLibrary::ResetGdi(HDC hdc) {
    if (pen_) {
        SelectObject(hdc, GetStockObject(BLACK_PEN));
        DeleteObject(pen_);
        pen_ = nullptr;
    }
    if (brush_) {
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        DeleteObject(brush_);
        brush_ = nullptr;
    }
    if (font_) {
        SelectObject(hdc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font_);
        font_ = nullptr;
    }
    brush_id_ = pen_id_ = symbol_id_ = font_id_ = -1;
    picture_ = pattern_ = symbol_picture_ = nullptr;
    hollow_selection_ = false;
}

LOGPEN GraphLibrary::MakeScaledPen(const LOGPEN& pen, bool highlight) const {
    LOGPEN p = pen;
    if (mode_ == 0) {
        p.lopnWidth.x = 1;
    } else {
        // Truncated but at least 1: at scale 0.378 a width of 10 becomes 3, and a width of 2
        // becomes 1 instead of 0.
        LONG w = static_cast<LONG>(std::trunc(pen.lopnWidth.x * scale_));
        p.lopnWidth.x = w <= 0 ? 1 : w;
    }
    if (highlight) p.lopnColor = highlight_;
    // In the double-size anti-aliasing buffer every coordinate is doubled, so
    // the pen is too: averaged down, the line then has the width it has on
    // the plain map.  (Widening by one unit, as the style drawing was once
    // described, gave anti-aliased maps lines of about half their width.)
    p.lopnWidth.x = BufferWidth(p.lopnWidth.x);
    return p;
}

void GraphLibrary::select_created_pen(HDC hdc, HPEN pen) {
    if (!pen) return;
    SelectObject(hdc, pen);
    // The new pen is selected first, which frees the old one from the DC so that it can be
    // deleted. A null pen leaves the current one in place.
    if (pen_ && pen_ != pen) DeleteObject(pen_);
    pen_ = pen;
}

void GraphLibrary::select_symbol(HDC hdc, int32_t id, bool highlight) {
    TGraphObject* o = Find(kGraphSymbol, id);
    if (!o) {
        o = defaults_[kGraphSymbol].get();
        id = kDefaultId;
    }
    // In mode 0 no picture is set, and DrawSymbols then draws small crosses. The callers reset the
    // cache before coming here, so symbol_picture_ is null at this point.
    if (mode_ == 0) return;
    symbol_picture_ = o->first.get();
    if (highlight) SetBkColor(hdc, highlight_);
    symbol_id_ = id;
}

// Makes one style current, dropping whatever was current before. An unknown id falls back to the
// default object of its kind, and the default's id is then recorded, not the one asked for.
// Afterwards a line is drawn with either pen_ or picture_, and an area with either brush_ or
// pattern_; the drawing methods branch on which is set.
void GraphLibrary::Select(HDC hdc, int kind, int32_t id, bool highlight) {
    ResetGdi(hdc);
    if (kind < 0 || kind > 3) return;
    if (kind == kGraphSymbol) {
        select_symbol(hdc, id, highlight);
        return;
    }
    TGraphObject* o = Find(kind, id);
    if (!o) {
        o = defaults_[kind].get();
        id = kDefaultId;
    }
    if (kind == kGraphPen) {
        if (!o->pen) return;
        if (o->pen->lopnStyle == 6) {
            if (mode_ == 1 && o->first) {
                // With picture_ set and pen_ null, DrawPolyline takes its decoration branch.
                picture_ = o->first.get();
                if (highlight) SetBkColor(hdc, highlight_);
            } else {
                // Reduced and fast modes draw decorated lines as plain thin
                // lines; so does a decorated pen whose picture is missing.
                select_created_pen(hdc,
                                   CreatePen(PS_SOLID, BufferWidth(1), highlight ? highlight_ : 0));
            }
        } else {
            LOGPEN p = MakeScaledPen(*o->pen, highlight);
            select_created_pen(hdc, CreatePenIndirect(&p));
        }
        pen_id_ = id;
        return;
    }
    if (kind == kGraphBrush) {
        if (!o->brush) return;
        // A working copy, so highlighting never alters the stored style.
        BrushRecord rec = *o->brush;
        bool hollow = false;
        if (highlight) {
            // A highlighted area is shown in one of two ways: emptied with a highlighted outline,
            // or filled solid in the highlight colour. A brush that is hollow already has no fill
            // to recolour, so it gets the highlighted outline in both cases. Either way the style
            // is no longer BS_PATTERN, so the pattern branches below serve plain drawing only.
            if (hollow_highlight_) {
                rec.brush.lbStyle = BS_HOLLOW;
                hollow = true;
            } else {
                rec.brush.lbColor = highlight_;
                if (rec.brush.lbStyle == BS_HOLLOW)
                    hollow = true;
                else
                    rec.brush.lbStyle = BS_SOLID;
            }
        }
        hollow_selection_ = hollow;
        auto set_background = [&] {
            SetBkColor(hdc, rec.background);
            SetBkMode(hdc, rec.transparent ? TRANSPARENT : OPAQUE);
        };
        int hatch = static_cast<int>(static_cast<intptr_t>(rec.brush.lbHatch));
        if (rec.brush.lbStyle != BS_PATTERN) {
            LOGBRUSH lb = rec.brush;
            // lbHatch is passed on only for a hatched brush, where GDI reads it as a hatch style.
            lb.lbHatch = lb.lbStyle == BS_HATCHED ? lb.lbHatch : 0;
            brush_ = CreateBrushIndirect(&lb);
            if (brush_) SelectObject(hdc, brush_);
            set_background();
            // With WINDING, overlapping parts that run the same way are filled together, and a
            // hole stays open only if its ring runs the opposite way.
            SetPolyFillMode(hdc, WINDING);
        } else if (mode_ != 0) {
            // For pattern brushes the hatch field is a number: 1 to 45 choose a built-in pattern,
            // others rely on the style's own picture.
            if (hatch >= 1 && hatch <= 45) {
                set_background();
                // A monochrome pattern brush takes its two colours from the DC's text and
                // background colours, so both have to be set for the brush to show the style's
                // colours.
                SetTextColor(hdc, rec.brush.lbColor);
                SetPolyFillMode(hdc, WINDING);
                brush_ = MakeHatchBrush(hatch);
                SelectObject(hdc, brush_);
            } else if (o->second) {
                pattern_ = o->second.get();
            } else {
                // The pattern picture is missing: fill plainly in the brush colour.
                brush_ = CreateSolidBrush(rec.brush.lbColor);
                SelectObject(hdc, brush_);
                SetPolyFillMode(hdc, WINDING);
            }
        } else {
            // Mode 0 does without patterns: the picture's header brush stands in for it, or the
            // plain colour if there is no picture. A header brush that is itself a pattern is
            // reduced to its colour.
            LOGBRUSH lb =
                o->second ? o->second->header_brush : LOGBRUSH{BS_SOLID, rec.brush.lbColor, 0};
            if (lb.lbStyle == BS_PATTERN) lb = LOGBRUSH{BS_SOLID, lb.lbColor, 0};
            brush_ = CreateBrushIndirect(&lb);
            if (brush_) SelectObject(hdc, brush_);
        }
        brush_id_ = id;
        // The outline pen.
        TGraphObject* pen = Find(kGraphPen, rec.outline_pen_id);
        if (pen && pen->pen && pen->pen->lopnStyle == 6) {
            if (mode_ != 0 && pen->first) {
                // Comes after the fill's setup because both use the DC's background colour, and
                // the highlight must be the last one set.
                picture_ = pen->first.get();
                if (hollow) SetBkColor(hdc, highlight_);
            } else if (mode_ != 0 || hollow || !pen->second) {
                select_created_pen(hdc,
                                   CreatePen(PS_SOLID, BufferWidth(1), hollow ? highlight_ : 0));
            } else {
                LOGPEN hp = pen->second->header_pen;
                // A width of 0 means one pixel to GDI but would stay 0 when doubled, so it is
                // raised to 1 first.
                if (double_size_) hp.lopnWidth.x = BufferWidth(std::max<LONG>(1, hp.lopnWidth.x));
                select_created_pen(hdc, CreatePenIndirect(&hp));
            }
            pen_id_ = rec.outline_pen_id;
        } else if (pen && pen->pen) {
            LOGPEN p = MakeScaledPen(*pen->pen, hollow);
            select_created_pen(hdc, CreatePenIndirect(&p));
            pen_id_ = rec.outline_pen_id;
        } else {
            // No outline pen was found, so pen_id_ keeps the -1 set by ResetGdi. FillArea passes
            // pen_id_ on, so DrawPolyline still finds a match and uses this thin pen.
            select_created_pen(hdc, CreatePen(PS_SOLID, BufferWidth(1), hollow ? highlight_ : 0));
        }
        return;
    }
    // Font.
    if (!o->font) return;
    LOGFONTW lf = *o->font;
    lf.lfHeight = static_cast<LONG>(std::trunc(lf.lfHeight * scale_));
    // Text too small to read gets no font, and DrawText then draws nothing: a height of -25 gives
    // -1 at scale 0.05, but -2 and a font at 0.1.
    if (std::abs(lf.lfHeight) >= 2) {
        font_ = CreateFontIndirectW(&lf);
        if (font_) SelectObject(hdc, font_);
    }
    SetTextColor(hdc, highlight ? highlight_ : o->color);
    font_id_ = id;
}

void GraphLibrary::FillArea(HDC hdc, const POINT* points, const INT* counts, int parts,
                            int32_t brush_id, bool highlight) {
    if (!points || !counts || parts <= 0) return;
    // Highlighted drawing selects anew even for the same id, because brush_id_ does not record
    // whether the current objects are highlighted.
    if (highlight || brush_id != brush_id_) Select(hdc, kGraphBrush, brush_id, highlight);
    if (brush_)
        PolyPolygon(hdc, points, counts, parts);
    else if (pattern_)
        pattern_->FillPattern(hdc, points, counts, parts, highlight && !hollow_highlight_, scale_);
    int at = 0;
    for (int i = 0; i < parts; ++i) {
        // A negative count would move the offset backwards, so outlining stops there.
        if (counts[i] < 0) break;
        // Polyline does not join the last point to the first, so a ring drawn with a pen needs its
        // first point repeated at the end to look closed.
        DrawPolyline(hdc, points + at, counts[i], pen_id_, highlight && hollow_highlight_);
        at += counts[i];
    }
    // The highlighted brush is cached under its ordinary id, so without this reset the next plain
    // area of that style would be drawn highlighted.
    if (highlight) ResetGdi(hdc);
}

void GraphLibrary::DrawPolyline(HDC hdc, const POINT* points, int count, int32_t pen_id,
                                bool highlight) {
    if (!points || count <= 0) return;
    // The outline of an area keeps the area's selection: its pen (or
    // decoration) is already current under the outline pen id.
    // A negative id asks for the default pen even before anything is current.
    if (highlight || pen_id != pen_id_ || (!pen_ && !picture_))
        Select(hdc, kGraphPen, pen_id, highlight);
    if (pen_) {
        // Leaves the gaps of dashed pens unpainted, whatever background mode the brush selection
        // has set.
        int old = SetBkMode(hdc, TRANSPARENT);
        Polyline(hdc, points, count);
        SetBkMode(hdc, old);
    } else if (picture_) {
        // The picture is scaled here at drawing time, so the double-size buffer is allowed for
        // here; pens were already widened when they were made.
        picture_->DrawAlongLine(hdc, points, count, highlight, double_size_ ? scale_ * 2 : scale_);
    }
    if (highlight)
        ResetGdi(hdc);
    else if (vertex_marks_)
        DrawVertexMarks(hdc, points, count);
}

void GraphLibrary::DrawSymbols(HDC hdc, const POINT* points, int count, int32_t symbol_id,
                               bool highlight, int orientation) {
    if (!points || count <= 0) return;
    // A null picture also leads here, so in mode 0, where none is ever set, each call resets the
    // cache.
    if (highlight || symbol_id != symbol_id_ || !symbol_picture_) {
        ResetGdi(hdc);
        select_symbol(hdc, symbol_id, highlight);
    }
    if (symbol_picture_) {
        symbol_picture_->DrawAtPoints(hdc, points, count, highlight,
                                      double_size_ ? scale_ * 2 : scale_, orientation);
        return;
    }
    HGDIOBJ old = SelectObject(hdc, GetStockObject(BLACK_PEN));
    for (int i = 0; i < count; ++i) {
        const POINT& p = points[i];
        POINT h[2] = {{p.x - 2, p.y}, {p.x + 2, p.y}}, v[2] = {{p.x, p.y - 2}, {p.x, p.y + 2}};
        Polyline(hdc, h, 2);
        Polyline(hdc, v, 2);
    }
    SelectObject(hdc, old);
}

void GraphLibrary::DrawText(HDC hdc, const POINT* points, int count, const std::string& text,
                            int32_t font_id, bool highlight, int placement) {
    if (mode_ == 0 || !points || count <= 0) return;
    int old_mode = SetBkMode(hdc, TRANSPARENT);
    // Placements 0 to 9 lay the text along the line. The font description is handed over directly,
    // so the cached font stays current, and an unknown font id draws nothing instead of using the
    // default.
    if (placement >= 0 && placement <= 9) {
        TGraphObject* o = Find(kGraphFont, font_id);
        if (o && o->font) {
            LOGFONTW lf = *o->font;
            lf.lfHeight = static_cast<LONG>(std::trunc(lf.lfHeight * scale_));
            if (std::abs(lf.lfHeight) >= 3) {
                // In XOR drawing the text takes the complement of the XOR colour, cut to the 24
                // bits of a COLORREF: 0x0000FF becomes 0xFFFF00. This takes precedence over the
                // highlight.
                COLORREF color = GetROP2(hdc) == R2_XORPEN ? (~xor_color_ & 0xFFFFFF)
                                 : highlight               ? highlight_
                                                           : o->color;
                COLORREF old_color = SetTextColor(hdc, color);
                UINT old_align = SetTextAlign(hdc, TA_BASELINE);
                DrawPolylineText(hdc, points, count, lf, text, placement);
                SetTextColor(hdc, old_color);
                SetTextAlign(hdc, old_align);
            }
        }
    } else if (placement >= 10 && placement <= 12) {
        if (highlight || font_id != font_id_) Select(hdc, kGraphFont, font_id, highlight);
        if (font_) {
            POINT at = points[0];
            UINT old_align;
            if (placement == 12) {
                old_align = SetTextAlign(hdc, TA_CENTER);
                if (count == 2) {
                    SIZE sz{0, 0};
                    GetTextExtentPoint32A(hdc, text.data(), static_cast<int>(text.size()), &sz);
                    // Two points centre the text on their midpoint, raised by half its height
                    // because y marks the top of the text. Halving before adding avoids overflow
                    // but drops odd halves: 3 and 5 give 1 + 2 = 3.
                    at = {(points[0].x >> 1) + (points[1].x >> 1),
                          (points[0].y >> 1) + (points[1].y >> 1) - sz.cy / 2};
                }
            } else {
                old_align = SetTextAlign(hdc, TA_LEFT);
            }
            TextOutA(hdc, at.x, at.y, text.data(), static_cast<int>(text.size()));
            SetTextAlign(hdc, old_align);
        }
    }
    SetBkMode(hdc, old_mode);
}

bool GraphLibrary::DrawBitmap(HDC hdc, POINT point, const uint8_t* bmp, size_t length, bool frame) {
    CVLImage image;
    // The bytes are borrowed, not copied, which suffices because image does not outlive this call.
    // Empty data, or more than CVLImage::kMaxSize bytes, returns false.
    if (!image.LoadFromMemory(bmp, length, false)) return false;
    double u = UnitsPerTenthMm(hdc);
    if (u <= 0) return false;
    // scale_ already contains the units per tenth of a millimetre, so dividing by u leaves the
    // style factor: with a factor of 2, a 32-pixel image becomes 64 units wide.
    int w = static_cast<int>(std::trunc(image.Width() * scale_ / u));
    int h = static_cast<int>(std::trunc(image.Height() * scale_ / u));
    if (double_size_) {
        w *= 2;
        h *= 2;
    }
    // The far edges are computed from the near ones, so odd sizes are kept: a width of 5 around x
    // = 100 runs from 98 to 103.
    RECT dst{point.x - w / 2, point.y - h / 2, point.x - w / 2 + w, point.y - h / 2 + h};
    RECT src{0, 0, image.Width(), image.Height()};
    if (!image.StretchDraw(hdc, dst, src, SRCCOPY)) return false;
    // Rectangle also fills its inside with the current brush, so a caller that wants a frame needs
    // a hollow brush selected, as DrawLeaderAndImage does.
    if (frame) Rectangle(hdc, dst.left, dst.top, dst.right, dst.bottom);
    return true;
}

void GraphLibrary::DrawLeaderAndImage(HDC hdc, const POINT* points, int count, const uint8_t* bmp,
                                      size_t length, int pen_width, COLORREF color,
                                      bool highlight) {
    if (!points || count <= 0) return;
    HPEN pen = CreatePen(PS_SOLID, BufferWidth(pen_width), highlight ? highlight_ : color);
    HGDIOBJ old_pen = SelectObject(hdc, pen);
    HGDIOBJ old_brush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    // The line goes first so that the image, centred on the last point, covers its end. A single
    // point gives the image alone.
    if (count >= 2) Polyline(hdc, points, count);
    DrawBitmap(hdc, points[count - 1], bmp, length, highlight);
    SelectObject(hdc, old_pen);
    SelectObject(hdc, old_brush);
    DeleteObject(pen);
}

bool GraphLibrary::GetSymbolExtent(int32_t symbol_id, RECT& extent) {
    extent = RECT{0, 0, 0, 0};
    TGraphObject* o = Find(kGraphSymbol, symbol_id);
    if (!o) return false;
    // True with an empty extent means that the symbol exists but has nothing to measure; false is
    // kept for an unknown id.
    if (mode_ == 0 || !o->first) return true;
    std::optional<RECT> b = o->first->Bounds(scale_);
    if (!b) return true;
    extent = *b;
    int pen = o->first->WidestPen(scale_);
    // Bounds covers coordinates only, and strokes reach beyond them, so the box grows by the
    // widest pen on each side.
    InflateRect(&extent, pen, pen);
    return true;
}

SIZE GraphLibrary::TextExtent(HDC hdc, int32_t font_id, const std::string& text) {
    SIZE sz{0, 0};
    TGraphObject* o = Find(kGraphFont, font_id);
    if (!hdc || !o || !o->font) return sz;
    LOGFONTW lf = *o->font;
    lf.lfHeight = static_cast<LONG>(std::trunc(lf.lfHeight * scale_));
    // Rotation is removed so that the size is measured along the text itself. The font is
    // temporary and the cached selection is untouched.
    lf.lfEscapement = lf.lfOrientation = 0;
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return sz;
    HGDIOBJ old = SelectObject(hdc, font);
    GetTextExtentPoint32A(hdc, text.data(), static_cast<int>(text.size()), &sz);
    SelectObject(hdc, old);
    DeleteObject(font);
    return sz;
}

int GraphLibrary::StyleReach(int kind, int32_t id) {
    TGraphObject* o = Find(kind, id);
    if (!o) return 0;
    double r = 0;
    if (o->pen) r = std::max(r, std::fabs(double(o->pen->lopnWidth.x)) * scale_ / 2 + 1);
    // An area's outline, drawn with its own pen.
    if (o->brush && kind == kGraphBrush && o->brush->outline_pen_id != id)
        if (TGraphObject* pen = Find(kGraphPen, o->brush->outline_pen_id); pen && pen->pen)
            r = std::max(r, std::fabs(double(pen->pen->lopnWidth.x)) * scale_ / 2 + 1);
    for (const TMetafile* m : {o->first.get(), o->second.get()}) {
        if (!m) continue;
        // The farthest side of the box counts, since a picture need not be centred on its origin.
        // The pen margin is then added, not compared, because strokes extend past the box.
        if (std::optional<RECT> b = m->Bounds(scale_))
            r = std::max({r, std::fabs(double(b->left)), std::fabs(double(b->top)),
                          std::fabs(double(b->right)), std::fabs(double(b->bottom))});
        r += m->WidestPen(scale_) + 1;
    }
    // The limit is tested before the conversion, as a double too large for int has no defined
    // result.
    return r < 1e6 ? static_cast<int>(std::ceil(r)) : 1000000;
}

void GraphLibrary::DrawVertexMarks(HDC hdc, const POINT* points, int count) {
    // Stock objects need no deletion, and putting the former pen and brush back keeps the DC in
    // step with the cached pen_ and brush_.
    HGDIOBJ old_pen = SelectObject(hdc, GetStockObject(BLACK_PEN));
    HGDIOBJ old_brush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    int r = vertex_radius_;
    for (int i = 0; i < count; ++i)
        Ellipse(hdc, points[i].x - r, points[i].y - r, points[i].x + r, points[i].y + r);
    SelectObject(hdc, old_pen);
    SelectObject(hdc, old_brush);
}
