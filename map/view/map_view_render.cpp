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

// Objects this far beyond a redrawn strip (within the device) are drawn for
// the strip's sake, so that their labels and raised images reaching into it
// are drawn there, and the point labels of the strip are placed among the
// same neighbours as in the kept picture.
constexpr int kStripReach = 128;

// How far a strip reaches into the kept picture beyond the uncovered pixels:
// as far as the drawings of the objects the kept picture lacks (those more
// than ten pixels past its edge) reach, which the drawing reports; at least
// a couple of pixels (edges rounded into the next pixel), and kStripReach
// when a drawer could not tell how far it reaches.
constexpr int kStripMinReach = 2;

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
    // picture and copied over to the spare.  The kept picture was drawn from
    // the objects within ten pixels of the old device: for a strip, those
    // past the old edge on its side (by more than nine pixels, to be sure of
    // rounding) report how far their drawings reach, and a strip that turns
    // out too narrow for them is drawn again wider.  (Those past another
    // edge are the other strip's: the kept picture lies beyond both.)
    const LONG far = std::max(w, h) + 20;
    enum side { left, right, top, bottom };
    side sides[2];
    int count = 0;
    if (sx > 0) sides[count++] = left;
    if (sx < 0) sides[count++] = right;
    if (sy > 0) sides[count++] = top;
    if (sy < 0) sides[count++] = bottom;
    const LONG ax = static_cast<LONG>(std::labs(sx)), ay = static_cast<LONG>(std::labs(sy));
    auto strip_of = [&](side s, LONG reach) {
        switch (s) {
            case left:
                return RECT{0, 0, std::min<LONG>(w, ax + reach), h};
            case right:
                return RECT{std::max<LONG>(0, w - ax - reach), 0, w, h};
            case top:
                return RECT{0, 0, w, std::min<LONG>(h, ay + reach)};
            default:
                return RECT{0, std::max<LONG>(0, h - ay - reach), w, h};
        }
    };
    // How far past the uncovered pixels a reached rectangle goes.
    auto reach_of = [&](side s, const RECT& d) -> LONG {
        switch (s) {
            case left:
                return d.right - ax;
            case right:
                return w - ax - d.left;
            case top:
                return d.bottom - ay;
            default:
                return h - ay - d.top;
        }
    };
    for (int i = 0; i < count; ++i) {
        // From the reach the last strip on this side needed: strips of a pan
        // reach about as far as each other, and any start gives the same
        // picture.
        LONG reach = std::clamp<LONG>(strip_reach_[sides[i]], kStripMinReach, std::max(w, h));
        LONG needed = kStripMinReach;
        RECT r;
        for (;;) {
            r = strip_of(sides[i], reach);
            // The surroundings end at the device, as a whole drawing's do
            // (the screen draws what lies within ten pixels of the part):
            // objects past the device's edge would be drawn for the strip
            // only.
            RECT near = r;
            InflateRect(&near, kStripReach, kStripReach);
            IntersectRect(&near, &near, &dev);
            RECT covered_px{-far, -far, far, far};
            switch (sides[i]) {
                case left:
                    covered_px.left = static_cast<LONG>(sx) - 9;
                    break;
                case right:
                    covered_px.right = w + static_cast<LONG>(sx) + 9;
                    break;
                case top:
                    covered_px.top = static_cast<LONG>(sy) - 9;
                    break;
                default:
                    covered_px.bottom = h + static_cast<LONG>(sy) + 9;
                    break;
            }
            GeoRect covered;
            screen_->DeviceRectToMap(covered_px, &covered);
            screen_->StartReachProbe(covered);
            RenderPart(near, r);
            RECT reached;
            bool unknown = false;
            bool any = screen_->StopReachProbe(&reached, &unknown);
            LONG need =
                std::max<LONG>(any ? reach_of(sides[i], reached) : 0, unknown ? kStripReach : 0);
            needed = std::max(needed, need);
            if (need <= reach) break;
            reach = need;
        }
        strip_reach_[sides[i]] = needed;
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
