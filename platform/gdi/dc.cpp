// Device contexts: creation, state, map modes, object selection and the
// stock objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/recorder.h"

namespace gdi {

namespace {

// Monochrome screens do not exist here; every memory DC is 32-bit.
constexpr int kScreenDpi = 96;

// Setting stock is what keeps hold, let_go and DeleteObject from ever counting or freeing the
// object. The width stays 0, which the drawing code treats as one pixel.
pen_object* make_stock_pen(UINT style, COLORREF color) {
    auto* p = new pen_object;
    p->lp = {style, {0, 0}, color};
    p->stock = true;
    return p;
}

brush_object* make_stock_brush(UINT style, COLORREF color) {
    auto* b = new brush_object;
    b->lb = {style, color, 0};
    b->stock = true;
    return b;
}

font_object* make_stock_font() {
    auto* f = new font_object;
    f->lf.lfHeight = 16;
    f->lf.lfWeight = FW_BOLD;
    const char16_t face[] = u"System";
    // sizeof covers the terminator too: seven char16_t, 14 bytes, so the face name ends up
    // null-terminated.
    std::memcpy(f->lf.lfFaceName, face, sizeof(face));
    f->stock = true;
    return f;
}

gdi_object* stock(int index) {
    // The position in the table is the GDI stock index, so entries must not be moved: SYSTEM_FONT
    // is 13 and lands on the first font. The table is built once, on the first call, and every
    // later caller shares the same objects.
    static gdi_object* objects[20] = {
        make_stock_brush(BS_SOLID, RGB(255, 255, 255)),
        make_stock_brush(BS_SOLID, RGB(192, 192, 192)),
        make_stock_brush(BS_SOLID, RGB(128, 128, 128)),
        make_stock_brush(BS_SOLID, RGB(64, 64, 64)),
        make_stock_brush(BS_SOLID, RGB(0, 0, 0)),
        make_stock_brush(BS_NULL, 0),
        make_stock_pen(PS_SOLID, RGB(255, 255, 255)),
        make_stock_pen(PS_SOLID, 0),
        make_stock_pen(PS_NULL, 0),
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        make_stock_font(),
        nullptr,
        nullptr,
        nullptr,
        make_stock_font(),
        make_stock_brush(BS_SOLID, RGB(255, 255, 255)),
        make_stock_pen(PS_SOLID, 0),
    };
    // An index outside the table gives null, just as the empty slots inside it do.
    if (index < 0 || index >= 20) return nullptr;
    return objects[index];
}

// bpp is only a label: the pixels are 32-bit words whatever it says, so a 1-bit bitmap stores
// whole black or white words. When the allocation fails, cairo returns a surface in an error state
// rather than null, so failure has to be read from the surface's status.
HBITMAP new_bitmap(int w, int h, int bpp) {
    auto* b = new bitmap_object;
    b->width = w;
    b->height = h;
    b->bpp = bpp;
    b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    return b;
}

void fill_opaque(HBITMAP b, uint32_t pixel) {
    // Cairo must finish its pending drawing before the pixels are touched directly, and must be
    // told afterwards that they changed; the flush and the mark belong together.
    cairo_surface_flush(b->surface);
    for (int y = 0; y < b->height; ++y) {
        uint32_t* row = b->row(y);
        for (int x = 0; x < b->width; ++x) row[x] = pixel;
    }
    cairo_surface_mark_dirty(b->surface);
}

}  // namespace

namespace {

// The mutex and the two containers below are function-local statics, so they exist as soon as the
// first bitmap is built, even during static initialisation. The mutex guards both containers, the
// next number and each bitmap's own number.
std::mutex& live_mutex() {
    static std::mutex m;
    return m;
}

std::set<const void*>& live_bitmaps() {
    static std::set<const void*> s;
    return s;
}

// The numbers of the bitmaps that were asked for one (under live_mutex).
// They start high, away from the small numbers of windows, icons and image
// lists, so that a handle of another kind names no bitmap.
constexpr uint32_t kFirstBitmapNumber = 0x40000000u;
std::map<uint32_t, bitmap_object*>& numbered_bitmaps() {
    static std::map<uint32_t, bitmap_object*> m;
    return m;
}
// After 0xFFFFFFFF this wraps to 0, which means "no number"; bitmap_number lifts it back to the
// first valid value before using it.
uint32_t next_bitmap_number = kFirstBitmapNumber;

}  // namespace

// Each bitmap registers its address here, whichever function creates it, which is what lets
// is_live and bitmap_number test a pointer without reading through it.
bitmap_object::bitmap_object() : gdi_object(object_kind::bitmap) {
    std::lock_guard<std::mutex> lock(live_mutex());
    live_bitmaps().insert(this);
}

bitmap_object::~bitmap_object() {
    {
        // Both entries go under one lock, so no other thread can find the number of a bitmap whose
        // address is already gone. The surface is released after the lock, as it is not part of
        // the shared tables.
        std::lock_guard<std::mutex> lock(live_mutex());
        live_bitmaps().erase(this);
        if (number) numbered_bitmaps().erase(number);
    }
    if (surface) cairo_surface_destroy(surface);
}

bool bitmap_object::is_live(const void* p) {
    std::lock_guard<std::mutex> lock(live_mutex());
    return live_bitmaps().count(p) != 0;
}

uint32_t bitmap_number(HBITMAP bitmap) {
    if (!bitmap) return 0;
    std::lock_guard<std::mutex> lock(live_mutex());
    // The address is looked up before anything is read through it, so a handle to a deleted bitmap
    // yields 0 instead of an access to freed memory.
    if (!live_bitmaps().count(bitmap)) return 0;
    if (!bitmap->number) {
        // A number nobody holds; after the last one the count starts over,
        // past the numbers still in use.
        auto& numbers = numbered_bitmaps();
        // The lower bound is tested on every round because the increment can wrap inside the loop:
        // with 0xFFFFFFFF in use, the count goes to 0 and then to 0x40000000, and the search
        // continues from there.
        for (;;) {
            if (next_bitmap_number < kFirstBitmapNumber) next_bitmap_number = kFirstBitmapNumber;
            if (!numbers.count(next_bitmap_number)) break;
            ++next_bitmap_number;
        }
        // The number is kept in the bitmap, so asking again returns the same one; the map entry
        // serves the opposite lookup in bitmap_of_number.
        bitmap->number = next_bitmap_number++;
        numbers[bitmap->number] = bitmap;
    }
    return bitmap->number;
}

HBITMAP bitmap_of_number(uint32_t number) {
    if (!number) return nullptr;
    std::lock_guard<std::mutex> lock(live_mutex());
    auto it = numbered_bitmaps().find(number);
    return it == numbered_bitmaps().end() ? nullptr : it->second;
}

// A bottom-up bitmap is drawn through a flip, y' = height - y. With a height of 10, the top edge y
// = 0 goes to 10 and the bottom edge y = 10 goes to 0, so callers keep using coordinates that
// count from the top.
void bitmap_object::base_matrix(cairo_matrix_t* m) const {
    if (bottom_up)
        cairo_matrix_init(m, 1, 0, 0, -1, 0, height);
    else
        cairo_matrix_init_identity(m);
}

// The order matters: the context goes before the surface it draws on, and selected_in is cleared
// before default_bitmap is deleted, since bitmap may point to that same object. A caller's own
// bitmap survives and can then be deleted or selected elsewhere.
dc_object::~dc_object() {
    if (cr) cairo_destroy(cr);
    if (target) cairo_surface_destroy(target);
    if (bitmap) bitmap->selected_in = nullptr;
    delete default_bitmap;
}

void dc_object::reset_context() {
    if (cr) cairo_destroy(cr);
    cr = nullptr;
}

// Returns the DC's cached cairo context, created on first use, with the current clip applied and
// an empty path. The DC keeps ownership, so callers must not destroy it. Line width, source and
// fill rule stay as the last caller left them, so each drawing call sets what it needs.
cairo_t* dc_object::context() {
    if (!cr) {
        cr = cairo_create(surface());
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        // Curves (round pen ends and joins, ellipses, arcs) become polygons
        // that stay within a quarter of a pixel: without anti-aliasing a
        // pixel is painted by its centre, so finer ones change nothing seen
        // and only cost time.
        cairo_set_tolerance(cr, kCurveTolerance);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_matrix_t m;
        if (bitmap)
            bitmap->base_matrix(&m);
        else
            cairo_matrix_init_identity(&m);
        cairo_set_matrix(cr, &m);
        // A new cairo context has no clip, so the record of what was applied is reset to match;
        // otherwise the comparison below could skip a clip that the new context never received.
        applied_has_clip = false;
        applied_clip.clear();
    }
    // The clip is set again only when it changed since the last call.
    if (s.has_clip != applied_has_clip ||
        (s.has_clip && (s.clip.size() != applied_clip.size() ||
                        !std::equal(s.clip.begin(), s.clip.end(), applied_clip.begin(),
                                    [](const RECT& a, const RECT& b) {
                                        // The sizes are compared before this runs, because
                                        // std::equal with three iterators would read past the end
                                        // of a shorter applied_clip.
                                        return a.left == b.left && a.top == b.top &&
                                               a.right == b.right && a.bottom == b.bottom;
                                    })))) {
        // cairo_clip can only narrow the clip in force, so the old one is removed first. When
        // has_clip is set but the list is empty, the empty path clips everything away, which
        // differs from having no clip at all.
        cairo_reset_clip(cr);
        if (s.has_clip) {
            for (const RECT& r : s.clip)
                cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            cairo_clip(cr);
        }
        applied_has_clip = s.has_clip;
        applied_clip = s.clip;
    }
    cairo_new_path(cr);
    return cr;
}

dc_object* dc_of(HDC hdc) {
    return hdc;
}

// Counts the uses of an object by DC states, current and saved alike. Null and stock objects are
// ignored here and in let_go, so the two stay balanced.
void hold(gdi_object* o) {
    if (o && !o->stock) ++o->holds;
}

void let_go(gdi_object* o) {
    if (!o || o->stock) return;
    // An object is freed here only if DeleteObject was called while it was held. A pen with one
    // hold that is deleted gets delete_pending, and goes away when the DC selects another pen and
    // the count drops from 1 to 0.
    if (--o->holds <= 0 && o->delete_pending) delete o;
}

namespace {

void hold_state(const dc_state& s) {
    hold(s.pen);
    hold(s.brush);
    hold(s.font);
}

void let_go_state(const dc_state& s) {
    let_go(s.pen);
    let_go(s.brush);
    let_go(s.font);
}

}  // namespace

void set_source_color(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

}  // namespace gdi

using namespace gdi;

// Builds a memory DC around a private 1x1 bitmap that the DC owns. The stock pen, brush and font
// are put in without hold, since stock objects are not counted.
HDC CreateCompatibleDC(HDC hdc) {
    auto* dc = new dc_object;
    dc->type = dc_type::memory;
    dc->dpi = hdc ? hdc->dpi : kScreenDpi;
    // The depth of 1 matters beyond this pixel: CreateCompatibleBitmap copies the depth of the
    // selected bitmap, so a fresh memory DC yields monochrome bitmaps until a colour one is
    // selected.
    dc->default_bitmap = new_bitmap(1, 1, 1);
    fill_opaque(dc->default_bitmap, 0xFF000000u);
    dc->bitmap = dc->default_bitmap;
    dc->s.pen = static_cast<HPEN>(stock(BLACK_PEN));
    dc->s.brush = static_cast<HBRUSH>(stock(WHITE_BRUSH));
    dc->s.font = static_cast<HFONT>(stock(SYSTEM_FONT));
    return dc;
}

HDC gdi::CreateScreenDC(int width, int height) {
    HDC dc = CreateCompatibleDC(nullptr);
    // A true-colour 1x1 stands in for the screen's pixels: drawing on the
    // screen DC is not shown anywhere, but its format and size are read.
    HBITMAP b = new_bitmap(1, 1, 32);
    fill_opaque(b, 0xFF000000u);
    // default_bitmap and bitmap both point to the bitmap deleted here, so both must be replaced
    // before the DC is used again.
    delete dc->default_bitmap;
    dc->default_bitmap = b;
    dc->bitmap = b;
    // These are the screen's dimensions, not those of the 1x1 bitmap, and are what GetDeviceCaps
    // and the fixed map modes work from. At least 1 keeps the extents taken from them nonzero.
    dc->width = std::max(1, width);
    dc->height = std::max(1, height);
    return dc;
}

BOOL DeleteDC(HDC hdc) {
    if (!hdc) return FALSE;
    // Every saved level holds its own objects, so all levels are released along with the current
    // state; objects waiting for deletion are freed at this point if no other DC holds them.
    let_go_state(hdc->s);
    for (const dc_state& st : hdc->saved) let_go_state(st);
    delete hdc;
    return TRUE;
}

int SaveDC(HDC hdc) {
    if (!hdc) return 0;
    // The copy refers to the same pen, brush and font as the current state, so each gets a second
    // hold. The selected bitmap is a member of the DC and not of the state, so saving and
    // restoring leave it alone. The returned level counts from 1.
    hdc->saved.push_back(hdc->s);
    hold_state(hdc->s);
    return static_cast<int>(hdc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
    if (!hdc) return FALSE;
    int n = static_cast<int>(hdc->saved.size());
    // A negative value counts back from the newest level: with three saved, -1 gives 3 and -3
    // gives 1. Zero stays 0 and is refused by the next test.
    int level = saved < 0 ? n + 1 + saved : saved;
    if (level < 1 || level > n) return FALSE;
    let_go_state(hdc->s);
    hdc->s = hdc->saved[level - 1];  // its holds pass to the current state
    // Levels above the restored one are discarded and must give up their holds. Restoring level 1
    // of 3 releases saved[1] and saved[2], but not saved[0], whose holds the current state has
    // taken over.
    for (int i = level; i < n; ++i) let_go_state(hdc->saved[i]);
    hdc->saved.resize(level - 1);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
    if (!hdc) return 0;
    // A physical size given for the device wins; otherwise it follows from the resolution. 1920
    // pixels at 96 dpi give 1920 * 25.4 / 96 = 508 mm.
    auto mm = [&](int px, double given) {
        return given > 0 ? static_cast<int>(std::lround(given))
                         : static_cast<int>(std::lround(px * 25.4 / hdc->dpi));
    };
    switch (index) {
        case HORZRES:
            return hdc->width;
        case VERTRES:
            return hdc->height;
        case HORZSIZE:
            return mm(hdc->width, hdc->mm_width);
        case VERTSIZE:
            return mm(hdc->height, hdc->mm_height);
        case BITSPIXEL:
            return hdc->bitmap ? hdc->bitmap->bpp : 32;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return hdc->dpi;
    }
    return 0;
}

HGDIOBJ GetStockObject(int index) {
    return stock(index);
}

DWORD GetObjectType(HGDIOBJ obj) {
    if (!obj) return 0;
    switch (obj->kind) {
        case object_kind::pen:
            return OBJ_PEN;
        case object_kind::brush:
            return OBJ_BRUSH;
        case object_kind::font:
            return OBJ_FONT;
        case object_kind::bitmap:
            return OBJ_BITMAP;
        case object_kind::region:
            return OBJ_REGION;
        case object_kind::dc:
            return static_cast<dc_object*>(obj)->type == dc_type::memory ? OBJ_MEMDC : OBJ_DC;
    }
    return 0;
}

// Puts an object into the DC and returns the one it replaces. Pens, brushes and fonts are tracked
// by hold counts, bitmaps by selected_in, and a region goes to the clip instead.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    if (!hdc || !obj) return nullptr;
    HGDIOBJ old = nullptr;
    switch (obj->kind) {
        case object_kind::pen:
            old = hdc->s.pen;
            // The new object is held before the old one is let go, here and for brushes and fonts.
            // Reselecting a pen that is waiting for deletion then takes its count from 1 to 2 and
            // back to 1; the other order would reach 0 and free it while in use.
            hold(obj);
            hdc->s.pen = static_cast<HPEN>(obj);
            let_go(old);
            break;
        case object_kind::brush:
            old = hdc->s.brush;
            hold(obj);
            hdc->s.brush = static_cast<HBRUSH>(obj);
            let_go(old);
            break;
        case object_kind::font:
            old = hdc->s.font;
            hold(obj);
            hdc->s.font = static_cast<HFONT>(obj);
            let_go(old);
            break;
        case object_kind::bitmap: {
            auto* b = static_cast<HBITMAP>(obj);
            if (hdc->type != dc_type::memory) return nullptr;
            // A bitmap can be in one DC at a time; selecting it again into the same DC is allowed.
            if (b->selected_in && b->selected_in != hdc) return nullptr;
            old = hdc->bitmap;
            // Cleared before the new bitmap is marked, so that reselecting the same bitmap leaves
            // its selected_in set.
            hdc->bitmap->selected_in = nullptr;
            hdc->bitmap = b;
            b->selected_in = hdc;
            hdc->width = b->width;
            hdc->height = b->height;
            // The cached context still draws on the previous bitmap's surface. Dropping it makes
            // the next context() call start on the new surface with that bitmap's base matrix and
            // the clip applied again.
            hdc->reset_context();
            break;
        }
        case object_kind::region:
            // For a region the result is SelectClipRgn's return code cast to a handle, not a
            // previous object, so it must not be dereferenced or selected back.
            return reinterpret_cast<HGDIOBJ>(
                static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(obj))));
        case object_kind::dc:
            return nullptr;
    }
    return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    if (!hdc) return nullptr;
    switch (type) {
        case OBJ_PEN:
            return hdc->s.pen;
        case OBJ_BRUSH:
            return hdc->s.brush;
        case OBJ_FONT:
            return hdc->s.font;
        case OBJ_BITMAP:
            return hdc->bitmap;
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ obj) {
    if (!obj) return FALSE;
    // Deleting a stock object reports success and does nothing, so callers need not tell stock
    // objects from their own.
    if (obj->stock) return TRUE;
    if (obj->kind == object_kind::dc) return FALSE;
    // A selected bitmap is refused outright, whereas a held pen, brush or font is accepted and
    // freed later by let_go. The caller must select another bitmap first and then delete again.
    if (obj->kind == object_kind::bitmap && static_cast<HBITMAP>(obj)->selected_in) return FALSE;
    if (obj->holds > 0) {
        obj->delete_pending = true;
        return TRUE;
    }
    delete obj;
    return TRUE;
}

