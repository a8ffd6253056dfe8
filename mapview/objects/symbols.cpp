/*
 * Draws line, fill, raster-marker and text symbols with GDI and exposes them as COM objects. For
 * lines, fills and markers, Draw turns the caller's map points into device points and passes them,
 * with the device's DC and scale, to a lower-level method that does the GDI work. DrawSample
 * reaches that same method with scale 0, which means no map scaling. A fill has its outline drawn
 * by the line symbol it holds, and CloneHighlighted builds recoloured copies through the Make
 * functions at the end. The methods that do real work catch exceptions and return an HRESULT, so
 * none crosses the COM boundary from there.
 */
#include "mapview/objects/symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "api/device_values.h"
#include "api/raster_objects.h"
#include "mapview/infolayers/picture_blit.h"
#include "mapview/objects/geo_values.h"
#include "mapview/objects/raster_ops.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"

namespace NorvUtil {
namespace {

using namespace NorvCore;

// No drawing size beyond this many pixels: a plug-in's width or scale
// cannot make a pen or a marker bitmap without bound.
constexpr double kMaxDevicePixels = 16384;

// Converts pixels per millimetre to dots per inch, rounded to the nearest whole number. A
// resolution of zero or less falls back to 96, so callers can divide by the result.
int screen_dpi() {
    double dpi = DesktopDevice().PixelsPerMillimetre() * 25.4;
    return dpi > 0 ? int(std::lround(dpi)) : 96;
}

// A null DC, or one that reports no resolution for the index, is treated as the screen, so the
// result is above zero whatever DC is given.
int dpi_of(HDC dc, int index) {
    int dpi = dc ? GetDeviceCaps(dc, index) : 0;
    return dpi > 0 ? dpi : screen_dpi();
}

// The limit is applied before the cast because converting a double outside the int range is
// undefined. The result lies between 0 and 16384; negative values and NaN give 0.
int held_pixels(double v) {
    if (!(v > 0)) return 0;  // also NaN
    return int(std::min(v, kMaxDevicePixels));
}

// The scalable settings shared by the line symbol and the raster marker.
template <class Derived, class... Interfaces>
class ScalableSymbol : public com_object<Derived, Interfaces..., IScalableSymbol> {
public:
    HRESULT get_Scalable(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = scalable_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_Scalable(VARIANT_BOOL v) override {
        // A non-zero value counts as set, so a caller passing 1 later reads back VARIANT_TRUE,
        // which is -1.
        scalable_ = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ReferenceScale(int32_t* out) override { return give(reference_, out); }
    HRESULT put_ReferenceScale(int32_t v) override { return reference_ = v, S_OK; }
    HRESULT get_MinScale(int32_t* out) override { return give(min_, out); }
    HRESULT put_MinScale(int32_t v) override { return min_ = v, S_OK; }
    HRESULT get_MaxScale(int32_t* out) override { return give(max_, out); }
    HRESULT put_MaxScale(int32_t v) override { return max_ = v, S_OK; }

protected:
    // The multiplier for sizes at a map scale. With a reference scale of 10000, a map at 5000
    // gives 2.0 and one at 20000 gives 0.5. Scale 0 is what the samples pass; it gives 1.0 and
    // also keeps the division away from zero.
    double Factor(int32_t scale) const {
        if (scale != 0 && scalable_ && reference_ != 0) return double(reference_) / scale;
        return 1.0;
    }

private:
    static HRESULT give(int32_t v, int32_t* out) {
        if (!out) return E_POINTER;
        *out = v;
        return S_OK;
    }
    int32_t min_ = 0, max_ = 0, reference_ = 0;
    bool scalable_ = false;
};

// The points and parts of a Draw call in device coordinates, with the
// device's DC and scale.
struct DeviceShape {
    std::vector<POINT> points;
    // Point counts for consecutive parts, not start indexes: {3, 2} means points 0 to 2, then
    // points 3 and 4.
    std::vector<int> parts;
    HDC dc = nullptr;
    int32_t scale = 0;
};

// S_FALSE when there is nothing to draw; errors of the conversions as they are.
HRESULT read_shape(IMapDevice* device, const VARIANT& points, const VARIANT& parts,
                   DeviceShape& out) {
    // The early returns come before the device is asked for anything, so out.dc is valid only when
    // the result is S_OK. Failures of the device calls leave as exceptions through check_hresult,
    // so callers must run this inside a try block.
    std::vector<GeoPoint> map_points;
    HRESULT hr = FillPointContainer(map_points, points);
    if (FAILED(hr)) return hr;
    if (map_points.empty()) return S_FALSE;
    hr = PartsFromVariant(parts, map_points.size(), out.parts);
    if (FAILED(hr)) return hr;
    MapPointsToDevice(device, map_points, out.points);
    check_hresult(device->get_SafeDC(&out.dc));
    check_hresult(device->get_Scale(&out.scale));
    return S_OK;
}

// An exception may carry a success code; passing that on would report a failed call as done, so it
// becomes E_FAIL.
HRESULT failure_of(const _com_error& e) { return FAILED(e.Error()) ? e.Error() : E_FAIL; }

// Gives the parts that have at least `minimum` points, with their points
// packed, so that GDI never sees a degenerate part.
void usable_parts(const POINT* points, const int* parts, int part_count, int minimum,
                  std::vector<POINT>& out_points, std::vector<INT>& out_parts) {
    // Offset into the source points. It moves past dropped parts too, or the later parts would
    // read the wrong points. With parts {3, 1, 2} and a minimum of 2, points 0 to 2 and 4 to 5 are
    // copied and the counts become {3, 2}.
    size_t at = 0;
    for (int i = 0; i < part_count; ++i) {
        int n = parts[i];
        if (n >= minimum) {
            out_points.insert(out_points.end(), points + at, points + at + n);
            out_parts.push_back(n);
        }
        // A negative count moves the offset by nothing, so it cannot step back before the array.
        at += size_t(std::max(n, 0));
    }
}

// ---- line -----------------------------------------------------------------

class SimpleLineSymbol final
    : public ScalableSymbol<SimpleLineSymbol, Private::ISimpleLineSymbolInternal> {
public:
    SimpleLineSymbol(SimpleLineStyle style, double width, COLORREF colour)
        : style_(style), colour_(colour) {
        // Goes through the setter so that the pixel width is worked out together with the
        // millimetre width.
        put_Width(width);
    }

    HRESULT Draw(IMapDevice* device, VARIANT points, VARIANT parts, VARIANT) override {
        if (!device) return E_INVALIDARG;
        try {
            DeviceShape shape;
            HRESULT hr = read_shape(device, points, parts, shape);
            // S_FALSE for an empty shape is handed to the caller as well, so "nothing drawn" can
            // be told from S_OK.
            if (hr != S_OK) return hr;
            DrawPolyPolyline(shape.dc, shape.scale, shape.points.data(), shape.parts.data(),
                             int(shape.parts.size()));
            return S_OK;
        } catch (const _com_error& e) {
            return failure_of(e);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT DrawSample(HDC dc, IDevRect* rect) override {
        if (!rect) return E_INVALIDARG;
        try {
            RECT r = RectFromDevRect(rect);
            // The sample is a horizontal line halfway down the rectangle. The sum is taken in 64
            // bits because top plus bottom could overflow an int.
            int y = int((int64_t(r.top) + r.bottom) / 2);
            POINT line[2] = {{r.left, y}, {r.right, y}};
            int part = 2;
            // Scale 0 shows the line at its plain width even when the symbol is scalable. A null
            // DC is not an error here: the call draws nothing and the sample returns S_OK.
            DrawPolyPolyline(dc, 0, line, &part, 1);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT CloneHighlighted(OLE_COLOR colour, ISymbol** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            *out = MakeSimpleLineSymbol(style_, width_, colour);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT IsPointInside(IMapDevice*, IMapPoint*, VARIANT, VARIANT, VARIANT,
                          VARIANT_BOOL* out) override {
        // The output is set to false even though the test is not offered, so a caller that ignores
        // the result does not read an unset value.
        if (out) *out = VARIANT_FALSE;
        return E_NOTIMPL;
    }

    HRESULT get_Style(SimpleLineStyle* out) override { return give(style_, out); }
    HRESULT put_Style(SimpleLineStyle v) override { return style_ = v, S_OK; }
    HRESULT get_Color(OLE_COLOR* out) override { return give(colour_, out); }
    HRESULT put_Color(OLE_COLOR v) override { return colour_ = v, S_OK; }
    HRESULT get_Width(double* out) override { return give(width_, out); }
    HRESULT put_Width(double v) override {
        width_ = v;
        // A provisional width for the screen at factor 1.0, so that GetLogPen has a usable value
        // before the first drawing. DrawPolyPolyline replaces it with the width for its own DC and
        // scale.
        device_width_ = DeviceWidthOfMillimetres(width_, 1.0, nullptr, 1);
        return S_OK;
    }

    // Describes the pen from the current fields. The width is whatever was last stored in
    // device_width_, by put_Width or by a drawing, so a caller that needs the width for a certain
    // DC must have that computed first. Unlisted styles come out solid.
    void GetLogPen(LOGPEN* out) override {
        UINT style = PS_SOLID;
        switch (style_) {
            case SimpleLineStyleNull: style = PS_NULL; break;
            case SimpleLineStyleDot: style = PS_DOT; break;
            case SimpleLineStyleDash: style = PS_DASH; break;
            case SimpleLineStyleDashDot: style = PS_DASHDOT; break;
            case SimpleLineStyleDashDotDot: style = PS_DASHDOTDOT; break;
            default: break;
        }
        out->lopnStyle = style;
        out->lopnWidth = POINT{device_width_, 0};
        out->lopnColor = colour_;
    }
    void DrawPolyPolyline(HDC dc, int32_t scale, const POINT* points, const int* parts,
                          int part_count) override {
        if (!dc) return;
        // Must come before GetLogPen, which reads this field. A 1 mm line at 96 dpi is 4 pixels
        // wide, and 8 with a factor of 2; the minimum of 1 keeps thin lines visible.
        device_width_ = DeviceWidthOfMillimetres(width_, Factor(scale), dc, 1);
        std::vector<POINT> pts;
        std::vector<INT> counts;
        // A line needs two points, so shorter parts are dropped, and no pen is created when none
        // remain.
        usable_parts(points, parts, part_count, 2, pts, counts);
        if (counts.empty()) return;
        LOGPEN lp;
        GetLogPen(&lp);
        HPEN pen = CreatePenIndirect(&lp);
        HGDIOBJ old_pen = SelectObject(dc, pen);
        // With a transparent background the gaps of dotted and dashed pens show what lies beneath
        // instead of the DC's background colour.
        int old_mode = SetBkMode(dc, TRANSPARENT);
        // The points are already packed, so the offset here is simply the sum of the counts drawn
        // so far.
        size_t at = 0;
        for (INT n : counts) {
            Polyline(dc, pts.data() + at, n);
            at += size_t(n);
        }
        SetBkMode(dc, old_mode);
        // The old pen goes back first, because a pen must not be deleted while it is selected into
        // a DC.
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    }

private:
    template <class T, class U>
    static HRESULT give(const T& v, U* out) {
        if (!out) return E_POINTER;
        *out = v;
        return S_OK;
    }

    SimpleLineStyle style_;
    double width_ = 0.1;
    // Width in pixels from the last computation. It is a cache that drawing overwrites; width_
    // holds the real setting.
    int device_width_ = 1;
    COLORREF colour_;
};

// ---- fill -----------------------------------------------------------------

class SimpleFillSymbol final
    : public com_object<SimpleFillSymbol, Private::ISimpleFillSymbolInternal> {
public:
    SimpleFillSymbol(SimpleFillStyle style, COLORREF fg, COLORREF bg, ILineSymbol* outline)
        : style_(style), outline_(outline), fg_(fg), bg_(bg) {}

    HRESULT Draw(IMapDevice* device, VARIANT points, VARIANT parts, VARIANT) override {
        if (!device) return E_INVALIDARG;
        try {
            DeviceShape shape;
            HRESULT hr = read_shape(device, points, parts, shape);
            if (hr != S_OK) return hr;
            DrawPolyPolygon(shape.dc, shape.scale, shape.points.data(), shape.parts.data(),
                            int(shape.parts.size()));
            return S_OK;
        } catch (const _com_error& e) {
            return failure_of(e);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT DrawSample(HDC dc, IDevRect* rect) override {
        if (!rect) return E_INVALIDARG;
        try {
            RECT r = RectFromDevRect(rect);
            // The ring repeats its first corner because the outline symbol draws open lines;
            // without the fifth point the left side of the border would be missing.
            POINT ring[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom},
                             {r.left, r.bottom}, {r.left, r.top}};
            int part = 5;
            DrawPolyPolygon(dc, 0, ring, &part, 1);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT CloneHighlighted(OLE_COLOR colour, ISymbol** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            ILineSymbolPtr outline;
            // The outline is recoloured along with the fill, while the background colour stays as
            // it is. CloneHighlighted returns a plain ISymbol, so the line interface has to be
            // queried before the copy can be given to the new fill.
            if (outline_) {
                ISymbolPtr lit;
                check_hresult(outline_->CloneHighlighted(colour, &lit));
                if (lit) lit->QueryInterface(ILineSymbol::iid, reinterpret_cast<void**>(&outline));
            }
            *out = MakeSimpleFillSymbol(style_, colour, bg_, outline);
            return S_OK;
        } catch (const _com_error& e) {
            return failure_of(e);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT IsPointInside(IMapDevice*, IMapPoint*, VARIANT, VARIANT, VARIANT,
                          VARIANT_BOOL* out) override {
        if (out) *out = VARIANT_FALSE;
        return E_NOTIMPL;
    }

    HRESULT get_Outline(ILineSymbol** out) override {
        if (!out) return E_POINTER;
        *out = outline_.GetInterfacePtr();
        if (!*out) return S_FALSE;
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT putref_Outline(ILineSymbol* v) override {
        outline_ = v;
        return S_OK;
    }
    HRESULT get_Style(SimpleFillStyle* out) override { return give(style_, out); }
    HRESULT put_Style(SimpleFillStyle v) override { return style_ = v, S_OK; }
    HRESULT get_ColorFg(OLE_COLOR* out) override { return give(fg_, out); }
    HRESULT put_ColorFg(OLE_COLOR v) override { return fg_ = v, S_OK; }
    HRESULT get_ColorBg(OLE_COLOR* out) override { return give(bg_, out); }
    HRESULT put_ColorBg(OLE_COLOR v) override { return bg_ = v, S_OK; }

    void GetLogBrush(LOGBRUSH* out) override {
        // The foreground serves as the colour of a solid brush and as the line colour of a hatch;
        // the background colour is applied by DrawPolyPolygon through the DC, since LOGBRUSH has
        // no field for it.
        out->lbColor = fg_;
        out->lbHatch = 0;
        out->lbStyle = BS_SOLID;
        // The marker for "no hatch" is -1 and not 0, because HS_HORIZONTAL is itself 0.
        int hatch = -1;
        switch (style_) {
            case SimpleFillStyleNull: out->lbStyle = BS_NULL; break;
            case SimpleFillStyleHatchedCross: hatch = HS_CROSS; break;
            case SimpleFillStyleHatchedDiagCross: hatch = HS_DIAGCROSS; break;
            case SimpleFillStyleHatchedHorizontal: hatch = HS_HORIZONTAL; break;
            case SimpleFillStyleHatchedVertical: hatch = HS_VERTICAL; break;
            case SimpleFillStyleHatchedBDiagonal: hatch = HS_BDIAGONAL; break;
            case SimpleFillStyleHatchedFDiagonal: hatch = HS_FDIAGONAL; break;
            default: break;
        }
        if (hatch >= 0) {
            out->lbStyle = BS_HATCHED;
            out->lbHatch = uintptr_t(hatch);
        }
    }
    void DrawPolyPolygon(HDC dc, int32_t scale, const POINT* points, const int* parts,
                         int part_count) override {
        if (!dc) return;
        std::vector<POINT> pts;
        std::vector<INT> counts;
        // PolyPolygon needs at least two points in each polygon, and one bad count would spoil the
        // whole call, so shorter parts are removed beforehand.
        usable_parts(points, parts, part_count, 2, pts, counts);
        if (counts.empty()) return;
        LOGBRUSH lb;
        GetLogBrush(&lb);
        HBRUSH brush = CreateBrushIndirect(&lb);
        HGDIOBJ old_brush = SelectObject(dc, brush);
        // Mode and background colour are read before they are changed, so they can be put back
        // unconditionally after the drawing, whichever branch below was taken.
        int old_mode = GetBkMode(dc);
        COLORREF old_bk = GetBkColor(dc);
        if (lb.lbStyle == BS_HATCHED) {
            // This colour value, the default background in MakeSimpleFillSymbol, means no
            // background: the gaps between hatch lines stay see-through. Another value fills the
            // gaps with that colour. Solid brushes skip this, as they have no gaps.
            if (bg_ == 0xFFFFFFFF) {
                SetBkMode(dc, TRANSPARENT);
            } else {
                SetBkMode(dc, OPAQUE);
                SetBkColor(dc, bg_);
            }
        }
        // All parts go into one call so that they are filled together as one shape; parts lying
        // inside others can then form holes according to the DC's fill mode.
        PolyPolygon(dc, pts.data(), counts.data(), int(counts.size()));
        SetBkColor(dc, old_bk);
        SetBkMode(dc, old_mode);
        SelectObject(dc, old_brush);
        DeleteObject(brush);
        // The outline comes after the fill so that it lies on top. It receives the same packed
        // parts and the map scale, so its own scalable settings decide the width. An outline
        // object without the internal line interface is passed over.
        if (outline_) {
            Private::ISimpleLineSymbolInternalPtr line;
            if (SUCCEEDED(outline_->QueryInterface(Private::ISimpleLineSymbolInternal::iid,
                                                   reinterpret_cast<void**>(&line))) &&
                line)
                line->DrawPolyPolyline(dc, scale, pts.data(), counts.data(), int(counts.size()));
        }
    }

private:
    template <class T, class U>
    static HRESULT give(const T& v, U* out) {
        if (!out) return E_POINTER;
        *out = v;
        return S_OK;
    }

    SimpleFillStyle style_;
    ILineSymbolPtr outline_;
    COLORREF fg_, bg_;
};

// ---- raster marker --------------------------------------------------------

class RasterMarkerSymbol final
    : public ScalableSymbol<RasterMarkerSymbol, IRasterMarkerSymbol,
                            Private::IMarkerSymbolInternal> {
public:
    HRESULT Draw(IMapDevice* device, VARIANT points, VARIANT, VARIANT) override {
        if (!device) return E_INVALIDARG;
        try {
            std::vector<GeoPoint> map_points;
            HRESULT hr = FillPointContainer(map_points, points);
            if (FAILED(hr)) return hr;
            // The device type is checked before the empty test, so an unsupported device fails
            // with E_FAIL even when there are no points. With a supported one, an empty list
            // returns S_OK here, not the S_FALSE of lines and fills.
            DeviceType type = DeviceTypeWindow;
            check_hresult(device->get_Type(&type));
            if (type != DeviceTypeWindow && type != DeviceTypeOverview && type != DeviceTypePrinter)
                throw std::runtime_error("invalid draw type");
            if (map_points.empty()) return S_OK;
            std::vector<POINT> dev;
            MapPointsToDevice(device, map_points, dev);
            HDC dc = nullptr;
            int32_t scale = 0;
            check_hresult(device->get_SafeDC(&dc));
            check_hresult(device->get_Scale(&scale));
            for (const POINT& p : dev) DrawAt(dc, scale, p.x, p.y, type);
            return S_OK;
        } catch (const _com_error& e) {
            return failure_of(e);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT DrawSample(HDC dc, IDevRect* rect) override {
        if (!dc || !rect) return E_INVALIDARG;
        try {
            RECT r = RectFromDevRect(rect);
            // The middle of the rectangle becomes the anchor, so the picture is centred while the
            // hot spot has its default of 0.5, 0.5. The window type is passed so that the sample
            // has no printer disc.
            DrawAt(dc, 0, int((int64_t(r.left) + r.right) / 2), int((int64_t(r.top) + r.bottom) / 2),
                   DeviceTypeWindow);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT CloneHighlighted(OLE_COLOR colour, ISymbol** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            // The copy starts from the raster as it was set, not the turned one, because put_Angle
            // below turns the copy itself; starting from shown_ would apply the angle twice.
            if (!source_) return E_FAIL;
            IRasterPtr clone;
            check_hresult(source_->Clone(&clone));
            auto picture = RasterOfIRaster(clone);
            if (!picture) return S_FALSE;
            // Passing false makes the smart pointer take over the reference that the Make function
            // returns, without adding another.
            IRasterPtr lit(MakePictureRaster(HighlightPicture(*picture, colour)), false);
            IRasterMarkerSymbolPtr marker(MakeRasterMarkerSymbol(lit, raster_scale_), false);
            marker->put_Angle(angle_);
            marker->SetHotSpot(hot_x_, hot_y_);
            *out = marker.Detach();
            return S_OK;
        } catch (const _com_error& e) {
            return failure_of(e);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT IsPointInside(IMapDevice* device, IMapPoint* position, VARIANT points, VARIANT,
                          VARIANT, VARIANT_BOOL* out) override {
        if (!device || !position) return E_INVALIDARG;
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        try {
            std::vector<GeoPoint> map_points;
            HRESULT hr = FillPointContainer(map_points, points);
            if (FAILED(hr)) return hr;
            HDC dc = nullptr;
            int32_t scale = 0;
            check_hresult(device->get_SafeDC(&dc));
            check_hresult(device->get_Scale(&scale));
            // The size depends on the DC and scale but not on the point, so it is worked out once
            // for the whole list.
            SIZE size;
            GetDeviceSize(&size, dc, scale);
            IDevPointPtr pos;
            check_hresult(device->MapToDevice(position, &pos));
            POINT at = PointFromDevPoint(pos);
            std::vector<POINT> dev;
            MapPointsToDevice(device, map_points, dev);
            // One hit is enough, so the search stops at the first marker that holds the position.
            for (const POINT& p : dev)
                if (Holds(p, size, at)) {
                    *out = VARIANT_TRUE;
                    break;
                }
            return S_OK;
        } catch (const _com_error& e) {
            return failure_of(e);
        } catch (...) {
            return E_FAIL;
        }
    }

    HRESULT get_Angle(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = angle_;
        return S_OK;
    }
    HRESULT put_Angle(int32_t value) override {
        // In 64 bits: the most negative angle has no 32-bit magnitude.
        int32_t angle = int32_t(((int64_t(value) % 360) + 360) % 360);
        if (angle == angle_) return S_OK;
        angle_ = angle;
        try {
            // Each turn starts from source_, so successive angles do not add up and the picture is
            // not resampled again and again. Without a raster only the angle is stored.
            if (auto picture = RasterOfIRaster(source_)) {
                if (auto turned = RotatePicture(picture, angle_)) {
                    // Attach takes over the new raster's reference, and shown_ then shares it, so
                    // measuring and drawing use the turned picture from here on.
                    rotated_.Attach(MakePictureRaster(turned));
                    shown_ = rotated_;
                }
            }
        } catch (...) {
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT GetMarkerSize(IMapDevice* device, IDevSize** out) override {
        if (!device) return E_INVALIDARG;
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            HDC dc = nullptr;
            int32_t scale = 0;
            check_hresult(device->get_SafeDC(&dc));
            check_hresult(device->get_Scale(&scale));
            SIZE size;
            GetDeviceSize(&size, dc, scale);
            *out = DevSizeROFromSize(size);
            return S_OK;
        } catch (const _com_error& e) {
            return failure_of(e);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_HotSpotX(double* out) override {
        if (!out) return E_POINTER;
        *out = hot_x_;
        return S_OK;
    }
    HRESULT get_HotSpotY(double* out) override {
        if (!out) return E_POINTER;
        *out = hot_y_;
        return S_OK;
    }
    HRESULT SetHotSpot(double x, double y) override {
        // The hot spot is a fraction of the marker's size: 0, 0 is the top left corner and 1, 1
        // the bottom right. Values outside that range are accepted and put the anchor outside the
        // picture.
        hot_x_ = x;
        hot_y_ = y;
        return S_OK;
    }
    HRESULT SetRaster(IRaster* raster, double scale) override {
        if (!raster) return E_INVALIDARG;
        // The untouched raster is kept for later turns and clones, and is also the one shown at
        // first. blend_ needs no reset, since DrawAt compares its picture with the current one.
        source_ = raster;
        shown_ = raster;
        rotated_ = nullptr;
        raster_scale_ = scale;
        return S_OK;
    }

    void GetDeviceSize(SIZE* out, HDC dc, int32_t scale) override {
        *out = SIZE{0, 0};
        if (!shown_) return;
        IDevSizePtr size;
        if (FAILED(shown_->get_Size(&size)) || !size) return;
        SIZE px = SizeFromDevSize(size);
        // The raster's own scale and the map factor are multiplied before rounding, so the size is
        // rounded once at this stage.
        double k = raster_scale_ * (scale != 0 ? Factor(scale) : 1.0);
        int w = held_pixels(std::floor(px.cx * k + 0.5));
        int h = held_pixels(std::floor(px.cy * k + 0.5));
        int screen = screen_dpi();
        // Converts screen pixels to hundredths of a millimetre and then to pixels of the target
        // DC, so a marker keeps its physical size on paper. 32 pixels at 96 dpi become 847, which
        // is 200 pixels at 600 dpi. MulDiv reports failure as -1, which the lower bound turns into
        // 0.
        out->cx = std::max(0, MulDiv(MulDiv(w, 2540, screen), dpi_of(dc, LOGPIXELSX), 2540));
        out->cy = std::max(0, MulDiv(MulDiv(h, 2540, screen), dpi_of(dc, LOGPIXELSY), 2540));
    }
    void DrawAt(HDC dc, int32_t scale, int x, int y, DeviceType type) override {
        if (!dc) return;
        SIZE size;
        GetDeviceSize(&size, dc, scale);
        const int w = size.cx, h = size.cy;
        // No raster, a zero scale or a failed size query all arrive here as an empty size, and
        // then nothing is drawn.
        if (w <= 0 || h <= 0) return;
        auto picture = RasterOfIRaster(shown_);
        if (!picture || picture->empty()) return;
        RECT r = MarkerRect(POINT{x, y}, size);
        if (type == DeviceTypePrinter) {
            // On paper a marker stands on a white disc with a grey rim.
            int cx = int((int64_t(r.left) + r.right) / 2), cy = int((int64_t(r.top) + r.bottom) / 2);
            // Half the diagonal of a square is its side times 0.7071, so the disc reaches the
            // corners. A 100 pixel marker has a radius of 70, and the half millimetre added below
            // makes it 82 at 600 dpi. The margin is computed per axis because a printer's two
            // resolutions may differ.
            int radius = int(std::max(w, h) * 0.7071);
            int rx = radius + MulDiv(50, dpi_of(dc, LOGPIXELSX), 2540);
            int ry = radius + MulDiv(50, dpi_of(dc, LOGPIXELSY), 2540);
            HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
            HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
            HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, brush);
            Ellipse(dc, cx - rx, cy - ry, cx + rx, cy + ry);
            // The DC gets its old brush and pen back before the new ones are deleted, as GDI
            // objects must not be deleted while selected.
            SelectObject(dc, old_brush);
            SelectObject(dc, old_pen);
            DeleteObject(brush);
            DeleteObject(pen);
            NorvMap::PictureBitmap(picture, NorvMap::PictureBitmap::mode::over_white).Draw(dc, r);
        } else {
            // The bitmap made ready for blending is kept while the picture
            // stays: a layer draws one marker at many points.
            if (!blend_ || blend_->picture() != picture)
                blend_ = std::make_unique<NorvMap::PictureBitmap>(picture, NorvMap::PictureBitmap::mode::blend);
            blend_->Draw(dc, r);
        }
    }
    bool HitTest(IVLScreen* screen, GeoPoint position, const GeoPoint* points, int count) override {
        if (!screen || !points || count <= 0) return false;
        SIZE size;
        // Takes the DC and scale from the engine's screen, so that the tested size follows the
        // same rules as the drawn one.
        GetDeviceSize(&size, screen->GetDrawingDC(), screen->CalcScale());
        POINT at;
        screen->MapToDevice(&position, &at, 1);
        for (int i = 0; i < count; ++i) {
            POINT p;
            screen->MapToDevice(&points[i], &p, 1);
            if (Holds(p, size, at)) return true;
        }
        return false;
    }

private:
    RECT MarkerRect(POINT anchor, SIZE size) const {
        // Truncation settles odd sizes: a 33 pixel wide marker with hot spot 0.5 starts 16 pixels
        // left of the anchor and ends 17 to its right. Drawing and hit testing share this
        // rectangle, so a change here moves both alike.
        int left = int(anchor.x - std::trunc(hot_x_ * size.cx));
        int top = int(anchor.y - std::trunc(hot_y_ * size.cy));
        return RECT{left, top, left + size.cx, top + size.cy};
    }
    bool Holds(POINT anchor, SIZE size, POINT at) const {
        if (size.cx <= 0 || size.cy <= 0) return false;
        RECT r = MarkerRect(anchor, size);
        // Left and top edges belong to the marker, right and bottom do not, so two markers that
        // touch never both claim the same pixel.
        return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
    }

    double hot_x_ = 0.5, hot_y_ = 0.5;
    int32_t angle_ = 0;
    // source_ is the raster as set, rotated_ its turned version, and shown_ the one of the two
    // that is measured and drawn.
    IRasterPtr shown_, rotated_, source_;
    std::unique_ptr<NorvMap::PictureBitmap> blend_;
    double raster_scale_ = 1.0;
};

// Text in a colour with a font of the object model.  The font object is a
// description; the drawing layer's font is made from it for each drawing
// (its size in points at the DC's vertical resolution).
class TextSymbol final : public com_object<TextSymbol, Private::ITextSymbolInternal> {
public:
    TextSymbol(IFontDisp* font, COLORREF colour) : font_(font), colour_(colour) {}

    HRESULT Draw(IMapDevice* device, VARIANT, VARIANT, VARIANT) override {
        // Text cannot be drawn from a shape's points; it is written by DrawTextSymbol or
        // DrawTextAt, which take a position and a string.
        return device ? E_NOTIMPL : E_INVALIDARG;
    }
    HRESULT DrawSample(HDC dc, IDevRect* rect) override {
        if (!rect) return E_INVALIDARG;
        try {
            RECT r = RectFromDevRect(rect);
            return DrawTextAt(dc, 0, r.left, r.top, u"AaBb", TA_LEFT);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT CloneHighlighted(OLE_COLOR colour, ISymbol** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            *out = MakeTextSymbol(font_, COLORREF(colour));
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT IsPointInside(IMapDevice*, IMapPoint*, VARIANT, VARIANT, VARIANT,
                          VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Font(IFontDisp** out) override {
        if (!out) return E_POINTER;
        *out = font_.GetInterfacePtr();
        // The caller receives its own reference. A symbol without a font returns null, still with
        // S_OK.
        if (*out) (*out)->AddRef();
        return S_OK;
    }
    HRESULT putref_Font(IFontDisp* font) override {
        font_ = font;
        return S_OK;
    }
    HRESULT get_Color(OLE_COLOR* out) override {
        if (!out) return E_POINTER;
        *out = colour_;
        return S_OK;
    }
    HRESULT put_Color(OLE_COLOR colour) override {
        colour_ = COLORREF(colour);
        return S_OK;
    }
    HRESULT DrawTextSymbol(IMapDevice* device, int32_t x, int32_t y, BSTR text) override {
        if (!text) return S_FALSE;
        if (!device) return E_INVALIDARG;
        try {
            HDC dc = nullptr;
            HRESULT hr = device->get_SafeDC(&dc);
            if (FAILED(hr)) return hr;
            int32_t scale = 0;
            device->get_Scale(&scale);
            // The scale is handed on because the signature asks for it, but DrawTextAt does not
            // use it: text keeps its point size at each map scale.
            return DrawTextAt(dc, scale, x, y, text, TA_LEFT);
        } catch (...) {
            return E_FAIL;
        }
    }

    HRESULT DrawTextAt(HDC dc, int32_t, int x, int y, const char16_t* text, UINT align) override {
        // The font is checked before the text, so a symbol without a font reports E_POINTER even
        // for an empty string.
        if (!font_) return E_POINTER;
        if (!text || !*text) return S_FALSE;
        if (!dc) return E_INVALIDARG;
        try {
            IFontPtr font;
            // The font's name, size and style are read through IFont, which an object offering
            // IFontDisp need not support.
            font_->QueryInterface(IFont::iid, reinterpret_cast<void**>(&font));
            if (!font) return E_INVALIDARG;  // a font object of another kind
            LOGFONTW lf{};
            if (!describe(font, dc, lf)) return S_FALSE;
            // The GDI font is made anew for each call, since its height depends on the DC and the
            // font object may have changed since the last one.
            HFONT made = CreateFontIndirectW(&lf);
            if (!made) return S_FALSE;
            HGDIOBJ old_font = SelectObject(dc, made);
            UINT old_align = SetTextAlign(dc, align);
            COLORREF old_colour = SetTextColor(dc, colour_);
            int old_mode = SetBkMode(dc, TRANSPARENT);
            size_t n = std::char_traits<char16_t>::length(text);
            // TextOutW takes the length as an int, so the count is limited before the cast.
            TextOutW(dc, x, y, text, int(std::min<size_t>(n, 0x7FFFFFFF)));
            SetBkMode(dc, old_mode);
            SetTextColor(dc, old_colour);
            SetTextAlign(dc, old_align);
            // The made font has to leave the DC before it is deleted; the other settings are
            // likewise put back to what the caller had.
            SelectObject(dc, old_font);
            DeleteObject(made);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    // The drawing layer's font of the description: false when it cannot be
    // read.
    static bool describe(IFont* font, HDC dc, LOGFONTW& lf) {
        _bstr_t name;
        double points = 0;
        int16_t weight = 400, charset = 1;
        VARIANT_BOOL italic = VARIANT_FALSE, underline = VARIANT_FALSE, strike = VARIANT_FALSE;
        if (FAILED(font->get_Name(name.GetAddress())) || FAILED(font->get_Size(&points)) ||
            FAILED(font->get_Weight(&weight)) || FAILED(font->get_Charset(&charset)) ||
            FAILED(font->get_Italic(&italic)) || FAILED(font->get_Underline(&underline)) ||
            FAILED(font->get_Strikethrough(&strike)))
            return false;
        // Written as a negated range so that NaN is refused too. An empty face name is refused as
        // well, and DrawTextAt then returns S_FALSE.
        if (!(points >= 1 && points <= 1638) || name.length() == 0) return false;
        // Points are 1/72 inch, so 12 points at 96 dpi give 16 pixels. The minus sign tells GDI
        // that this is the character height, not the height of the whole cell.
        lf.lfHeight = -LONG(std::floor(points * dpi_of(dc, LOGPIXELSY) / 72.0 + 0.5));
        lf.lfWeight = std::clamp<LONG>(weight, 0, 1000);
        lf.lfItalic = italic != VARIANT_FALSE;
        lf.lfUnderline = underline != VARIANT_FALSE;
        lf.lfStrikeOut = strike != VARIANT_FALSE;
        // Clamped before narrowing, as a value such as 256 would otherwise wrap to 0 and select a
        // different character set.
        lf.lfCharSet = BYTE(std::clamp<int>(charset, 0, 255));
        std::u16string_view face = name.view();
        // The face name field holds 32 characters including the terminator, so longer names are
        // cut at 31.
        size_t n = std::min<size_t>(face.size(), 31);
        std::copy_n(face.data(), n, lf.lfFaceName);
        lf.lfFaceName[n] = 0;
        return true;
    }

    IFontDispPtr font_;
    COLORREF colour_;
};

}  // namespace

int DeviceWidthOfMillimetres(double mm, double factor, HDC dc, int minimum) {
    // 0.03937 is the number of inches in a millimetre. The default width of 0.1 mm at 96 dpi comes
    // to 0.38 pixels, which rounds to 0, and the minimum then decides the result. A NaN or
    // negative length also ends at the minimum.
    double v = std::floor(factor * dpi_of(dc, LOGPIXELSX) * 0.03937 * mm + 0.5);
    return std::max(held_pixels(v), minimum);
}

ISimpleLineSymbol* MakeSimpleLineSymbol(SimpleLineStyle style, double width_mm, COLORREF colour) {
    return SimpleLineSymbol::create<ISimpleLineSymbol>(style, width_mm, colour);
}

ISimpleFillSymbol* MakeSimpleFillSymbol(SimpleFillStyle style, COLORREF foreground,
                                        COLORREF background, ILineSymbol* outline) {
    return SimpleFillSymbol::create<ISimpleFillSymbol>(style, foreground, background, outline);
}

IRasterMarkerSymbol* MakeRasterMarkerSymbol(IRaster* raster, double scale) {
    // The smart pointer takes over the single reference from create, and Detach passes it to the
    // caller; if SetRaster threw, the marker would be released. Without a raster the scale
    // argument is not stored.
    IRasterMarkerSymbolPtr marker(RasterMarkerSymbol::create<IRasterMarkerSymbol>(), false);
    if (raster) marker->SetRaster(raster, scale);
    return marker.Detach();
}

ITextSymbol* MakeTextSymbol(IFontDisp* font, COLORREF colour) {
    return TextSymbol::create<ITextSymbol>(font, colour);
}

ISymbol* MakeSymbol(SymbolType type) {
    // The defaults come from the declarations in the header: a solid 0.1 mm line, a solid fill
    // without an outline, and a marker that needs SetRaster before it shows anything. Callers have
    // to check for null.
    switch (type) {
        case SymbolTypeSimpleLine: return MakeSimpleLineSymbol();
        case SymbolTypeSimpleFill: return MakeSimpleFillSymbol();
        case SymbolTypeRasterMarker: return MakeRasterMarkerSymbol();
        default: return nullptr;
    }
}

}  // namespace NorvUtil
