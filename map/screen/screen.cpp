/*
 * Converts between map units and device pixels through one affine matrix, built from the map units
 * a pixel covers and the corner of the visible rectangle that lies at the device's top left. A
 * view change sets the units per pixel, rebuilds the matrix and reads the visible rectangle back
 * through its inverse, while a pan shifts the matrix alone. The clipper and the drawing rectangle
 * are not refreshed by such a change, so PrepareClipping has to follow before drawing. The project
 * supplies the axes, the unit factor and the start scale.
 */
#include "map/screen/screen.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "map/layers/map_project.h"
#include "map/screen/screen_clipper.h"

namespace {

ScreenDevice& desktop() {
    static ScreenDevice device;
    return device;
}

int32_t trunc_coord(double v) {
    // The negated tests also catch NaN, which becomes INT32_MIN; converting NaN or an out-of-range
    // double to an integer is undefined. The bounds lie one beyond the range because truncation
    // goes toward zero: -2147483648.5 still fits.
    if (!(v > -2147483649.0)) return INT32_MIN;
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

enum class doubling { none, before_truncation, after_truncation };

// Limits a device value to +-L, else truncates it; supersampling doubles the
// value either before the truncation (x of an axis-aligned matrix) or after it.
LONG to_device(double v, bool limit, doubling how) {
    constexpr double L = TScreen::kDeviceLimit;
    if (limit && v < -L) return -TScreen::kDeviceLimit;
    if (limit && v > L) return TScreen::kDeviceLimit;
    switch (how) {
        case doubling::before_truncation:
            // For v = 10.7 doubling first gives 21, which keeps the half pixel; doubling
            // afterwards gives 20.
            return trunc_coord(2 * v);
        case doubling::after_truncation:
            return 2 * trunc_coord(v);
        default:
            return trunc_coord(v);
    }
}

}  // namespace

const ScreenDevice& DesktopDevice() {
    return desktop();
}
void SetDesktopDevice(const ScreenDevice& device) {
    desktop() = device;
}

TScreen::TScreen(IVLMapProject* project) {
    const ScreenDevice& d = DesktopDevice();
    RECT page{0, 0, d.width_px, d.height_px};
    Init(project, 0, page, project ? project->GetStartScale() : 10000);
}

TScreen::TScreen(IVLMapProject* project, double pixels_per_mm, const RECT& page, int32_t scale) {
    Init(project, pixels_per_mm, page, scale);
}

TScreen::~TScreen() = default;

int32_t TScreen::StartScale() const {
    return project_ ? project_->GetStartScale() : 10000;
}
int32_t TScreen::XAxis() const {
    return project_ ? project_->GetXAxis() : 2;
}
int32_t TScreen::YAxis() const {
    return project_ ? project_->GetYAxis() : 1;
}
double TScreen::UnitK() const {
    return project_ ? project_->GetUnitFactor() : 0.01;
}

void TScreen::Init(IVLMapProject* project, double pixels_per_mm, const RECT& page, int32_t scale) {
    project_ = project;
    pixels_per_mm_ = pixels_per_mm;
    scale_ = scale;
    page_rect_ = page;
    device_rect_ = page;
    if (project) full_extent_ = project->GetExtent();
    units_per_pixel_ = UnitsPerPixelForScale(scale_);
    ComputeAspect();
    visible_rect_ = full_extent_;
    double k = UnitK();
    if (!full_extent_.IsEmpty() && k != 0) {
        visible_rect_.maxX =
            visible_rect_.minX + trunc_coord(k * (device_rect_.right * units_per_pixel_) / k);
        visible_rect_.maxY =
            visible_rect_.minY + trunc_coord(k * (device_rect_.bottom * units_per_pixel_) / k);
    }
    buffer_.resize(kBufferHeadroom);
    BuildMatrix();
}

void TScreen::ComputeAspect() {
    double w = double(device_rect_.right) - device_rect_.left;
    double h = double(device_rect_.bottom) - device_rect_.top;
    aspect_ = (w == 0 || h == 0) ? 1.0 : w / h;
}

// Scale divided by pixels per metre and by the unit factor gives map units per pixel. The default
// desktop has 1920 / 508 * 1000 = 3779.5 pixels per metre, so at 1:10000 with a factor of 0.01 a
// pixel covers 10000 / (3779.5 * 0.01) = 264.6 units. The screen's own resolution goes before the
// device context, and that before the desktop.
double TScreen::UnitsPerPixelForScale(int32_t scale) const {
    double p = 0;
    if (pixels_per_mm_ != 0) {
        p = pixels_per_mm_ * 1000;
    } else if (dc_) {
        double mm = GetDeviceCaps(dc_, HORZSIZE);
        if (mm > 0) {
            p = GetDeviceCaps(dc_, HORZRES) / (mm / 1000);
        } else if (int dpi = GetDeviceCaps(dc_, LOGPIXELSX); dpi > 0) {
            // A device narrower than a millimetre (a 1x1 view): its size
            // rounds to 0 mm, its resolution still holds.
            p = dpi / 25.4 * 1000;
        }
    } else {
        p = DesktopDevice().PixelsPerMillimetre() * 1000;
    }
    if (p == 0) return 1;
    double k = UnitK();
    double u = k != 0 ? scale / (p * k) : 0;
    // Callers divide by the result, so 0, infinity and NaN become 1.
    return (u == 0 || !std::isfinite(u)) ? 1 : u;
}

int32_t TScreen::CalcScale() {
    if (!project_) return scale_;
    int32_t start = StartScale();
    // Scale is proportional to units per pixel: if 264.6 units belong to 1:10000, 132.3 give about
    // 5000. Without a project the stored scale is kept.
    scale_ = trunc_coord(start * units_per_pixel_ / UnitsPerPixelForScale(start));
    return scale_;
}

int32_t TScreen::FullExtentScale() const {
    double dh = double(device_rect_.bottom) - device_rect_.top;
    double dw = double(device_rect_.right) - device_rect_.left;
    double r = (double(full_extent_.maxY) - full_extent_.minY) / dh;
    double t = (double(full_extent_.maxX) - full_extent_.minX) / dw;
    int32_t start = StartScale();
    return trunc_coord(start * std::min(r, t) / UnitsPerPixelForScale(start));
}

double TScreen::DeviceToMapLength(double pixels, double f) const {
    double k = UnitK();
    if (f <= 0) f = k;
    return k * pixels * units_per_pixel_ / f;
}

void TScreen::BuildMatrix() {
    // A new matrix voids the narrowed part, which was chosen in pixels of the old view.
    part_narrowed_ = false;
    double s = units_per_pixel_ == 0 ? 1 : 1 / units_per_pixel_;
    double a = 0, b = 0, c = 0, d = 0;
    GeoPoint corner{visible_rect_.minX, visible_rect_.minY};
    const GeoRect& v = visible_rect_;
    int32_t ya = YAxis();
    // The axis codes are directions on the device: 1 up, 2 right, 4 down, 8 left, as the signs
    // below show. corner is the map point that lands on the device's top left; for x right and y
    // up that is minX, maxY.
    switch (XAxis()) {
        case 1:
            b = ya == 2 ? s : -s, c = -s;
            corner = {v.maxX, ya == 2 ? v.minY : v.maxY};
            break;
        case 4:
            b = ya == 2 ? s : -s, c = s;
            corner = {v.minX, ya == 2 ? v.minY : v.maxY};
            break;
        case 8:
            a = -s, d = ya == 4 ? s : -s;
            corner = {v.maxX, ya == 4 ? v.minY : v.maxY};
            break;
        default:  // 2, and the codes the axis table does not define
            a = s, d = ya == 4 ? s : -s;
            corner = {v.minX, ya == 4 ? v.minY : v.maxY};
            break;
    }
    double x = corner.x, y = corner.y;
    // The translation pins corner to the device's top left. At 2 units per pixel, s = 0.5, with
    // corner (1000, 3000), x right, y up and the device at 0, 0 it is (-500, 1500), so y = 3000
    // gives -0.5 * 3000 + 1500 = 0.
    Set(a, b, c, d, device_rect_.left - (a * x + b * y), device_rect_.top - (c * x + d * y));
    CalcScale();
    if (scale_ < 1) scale_ = StartScale();
    zoom_factor_ = scale_ != 0 ? double(StartScale()) / scale_ : 1;
}

POINT TScreen::ToDevice(GeoPoint p, bool limit) const {
    double x = p.x, y = p.y;
    doubling before = supersampling_ ? doubling::before_truncation : doubling::none;
    doubling after = supersampling_ ? doubling::after_truncation : doubling::none;
    if (b_ == 0 && c_ == 0) {
        return {to_device(a_ * x + tx_, limit, before), to_device(d_ * y + ty_, limit, after)};
    }
    if (a_ == 0 && d_ == 0) {
        return {to_device(b_ * y + tx_, limit, after), to_device(c_ * x + ty_, limit, after)};
    }
    auto general = [&](double v) {
        LONG r = trunc_coord(v + 0.5);
        if (limit) r = std::clamp<LONG>(r, -kDeviceLimit, kDeviceLimit);
        return r;
    };
    return {general(a_ * x + b_ * y + tx_), general(c_ * x + d_ * y + ty_)};
}

void TScreen::MapToDevice(const GeoPoint* in, POINT* out, int count) const {
    for (int i = 0; i < count; ++i) out[i] = ToDevice(in[i], true);
}

void TScreen::DeviceToMap(const POINT* in, GeoPoint* out, int count) const {
    std::vector<GeoPoint> tmp(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) tmp[i] = {in[i].x, in[i].y};
    InverseTransform(tmp.data(), out, count);
}

void TScreen::DeviceToMapVector(const POINT* in, GeoPoint* out, int count) const {
    double det = Determinant();
    for (int i = 0; i < count; ++i) {
        double X = in[i].x, Y = in[i].y;
        // Inverse of the matrix without its translation, for lengths and offsets: at 2 units per
        // pixel with x right and y up, (10, 10) becomes (20, -20).
        out[i] = {trunc_coord((d_ * X - b_ * Y) / det), trunc_coord((-c_ * X + a_ * Y) / det)};
    }
}

void TScreen::MapToDeviceVector(const GeoPoint* in, POINT* out, int count) const {
    for (int i = 0; i < count; ++i) {
        double x = in[i].x, y = in[i].y;
        auto v = [](double d) {
            return std::clamp<LONG>(trunc_coord(d + 0.5), -kDeviceLimit, kDeviceLimit);
        };
        out[i] = {v(a_ * x + b_ * y), v(c_ * x + d_ * y)};
    }
}

void TScreen::EnsureBuffer(int size) {
    // Growing may move the storage, so pointers from GetBuffer or MapToDeviceBuffered can be stale
    // afterwards; the points already in it are kept.
    if (static_cast<int>(buffer_.size()) < size) buffer_.resize(size + kBufferHeadroom);
}

POINT* TScreen::MapToDeviceBuffered(const GeoPoint* in, int count) {
    if (static_cast<int>(buffer_.size()) < count) buffer_.resize(count + kBufferHeadroom);
    MapToDevice(in, buffer_.data(), count);
    return buffer_.data();
}

POINT* TScreen::GetBuffer(int* capacity) {
    if (capacity) *capacity = static_cast<int>(buffer_.size());
    return buffer_.data();
}

void TScreen::DeviceRectToMap(const RECT& r, GeoRect* out) const {
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    GeoPoint m[2];
    DeviceToMap(corners, m, 2);
    out->SetBounds(m[0].x, m[0].y, m[1].x, m[1].y);
}

void TScreen::MapRectToDevice(const GeoRect& r, RECT* out) const {
    GeoPoint corners[2] = {{r.minX, r.minY}, {r.maxX, r.maxY}};
    POINT d[2];
    MapToDevice(corners, d, 2);
    *out = {std::min(d[0].x, d[1].x), std::min(d[0].y, d[1].y), std::max(d[0].x, d[1].x),
            std::max(d[0].y, d[1].y)};
}

// Puts one ring into the shared buffer at start, so several rings can lie behind each other.
// Clipping can change the number of points: move start on by the return value, not by count.
int TScreen::MapPolygonToDevice(const GeoPoint* in, int start, int count, bool clip) {
    if (start < 0 || count < 0) return 0;
    if (!clip || !clipper_) {
        EnsureBuffer(start + count);
        MapToDevice(in, buffer_.data() + start, count);
        return count;
    }
    const std::vector<GeoPoint>& ring = clipper_->ClipPolygon(in, count);
    int n = static_cast<int>(ring.size());
    EnsureBuffer(start + n);
    // No limit here: the ring is already cut to a little more than the drawn part, and clamping
    // single points would bend its edges.
    for (int i = 0; i < n; ++i) buffer_[start + i] = ToDevice(ring[i], false);
    return n;
}

int TScreen::MapPolylineToDevice(const GeoPoint* in, int start, int count, bool clip) {
    if (start < 0 || count < 0) return 0;
    if (!clip || !clipper_) {
        EnsureBuffer(start + count);
        MapToDevice(in, buffer_.data() + start, count);
        return count;
    }
    const std::vector<GeoPoint>& line = clipper_->ClipPolyline(in, count);
    int n = static_cast<int>(line.size());
    EnsureBuffer(start + n);
    for (int i = 0; i < n; ++i) buffer_[start + i] = ToDevice(line[i], false);
    return n;
}

void TScreen::SetVisibleRect(const GeoRect& r) {
    double rw = double(r.maxX) - r.minX, rh = double(r.maxY) - r.minY;
    double W = double(device_rect_.right) - device_rect_.left;
    double H = double(device_rect_.bottom) - device_rect_.top;
    int32_t xa = XAxis();
    if (xa != 2 && xa != 8) std::swap(W, H);
    double u = 1;
    // The larger ratio makes the whole of r fit: with x right, 4000 by 1000 units on 1000 by 500
    // pixels give 4 and 2, so a pixel covers 4 units and the view becomes 4000 by 2000. The extra
    // space is not split evenly, since BuildMatrix pins a corner of r.
    if (rw != 0 && rh != 0 && W != 0 && H != 0) u = std::max(rh / H, rw / W);
    u = std::max(u, UnitsPerPixelForScale(kMinScale));
    units_per_pixel_ = u;
    visible_rect_ = r;
    BuildMatrix();
    DeviceRectToMap(device_rect_, &visible_rect_);
}

void TScreen::MoveByPixels(int32_t dx, int32_t dy) {
    part_narrowed_ = false;
    // Only the translation changes; rebuilding from the visible rectangle would bring in its
    // rounding and could shift the picture by a fraction of a pixel.
    tx_ -= dx;
    ty_ -= dy;
    DeviceRectToMap(device_rect_, &visible_rect_);
}

void TScreen::SetDeviceRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    device_rect_ = {left, top, right, bottom};
    ComputeAspect();
    GeoRect covered;
    // Still the old matrix: the new rectangle is turned into the map area it covers at the present
    // scale, so enlarging a window shows more map instead of magnifying it.
    DeviceRectToMap(device_rect_, &covered);
    SetVisibleRect(covered);
}

