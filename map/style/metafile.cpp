/*
 * Turns a stored picture into typed drawing records and back, and paints those records with GDI
 * along a line, at points or as a tiled area fill. TMetafile::Read asks CreateMetaRecord for an
 * object per stored function code and lets it parse its own body; Size and Write mirror that
 * layout. The three draw methods clone a record, scale it, move it into place and call Draw, so
 * the stored picture is left unchanged. Selection records draw nothing: they change the pen or
 * brush held by the shared meta_draw_context, which makes record order significant. That context
 * puts the DC's former pen and brush back when it is destroyed.
 */
#include "map/style/metafile.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/picture_bitmap.h"
#include "platform/image/picture.h"

using NorvMap::byte_reader;

namespace {

// Truncates toward zero, so coordinates shrink toward the origin alike on both sides: 7 and -7 at
// scale 0.5 give 3 and -3.
int32_t trunc_scaled(int32_t v, double s) {
    return static_cast<int32_t>(std::trunc(v * s));
}
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t round_away(double v) {
    return static_cast<int32_t>(std::round(v));
}

// Takes ten bytes, and the field order is the file format. The widths are read as signed 16-bit
// values, so a stored 0xFFFF becomes -1.
LOGPEN read_pen16(byte_reader& in) {
    LOGPEN p{};
    p.lopnStyle = in.u16();
    p.lopnWidth.x = in.i16();
    p.lopnWidth.y = in.i16();
    p.lopnColor = in.u32();
    return p;
}

LOGBRUSH read_brush16(byte_reader& in) {
    LOGBRUSH b{};
    b.lbStyle = in.u16();
    b.lbColor = in.u32();
    // The cast through intptr_t sign-extends the 16-bit hatch to pointer width before it becomes
    // unsigned; write_brush16 keeps the low 16 bits, so the value survives a round trip.
    b.lbHatch = static_cast<uintptr_t>(static_cast<intptr_t>(in.i16()));
    return b;
}

// Mirrors read_pen16 and advances the caller's pointer by ten bytes. Width values keep their low
// 16 bits, so 40000 would read back as -25536.
void write_pen16(uint8_t*& p, const LOGPEN& pen) {
    NorvMap::put_u16(p, static_cast<uint16_t>(pen.lopnStyle));
    NorvMap::put_u16(p, static_cast<uint16_t>(pen.lopnWidth.x));
    NorvMap::put_u16(p, static_cast<uint16_t>(pen.lopnWidth.y));
    NorvMap::put_u32(p, pen.lopnColor);
}

void write_brush16(uint8_t*& p, const LOGBRUSH& b) {
    NorvMap::put_u16(p, static_cast<uint16_t>(b.lbStyle));
    NorvMap::put_u32(p, b.lbColor);
    NorvMap::put_u16(p, static_cast<uint16_t>(b.lbHatch));
}

// The size passed in counts these six head bytes as well as the body; TMetaStretchBlt::Read relies
// on that when it works out the image length.
uint8_t* write_head(uint8_t* p, uint32_t size, uint16_t type) {
    NorvMap::put_u32(p, size);
    NorvMap::put_u16(p, type);
    return p;
}

// Which side of the line through (x, y) with direction (dx, dy) a point lies on.
double side(double x, double y, double dx, double dy, double px, double py) {
    // Positive on one side, negative on the other and zero on the line. For direction (1, 0)
    // through the origin, the point (0, -5) gives 5 and (0, 5) gives -5. The value grows with the
    // length of the direction, so use its sign or a ratio, not the number as a distance.
    return dx * (y - py) - dy * (x - px);
}

// Turns about the origin so that the x axis ends up pointing along (dx, dy). With direction (3, 4)
// and len 5, the point (10, 0) becomes (6, 8). len must be the non-zero length of the direction;
// the callers check this first.
MetaPoint rotate_point(MetaPoint p, double dx, double dy, double len) {
    return {round_away((p.x * dx - p.y * dy) / len), round_away((p.x * dy + p.y * dx) / len)};
}

RECT box_of(const MetaPoint* pts, size_t n, double scale) {
    RECT r{};
    for (size_t i = 0; i < n; ++i) {
        LONG x = trunc_scaled(pts[i].x, scale), y = trunc_scaled(pts[i].y, scale);
        // The first point seeds the box; starting from the zero rectangle would wrongly pull the
        // origin into it. With no points the zero rectangle is returned.
        if (i == 0) {
            r = {x, y, x, y};
        } else {
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            r.right = std::max(r.right, x);
            r.bottom = std::max(r.bottom, y);
        }
    }
    return r;
}

RECT union_rect(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace

// ---- drawing context --------------------------------------------------------

meta_draw_context::meta_draw_context(HDC dc, double s, bool bg)
    : hdc(dc),
      scale(s),
      background(bg),
      old_pen_(GetCurrentObject(dc, OBJ_PEN)),
      old_brush_(GetCurrentObject(dc, OBJ_BRUSH)) {}

// The former pen and brush go back first, because GDI does not delete an object properly while it
// is selected into a DC.
meta_draw_context::~meta_draw_context() {
    SelectObject(hdc, old_pen_);
    SelectObject(hdc, old_brush_);
    for (HGDIOBJ o : created_) DeleteObject(o);
}

// A created pen stays alive until the context is destroyed, even after another replaces it. If
// creation fails, the previous pen remains selected and drawing goes on with it.
void meta_draw_context::select_pen(const LOGPEN& pen) {
    if (HPEN p = CreatePenIndirect(&pen)) {
        SelectObject(hdc, p);
        created_.push_back(p);
    }
}

void meta_draw_context::select_brush(const LOGBRUSH& brush) {
    if (HBRUSH b = CreateBrushIndirect(&brush)) {
        SelectObject(hdc, b);
        created_.push_back(b);
    }
}

// ---- records ------------------------------------------------------------------

bool TMetaRecord::HitTest(MetaPoint p, int tolerance) const {
    // Tests the unscaled bounding box, not the outline itself, widened by the tolerance with its
    // edges included. A record without a box cannot be hit.
    std::optional<RECT> b = Bounds(1.0);
    if (!b) return false;
    return p.x >= b->left - tolerance && p.x <= b->right + tolerance && p.y >= b->top - tolerance &&
           p.y <= b->bottom + tolerance;
}

std::unique_ptr<TMetaRecord> TMetaSelectObject::Clone() const {
    return std::make_unique<TMetaSelectObject>(*this);
}

// Eight bytes are the head and the selector word. A pen alone gives 18, a brush alone 16 and both
// together 26.
uint32_t TMetaSelectObject::Size() const {
    return 8 + (pen ? 10 : 0) + (brush ? 8 : 0);
}

uint8_t* TMetaSelectObject::Write(uint8_t* p) const {
    p = write_head(p, Size(), kType);
    // The selector is 0 for a pen, 1 for a brush, 2 for both and 0xFFFF for neither; Read tests
    // its bits to undo this.
    uint16_t selector = pen && brush ? 2 : pen ? 0 : brush ? 1 : 0xFFFF;
    NorvMap::put_u16(p, selector);
    if (pen) write_pen16(p, *pen);
    if (brush) write_brush16(p, *brush);
    return p;
}

void TMetaSelectObject::Read(byte_reader& in, uint32_t) {
    uint16_t selector = in.u16();
    pen.reset();
    brush.reset();
    if (!(selector & 1)) pen = read_pen16(in);
    // The subtraction is done in int, so selector 0 becomes -1, whose bit 1 is set, and no brush
    // is read. Selectors 1 and 2 give 0 and 1, bit 1 clear, and read one. 0xFFFF is odd and gives
    // 0xFFFE, so it reads neither pen nor brush.
    if (((selector - 1) & 2) == 0) brush = read_brush16(in);
}

// The pen width follows the horizontal factor alone. A result of zero or less becomes 1: width 3
// at 0.2 truncates to 0 and is stored as 1.
void TMetaSelectObject::Scale(double sx, double) {
    if (!pen) return;
    auto w = static_cast<int16_t>(static_cast<int32_t>(std::trunc(pen->lopnWidth.x * sx)));
    pen->lopnWidth.x = w <= 0 ? 1 : w;
}

// Selects into the context and paints nothing. The record itself is untouched, since colour and
// width are changed on local copies.
void TMetaSelectObject::Draw(meta_draw_context& ctx) const {
    if (pen) {
        LOGPEN p = *pen;
        if (ctx.scale != 1)
            p.lopnWidth.x =
                static_cast<int16_t>(static_cast<int32_t>(std::trunc(p.lopnWidth.x * ctx.scale)));
        // In background mode the shapes that follow are painted in the DC's background colour,
        // which gives a silhouette of the picture.
        if (ctx.background) p.lopnColor = GetBkColor(ctx.hdc);
        ctx.select_pen(p);
    }
    if (brush) {
        LOGBRUSH b = *brush;
        if (ctx.background) b.lbColor = GetBkColor(ctx.hdc);
        ctx.select_brush(b);
    }
}

std::unique_ptr<TMetaRecord> TMetaPolyline::Clone() const {
    return std::make_unique<TMetaPolyline>(*this);
}

// Eight bytes for head and point count, then four per point: three points take 20.
uint32_t TMetaPolyline::Size() const {
    return 8 + 4 * static_cast<uint32_t>(points.size());
}

uint8_t* TMetaPolyline::Write(uint8_t* p) const {
    // Type() rather than a constant lets derived shapes share this method and still store their
    // own function code.
    p = write_head(p, Size(), Type());
    NorvMap::put_u16(p, static_cast<uint16_t>(points.size()));
    for (const MetaPoint& q : points) {
        NorvMap::put_u16(p, static_cast<uint16_t>(q.x));
        NorvMap::put_u16(p, static_cast<uint16_t>(q.y));
    }
    return p;
}

void TMetaPolyline::Read(byte_reader& in, uint32_t) {
    uint16_t n = in.u16();
    points.clear();
    // Checks for four bytes per point before allocating, so a damaged count leaves the list empty
    // instead of filling it with points that were not there.
    if (!in.need(4u * n)) return;
    points.resize(n);
    for (MetaPoint& q : points) {
        q.x = in.i16();
        q.y = in.i16();
    }
}

// Covers the points alone, without pen width; DrawAlongLine adds that margin itself. An empty list
// yields no box rather than a box at the origin.
std::optional<RECT> TMetaPolyline::Bounds(double scale) const {
    if (points.empty()) return std::nullopt;
    return box_of(points.data(), points.size(), scale);
}

void TMetaPolyline::ClipHalfPlane(double x, double y, double dx, double dy) {
    if (points.size() < 2) return;
    std::vector<MetaPoint> in = points;
    // Repeating the first point lets the closing edge be cut like the others. An open line has no
    // such edge and must not gain one.
    if (closed()) in.push_back(in.front());
    std::vector<MetaPoint> out;
    for (size_t i = 0; i < in.size(); ++i) {
        double fi = side(x, y, dx, dy, in[i].x, in[i].y);
        if (i > 0) {
            double fp = side(x, y, dx, dy, in[i - 1].x, in[i - 1].y);
            // A change of side inserts the crossing before the current point, which keeps the
            // outline in order. The second test keeps the division below from having a zero
            // divisor.
            if ((fp >= 0) != (fi >= 0) && fp != fi) {
                double t = fp / (fp - fi);
                out.push_back({round_away(in[i - 1].x + t * (in[i].x - in[i - 1].x)),
                               round_away(in[i - 1].y + t * (in[i].y - in[i - 1].y))});
            }
        }
        if (fi >= 0) out.push_back(in[i]);
    }
    // With no point on the kept side the list becomes empty, and Draw then paints nothing.
    points = std::move(out);
}

void TMetaPolyline::Offset(int32_t dx, int32_t dy) {
    for (MetaPoint& p : points) {
        p.x += dx;
        p.y += dy;
    }
}

void TMetaPolyline::Rotate(double dx, double dy) {
    double len = std::sqrt(dx * dx + dy * dy);
    // A zero direction has no angle and would divide by zero, so the shape keeps its orientation.
    if (len == 0) return;
    for (MetaPoint& p : points) p = rotate_point(p, dx, dy, len);
}

// A negative sy mirrors the shape vertically; the drawing methods of TMetafile use this through
// y_sign_scale.
void TMetaPolyline::Scale(double sx, double sy) {
    for (MetaPoint& p : points) {
        p.x = trunc_scaled(p.x, sx);
        p.y = trunc_scaled(p.y, sy);
    }
}

std::vector<POINT> TMetaPolyline::device_points(double scale) const {
    std::vector<POINT> out;
    for (const MetaPoint& p : points) {
        POINT q{trunc_scaled(p.x, scale), trunc_scaled(p.y, scale)};
        // Drops a point that lands on its predecessor after scaling. (0, 0) and (3, 2) at scale
        // 0.1 both become (0, 0), leaving one point, which Draw paints as a pixel.
        if (out.empty() || out.back().x != q.x || out.back().y != q.y) out.push_back(q);
    }
    return out;
}

// An index out of range returns a default MetaPoint, and MoveHandle ignores such an index, so
// callers need no check of their own.
MetaPoint TMetaPolyline::GetHandle(int i) const {
    return i >= 0 && i < static_cast<int>(points.size()) ? points[i] : MetaPoint{};
}

void TMetaPolyline::MoveHandle(int i, MetaPoint p) {
    if (i >= 0 && i < static_cast<int>(points.size())) points[i] = p;
}

void TMetaPolyline::Draw(meta_draw_context& ctx) const {
    std::vector<POINT> pts = device_points(ctx.scale);
    // GDI needs two points for a line, so a shape that has shrunk to one point is set as a single
    // black pixel to stay visible.
    if (pts.size() >= 2)
        Polyline(ctx.hdc, pts.data(), static_cast<int>(pts.size()));
    else if (pts.size() == 1)
        SetPixel(ctx.hdc, pts[0].x, pts[0].y, 0);
}

std::unique_ptr<TMetaRecord> TMetaPolygon::Clone() const {
    return std::make_unique<TMetaPolygon>(*this);
}

// Same collapse rules as the polyline, but GDI closes the outline and fills it with the selected
// brush.
void TMetaPolygon::Draw(meta_draw_context& ctx) const {
    std::vector<POINT> pts = device_points(ctx.scale);
    if (pts.size() >= 2)
        Polygon(ctx.hdc, pts.data(), static_cast<int>(pts.size()));
    else if (pts.size() == 1)
        SetPixel(ctx.hdc, pts[0].x, pts[0].y, 0);
}

std::unique_ptr<TMetaRecord> TMetaRectangle::Clone() const {
    return std::make_unique<TMetaRectangle>(*this);
}

std::unique_ptr<TMetaRecord> TMetaStretchBlt::Clone() const {
    return std::make_unique<TMetaStretchBlt>(*this);
}

uint32_t TMetaStretchBlt::Size() const {
    // 26 is six bytes of head, two of point count, sixteen for four points and two for the extra
    // word before the image.
    return 26 + static_cast<uint32_t>(bmp.size());
}

uint8_t* TMetaStretchBlt::Write(uint8_t* p) const {
    p = write_head(p, Size(), kType);
    NorvMap::put_u16(p, 4);
    for (int i = 0; i < 4; ++i) {
        // The layout has room for exactly four points, so missing ones are padded and Size() stays
        // true.
        MetaPoint q = i < static_cast<int>(points.size()) ? points[i] : MetaPoint{};
        NorvMap::put_u16(p, static_cast<uint16_t>(q.x));
        NorvMap::put_u16(p, static_cast<uint16_t>(q.y));
    }
    NorvMap::put_u16(p, 0);
    std::copy(bmp.begin(), bmp.end(), p);
    return p + bmp.size();
}

void TMetaStretchBlt::Read(byte_reader& in, uint32_t size) {
    uint16_t n = in.u16();
    // The size must be checked before 26 is subtracted: the subtraction is unsigned, and a smaller
    // size would wrap to a huge image length.
    if (n != 4 || size < 26) {
        in.fail();
        return;
    }
    points.resize(4);
    for (MetaPoint& q : points) {
        q.x = in.i16();
        q.y = in.i16();
    }
    // Skips the word that Write stores as zero, so that the image starts at the right byte.
    in.u16();
    const uint8_t* image = in.bytes(size - 26);
    if (image) bmp.assign(image, image + (size - 26));
}

// Corners 0 and 2 span the target rectangle, and the picture is painted upright in it. White areas
// are masked out in one of two ways, depending on the kind of DC.
void TMetaStretchBlt::Draw(meta_draw_context& ctx) const {
    if (points.size() != 4) return;
    HDC hdc = ctx.hdc;
    std::vector<POINT> pts;
    for (const MetaPoint& p : points)
        pts.push_back({trunc_scaled(p.x, ctx.scale), trunc_scaled(p.y, ctx.scale)});
    // The raster mode affects pens and brushes but not bitmap transfers, so in XOR mode the frame
    // is drawn instead; drawing it a second time removes it again.
    if (GetROP2(hdc) == R2_XORPEN) {
        Polygon(hdc, pts.data(), 4);
        return;
    }
    POINT a = pts[0], b = pts[2];
    if (a.x == b.x && a.y == b.y) {
        SetPixel(hdc, a.x, a.y, 0);
        return;
    }
    imaging::picture pic;
    // Nothing has been allocated from GDI yet, so an undecodable image can simply return.
    if (!imaging::decode_bmp(bmp.data(), bmp.size(), pic)) return;
    // The mask is white where the picture is transparent (pure white, or
    // palette index 255 of 8-bit pictures) and black elsewhere.
    imaging::picture mask = pic;
    mask.has_alpha = false;
    // In 8-bit pictures the index decides, not the colour: entry 255 is masked out whatever its
    // colour, and a white entry elsewhere in the palette counts as opaque. For 24-bit pictures the
    // top byte is ignored in the comparison.
    for (size_t i = 0; i < pic.pixels.size(); ++i) {
        bool clear = pic.bits_per_pixel == 8    ? pic.indices[i] == 0xFF
                     : pic.bits_per_pixel == 24 ? (pic.pixels[i] & 0xFFFFFF) == 0xFFFFFF
                                                : (pic.pixels[i] & 0xFFFFFF) == 0xFFFFFF;
        if (pic.bits_per_pixel == 8 || pic.bits_per_pixel == 24)
            mask.pixels[i] = clear ? 0xFFFFFFFFu : 0xFF000000u;
    }
    HBITMAP image = gdi::bitmap_from_picture(pic, true);
    HBITMAP mask_bm = gdi::bitmap_from_picture(mask, true);
    HDC mem = CreateCompatibleDC(hdc);
    // Both extents keep their sign; a negative one makes StretchBlt mirror the picture.
    int w = b.x - a.x, h = b.y - a.y;
    // This branch takes whatever is not a memory DC, a window's DC included, because GetObjectType
    // reports OBJ_DC for that.
    if (image && mask_bm && mem && GetObjectType(hdc) != OBJ_MEMDC) {
        // Printer and metafile DCs have no pixels to mask: the picture goes
        // through with its transparent pixels (white in the mask) left out.
        HDC sil = CreateCompatibleDC(hdc);
        HBITMAP out = CreateCompatibleBitmap(nullptr, pic.width, pic.height);
        HGDIOBJ old_out = SelectObject(sil, out);
        HGDIOBJ old = SelectObject(mem, mask_bm);
        // White where transparent, the picture (or the background colour) elsewhere.
        if (ctx.background) {
            HBRUSH bk = CreateSolidBrush(GetBkColor(hdc));
            RECT all{0, 0, pic.width, pic.height};
            FillRect(sil, &all, bk);
            DeleteObject(bk);
        } else {
            SelectObject(mem, image);
            BitBlt(sil, 0, 0, pic.width, pic.height, mem, 0, 0, SRCCOPY);
            // The mask goes back into mem, since the SRCPAINT step after this block reads it in
            // both cases.
            SelectObject(mem, mask_bm);
        }
        // OR with white gives white and OR with black changes nothing, so masked pixels take on
        // the colour that TransparentBlt leaves out.
        BitBlt(sil, 0, 0, pic.width, pic.height, mem, 0, 0, SRCPAINT);
        TransparentBlt(hdc, a.x, a.y, w, h, sil, 0, 0, pic.width, pic.height, RGB(255, 255, 255));
        SelectObject(mem, old);
        SelectObject(sil, old_out);
        DeleteObject(out);
        DeleteDC(sil);
    } else if (image && mask_bm && mem) {
        HGDIOBJ old = SelectObject(mem, mask_bm);
        // MERGEPAINT ORs the inverted mask into the target: black mask areas turn white and white
        // ones stay as they were. The later SRCAND then puts the image into the whitened area,
        // while white source pixels leave the target alone.
        StretchBlt(hdc, a.x, a.y, w, h, mem, 0, 0, pic.width, pic.height, MERGEPAINT);
        if (ctx.background) {
            // A silhouette in the background colour: the colour where the mask is black.
            HDC sil = CreateCompatibleDC(hdc);
            HBITMAP sil_bm = CreateCompatibleBitmap(nullptr, pic.width, pic.height);
            HGDIOBJ old_sil = SelectObject(sil, sil_bm);
            HBRUSH bk = CreateSolidBrush(GetBkColor(hdc));
            RECT all{0, 0, pic.width, pic.height};
            FillRect(sil, &all, bk);
            DeleteObject(bk);
            // mem still holds the mask here. The OR turns its white areas white in the silhouette,
            // so the SRCAND that follows keeps the target there.
            BitBlt(sil, 0, 0, pic.width, pic.height, mem, 0, 0, SRCPAINT);
            StretchBlt(hdc, a.x, a.y, w, h, sil, 0, 0, pic.width, pic.height, SRCAND);
            SelectObject(sil, old_sil);
            DeleteObject(sil_bm);
            DeleteDC(sil);
        } else {
            SelectObject(mem, image);
            StretchBlt(hdc, a.x, a.y, w, h, mem, 0, 0, pic.width, pic.height, SRCAND);
        }
        // Puts the original bitmap back before the cleanup below, since a bitmap still selected
        // into a DC cannot be deleted.
        SelectObject(mem, old);
    }
    // One creation may have failed while others succeeded, so the three handles are released
    // independently.
    if (mem) DeleteDC(mem);
    if (image) DeleteObject(image);
    if (mask_bm) DeleteObject(mask_bm);
}

std::unique_ptr<TMetaRecord> TMetaEllipse::Clone() const {
    return std::make_unique<TMetaEllipse>(*this);
}

uint8_t* TMetaEllipse::Write(uint8_t* p) const {
    p = write_head(p, Size(), Type());
    for (LONG v : {rect.left, rect.top, rect.right, rect.bottom})
        NorvMap::put_u16(p, static_cast<uint16_t>(v));
    return p;
}

void TMetaEllipse::Read(byte_reader& in, uint32_t) {
    rect.left = in.i16();
    rect.top = in.i16();
    rect.right = in.i16();
    rect.bottom = in.i16();
}

// box_of sorts the corners, so the result is ordered even if a negative scale has swapped top and
// bottom.
std::optional<RECT> TMetaEllipse::Bounds(double scale) const {
    MetaPoint pts[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    return box_of(pts, 2, scale);
}

void TMetaEllipse::ClipHalfPlane(double x, double y, double dx, double dy) {
    double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
    // The ellipse is not cut: its centre decides whether it stays whole or vanishes. The all-zero
    // rectangle is the mark that Draw skips.
    if (side(x, y, dx, dy, cx, cy) < 0) rect = {0, 0, 0, 0};
}

void TMetaEllipse::Offset(int32_t dx, int32_t dy) {
    OffsetRect(&rect, dx, dy);
}

void TMetaEllipse::Rotate(double dx, double dy) {
    double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return;
    // The centre turns; the shape becomes a circle of half the width.
    MetaPoint c{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    c = rotate_point(c, dx, dy, len);
    // The radius comes from the width alone. {0, 0, 20, 10} turned to direction (0, 1) has its
    // centre moved from (10, 5) to (-5, 10) and becomes {-15, 0, 5, 20}.
    int32_t r = std::abs(rect.right - rect.left) / 2;
    rect = {c.x - r, c.y - r, c.x + r, c.y + r};
}

void TMetaEllipse::Scale(double sx, double sy) {
    rect = {trunc_scaled(rect.left, sx), trunc_scaled(rect.top, sy), trunc_scaled(rect.right, sx),
            trunc_scaled(rect.bottom, sy)};
}

// Index 0 is the left-top corner and other values give the right-bottom one, whereas MoveHandle
// reacts to 0 and 1 alone.
MetaPoint TMetaEllipse::GetHandle(int i) const {
    return i == 0 ? MetaPoint{rect.left, rect.top} : MetaPoint{rect.right, rect.bottom};
}

void TMetaEllipse::MoveHandle(int i, MetaPoint p) {
    if (i == 0) {
        rect.left = p.x;
        rect.top = p.y;
    } else if (i == 1) {
        rect.right = p.x;
        rect.bottom = p.y;
    }
}

void TMetaEllipse::call(HDC hdc, const RECT& r, double) const {
    Ellipse(hdc, r.left, r.top, r.right, r.bottom);
}

// Scales the rectangle and leaves the GDI call to call(), so that an arc can supply its own shape
// without repeating the special cases here.
void TMetaEllipse::Draw(meta_draw_context& ctx) const {
    RECT r{trunc_scaled(rect.left, ctx.scale), trunc_scaled(rect.top, ctx.scale),
           trunc_scaled(rect.right, ctx.scale), trunc_scaled(rect.bottom, ctx.scale)};
    // This test must come before the pixel case; otherwise an ellipse removed by ClipHalfPlane
    // would leave a black dot at the origin.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return;
    if (r.left == r.right && r.top == r.bottom) {
        SetPixel(ctx.hdc, r.left, r.top, 0);
        return;
    }
    call(ctx.hdc, r, ctx.scale);
}

std::unique_ptr<TMetaRecord> TMetaArc::Clone() const {
    return std::make_unique<TMetaArc>(*this);
}

uint8_t* TMetaArc::Write(uint8_t* p) const {
    p = write_head(p, Size(), Type());
    for (LONG v : {rect.left, rect.top, rect.right, rect.bottom})
        NorvMap::put_u16(p, static_cast<uint16_t>(v));
    for (int32_t v : {start.x, start.y, end.x, end.y})
        NorvMap::put_u16(p, static_cast<uint16_t>(v));
    return p;
}

void TMetaArc::Read(byte_reader& in, uint32_t size) {
    // The rectangle comes first in the stream, followed by the start and end points, in the order
    // Write uses.
    TMetaEllipse::Read(in, size);
    start.x = in.i16();
    start.y = in.i16();
    end.x = in.i16();
    end.y = in.i16();
}

std::optional<RECT> TMetaArc::Bounds(double scale) const {
    // GDI takes start and end as points on rays from the centre, so they may lie outside the
    // rectangle and the box can be larger than the visible arc.
    MetaPoint pts[4] = {{rect.left, rect.top}, {rect.right, rect.bottom}, start, end};
    return box_of(pts, 4, scale);
}

void TMetaArc::Offset(int32_t dx, int32_t dy) {
    TMetaEllipse::Offset(dx, dy);
    start.x += dx;
    start.y += dy;
    end.x += dx;
    end.y += dy;
}

void TMetaArc::Rotate(double dx, double dy) {
    double len = std::sqrt(dx * dx + dy * dy);
    // The base method makes the same check for itself, but rotate_point below would still divide
    // by zero without this one.
    if (len == 0) return;
    TMetaEllipse::Rotate(dx, dy);
    start = rotate_point(start, dx, dy, len);
    end = rotate_point(end, dx, dy, len);
}

void TMetaArc::Scale(double sx, double sy) {
    TMetaEllipse::Scale(sx, sy);
    start = {trunc_scaled(start.x, sx), trunc_scaled(start.y, sy)};
    end = {trunc_scaled(end.x, sx), trunc_scaled(end.y, sy)};
}

// Draw has already scaled r, but start and end come straight from the record and still need the
// scale.
void TMetaArc::call(HDC hdc, const RECT& r, double scale) const {
    shape(hdc, r.left, r.top, r.right, r.bottom, trunc_scaled(start.x, scale),
          trunc_scaled(start.y, scale), trunc_scaled(end.x, scale), trunc_scaled(end.y, scale));
}

std::unique_ptr<TMetaRecord> TMetaPie::Clone() const {
    return std::make_unique<TMetaPie>(*this);
}

std::unique_ptr<TMetaRecord> TMetaChord::Clone() const {
    return std::make_unique<TMetaChord>(*this);
}

// Returns an object with default contents, to be filled by its Read. An unlisted code gives null,
// which TMetafile::Read turns into an exception.
std::unique_ptr<TMetaRecord> CreateMetaRecord(uint16_t function) {
    switch (function) {
        case TMetaSelectObject::kType:
            return std::make_unique<TMetaSelectObject>();
        case TMetaPolygon::kType:
            return std::make_unique<TMetaPolygon>();
        case TMetaPolyline::kType:
            return std::make_unique<TMetaPolyline>();
        case TMetaEllipse::kType:
            return std::make_unique<TMetaEllipse>();
        case TMetaRectangle::kType:
            return std::make_unique<TMetaRectangle>();
        case TMetaArc::kType:
            return std::make_unique<TMetaArc>();
        case TMetaPie::kType:
            return std::make_unique<TMetaPie>();
        case TMetaChord::kType:
            return std::make_unique<TMetaChord>();
        case TMetaStretchBlt::kType:
            return std::make_unique<TMetaStretchBlt>();
    }
    return nullptr;
}

// ---- picture ------------------------------------------------------------------

TMetafile::TMetafile() = default;

TMetafile::TMetafile(const TMetafile& o)
    : step(o.step), header_pen(o.header_pen), header_brush(o.header_brush) {
    // Records are held by unique_ptr, so each is cloned and the two pictures share nothing.
    for (const auto& r : o.records) records.push_back(r->Clone());
}

TMetafile& TMetafile::operator=(const TMetafile& o) {
    if (this == &o) return *this;
    // Cloning into a temporary first means that an exception while copying leaves this picture as
    // it was.
    TMetafile copy(o);
    records = std::move(copy.records);
    step = o.step;
    header_pen = o.header_pen;
    header_brush = o.header_brush;
    return *this;
}

// Write does no bounds checking, so a buffer of this many bytes must be ready before it is called.
uint32_t TMetafile::Size() const {
    uint32_t n = kHeaderSize;
    for (const auto& r : records) n += r->Size();
    return n;
}

uint8_t* TMetafile::Write(uint8_t* p) const {
    NorvMap::put_u16(p, static_cast<uint16_t>(records.size()));
    NorvMap::put_u16(p, step);
    write_pen16(p, header_pen);
    write_brush16(p, header_brush);
    for (const auto& r : records) p = r->Write(p);
    return p;
}

// Throws metafile_error on short data or an unlisted function code. Old records are dropped before
// the header check, and records read before a failure stay in the list, so a caller that catches
// the error should discard the picture.
void TMetafile::Read(byte_reader& in) {
    uint16_t count = in.u16();
    step = in.u16();
    header_pen = read_pen16(in);
    header_brush = read_brush16(in);
    records.clear();
    if (!in.ok()) throw metafile_error("metafile header truncated");
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t size = in.u32();
        uint16_t function = in.u16();
        if (!in.ok()) throw metafile_error("metafile record truncated");
        std::unique_ptr<TMetaRecord> r = CreateMetaRecord(function);
        if (!r) throw metafile_error("Unknown metafile record type");
        // The size is passed on but not used here to skip ahead: the next record starts wherever
        // this Read stopped.
        r->Read(in, size);
        if (!in.ok()) throw metafile_error("metafile record truncated");
        records.push_back(std::move(r));
    }
}

std::optional<RECT> TMetafile::Bounds(double scale) const {
    std::optional<RECT> box;
    for (const auto& r : records) {
        std::optional<RECT> b = r->Bounds(scale);
        // Records without a box add nothing; if none has one, the result is empty rather than a
        // zero rectangle.
        if (!b) continue;
        box = box ? union_rect(*box, *b) : *b;
    }
    return box;
}

// Looks at the header pen and at every pen selected later. A PS_NULL pen paints nothing, so its
// width counts as 0.
int TMetafile::WidestPen(double scale) const {
    auto scaled = [&](const LOGPEN& p) {
        return p.lopnStyle == PS_NULL ? 0 : static_cast<int>(std::trunc(p.lopnWidth.x * scale));
    };
    int w = scaled(header_pen);
    for (const auto& r : records)
        if (r->Type() == TMetaSelectObject::kType) {
            const auto& s = static_cast<const TMetaSelectObject&>(*r);
            if (s.pen) w = std::max(w, scaled(*s.pen));
        }
    return w;
}

namespace {

double y_sign_scale(HDC hdc, double scale) {
    int mode = GetMapMode(hdc);
    // In the two metric modes y grows upward and the sign is kept. Other modes get a negated
    // factor, which in MM_TEXT, where y grows downward, turns the picture upright.
    return mode == MM_LOMETRIC || mode == MM_HIMETRIC ? scale : -scale;
}

int repeat_step(uint16_t step, double scale) {
    int d = static_cast<int>(std::trunc(step * scale));
    // The step is used as a divisor, so zero must not get through: step 3 at scale 0.2 truncates
    // to 0 and becomes 10, while step 100 at 0.25 gives 25.
    return d == 0 ? 10 : d;
}

LOGPEN scaled_header_pen(HDC hdc, const LOGPEN& pen, double scale, bool background) {
    LOGPEN p = pen;
    // A width that truncates to 0 is valid: GDI draws such a pen one pixel wide.
    p.lopnWidth.x = static_cast<LONG>(std::trunc(p.lopnWidth.x * scale));
    if (background) p.lopnColor = GetBkColor(hdc);
    return p;
}

}  // namespace

// Gives the direction of the cut across the line at point i, at right angles to it and not
// normalised. An end point uses its one segment. A bad index, or segments of zero length, give (0,
// 0), for which side() is zero everywhere and clipping removes nothing.
void VertexNormal(const POINT* pts, int count, int i, double& nx, double& ny) {
    nx = ny = 0;
    if (count < 2 || i < 0 || i >= count) return;
    if (i == 0) {
        nx = pts[1].y - pts[0].y;
        ny = -(pts[1].x - pts[0].x);
        return;
    }
    if (i == count - 1) {
        nx = pts[i].y - pts[i - 1].y;
        ny = -(pts[i].x - pts[i - 1].x);
        return;
    }
    double ax = pts[i].x - pts[i - 1].x, ay = pts[i].y - pts[i - 1].y;
    double bx = pts[i + 1].x - pts[i].x, by = pts[i + 1].y - pts[i].y;
    bool a_zero = ax == 0 && ay == 0, b_zero = bx == 0 && by == 0;
    if (a_zero) {
        nx = by;
        ny = -bx;
    } else if (b_zero) {
        nx = ay;
        ny = -ax;
    } else {
        // Stretches the second segment to the length of the first, so that their sum bisects the
        // corner. For segments (10, 0) and (0, 5), g is 2 and the normal is (10, -10), a 45 degree
        // mitre.
        double g = std::sqrt((ax * ax + ay * ay) / (bx * bx + by * by));
        nx = ay + std::trunc(g * by);
        ny = -ax - std::trunc(g * bx);
    }
}

// Strokes the line with the header pen, then repeats the picture along it. One record is laid
// along the whole line before the next is begun, so later records cover earlier ones.
void TMetafile::DrawAlongLine(HDC hdc, const POINT* pts, int count, bool background,
                              double scale) const {
    if (!pts || count < 2) return;
    double ys = y_sign_scale(hdc, scale);
    // The context works at scale 1 because the clones are scaled beforehand; the real scale is set
    // just for selection records.
    meta_draw_context ctx(hdc, 1.0, background);
    ctx.select_pen(scaled_header_pen(hdc, header_pen, scale, background));
    Polyline(hdc, pts, count);
    ctx.select_brush(LOGBRUSH{BS_SOLID, 0, 0});
    int d = repeat_step(step, scale);
    RECT clip{};
    GetClipBox(hdc, &clip);
    for (const auto& rec : records) {
        if (rec->Type() == TMetaSelectObject::kType) {
            // Selections stay in force for the records after them.
            ctx.scale = scale;
            rec->Draw(ctx);
            // Without this reset the shapes that follow, already scaled, would be scaled a second
            // time.
            ctx.scale = 1.0;
            continue;
        }
        std::unique_ptr<TMetaRecord> base = rec->Clone();
        base->Scale(scale, ys);
        // Copies whose picture cannot reach the clip box are not drawn.
        std::optional<RECT> bb = base->Bounds(1.0);
        double reach = 1 + WidestPen(scale);
        if (bb)
            reach += std::max(
                {std::abs(bb->left), std::abs(bb->top), std::abs(bb->right), std::abs(bb->bottom)});
        // Distance already covered since the last copy, so spacing runs on round corners. It
        // restarts at 0 for each record, which keeps the parts of one picture together.
        double carry = 0;
        for (int i = 0; i + 1 < count; ++i) {
            double dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
            double len = std::sqrt(dx * dx + dy * dy);
            // A repeated point has no direction; skipping it avoids a division by zero and leaves
            // carry as it was.
            if (len <= 0) continue;
            double ux = dx / len, uy = dy / len;
            double total = len + carry;
            double copies = total / d;
            // copies is fractional and a begun step counts. With d 10 and a first segment of 25 it
            // is 2.5, so copies sit at 0, 10 and 20 and carry becomes 5. A following segment of 20
            // again totals 25 and starts at -5, before its own first point.
            for (int k = 0; k < copies; ++k) {
                double at = k * d - carry;
                double px = pts[i].x + at * ux, py = pts[i].y + at * uy;
                if (px < clip.left - reach || px > clip.right + reach || py < clip.top - reach ||
                    py > clip.bottom + reach)
                    continue;
                std::unique_ptr<TMetaRecord> c = base->Clone();
                // Turning must come before moving, since Rotate works about the origin; the cuts
                // come last because they use line coordinates.
                c->Rotate(dx, dy);
                c->Offset(static_cast<int32_t>(std::trunc(px)),
                          static_cast<int32_t>(std::trunc(py)));
                double nx, ny;
                if (k == 0) {
                    VertexNormal(pts, count, i, nx, ny);
                    // Keeps the part beyond the start vertex. Where a copy straddles a corner, the
                    // previous segment has drawn the part before it in its own direction.
                    c->ClipHalfPlane(pts[i].x, pts[i].y, -nx, -ny);
                }
                // True for a last copy whose step does not fit completely: with 2.5 copies, k = 2
                // gives 3 > 2.5. It is cut at the end vertex, and the next segment draws the rest.
                if (k + 1 > copies) {
                    VertexNormal(pts, count, i + 1, nx, ny);
                    c->ClipHalfPlane(pts[i + 1].x, pts[i + 1].y, nx, ny);
                }
                c->Draw(ctx);
            }
            carry = std::fmod(total, d);
        }
    }
}

// Places one copy per point and does not stroke the line itself. Orientation 1 turns each copy
// along the outgoing segment and leaves out the last point, which has none; orientation 0 places
// upright copies on all points.
void TMetafile::DrawAtPoints(HDC hdc, const POINT* pts, int count, bool background, double scale,
                             int orientation) const {
    if (!pts || count <= 0) return;
    double ys = y_sign_scale(hdc, scale);
    meta_draw_context ctx(hdc, 1.0, background);
    ctx.select_pen(scaled_header_pen(hdc, header_pen, scale, background));
    ctx.select_brush(LOGBRUSH{BS_SOLID, 0, 0});
    for (const auto& rec : records) {
        if (rec->Type() == TMetaSelectObject::kType) {
            ctx.scale = scale;
            rec->Draw(ctx);
            ctx.scale = 1.0;
            continue;
        }
        std::unique_ptr<TMetaRecord> base = rec->Clone();
        base->Scale(scale, ys);
        if (count >= 2) {
            for (int i = 0; i + 1 < count; ++i) {
                std::unique_ptr<TMetaRecord> c = base->Clone();
                if (orientation == 1) c->Rotate(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y);
                c->Offset(pts[i].x, pts[i].y);
                c->Draw(ctx);
            }
        }
        // A single point has no segment and is not reached by the loop above, so it gets its copy
        // here whatever the orientation.
        if (orientation == 0 || count == 1) {
            std::unique_ptr<TMetaRecord> c = base->Clone();
            c->Offset(pts[count - 1].x, pts[count - 1].y);
            c->Draw(ctx);
        }
    }
}

// Fills the polygons with the header brush, then tiles the picture over them under a clip region.
// pts holds the parts one after another, with counts giving their lengths.
void TMetafile::FillPattern(HDC hdc, const POINT* pts, const INT* counts, int parts,
                            bool background, double scale) const {
    if (!pts || !counts || parts <= 0) return;
    int total = 0;
    for (int i = 0; i < parts; ++i) {
        // Rejects a negative count before anything is painted, since it would throw off the
        // offsets into pts.
        if (counts[i] < 0) return;
        total += counts[i];
    }
    meta_draw_context ctx(hdc, 1.0, false);
    // A null pen keeps the fill from drawing an outline around the parts.
    ctx.select_pen(LOGPEN{PS_NULL, {0, 0}, 0});
    LOGBRUSH hb = header_brush;
    if (background) hb.lbColor = GetBkColor(hdc);
    ctx.select_brush(hb);
    PolyPolygon(hdc, pts, counts, parts);
    // In background mode the filled silhouette is already complete, so no copies are needed.
    if (records.empty() || background) return;

    double ys = y_sign_scale(hdc, scale);
    int d = repeat_step(step, scale);
    // Boxes of the parts, merged where they overlap or touch.
    std::vector<RECT> boxes;
    int at = 0;
    for (int i = 0; i < parts; ++i) {
        if (counts[i] > 0) {
            RECT b{pts[at].x, pts[at].y, pts[at].x, pts[at].y};
            for (int k = at; k < at + counts[i]; ++k) {
                b.left = std::min(b.left, pts[k].x);
                b.top = std::min(b.top, pts[k].y);
                b.right = std::max(b.right, pts[k].x);
                b.bottom = std::max(b.bottom, pts[k].y);
            }
            boxes.push_back(b);
        }
        at += counts[i];
    }
    // Shared edges count as touching: 0 to 10 and 10 to 20 merge. Separate boxes would each tile
    // the common area and paint copies there twice.
    auto touches = [](const RECT& a, const RECT& b) {
        return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
    };
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size();) {
            if (touches(boxes[i], boxes[j])) {
                boxes[i] = union_rect(boxes[i], boxes[j]);
                // The next box slides into position j, so j is not advanced after a merge.
                boxes.erase(boxes.begin() + static_cast<long>(j));
            } else {
                ++j;
            }
        }
    // Clip to the parts (device units) within the current clip; the
    // previous clip is restored afterwards.
    std::vector<POINT> dev(pts, pts + total);
    // Clip regions are in device units whatever the mapping mode, so a copy of the points is
    // converted; pts stays logical for the tiling.
    LPtoDP(hdc, dev.data(), total);
    RECT device{0, 0, GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
    HRGN parts_rgn = gdi::CreatePolyPolygonRgnWithin(dev.data(), counts, parts, WINDING, device);
    // GetClipRgn needs an existing region to fill in. It returns 1 if a clip was set and 0 if
    // there was none, and the two cases are restored differently at the end.
    HRGN old_clip = CreateRectRgn(0, 0, 0, 0);
    bool had_clip = GetClipRgn(hdc, old_clip) == 1;
    RECT clip_box{};
    // Taken before the new clip is selected, so it describes the caller's visible area in logical
    // units and limits the tiling below.
    GetClipBox(hdc, &clip_box);
    // The intersection keeps the pattern from spilling over a clip the caller has set.
    if (had_clip) CombineRgn(parts_rgn, parts_rgn, old_clip, RGN_AND);
    SelectClipRgn(hdc, parts_rgn);
    for (const auto& rec : records) {
        if (rec->Type() == TMetaSelectObject::kType) {
            ctx.scale = scale;
            rec->Draw(ctx);
            ctx.scale = 1.0;
            continue;
        }
        std::unique_ptr<TMetaRecord> base = rec->Clone();
        base->Scale(scale, ys);
        for (const RECT& box : boxes) {
            RECT b;
            if (!IntersectRect(&b, &box, &clip_box)) continue;
            // Anchors the grid at multiples of d instead of at the box, so neighbouring parts and
            // partial repaints line up. A left edge of 23 with d 10 starts at 20.
            int x0 = b.left - (b.left % d), y0 = b.top - (b.top % d);
            int nx = (b.right - b.left) / d + 1, ny = (b.bottom - b.top) / d + 1;
            // The bound is inclusive, to make up for the start having been moved left. For 23 to
            // 48 with d 10, nx is 3 and the copies at 20, 30, 40 and 50 cover the box.
            for (int j = 0; j <= nx; ++j)
                for (int k = 0; k <= ny; ++k) {
                    std::unique_ptr<TMetaRecord> c = base->Clone();
                    c->Offset(x0 + j * d, y0 + k * d);
                    c->Draw(ctx);
                }
        }
    }
    // A null region removes clipping altogether, which is the right state if the caller had none.
    // SelectClipRgn works on a copy, so both regions still belong to this method and are deleted
    // here.
    SelectClipRgn(hdc, had_clip ? old_clip : nullptr);
    DeleteObject(old_clip);
    DeleteObject(parts_rgn);
}