int GetObjectW(HGDIOBJ obj, int size, void* out) {
    if (!obj) return 0;
    // With no buffer the result is the size needed; with a buffer that is too small nothing is
    // written and the result is 0, so no structure is ever copied in part.
    auto put = [&](const void* v, int n) {
        if (!out) return n;
        if (size < n) return 0;
        std::memcpy(out, v, n);
        return n;
    };
    switch (obj->kind) {
        case object_kind::pen:
            return put(&static_cast<HPEN>(obj)->lp, sizeof(LOGPEN));
        case object_kind::brush:
            return put(&static_cast<HBRUSH>(obj)->lb, sizeof(LOGBRUSH));
        case object_kind::font:
            return put(&static_cast<HFONT>(obj)->lf, sizeof(LOGFONTW));
        case object_kind::bitmap: {
            auto* b = static_cast<HBITMAP>(obj);
            BITMAP bm{0,
                      b->width,
                      b->height,
                      b->width * 4,
                      1,
                      static_cast<WORD>(b->bpp),
                      b->bottom_up ? static_cast<void*>(b->row(b->height - 1))
                                   : static_cast<void*>(b->row(0))};
            // The caller's size picks the structure: room for a DIBSECTION gets the full
            // description of a 32-bit bitmap, anything less gets only the BITMAP. This holds for a
            // null buffer too, so the size reported back depends on the size passed in.
            if (size >= static_cast<int>(sizeof(DIBSECTION)) && b->bpp == 32) {
                DIBSECTION ds{};
                ds.dsBm = bm;
                ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
                ds.dsBmih.biWidth = b->width;
                // The sign carries the row order, as in CreateDIBSection: positive for bottom-up,
                // negative for top-down.
                ds.dsBmih.biHeight = b->bottom_up ? b->height : -b->height;
                ds.dsBmih.biPlanes = 1;
                ds.dsBmih.biBitCount = 32;
                ds.dsBmih.biCompression = BI_RGB;
                // The cast makes the product unsigned. The largest bitmap the create functions
                // allow, 32767 x 32767, needs 4294705156 bytes, which fits 32 unsigned bits but
                // not a signed int.
                ds.dsBmih.biSizeImage = static_cast<DWORD>(b->width) * b->height * 4;
                return put(&ds, sizeof(DIBSECTION));
            }
            return put(&bm, sizeof(BITMAP));
        }
        default:
            return 0;
    }
}

