// Invalidation, WM_PAINT, paint DCs over the top-level frame buffers, and
// PNG dumps of them.
#include "platform/win32/paint.h"

#include <algorithm>
#include <cstdio>

#include "platform/image/picture.h"
#include "platform/win32/backend.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window_system.h"

using namespace win32_detail;

namespace {

// Frame buffers are bounded like decoded pictures.
constexpr int64_t max_frame_pixels = 64LL * 1024 * 1024;

struct window_dc {
    HWND hwnd;
    // Has to be selected back before the DC is deleted, so that the frame bitmap is released from
    // it.
    HGDIOBJ old_bitmap;
    RECT dirty;  // in the top-level's frame coordinates
};
// Open window DCs, used only under the window system lock. The map is never destroyed, so it still
// works while other static objects are torn down at exit.
std::map<HDC, window_dc>& dcs() {
    static auto* m = new std::map<HDC, window_dc>;
    return *m;
}

RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Right and bottom are exclusive, so rectangles that only touch share nothing: {0,0,10,10} and
    // {10,0,20,10} give all zeros.
    if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
    return r;
}
bool empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
RECT unite(const RECT& a, const RECT& b) {
    // Empty rectangles are passed over, since {0,0,0,0} would otherwise stretch the result to the
    // origin. The union is a bounding box and may cover area that neither rectangle has.
    if (empty(a)) return b;
    if (empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}
RECT offset(RECT r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
// The client area is the whole window moved to the origin; there is no separate frame around it.
RECT client_of(const window& w) {
    return RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
}

// Every ancestor must be visible too, and the chain must end in a top-level window that is not
// message-only. A parent that no longer exists counts as not shown.
bool shown(const window& w) {
    const window* cur = &w;
    while (cur) {
        if (!cur->visible()) return false;
        if (!cur->parent) return !cur->message_only;
        cur = find(cur->parent);
    }
    return false;
}

// The visible part of a window in its top-level's frame coordinates, as a
// region (under the lock).  `limit` (client coordinates) narrows it.
HRGN visible_region(const window& w, const RECT* limit) {
    POINT o = offset_in_top(w);
    RECT r = offset(client_of(w), o.x, o.y);
    // Clips to each ancestor in turn. A 50x50 child at (80,80) in a 100x100 top-level window
    // starts as {80,80,130,130} and is cut to {80,80,100,100}.
    for (const window* cur = &w; cur && cur->parent;) {
        const window* p = find(cur->parent);
        if (!p) break;
        POINT po = offset_in_top(*p);
        r = intersect(r, offset(client_of(*p), po.x, po.y));
        cur = p;
    }
    if (limit) r = intersect(r, offset(*limit, o.x, o.y));
    HRGN rgn = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    auto cut = [&](const window& other) {
        // Hidden windows cover nothing, so they take no area away.
        if (!other.visible()) return;
        POINT oo = offset_in_top(other);
        RECT cr = offset(client_of(other), oo.x, oo.y);
        HRGN c = CreateRectRgn(cr.left, cr.top, cr.right, cr.bottom);
        CombineRgn(rgn, rgn, c, RGN_DIFF);
        DeleteObject(c);
    };
    if (w.style & WS_CLIPCHILDREN)
        for (HWND c : w.children)
            if (window* cw = find(c)) cut(*cw);
    // The window and each of its ancestors that clips its siblings lose the
    // siblings above them: a child never paints over its parent's neighbour.
    for (const window* cur = &w; cur && cur->parent;) {
        const window* p = find(cur->parent);
        if (!p) break;
        if (cur->style & WS_CLIPSIBLINGS)
            for (HWND s : p->children) {
                if (s == cur->hwnd) break;  // the siblings before it lie above it
                if (window* sw = find(s)) cut(*sw);
            }
        cur = p;
    }
    // The caller owns the region and must delete it.
    return rgn;
}

// A DC over a window's part of the frame buffer (under the lock).
HDC make_dc(const window& w, const RECT* limit) {
    window* top = find(top_of(w.hwnd));
    if (!top || !top->frame) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    // The DC draws straight into the top-level window's pixels; child windows have no buffer of
    // their own.
    HGDIOBJ old = SelectObject(dc, top->frame);
    POINT o = offset_in_top(w);
    // Maps client (0,0) to the window's place in the frame: for a child at (30,40), drawing at
    // (5,5) lands on (35,45).
    SetViewportOrgEx(dc, o.x, o.y, nullptr);
    HRGN rgn = visible_region(w, limit);
    // Clip regions are in device coordinates, which is why visible_region works in frame
    // coordinates. The DC keeps a copy, so the region can be deleted below.
    SelectClipRgn(dc, rgn);
    RECT box{};
    GetRgnBox(rgn, &box);
    DeleteObject(rgn);
    // The box of the whole visible region counts as dirty, whether or not all of it gets drawn.
    dcs()[dc] = window_dc{w.hwnd, old, box};
    return dc;
}

void free_dc(HDC dc) {
    HWND top = nullptr;
    RECT dirty{};
    {
        lock_t lock(S().mutex);
        auto it = dcs().find(dc);
        if (it == dcs().end()) return;
        // Finishes batched drawing before the pixels are presented.
        GdiFlush();
        SelectObject(dc, it->second.old_bitmap);
        DeleteDC(dc);
        // The window may have been destroyed or hidden while the DC was open. The DC is freed all
        // the same, but nothing is presented.
        window* w = find(it->second.hwnd);
        if (w && shown(*w)) {
            top = top_of(w->hwnd);
            dirty = it->second.dirty;
        }
        dcs().erase(it);
    }
    // Runs after the lock is released, using the copies made above.
    if (top && !empty(dirty)) win32_backend::current().present(top, dirty);
}

void paint_now(HWND hwnd, bool children) {
    std::vector<HWND> order{hwnd};
    if (children) {
        lock_t lock(S().mutex);
        // Indexed because the vector grows during the loop, which would invalidate iterators.
        // Parents come before their children, and among siblings the lowest comes first.
        for (std::size_t i = 0; i < order.size(); ++i)
            if (window* w = find(order[i]))
                order.insert(order.end(), w->children.rbegin(), w->children.rend());
    }
    for (HWND h : order) {
        bool needs;
        {
            lock_t lock(S().mutex);
            window* w = find(h);
            // Checked just before each send, since painting an earlier window may have validated,
            // hidden or destroyed this one.
            needs = w && shown(*w) && (w->has_update || w->internal_paint);
        }
        if (needs) SendMessageW(h, WM_PAINT, 0, 0);
    }
}

COLORREF system_color(int index) {
    switch (index) {
        case 5:
            return RGB(255, 255, 255);  // COLOR_WINDOW
        case 6:
            return RGB(100, 100, 100);  // COLOR_WINDOWFRAME
        case 7:
        case 8:
        case 18:
        case 23:
            return RGB(0, 0, 0);  // menu, window, button, info text
        case 13:
            return RGB(0, 120, 215);  // COLOR_HIGHLIGHT
        case 14:
        case 20:
            return RGB(255, 255, 255);  // highlight text, 3D highlight
        case 16:
            return RGB(160, 160, 160);  // COLOR_BTNSHADOW
        case 17:
            return RGB(109, 109, 109);  // COLOR_GRAYTEXT
        case 24:
            return RGB(255, 255, 225);  // COLOR_INFOBK
        default:
            return RGB(240, 240, 240);  // faces and the rest
    }
}

}  // namespace

namespace win32_detail {

void frame_resize(window& w) {
    int width = std::max<LONG>(1, w.rect.right - w.rect.left);
    int height = std::max<LONG>(1, w.rect.bottom - w.rect.top);
    // The cap of 8192 x 8192 is exactly max_frame_pixels. 10000 x 8000 is over the limit and
    // becomes 8192 x 8000, while 20000 x 3000 fits and stays as it is.
    if (int64_t(width) * height > max_frame_pixels) {
        width = std::min(width, 8192);
        height = std::min(height, 8192);
    }
    if (w.frame && width == w.frame_w && height == w.frame_h) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) return;
    auto* px = static_cast<uint32_t*>(bits);
    // Area gained by growing starts out white; the part shared with the old frame is copied over
    // it below.
    std::fill(px, px + int64_t(width) * height, 0xFFFFFFFFu);
    if (w.frame && w.pixels) {
        GdiFlush();
        int cw = std::min(width, w.frame_w), ch = std::min(height, w.frame_h);
        // Copied row by row because the old and new widths, and so the row starts, can differ.
        for (int y = 0; y < ch; ++y)
            std::copy_n(w.pixels + int64_t(y) * w.frame_w, cw, px + int64_t(y) * width);
    }
    // Only now, as the copy above still read the old pixels.
    frame_free(w);
    w.frame = bmp;
    w.pixels = px;
    w.frame_w = width;
    w.frame_h = height;
}

void frame_free(window& w) {
    if (w.frame) DeleteObject(w.frame);
    w.frame = nullptr;
    // The pixels belong to the bitmap and are gone with it, so both are cleared together.
    w.pixels = nullptr;
    w.frame_w = w.frame_h = 0;
}

void invalidate_locked(window& w, const RECT* rect, bool erase, int children) {
    RECT r = rect ? intersect(*rect, client_of(w)) : client_of(w);
    if (empty(r)) return;
    w.update = w.has_update ? unite(w.update, r) : r;
    w.has_update = true;
    // Once an erase is asked for it stays asked for, even if later calls do not want one, until
    // the window is painted or validated.
    w.update_erase = w.update_erase || erase;
    w.queue->changed_bits |= QS_PAINT;
    bool down =
        children == children_all || (children == children_default && !(w.style & WS_CLIPCHILDREN));
    if (!down) return;
    // A window that does not clip its children paints over them and over
    // everything they hold: all of it paints again, whether or not a child
    // clips its own children.
    for (HWND c : w.children) {
        window* cw = find(c);
        if (!cw) continue;
        RECT cr = intersect(r, cw->rect);
        if (empty(cr)) continue;
        // Child rectangles are in the parent's client coordinates. With r {0,0,50,50} and a child
        // at {40,40,90,90} the overlap {40,40,50,50} becomes {0,0,10,10} in the child.
        cr = offset(cr, -cw->rect.left, -cw->rect.top);
        invalidate_locked(*cw, &cr, erase, children_all);
    }
    wake_all();
}

bool paint_pending(const thread_queue& q, HWND* hwnd) {
    // Parents before children, top-level windows in z-order.
    std::vector<HWND> stack(S().tops.rbegin(), S().tops.rend());
    // Children are pushed in reverse so that the topmost is popped first.
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        window* w = find(h);
        // Skipping a hidden window skips everything below it as well.
        if (!w || !w->visible()) continue;
        // A window of another thread is passed over, but its children are still searched, as they
        // may belong to this queue.
        if (w->queue.get() == &q && (w->has_update || w->internal_paint)) {
            *hwnd = h;
            return true;
        }
        stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
    }
    return false;
}

}  // namespace win32_detail

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    lock_t lock(S().mutex);
    if (!hwnd) {
        // `rect` is ignored here, because it could not be in the client coordinates of every
        // window.
        for (HWND t : S().tops)
            if (window* w = find(t)) invalidate_locked(*w, nullptr, erase, children_all);
        return TRUE;
    }
    window* w = find(hwnd);
    if (!w) {
        set_last_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    invalidate_locked(*w, rect, erase, children_default);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    lock_t lock(S().mutex);
    window* w = find(hwnd);
    if (!w) {
        set_last_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The invalid part is kept as one rectangle: it goes when the validated
    // rectangle covers it, else it stays whole (painted once more, never lost).
    if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top &&
                  rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
        w->has_update = false;
        w->update_erase = false;
        // Cleared too, or paint_pending would go on reporting the window.
        w->internal_paint = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    lock_t lock(S().mutex);
    window* w = find(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->has_update ? w->update : RECT{0, 0, 0, 0};
    return w->has_update ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    paint_now(hwnd, false);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    RECT box;
    // A region takes precedence over `rect` and is reduced to its bounding box, which may be
    // larger.
    if (region && GetRgnBox(region, &box) != 0) rect = &box;
    std::vector<HWND> targets;
    {
        lock_t lock(S().mutex);
        if (hwnd)
            targets.push_back(hwnd);
        else
            targets = S().tops;
        int mode = (flags & RDW_ALLCHILDREN)  ? children_all
                   : (flags & RDW_NOCHILDREN) ? children_none
                                              : children_default;
        for (HWND t : targets) {
            window* w = find(t);
            if (!w) {
                set_last_error(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            if (flags & RDW_INVALIDATE)
                invalidate_locked(*w, hwnd ? rect : nullptr, (flags & RDW_ERASE) != 0, mode);
            if (flags & RDW_INTERNALPAINT) {
                w->internal_paint = true;
                wake_all();
            }
            // internal_paint is left alone, so a WM_PAINT requested through RDW_INTERNALPAINT
            // still comes.
            if (flags & RDW_VALIDATE) {
                w->has_update = false;
                w->update_erase = false;
            }
        }
    }
    // Follows the release of the lock, since paint_now takes it and runs window procedures.
    // Children are painted as well unless RDW_NOCHILDREN is given without RDW_ALLCHILDREN.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        for (HWND t : targets) paint_now(t, (flags & RDW_ALLCHILDREN) || !(flags & RDW_NOCHILDREN));
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps) return nullptr;
    *ps = PAINTSTRUCT{};
    HDC dc;
    bool erase;
    {
        lock_t lock(S().mutex);
        window* w = find(hwnd);
        if (!w) {
            set_last_error(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        RECT r = w->has_update ? w->update : RECT{0, 0, 0, 0};
        erase = w->update_erase;
        // Cleared before any drawing, so whatever is invalidated during the paint leads to another
        // WM_PAINT instead of being lost.
        w->has_update = false;
        w->update_erase = false;
        w->internal_paint = false;
        ps->rcPaint = r;
        // Drawing is clipped to the update rectangle. If nothing was invalid, the clip is empty
        // and drawing has no effect.
        dc = make_dc(*w, &r);
    }
    ps->hdc = dc;
    if (!dc) return nullptr;
    // A nonzero reply means the background was erased. On 0, fErase is TRUE and erasing is left to
    // the painting code.
    ps->fErase =
        erase ? (SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE)
              : FALSE;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    // The DC's own record names its window, so the handle argument is not needed.
    if (ps && ps->hdc) free_dc(ps->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd)  // the screen's DC
        return gdi::CreateScreenDC(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    lock_t lock(S().mutex);
    window* w = find(hwnd);
    if (!w) {
        set_last_error(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Covers the whole visible part of the window and leaves the update state as it was.
    return make_dc(*w, nullptr);
}

int ReleaseDC(HWND hwnd, HDC dc) {
    if (!dc) return 0;
    {
        lock_t lock(S().mutex);
        if (!dcs().count(dc)) {
            if (!hwnd) DeleteDC(dc);  // a screen DC of GetDC(null)
            return hwnd ? 0 : 1;
        }
    }
    free_dc(dc);
    return 1;
}

HBRUSH GetSysColorBrush(int index) {
    static std::map<int, HBRUSH>* brushes = new std::map<int, HBRUSH>;
    static std::mutex m;
    std::lock_guard lock(m);
    auto it = brushes->find(index);
    // Brushes are cached for good and shared by all callers, who must not delete them.
    if (it != brushes->end()) return it->second;
    HBRUSH b = CreateSolidBrush(system_color(index));
    brushes->emplace(index, b);
    return b;
}

COLORREF GetSysColor(int index) {
    return system_color(index);
}

frame_buffer_view window_frame_buffer(HWND top) {
    lock_t lock(S().mutex);
    window* w = find(top);
    if (!w || !w->frame) return {};
    GdiFlush();
    // The view points at the live pixels, not a copy, and holds only until the frame is resized or
    // freed.
    return frame_buffer_view{w->pixels, w->frame_w, w->frame_h, w->frame_w};
}

bool copy_frame_pixels(HWND top, const RECT& rect, std::vector<uint32_t>* out, RECT* got) {
    lock_t lock(S().mutex);
    window* w = find(top);
    if (!w || !w->frame || !out || !got) return false;
    // Clipped to the frame, with the part really copied reported in *got. {-10,0,20,5} in a frame
    // 100 wide gives {0,0,20,5}, 100 pixels in packed rows.
    RECT r = intersect(rect, RECT{0, 0, w->frame_w, w->frame_h});
    if (empty(r)) return false;
    GdiFlush();
    const int width = r.right - r.left;
    out->resize(static_cast<std::size_t>(width) * (r.bottom - r.top));
    for (int y = r.top; y < r.bottom; ++y)
        std::copy_n(w->pixels + int64_t(y) * w->frame_w + r.left, width,
                    out->data() + static_cast<std::size_t>(y - r.top) * width);
    *got = r;
    return true;
}

bool save_window_png(HWND top, const std::string& path) {
    imaging::picture p;
    {
        // Pixels are copied under the lock; encoding and writing happen outside it, so painting is
        // not held up.
        lock_t lock(S().mutex);
        window* w = find(top);
        if (!w || !w->frame) return false;
        GdiFlush();
        p.width = w->frame_w;
        p.height = w->frame_h;
        p.pixels.assign(w->pixels, w->pixels + int64_t(p.width) * p.height);
    }
    for (auto& px : p.pixels) px |= 0xFF000000u;  // the frame's top byte is unused
    std::vector<uint8_t> png = imaging::encode_png(p);
    if (png.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // Buffered data may fail only at the close, so its result counts too. fclose stands first so
    // that it runs even after a short write.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}
