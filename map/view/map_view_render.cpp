// The map view's cache: the picture of the map drawn through the project
// into a desktop-sized bitmap.  A move that keeps the scale (a pan, an arrow
// key) shifts the cached picture instead of drawing it again and draws only
// the strips the shift uncovers: the spare bitmap receives the shifted
// picture, the strips are drawn (the drawing narrowed to each strip and its
// surroundings) into the cache and copied over, and the spare becomes the
// cache.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/layers/map_project.h"
#include "map/layers/selection.h"
#include "map/view/map_view_impl.h"

namespace {

// Pixels beyond a redrawn strip that are drawn again too, so that labels and
// symbols of the objects in the strip that reach into the kept picture are
// drawn whole there; objects this far beyond the strip (within the device)
// are drawn for the strip's sake.
constexpr int kStripReach = 128;

}  // namespace

bool VLMapViewImpl::surface::Make(int w, int h, bool with_dc) {
    Free();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    if (!bitmap) return false;
    if (with_dc) {
        dc = CreateCompatibleDC(nullptr);
        old = ::SelectObject(dc, bitmap);
    }
    bits = static_cast<uint8_t*>(p);
    width = w, height = h, stride = w * 4;
    return true;
}

void VLMapViewImpl::surface::Free() {
    if (dc) {
        ::SelectObject(dc, old);
        DeleteDC(dc);
    }
    if (bitmap) DeleteObject(bitmap);
    *this = surface{};
}

VLPaintContext VLMapViewImpl::surface::Context(int w, int h) const {
    // Stored top-down (copies to and from the surface need no flipping):
    // from the bottom row of the corner, a row up at each negative stride.
    return VLPaintContext{dc, bits + static_cast<std::ptrdiff_t>(h - 1) * stride, w, h, -stride};
}

void VLMapViewImpl::MakeSurfaces() {
    FreeSurfaces();
    const ScreenDevice& d = DesktopDevice();
    int w = std::max(1, d.width_px), h = std::max(1, d.height_px);
    // The spare needs no DC: it is written directly, then selected into the
    // cache's DC in place of the cache's bitmap.  The style library keeps its
    // pens and brushes selected in the DC it drew into last, so the cache
    // keeps one DC for good.
    for (surface* s : {&cache_, &spare_, &paint_}) s->Make(w, h, s != &spare_);
    cache_dirty_ = true;
    rendered_.valid = false;
}

void VLMapViewImpl::FreeSurfaces() {
    for (surface* s : {&cache_, &spare_, &paint_}) s->Free();
}

void VLMapViewImpl::RememberRender() {
    rendered_.valid = true;
    rendered_.matrix = *screen_;
    screen_->GetDeviceRect(&rendered_.device);
    rendered_.animating = project_->IsAnimating();
    rendered_.anti_aliasing = project_->IsAntiAliasing();
    rendered_.background = project_->GetOption(kOptBackground);
    ISelectionSet* s = project_->GetSelectionSet();
    rendered_.selected = s ? s->GetObjectCount() : 0;
    rendered_.highlight = s ? s->GetHighlight() : nullptr;
}

RECT VLMapViewImpl::RenderCache(const GeoRect* area) {
    RECT target{0, 0, 0, 0};
    if (!project_ || !screen_ || !cache_.dc) return target;
    StopDrawing();
    screen_->SetDrawingDC(cache_.dc);
    if (!area && shift_allowed_ && ShiftCache()) {
        screen_->PrepareClipping(nullptr);
        screen_->GetDeviceRect(&target);
        last_render_ = render_kind::shifted;
    } else {
        screen_->PrepareClipping(area);
        if (area) {
            screen_->MapRectToDevice(screen_->GetDrawingRect(), &target);
            target.right += 1;
            target.bottom += 1;
        } else {
            screen_->GetDeviceRect(&target);
        }
        HBRUSH back = CreateSolidBrush(static_cast<COLORREF>(project_->GetOption(kOptBackground)));
        FillRect(cache_.dc, &target, back);
        DeleteObject(back);
        project_->Draw(screen_.get(), 0, kDrawScreen, nullptr);
        last_render_ = render_kind::full;
    }
    RememberRender();
    cache_dirty_ = false;
    return target;
}

// Draws a part of the device into the cache: only what lies near the part,
// and only the pixels of kept (the rectangle copied on) are painted.
void VLMapViewImpl::RenderPart(const RECT& part, const RECT& kept) {
    screen_->PrepareClippingWithin(part);
    HRGN clip = CreateRectRgnIndirect(&kept);
    SelectClipRgn(cache_.dc, clip);
    DeleteObject(clip);
    HBRUSH back = CreateSolidBrush(static_cast<COLORREF>(project_->GetOption(kOptBackground)));
    FillRect(cache_.dc, &part, back);
    DeleteObject(back);
    project_->Draw(screen_.get(), 0, kDrawScreen, nullptr);
    SelectClipRgn(cache_.dc, nullptr);
}