// ---- state ----------------------------------------------------------------

#define NORV_GDI_SETTER(Set, Get, type, field) \
    type Set(HDC hdc, type v) {                \
        if (!hdc) return 0;                    \
        type old = hdc->s.field;               \
        hdc->s.field = v;                      \
        return old;                            \
    }                                          \
    type Get(HDC hdc) {                        \
        return hdc ? hdc->s.field : 0;         \
    }

// Each setter returns the value it replaces, so callers can put it back, and stores the new one
// unchecked. A null DC gives 0, which cannot be told from a real 0 such as black.
NORV_GDI_SETTER(SetTextColor, GetTextColor, COLORREF, text_color)
NORV_GDI_SETTER(SetBkColor, GetBkColor, COLORREF, bk_color)
NORV_GDI_SETTER(SetBkMode, GetBkMode, int, bk_mode)
NORV_GDI_SETTER(SetROP2, GetROP2, int, rop2)
NORV_GDI_SETTER(SetPolyFillMode, GetPolyFillMode, int, fill_mode)
NORV_GDI_SETTER(SetTextAlign, GetTextAlign, UINT, text_align)
#undef NORV_GDI_SETTER

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
    if (!hdc) return FALSE;
    if (old) *old = hdc->s.brush_org;
    hdc->s.brush_org = {x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, POINT* out) {
    if (!hdc || !out) return FALSE;
    *out = hdc->s.brush_org;
    return TRUE;
}