void TScreen::ZoomRect(int32_t x, int32_t y, GeoRect* out, double v, bool absolute,
                       bool constrain) {
    // BuildMatrix works on the members, so the trial view is computed in place and these values
    // are put back below.
    double saved = units_per_pixel_;
    GeoRect saved_visible = visible_rect_;
    // The matrix is put back as it was, not built again from the visible
    // rectangle, whose corner is rounded to whole map units.
    GeoMatrix saved_matrix = *this;
    int32_t saved_scale = scale_;
    double saved_zoom = zoom_factor_;
    GeoRect work;
    // Absolute takes v as units per pixel and keeps the present corner, ignoring x and y.
    // Otherwise v multiplies the current units per pixel around the map point (x, y), so 0.5 shows
    // half the width.
    if (absolute) {
        units_per_pixel_ = v;
        BuildMatrix();
        DeviceRectToMap(device_rect_, &work);
    } else {
        units_per_pixel_ *= v;
        BuildMatrix();
        GeoPoint c{x, y};
        POINT p;
        MapToDevice(&c, &p, 1);
        // In 64 bits, clamped to the coordinates' range: a point at the
        // edge of that range, or a window a pixel wide, must not wrap.
        auto clamp32 = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        int64_t hw = device_rect_.right >> 1, hh = device_rect_.bottom >> 1;
        RECT around{clamp32(int64_t(p.x) - hw), clamp32(int64_t(p.y) - hh),
                    clamp32(int64_t(p.x) + hw), clamp32(int64_t(p.y) + hh)};
        GeoRect r;
        DeviceRectToMap(around, &r);
        // A window that collapses gets 4 units, so work still spans 2 to either side of the point.
        if (r.minX >= r.maxX) r.minX = clamp32(int64_t(r.maxX) - 4);
        if (r.minY >= r.maxY) r.minY = clamp32(int64_t(r.maxY) - 4);
        int64_t w = (int64_t(r.maxX) - r.minX) >> 1;
        int64_t h = (int64_t(r.maxY) - r.minY) >> 1;
        // Just the size is taken from r; centring on x and y themselves keeps the pixel rounding
        // of p out of the result.
        work.minX = clamp32(int64_t(x) - w), work.maxX = clamp32(int64_t(x) + w);
        work.minY = clamp32(int64_t(y) - h), work.maxY = clamp32(int64_t(y) + h);
    }
    units_per_pixel_ = saved;
    visible_rect_ = saved_visible;
    static_cast<GeoMatrix&>(*this) = saved_matrix;
    scale_ = saved_scale;
    zoom_factor_ = saved_zoom;
    if (work.minX >= work.maxX || work.minY >= work.maxY) {
        out->SetEmpty();
        return;
    }
    if (constrain) {
        ConstrainRect(out, &work);
    } else {
        *out = work;
    }
}

