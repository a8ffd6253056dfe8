// The objects behind the GDI handles, and the device context's state.
//
// Invariants: a bitmap's pixels are a cairo RGB24 image surface (the top byte unused); the rows of
// a bottom-up DIB section are stored bottom-up in it, and every drawing into
// such a bitmap goes through a flipping base matrix (dc_object::context) or
// through bitmap_object::row, so callers see the layout they asked for.
// A region is a list of disjoint rectangles in device pixels, in y-x bands.
#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi {

class recorder;

enum class object_kind { pen, brush, font, bitmap, region, dc };

struct gdi_object {
    explicit gdi_object(object_kind k) : kind(k) {}
    virtual ~gdi_object() = default;
    object_kind kind;
    bool stock = false;
    // Pens, brushes and fonts: how many DC states (current or saved) hold the
    // object.  DeleteObject of a held object only marks it; it is freed when
    // the last state lets go, so no DC keeps a dangling handle.
    int holds = 0;
    bool delete_pending = false;
};

// Bookkeeping of the holds above (no-ops for stock objects and null).
void hold(gdi_object* o);
void let_go(gdi_object* o);

struct pen_object : gdi_object {
    pen_object() : gdi_object(object_kind::pen) {}
    LOGPEN lp{};
};

struct brush_object : gdi_object {
    brush_object() : gdi_object(object_kind::brush) {}
    LOGBRUSH lb{};
    // BS_PATTERN: the pattern's pixels (BGRA) and, for monochrome patterns,
    // whether each pixel is set (drawn in the background colour) or clear
    // (drawn in the text colour).
    int pw = 0, ph = 0;
    bool mono = false;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> bits;
};

struct font_object : gdi_object {
    font_object() : gdi_object(object_kind::font) {}
    LOGFONTW lf{};
};

struct bitmap_object : gdi_object {
    bitmap_object();
    ~bitmap_object() override;
    // Whether a pointer is a bitmap that exists: BS_PATTERN brushes carry
    // their bitmap as a number, which may come from a file.
    static bool is_live(const void* p);
    cairo_surface_t* surface = nullptr;  // RGB24
    int width = 0, height = 0;
    int bpp = 32;            // 1 for monochrome bitmaps (pixels black or white)
    bool bottom_up = false;  // a DIB section with positive height
    dc_object* selected_in = nullptr;
    uint32_t number = 0;     // the bitmap's 32-bit handle number, 0 until asked (bitmap_number)

    // Row y of the picture, counted from the top whatever the layout.
    uint32_t* row(int y) const {
        auto* base = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
        int stride = cairo_image_surface_get_stride(surface) / 4;
        return base + static_cast<size_t>(bottom_up ? height - 1 - y : y) * stride;
    }
    // Maps picture coordinates to the surface's for cairo drawing.
    void base_matrix(cairo_matrix_t* m) const;
};

struct region_object : gdi_object {
    region_object() : gdi_object(object_kind::region) {}
    std::vector<RECT> rects;
};

// Drawing state saved by SaveDC.
struct dc_state {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    COLORREF text_color = 0;
    COLORREF bk_color = 0xFFFFFF;
    int bk_mode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int fill_mode = ALTERNATE;
    UINT text_align = 0;
    POINT brush_org{0, 0};
    POINT cur{0, 0};
    int map_mode = MM_TEXT;
    POINT win_org{0, 0}, vp_org{0, 0};
    SIZE win_ext{1, 1}, vp_ext{1, 1};
    bool has_clip = false;
    std::vector<RECT> clip;  // device pixels
};

enum class dc_type { memory, printer, metafile };

struct dc_object : gdi_object {
    dc_object() : gdi_object(object_kind::dc) {}
    ~dc_object() override;

    dc_type type = dc_type::memory;
    HBITMAP bitmap = nullptr;            // memory DCs: the selected bitmap
    HBITMAP default_bitmap = nullptr;    // the 1x1 bitmap a new memory DC holds
    cairo_surface_t* target = nullptr;   // printer and metafile DCs
    cairo_t* cr = nullptr;               // context over the current surface
    int width = 1, height = 1;           // device pixels
    double mm_width = 0, mm_height = 0;  // HORZSIZE and VERTSIZE (0: derived from dpi)
    int dpi = 96;
    std::shared_ptr<recorder> rec;  // the recording DC's log, when set
    dc_state s;
    std::vector<dc_state> saved;
    // The clip last given to cr; context() applies s.clip when it differs.
    bool applied_has_clip = false;
    std::vector<RECT> applied_clip;

    cairo_surface_t* surface() const { return bitmap ? bitmap->surface : target; }
    // The selected bitmap when the DC draws into an image surface (pixel
    // operations need one), else null.
    bitmap_object* image() const { return type == dc_type::memory ? bitmap : nullptr; }

    // The logical-to-device transform of the current map mode.
    double sx() const { return static_cast<double>(s.vp_ext.cx) / s.win_ext.cx; }
    double sy() const { return static_cast<double>(s.vp_ext.cy) / s.win_ext.cy; }
    double dev_x(double x) const { return (x - s.win_org.x) * sx() + s.vp_org.x; }
    double dev_y(double y) const { return (y - s.win_org.y) * sy() + s.vp_org.y; }
    double log_x(double x) const { return (x - s.vp_org.x) / sx() + s.win_org.x; }
    double log_y(double y) const { return (y - s.vp_org.y) / sy() + s.win_org.y; }
    // Makes cr current for the surface and applies the clip.
    cairo_t* context();
    void reset_context();
};

// The flattening tolerance of curves in device pixels (drawing is aliased).
inline constexpr double kCurveTolerance = 0.25;

// Helpers shared by the implementation files.
dc_object* dc_of(HDC hdc);
void set_source_color(cairo_t* cr, COLORREF c);
inline uint32_t to_pixel(COLORREF c) {
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
           (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF from_pixel(uint32_t p) {
    return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}
// The bitwise binary raster operation of a SetROP2 code on two pixels.
uint32_t apply_rop2(int rop2, uint32_t pen, uint32_t dst);
// The bitwise ternary raster operation of a blit code on pattern, source, destination.
uint32_t apply_rop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);
// The brush colour at a device pixel (pattern brushes aligned to the brush origin);
// false when the pixel is not painted (null brush, transparent hatch background).
bool brush_pixel(const dc_object& dc, const brush_object& b, int x, int y, uint32_t& out);
// Cairo source pattern of a brush in the DC's state; null for a null brush.
cairo_pattern_t* brush_pattern(const dc_object& dc, const brush_object& b);
// Region bands.
std::vector<RECT> region_combine(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode);
// Pixel spans of polygons by fill rule; limit (when given) bounds the rows
// and columns computed, so a huge polygon costs only its visible part.
std::vector<RECT> region_from_polygons(const std::vector<std::vector<POINT>>& parts, int mode,
                                       const RECT* limit = nullptr);
RECT region_box(const std::vector<RECT>& rects);

}  // namespace gdi