// ---- map modes ------------------------------------------------------------

namespace {

// Fixed modes map the device's physical size: a logical unit is a tenth or a
// hundredth of a millimetre (or of an inch, or a twip), y pointing up.
void apply_fixed_mode(HDC hdc, double units_per_mm) {
    // The sizes are whole millimetres, so a tiny surface can round to 0: one pixel at 96 dpi is
    // 0.26 mm. The floor of 1 keeps the window extent, a divisor in the mapping, from becoming
    // zero.
    int hs = GetDeviceCaps(hdc, HORZSIZE), vs = GetDeviceCaps(hdc, VERTSIZE);
    if (hs <= 0) hs = 1;
    if (vs <= 0) vs = 1;
    // For a surface 1920 pixels wide, 508 mm at 10 units per mm gives a window extent of 5080 over
    // a viewport of 1920. The negative viewport height is what turns the y axis upwards.
    hdc->s.win_ext = {static_cast<LONG>(std::lround(hs * units_per_mm)),
                      static_cast<LONG>(std::lround(vs * units_per_mm))};
    hdc->s.vp_ext = {hdc->width, -hdc->height};
}

// MM_ISOTROPIC keeps one unit equally long on both axes: the viewport extent
// of the axis that would stretch more is shrunk.
void fix_isotropic(HDC hdc) {
    if (hdc->s.map_mode != MM_ISOTROPIC) return;
    dc_state& s = hdc->s;
    // These are device pixels per logical unit on each axis. With a window of 100 x 100 and a
    // viewport of 200 x -100 they are 2 and 1, so the viewport width shrinks to 100 and the height
    // stays at -100. Signs are kept, so axis directions survive. The window extents must not be
    // zero.
    double ax = std::fabs(static_cast<double>(s.vp_ext.cx) / s.win_ext.cx);
    double ay = std::fabs(static_cast<double>(s.vp_ext.cy) / s.win_ext.cy);
    if (ax > ay) {
        double v = ay * std::abs(s.win_ext.cx);
        s.vp_ext.cx = static_cast<LONG>(std::lround(s.vp_ext.cx < 0 ? -v : v));
    } else if (ay > ax) {
        double v = ax * std::abs(s.win_ext.cy);
        s.vp_ext.cy = static_cast<LONG>(std::lround(s.vp_ext.cy < 0 ? -v : v));
    }
    // A very small scale can round an extent to 0, which would make the mapping impossible to
    // invert.
    if (s.vp_ext.cx == 0) s.vp_ext.cx = 1;
    if (s.vp_ext.cy == 0) s.vp_ext.cy = 1;
}

}  // namespace