namespace {

// Fits [lo, hi] into [emin, emax] by the four rules of ConstrainRect.
void constrain_axis(int32_t& lo, int32_t& hi, int32_t emin, int32_t emax) {
    int64_t w = int64_t(hi) - lo;
    bool fits = w < int64_t(emax) - emin;
    // Within [0, 1000], [-50, 250] is shifted to [0, 300].
    if (lo < emin && fits) {
        hi = static_cast<int32_t>(std::min<int64_t>(emax, emin + w));
        lo = emin;
    } else if (hi > emax && lo >= emin && fits) {
        // Within [0, 1000], [900, 1200] is shifted to [700, 1000].
        lo = static_cast<int32_t>(std::max<int64_t>(emin, int64_t(lo) + emax - hi));
        hi = emax;
    } else if (lo >= emin && hi <= emax) {
        // inside: unchanged
    } else {
        // Reached when the range is at least as wide as the limits, and it then becomes the limits
        // themselves: [-100, 1500] gives [0, 1000].
        lo = static_cast<int32_t>(std::max<int64_t>(emin, int64_t(emax) + lo - hi));
        hi = emax;
    }
}

}  // namespace

void TScreen::ConstrainRect(GeoRect* out, GeoRect* r) const {
    constrain_axis(r->minX, r->maxX, full_extent_.minX, full_extent_.maxX);
    constrain_axis(r->minY, r->maxY, full_extent_.minY, full_extent_.maxY);
    *out = *r;
}

