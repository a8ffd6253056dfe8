// Bit-block transfers: BitBlt, StretchBlt and PatBlt with ternary raster
// operations, and the DIB pixel copies.
//
// Plain copies between image surfaces go through cairo (nearest-neighbour
// stretching); every other operation is computed per pixel: the source pixel
// (nearest), the brush pixel at the destination (aligned to the brush origin)
// and the destination pixel combine by the operation's truth table.
// Monochrome sources blitted into colour take the text colour for black and
// the background colour for white; colour sources into monochrome become
// white where they equal the source DC's background colour.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/recorder.h"

using namespace gdi;

namespace {

// Bits 16 to 23 of the code are a truth table whose entry index is pattern * 4 + source * 2 +
// destination. The source matters when the entries with the source bit set (2, 3, 6, 7), moved
// down by two, differ from those with it clear (0, 1, 4, 5). SRCCOPY (0xCC) compares 0x33 with 0
// and needs a source; PATCOPY (0xF0) compares 0x30 with 0x30 and does not.
bool rop_uses_source(DWORD rop) {
    unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 2) & 0x33) != (t & 0x33);
}

// The same test for the pattern bit: the upper four entries against the lower four. PATCOPY (0xF0)
// compares 0xF with 0, while SRCCOPY (0xCC) compares 0xC with 0xC.
bool rop_uses_pattern(DWORD rop) {
    unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 4) & 0x0F) != (t & 0x0F);
}

// Device rectangle of a logical x, y, w, h.
void device_box(const dc_object& dc, int x, int y, int w, int h, int& dx, int& dy, int& dw,
                int& dh) {
    // Both corners are rounded and the size is their difference, so logical rectangles that touch
    // still touch in pixels. At a scale of 1.5 from zero, x = 1, w = 1 gives 2 to 3, and x = 2, w
    // = 1 gives 3 to 5. The extents come out negative when w or h is negative or the mapping
    // mirrors the axis.
    double x1 = dc.dev_x(x), y1 = dc.dev_y(y), x2 = dc.dev_x(x + w), y2 = dc.dev_y(y + h);
    dx = static_cast<int>(std::lround(x1));
    dy = static_cast<int>(std::lround(y1));
    dw = static_cast<int>(std::lround(x2)) - dx;
    dh = static_cast<int>(std::lround(y2)) - dy;
}

// The clip rectangles of a DC intersected with a device rectangle.
std::vector<RECT> clip_spans(const dc_object& dc, RECT r) {
    RECT bounds{0, 0, dc.width, dc.height};
    RECT b;
    if (!IntersectRect(&b, &r, &bounds)) return {};
    // An unset clip means the whole box, whereas a set clip with no rectangles yields no spans and
    // so no drawing. The clip rectangles must not overlap: blit combines a pixel once per span
    // covering it, so DSTINVERT would undo itself there.
    if (!dc.s.has_clip) return {b};
    std::vector<RECT> out;
    for (const RECT& c : dc.s.clip) {
        RECT i;
        if (IntersectRect(&i, &c, &b)) out.push_back(i);
    }
    return out;
}