int SetMapMode(HDC hdc, int mode) {
    // 0 signals failure and cannot be mistaken for a mode, since MM_TEXT is 1.
    if (!hdc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    int old = hdc->s.map_mode;
    hdc->s.map_mode = mode;
    switch (mode) {
        case MM_TEXT:
            hdc->s.win_ext = {1, 1};
            hdc->s.vp_ext = {1, 1};
            break;
        case MM_LOMETRIC:
            apply_fixed_mode(hdc, 10);
            break;
        case MM_HIMETRIC:
            apply_fixed_mode(hdc, 100);
            break;
        case MM_LOENGLISH:
            apply_fixed_mode(hdc, 100 / 25.4);
            break;
        case MM_HIENGLISH:
            apply_fixed_mode(hdc, 1000 / 25.4);
            break;
        case MM_TWIPS:
            // At 96 dpi a twip mapping comes to 15 units per pixel: 508 mm * 1440 / 25.4 is 28800
            // units over 1920 pixels.
            apply_fixed_mode(hdc, 1440 / 25.4);
            break;
        case MM_ISOTROPIC:
            // Coming from a fixed mode or MM_TEXT, the scale starts at a tenth of a millimetre.
            // Coming from a scalable mode, the extents the caller has set are kept.
            if (old != MM_ISOTROPIC && old != MM_ANISOTROPIC) {
                apply_fixed_mode(hdc, 10);
                fix_isotropic(hdc);
            }
            break;
        // The extents carry over from the previous mode, so its scale stays in force until the
        // caller sets others.
        case MM_ANISOTROPIC:
            break;
    }
    return old;
}

int GetMapMode(HDC hdc) {
    return hdc ? hdc->s.map_mode : 0;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
    if (!hdc) return FALSE;
    if (old) *old = hdc->s.win_org;
    hdc->s.win_org = {x, y};
    return TRUE;
}

BOOL GetWindowOrgEx(HDC hdc, POINT* out) {
    if (!hdc || !out) return FALSE;
    *out = hdc->s.win_org;
    return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
    if (!hdc) return FALSE;
    if (old) *old = hdc->s.vp_org;
    hdc->s.vp_org = {x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, POINT* out) {
    if (!hdc || !out) return FALSE;
    *out = hdc->s.vp_org;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    if (!hdc) return FALSE;
    if (old) *old = hdc->s.vp_org;
    hdc->s.vp_org.x += dx;
    hdc->s.vp_org.y += dy;
    return TRUE;
}

// Extents change only in the two scalable modes, as in GDI.
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
    if (!hdc) return FALSE;
    if (old) *old = hdc->s.win_ext;
    // In the other modes the call succeeds but changes nothing, and old still receives the extent
    // in force.
    if (hdc->s.map_mode != MM_ISOTROPIC && hdc->s.map_mode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    hdc->s.win_ext = {x, y};
    // The shrunken viewport is stored, and a later window extent does not bring back what was cut.
    // In MM_ISOTROPIC, callers therefore set the window extent first and the viewport extent after
    // it.
    fix_isotropic(hdc);
    return TRUE;
}

BOOL GetWindowExtEx(HDC hdc, SIZE* out) {
    if (!hdc || !out) return FALSE;
    *out = hdc->s.win_ext;
    return TRUE;
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
    if (!hdc) return FALSE;
    if (old) *old = hdc->s.vp_ext;
    if (hdc->s.map_mode != MM_ISOTROPIC && hdc->s.map_mode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    hdc->s.vp_ext = {x, y};
    fix_isotropic(hdc);
    return TRUE;
}

BOOL GetViewportExtEx(HDC hdc, SIZE* out) {
    if (!hdc || !out) return FALSE;
    *out = hdc->s.vp_ext;
    return TRUE;
}

BOOL LPtoDP(HDC hdc, POINT* p, int count) {
    // A null array is accepted when there is nothing to convert.
    if (!hdc || (!p && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) {
        p[i] = {static_cast<LONG>(std::lround(hdc->dev_x(p[i].x))),
                static_cast<LONG>(std::lround(hdc->dev_y(p[i].y)))};
    }
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* p, int count) {
    if (!hdc || (!p && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) {
        // Points are converted in place and rounded to whole units, so going to device coordinates
        // and back need not return the starting value when several logical units share a pixel.
        p[i] = {static_cast<LONG>(std::lround(hdc->log_x(p[i].x))),
                static_cast<LONG>(std::lround(hdc->log_y(p[i].y)))};
    }
    return TRUE;
}

// ---- pens and brushes -----------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
    LOGPEN lp{static_cast<UINT>(style), {width, 0}, color};
    return CreatePenIndirect(&lp);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    // The style is unsigned, so a negative one passed to CreatePen arrives as a huge number and is
    // refused here as well.
    if (!pen || pen->lopnStyle > PS_INSIDEFRAME) return nullptr;
    auto* p = new pen_object;
    p->lp = *pen;
    if (p->lp.lopnWidth.x < 0) p->lp.lopnWidth.x = 0;
    return p;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    // Both bounds are tested while the value is still signed, before it is cast for lbHatch.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    LOGBRUSH lb{BS_HATCHED, color, static_cast<uintptr_t>(hatch)};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return nullptr;
    // The pixels are copied into the brush, so the bitmap may be changed or deleted afterwards
    // without affecting it.
    auto* b = new brush_object;
    b->lb = {BS_PATTERN, 0, 0};
    b->pw = bitmap->width;
    b->ph = bitmap->height;
    b->mono = bitmap->bpp == 1;
    cairo_surface_flush(bitmap->surface);
    for (int y = 0; y < b->ph; ++y) {
        const uint32_t* row = bitmap->row(y);
        for (int x = 0; x < b->pw; ++x) {
            b->pixels.push_back(row[x]);
            // The top byte is masked off because opaque black is stored as 0xFF000000, which would
            // otherwise count as a set bit. Any colour but black gives 1; brush_pixel reads these
            // bits only for a monochrome pattern.
            b->bits.push_back((row[x] & 0xFFFFFF) != 0 ? 1 : 0);
        }
    }
    return b;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) return nullptr;
    if (brush->lbStyle == BS_PATTERN) {
        // For a pattern, lbHatch carries a bitmap handle. It is checked against the live bitmaps
        // before CreatePatternBrush reads through it, so a deleted bitmap gives null.
        if (!bitmap_object::is_live(reinterpret_cast<const void*>(brush->lbHatch))) return nullptr;
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    }
    if (brush->lbStyle == BS_HATCHED && brush->lbHatch > HS_DIAGCROSS) return nullptr;
    if (brush->lbStyle > BS_PATTERN) return nullptr;
    auto* b = new brush_object;
    b->lb = *brush;
    return b;
}

// ---- bitmaps --------------------------------------------------------------

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    // The depth follows the bitmap selected in the DC, so a memory DC that still has its default
    // bitmap gives a 1-bit result, while a screen DC or no DC gives 32.
    int bpp = hdc && hdc->bitmap ? hdc->bitmap->bpp : 32;
    HBITMAP b = new_bitmap(width, height, bpp);
    if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) {
        delete b;
        return nullptr;
    }
    fill_opaque(b, 0xFF000000u);
    return b;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || planes != 1) return nullptr;
    if (bpp != 1 && bpp != 32) return nullptr;
    HBITMAP b = new_bitmap(width, height, static_cast<int>(bpp));
    fill_opaque(b, 0xFF000000u);
    if (bits) {
        const auto* src = static_cast<const uint8_t*>(bits);
        cairo_surface_flush(b->surface);
        if (bpp == 1) {
            // Rows of 1-bit input are padded to 16 bits: a width of 16 takes 2 bytes and a width
            // of 17 takes 4.
            int row_bytes = ((width + 15) / 16) * 2;
            for (int y = 0; y < height; ++y) {
                uint32_t* row = b->row(y);
                for (int x = 0; x < width; ++x) {
                    // The most significant bit is the leftmost pixel: x = 10 reads byte 1 of the
                    // row, shifted right by 5.
                    bool set = (src[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
                    row[x] = set ? 0xFFFFFFFFu : 0xFF000000u;
                }
            }
        } else {
            for (int y = 0; y < height; ++y) {
                uint32_t* row = b->row(y);
                std::memcpy(row, src + static_cast<size_t>(y) * width * 4, width * 4);
                // The source's top byte is overwritten, so stored pixels are opaque whatever the
                // caller left there.
                for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;
            }
        }
        cairo_surface_mark_dirty(b->surface);
    }
    return b;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, void*, DWORD) {
    if (!info) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Only uncompressed 32-bit sections are made. The height may be negative, and its lower bound
    // also keeps std::abs within range.
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biWidth > 32767 || h.biHeight > 32767 || h.biHeight < -32767)
        return nullptr;
    HBITMAP b = new_bitmap(h.biWidth, std::abs(h.biHeight), 32);
    if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) {
        delete b;
        return nullptr;
    }
    b->bottom_up = h.biHeight > 0;
    fill_opaque(b, 0xFF000000u);
    // The pointer leads into the surface's own memory, so it lasts only as long as the bitmap and
    // the caller must not free it.
    if (bits) *bits = cairo_image_surface_get_data(b->surface);
    return b;
}

BOOL GdiFlush() {
    return TRUE;
}