void TScreen::PrepareClipping(const GeoRect*) {
    PrepareClippingWithin(device_rect_);
}

bool TScreen::GetDrawingPart(RECT* out) const {
    if (!part_narrowed_) return false;
    RECT r;
    // A part off the device gives an empty rectangle and still true, which tells it from a drawing
    // that is not narrowed, where the result is false.
    if (!IntersectRect(&r, &drawing_part_, &device_rect_)) r = RECT{0, 0, 0, 0};
    *out = r;
    return true;
}

void TScreen::StartReachProbe(const GeoRect& covered) {
    probing_ = true;
    probe_unknown_ = false;
    probe_reached_any_ = false;
    probe_covered_ = covered;
    probe_reached_ = RECT{0, 0, 0, 0};
}

bool TScreen::StopReachProbe(RECT* reached, bool* unknown) {
    probing_ = false;
    if (reached) *reached = probe_reached_;
    if (unknown) *unknown = probe_unknown_;
    return probe_reached_any_;
}

bool TScreen::IsReachProbed(const GeoRect& bounds) const {
    return probing_ && !bounds.BoundsOverlap(probe_covered_);
}

void TScreen::ReportReach(const RECT& device) {
    if (!probing_) return;
    RECT d = device;
    // Integer division rounds toward zero, so each sign needs its own formula: left 5 gives 2 and
    // -5 gives -3, right 5 gives 3 and -5 gives -2.
    if (supersampling_) {
        // The doubled drawing's pixels, back in the device's (rounded out).
        d.left = d.left >= 0 ? d.left / 2 : -((1 - d.left) / 2);
        d.top = d.top >= 0 ? d.top / 2 : -((1 - d.top) / 2);
        d.right = d.right >= 0 ? (d.right + 1) / 2 : -(-d.right / 2);
        d.bottom = d.bottom >= 0 ? (d.bottom + 1) / 2 : -(-d.bottom / 2);
    }
    RECT in;
    if (!IntersectRect(&in, &d, &device_rect_)) return;
    if (probe_reached_any_)
        UnionRect(&probe_reached_, &probe_reached_, &in);
    else
        probe_reached_ = in;
    probe_reached_any_ = true;
}

void TScreen::PrepareClippingWithin(const RECT& part) {
    clipper_.reset();
    RECT grown = part;
    // Ten pixels more on each side keep the edges that clipping creates out of the part itself.
    InflateRect(&grown, 10, 10);
    GeoRect clip;
    DeviceRectToMap(grown, &clip);
    clipper_ = std::make_unique<ScreenClipper>(clip);
    drawing_rect_ = clip;
    drawing_part_ = part;
    part_narrowed_ = true;
    // The clipper keeps the grown area; the rectangle that drawing code tests objects against is
    // cut further to the map's extent, unless that is empty.
    if (!full_extent_.IsEmpty()) {
        drawing_rect_.minX = std::max(clip.minX, full_extent_.minX);
        drawing_rect_.minY = std::max(clip.minY, full_extent_.minY);
        drawing_rect_.maxX = std::min(clip.maxX, full_extent_.maxX);
        drawing_rect_.maxY = std::min(clip.maxY, full_extent_.maxY);
    }
}