// Shared body of the three public transfers, trying the routes from the most specialised to the
// general one: direct row copy, cairo copy, FillRect, then the per-pixel loop. The coordinates are
// logical; everything after device_box works in device pixels.
BOOL blit(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop,
          const char* name) {
    if (!dst) return FALSE;
    bool need_src = rop_uses_source(rop);
    // A null source is accepted as long as the operation ignores it, which is what PatBlt depends
    // on.
    if (need_src && !src) return FALSE;
    POINT pts[4] = {{x, y}, {x + w, y + h}, {sx, sy}, {sx + sw, sy + sh}};
    // Recorded before the empty-size and pixel-access checks, so a call that then draws nothing or
    // returns FALSE is recorded too. Without a source only the two destination corners are passed.
    record_call(dst, name, pts, need_src ? 4 : 2, {}, rop);

    int dx, dy, dw, dh;
    device_box(*dst, x, y, w, h, dx, dy, dw, dh);
    int ox = 0, oy = 0, ow = 0, oh = 0;
    if (need_src) device_box(*src, sx, sy, sw, sh, ox, oy, ow, oh);
    // Mirrored blits: a negative extent on either side flips that axis.
    bool flip_x = false, flip_y = false;
    // The origin moves to the other edge so that later code sees positive extents: dx = 10, dw =
    // -4 becomes dx = 6, dw = 4. The flags toggle instead of being set, so an axis negative on
    // both sides ends up unmirrored.
    if (dw < 0) {
        dx += dw;
        dw = -dw;
        flip_x = !flip_x;
    }
    if (dh < 0) {
        dy += dh;
        dh = -dh;
        flip_y = !flip_y;
    }
    if (ow < 0) {
        ox += ow;
        ow = -ow;
        flip_x = !flip_x;
    }
    if (oh < 0) {
        oy += oh;
        oh = -oh;
        flip_y = !flip_y;
    }
    // A box that rounds to nothing counts as success. This also keeps zero out of the divisions by
    // dw, dh, ow and oh below.
    if (dw == 0 || dh == 0 || (need_src && (ow == 0 || oh == 0))) return TRUE;

    // A null sb also stands for "operation without a source" in the per-pixel loop.
    bitmap_object* sb = need_src ? src->image() : nullptr;
    bitmap_object* db = dst->image();
    bool mono_mismatch = sb && db && sb->bpp != db->bpp;

    if (rop == SRCCOPY && sb && db && sb != db && sb->bpp == 32 && db->bpp == 32 && !flip_x &&
        !flip_y && dw == ow && dh == oh) {
        // A plain copy of colour pixels at their size: row by row, within the
        // destination's clip and both bitmaps (cairo would resample a
        // bottom-up source through its flipping matrix).
        cairo_surface_flush(sb->surface);
        // Pixels are touched directly only between a flush, which completes cairo's pending
        // drawing, and mark_dirty, which makes cairo drop what it cached of the surface.
        cairo_surface_flush(db->surface);
        for (const RECT& r : clip_spans(*dst, RECT{dx, dy, dx + dw, dy + dh})) {
            // Destination column c reads source column c - dx + ox, so the range is cut to where
            // that lies inside the source. With dx = 5 and ox = -3 the copy starts at column 8,
            // which reads source column 0; columns 5 to 7 keep their pixels.
            int from = std::max({int(r.left), dx - ox, 0});
            int to = std::min({int(r.right), dx - ox + sb->width, db->width});
            if (from >= to) continue;
            for (int row = std::max<int>(r.top, 0); row < std::min<int>(r.bottom, db->height);
                 ++row) {
                int source_row = row - dy + oy;
                if (source_row < 0 || source_row >= sb->height) continue;
                std::memcpy(db->row(row) + from, sb->row(source_row) + (from - dx + ox),
                            std::size_t(to - from) * sizeof(uint32_t));
            }
        }
        cairo_surface_mark_dirty(db->surface);
        return TRUE;
    }
    if (rop == SRCCOPY && !mono_mismatch && !flip_x && !flip_y && src->surface()) {
        cairo_t* cr = dst->context();
        cairo_save(cr);
        // The clip is set before the transforms, while coordinates are still destination device
        // pixels.
        cairo_rectangle(cr, dx, dy, dw, dh);
        cairo_clip(cr);
        // Together the three transforms take source point (ox, oy) to (dx, dy). With dx = 5, dw =
        // 20, ox = 2, ow = 10, source x = 2 lands on 5 and x = 3 on 7.
        cairo_translate(cr, dx, dy);
        cairo_scale(cr, static_cast<double>(dw) / ow, static_cast<double>(dh) / oh);
        cairo_translate(cr, -ox, -oy);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(src->surface());
        cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
        if (sb) {
            // Source picture coordinates to its surface (bottom-up sections).
            cairo_matrix_t m;
            sb->base_matrix(&m);
            cairo_pattern_set_matrix(pat, &m);
        }
        cairo_set_source(cr, pat);
        cairo_paint(cr);
        cairo_pattern_destroy(pat);
        cairo_restore(cr);
        return TRUE;
    }
    if (!db && !need_src) {
        // Pattern fills on printer and metafile DCs: the brush (or black or
        // white) through cairo; other destination operations need pixels.
        HBRUSH brush = rop == PATCOPY     ? dst->s.brush
                       : rop == BLACKNESS ? static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))
                       : rop == WHITENESS ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))
                                          : nullptr;
        if (!brush) return FALSE;
        // Logical coordinates again, not the device box, because FillRect does its own mapping.
        RECT r{x, y, x + w, y + h};
        return FillRect(dst, &r, brush) ? TRUE : FALSE;
    }
    if (!db || (need_src && !sb)) return FALSE;

    cairo_surface_flush(db->surface);
    // Copy the source rows first: source and destination may be the same bitmap.
    std::vector<uint32_t> sp;
    if (sb) {
        cairo_surface_flush(sb->surface);
        // Positions outside the source bitmap stay white, and they pass through the colour
        // conversion below like real pixels.
        sp.resize(static_cast<size_t>(ow) * oh, 0xFFFFFFFFu);
        for (int j = 0; j < oh; ++j) {
            int syy = oy + j;
            if (syy < 0 || syy >= sb->height) continue;
            const uint32_t* row = sb->row(syy);
            for (int i = 0; i < ow; ++i) {
                int sxx = ox + i;
                if (sxx >= 0 && sxx < sb->width) sp[static_cast<size_t>(j) * ow + i] = row[sxx];
            }
        }
        uint32_t text = to_pixel(dst->s.text_color), bk = to_pixel(dst->s.bk_color);
        uint32_t src_bk = to_pixel(src->s.bk_color) & 0xFFFFFF;
        // Converted before the raster operation, so the truth table combines values already in the
        // destination's kind of colour. The top byte is left out of the comparisons.
        for (uint32_t& p : sp) {
            if (sb->bpp == 1 && db->bpp != 1)
                p = (p & 0xFFFFFF) ? bk : text;
            else if (sb->bpp != 1 && db->bpp == 1)
                p = (p & 0xFFFFFF) == src_bk ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    bool need_pat = rop_uses_pattern(rop);
    const brush_object* brush = dst->s.brush;
    for (const RECT& span : clip_spans(*dst, RECT{dx, dy, dx + dw, dy + dh})) {
        for (int yy = span.top; yy < span.bottom; ++yy) {
            uint32_t* row = db->row(yy);
            // The product is taken in 64 bits so that large extents do not overflow. Five
            // destination rows over two source rows read 0, 0, 0, 1, 1, or 1, 1, 1, 0, 0 when
            // flipped; the result stays below oh because yy - dy is below dh.
            int j = static_cast<int>(static_cast<int64_t>(yy - dy) * oh / dh);
            if (flip_y) j = oh - 1 - j;
            for (int xx = span.left; xx < span.right; ++xx) {
                uint32_t s = 0, p = 0;
                if (sb) {
                    int i = static_cast<int>(static_cast<int64_t>(xx - dx) * ow / dw);
                    if (flip_x) i = ow - 1 - i;
                    s = sp[static_cast<size_t>(j) * ow + i];
                }
                // Without a brush, or where brush_pixel yields no pixel, the pattern counts as
                // white.
                if (need_pat && (!brush || !brush_pixel(*dst, *brush, xx, yy, p))) p = 0xFFFFFFFFu;
                uint32_t out = apply_rop3(rop, p, s, row[xx]);
                // A monochrome bitmap holds just full black or full white, so any non-black result
                // becomes white.
                if (db->bpp == 1) out = (out & 0xFFFFFF) ? 0xFFFFFFFFu : 0xFF000000u;
                row[xx] = out;
            }
        }
    }
    cairo_surface_mark_dirty(db->surface);
    return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    int sw = w, sh = h;
    if (src && dst && rop_uses_source(rop)) {
        // Equal logical extents on both sides; convert the destination size
        // into the source's logical units through device pixels.
        double dsx = dst->sx(), dsy = dst->sy(), ssx = src->sx(), ssy = src->sy();
        // With a destination scale of 2 and a source scale of 1, w = 10 covers 20 device pixels
        // and so 20 source units. The source scales must not be zero.
        sw = static_cast<int>(std::lround(w * dsx / ssx));
        sh = static_cast<int>(std::lround(h * dsy / ssy));
    }
    return blit(dst, x, y, w, h, src, sx, sy, sw, sh, rop, "BitBlt");
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
    return blit(dst, x, y, w, h, src, sx, sy, sw, sh, rop, "StretchBlt");
}

// With no source to offer, an operation that needs one makes blit return FALSE before anything is
// recorded.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    return blit(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, rop, "PatBlt");
}