bool VLMapViewImpl::ShiftCache() {
    if (!rendered_.valid || cache_dirty_ || !spare_.bitmap || !cache_.dc) return false;
    RECT dev;
    screen_->GetDeviceRect(&dev);
    if (dev.left != 0 || dev.top != 0 || dev.right != rendered_.device.right ||
        dev.bottom != rendered_.device.bottom)
        return false;
    const int w = dev.right, h = dev.bottom;
    if (w <= 0 || h <= 0 || w > cache_.width || h > cache_.height) return false;
    ISelectionSet* s = project_->GetSelectionSet();
    if (project_->IsAnimating() != rendered_.animating ||
        project_->IsAntiAliasing() != rendered_.anti_aliasing ||
        project_->GetOption(kOptBackground) != rendered_.background ||
        (s ? s->GetObjectCount() : 0) != rendered_.selected ||
        (s ? s->GetHighlight() : nullptr) != rendered_.highlight)
        return false;
    // Where the old picture's corners land now: the scale must be the same
    // (less than half a pixel apart across the device) and the shift whole.
    const GeoMatrix& old = rendered_.matrix;
    const GeoMatrix& now = *screen_;
    double det = old.Determinant();
    if (det == 0) return false;
    auto land = [&](double x, double y, double* ox, double* oy) {
        double u = x - old.tx_, v = y - old.ty_;
        double mx = (old.d_ * u - old.b_ * v) / det, my = (old.a_ * v - old.c_ * u) / det;
        *ox = now.a_ * mx + now.b_ * my + now.tx_;
        *oy = now.c_ * mx + now.d_ * my + now.ty_;
    };
    double x0, y0, x1, y1;
    land(0, 0, &x0, &y0);
    land(w, h, &x1, &y1);
    if (std::fabs(x1 - x0 - w) > 0.5 || std::fabs(y1 - y0 - h) > 0.5) return false;
    long sx = std::lround(x0), sy = std::lround(y0);
    if (sx == 0 && sy == 0) return false;
    if (std::labs(sx) >= w || std::labs(sy) >= h) return false;
    // Past half the picture a whole drawing costs no more.
    if (std::labs(sx) * int64_t(h) + std::labs(sy) * int64_t(w) > int64_t(w) * h / 2) return false;

    // The spare gets the old picture moved by (sx, sy).
    GdiFlush();
    const int stride = cache_.stride;
    const int keep_w = w - static_cast<int>(std::labs(sx));
    for (int y = 0; y < h; ++y) {
        int from = y - static_cast<int>(sy);
        if (from < 0 || from >= h) continue;
        int dst_x = sx > 0 ? static_cast<int>(sx) : 0;
        int src_x = sx > 0 ? 0 : static_cast<int>(-sx);
        std::memcpy(spare_.bits + y * stride + dst_x * 4, cache_.bits + from * stride + src_x * 4,
                    static_cast<size_t>(keep_w) * 4);
    }
    // The uncovered strips, each drawn again with its reach into the kept
    // picture and copied over to the spare.
    RECT strips[2];
    int count = 0;
    if (sx > 0) strips[count++] = RECT{0, 0, static_cast<LONG>(sx) + kStripReach, h};
    if (sx < 0) strips[count++] = RECT{w + static_cast<LONG>(sx) - kStripReach, 0, w, h};
    if (sy > 0) strips[count++] = RECT{0, 0, w, static_cast<LONG>(sy) + kStripReach};
    if (sy < 0) strips[count++] = RECT{0, h + static_cast<LONG>(sy) - kStripReach, w, h};
    for (int i = 0; i < count; ++i) {
        RECT r = strips[i];
        r.left = std::max<LONG>(r.left, 0), r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, w), r.bottom = std::min<LONG>(r.bottom, h);
        // The surroundings end at the device, as a whole drawing does (the
        // screen draws what lies within ten pixels of the part): objects past
        // the device's edge would be drawn for the strip only.
        RECT near = r;
        InflateRect(&near, kStripReach, kStripReach);
        IntersectRect(&near, &near, &dev);
        RenderPart(near, r);
        GdiFlush();
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memcpy(spare_.bits + y * stride + r.left * 4,
                        cache_.bits + y * stride + r.left * 4,
                        static_cast<size_t>(r.right - r.left) * 4);
    }
    ::SelectObject(cache_.dc, spare_.bitmap);
    std::swap(cache_.bitmap, spare_.bitmap);
    std::swap(cache_.bits, spare_.bits);
    return true;
}