// With null bits this is a query: it fills in the header for a 32-bit bottom-up layout and returns
// the height. Otherwise the header must already ask for 32 bits at the bitmap's exact size, as
// nothing is converted or scaled, and the buffer must hold the rows requested.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
    if (!bitmap || !info) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (!bits) {
        h.biWidth = bitmap->width;
        h.biHeight = bitmap->height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(bitmap->width) * bitmap->height * 4;
        return bitmap->height;
    }
    if (h.biBitCount != 32 || h.biWidth != bitmap->width || std::abs(h.biHeight) != bitmap->height)
        return 0;
    bool bottom_up = h.biHeight > 0;
    cairo_surface_flush(bitmap->surface);
    auto* out = static_cast<uint32_t*>(bits);
    UINT done = 0;
    // Lines past the bitmap's height are dropped, and the return value counts those really copied.
    for (UINT n = 0; n < lines && start + n < static_cast<UINT>(bitmap->height); ++n) {
        // Scan line k counts from the bottom in a bottom-up layout.
        int k = static_cast<int>(start + n);
        int y = bottom_up ? bitmap->height - 1 - k : k;
        const uint32_t* row = bitmap->row(y);
        // The buffer is indexed by n, not k, so scan line start goes to its first row. The top
        // byte is written as zero.
        for (int x = 0; x < bitmap->width; ++x)
            out[static_cast<size_t>(n) * bitmap->width + x] = row[x] & 0xFFFFFF;
        ++done;
    }
    return static_cast<int>(done);
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT) {
    if (!bitmap || !info || !bits) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    if (h.biCompression != BI_RGB || h.biWidth != bitmap->width ||
        std::abs(h.biHeight) != bitmap->height)
        return 0;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
    // DIB rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, which round up to 12
    // bytes.
    size_t stride = ((static_cast<size_t>(h.biWidth) * bpp + 31) / 32) * 4;
    bool bottom_up = h.biHeight > 0;
    const auto* src = static_cast<const uint8_t*>(bits);
    cairo_surface_flush(bitmap->surface);
    UINT done = 0;
    for (UINT n = 0; n < lines && start + n < static_cast<UINT>(bitmap->height); ++n) {
        int k = static_cast<int>(start + n);
        int y = bottom_up ? bitmap->height - 1 - k : k;
        const uint8_t* line = src + n * stride;
        uint32_t* row = bitmap->row(y);
        for (int x = 0; x < bitmap->width; ++x) {
            uint32_t v;
            if (bpp >= 24) {
                const uint8_t* p = line + static_cast<size_t>(x) * (bpp / 8);
                // Bytes are stored blue, green, red; the fourth byte of a 32-bit pixel is ignored.
                v = p[0] | (p[1] << 8) | (p[2] << 16);
            } else {
                // The leftmost pixel sits in the highest bits. At 4 bits x = 3 is the low half of
                // byte 1; at 1 bit x = 10 is byte 1 shifted right by 5. The colour table must have
                // an entry for each index used.
                unsigned index = bpp == 8   ? line[x]
                                 : bpp == 4 ? (line[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                            : (line[x / 8] >> (7 - x % 8)) & 1;
                const RGBQUAD& q = info->bmiColors[index];
                v = q.rgbBlue | (q.rgbGreen << 8) | (q.rgbRed << 16);
            }
            if (bitmap->bpp == 1) v = v ? 0xFFFFFF : 0;
            row[x] = v | 0xFF000000u;
        }
        ++done;
    }
    cairo_surface_mark_dirty(bitmap->surface);
    return static_cast<int>(done);
}

// Decodes the whole DIB into a temporary bitmap and stretches from there, so sizes and formats
// that SetDIBits rejects return 0. On success the result is the number of lines decoded, not the
// number drawn.
int StretchDIBits(HDC dst, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (!dst || !bits || !info) return 0;
    const BITMAPINFOHEADER& hdr = info->bmiHeader;
    int width = hdr.biWidth, height = std::abs(hdr.biHeight);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, width, height);
    if (!bm) return 0;
    int lines = SetDIBits(nullptr, bm, 0, static_cast<UINT>(height), bits, info, usage);
    if (lines > 0) {
        HDC mem = CreateCompatibleDC(dst);
        HGDIOBJ old = SelectObject(mem, bm);
        // Source rows count from the bottom of a bottom-up DIB.
        int top = hdr.biHeight > 0 ? height - sy - sh : sy;
        if (!StretchBlt(dst, x, y, w, h, mem, sx, top, sw, sh, rop)) lines = 0;
        // The bitmap is deselected before the DC and then the bitmap are deleted, since GDI does
        // not delete a bitmap still selected into a DC.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    DeleteObject(bm);
    return lines;
}

BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                    UINT transparent) {
    if (!dst || !src || !src->image() || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    POINT pts[4] = {{x, y}, {x + w, y + h}, {sx, sy}, {sx + sw, sy + sh}};
    record_call(dst, "TransparentBlt", pts, 4);
    bitmap_object* sb = src->image();
    int ox, oy, ow, oh;
    device_box(*src, sx, sy, sw, sh, ox, oy, ow, oh);
    if (ow <= 0 || oh <= 0) return FALSE;
    // The source rectangle as ARGB with the key colour fully transparent.
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ow, oh);
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        return FALSE;
    }
    cairo_surface_flush(sb->surface);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
    int stride = cairo_image_surface_get_stride(tile) / 4;
    uint32_t key = to_pixel(transparent) & 0xFFFFFF;
    for (int j = 0; j < oh; ++j)
        for (int i = 0; i < ow; ++i) {
            int px = ox + i, py = oy + j;
            uint32_t v = 0;
            // Positions outside the source bitmap stay transparent, so the destination shows
            // through there, as it does for the key colour.
            if (px >= 0 && py >= 0 && px < sb->width && py < sb->height) {
                uint32_t p = sb->row(py)[px] & 0xFFFFFF;
                v = p == key ? 0 : (p | 0xFF000000u);
            }
            data[j * stride + i] = v;
        }
    cairo_surface_mark_dirty(tile);
    int dx, dy, dw, dh;
    device_box(*dst, x, y, w, h, dx, dy, dw, dh);
    cairo_t* cr = dst->context();
    cairo_save(cr);
    // dw and dh can be negative under a mirrored mapping. The clip rectangle is normalised for
    // that, while the scale below keeps the sign and so mirrors the tile.
    cairo_rectangle(cr, std::min(dx, dx + dw), std::min(dy, dy + dh), std::abs(dw), std::abs(dh));
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, static_cast<double>(dw) / ow, static_cast<double>(dh) / oh);
    cairo_set_source_surface(cr, tile, 0, 0);
    // Nearest sampling keeps each pixel either opaque or absent; interpolation would give
    // half-transparent fringes along the key colour's edges.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(tile);
    return TRUE;
}
