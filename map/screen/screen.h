// The screen transform: integer map coordinates <-> device pixels of one
// drawing surface (a window's cache bitmap, a printed page, an exported
// picture).  TScreen holds the affine matrix, the device rectangle, the
// visible map rectangle, the scale, the device context that layers draw into,
// a reusable buffer of converted points, the clipper and the supersampling
// switch used by the anti-aliased drawing of the first layers.
//
// Invariants: the matrix always agrees with the units per pixel and the
// visible rectangle; device coordinates handed out by MapToDevice lie within
// +-kDeviceLimit; the point buffer only grows (with kBufferHeadroom spare).
#pragma once

#include <memory>
#include <vector>

#include "geometry/geo_rect.h"
#include "geometry/geo_transformation.h"
#include "platform/gdi/gdi.h"

class IVLMapProject;
class ScreenClipper;

// Progress and stop interface that map drawing accepts with a screen.
class INotifyDrawing {
public:
    virtual bool ShouldStop() = 0;
    virtual void Progress() = 0;
    virtual ~INotifyDrawing() = default;
};

class IVLScreen {
public:
    virtual ~IVLScreen() = default;
    virtual void DeviceRectToMap(const RECT& r, GeoRect* out) const = 0;
    virtual void DeviceToMap(const POINT* in, GeoPoint* out, int count) const = 0;
    virtual POINT* MapToDeviceBuffered(const GeoPoint* in, int count) = 0;
    virtual void MapRectToDevice(const GeoRect& r, RECT* out) const = 0;
    virtual void MapToDevice(const GeoPoint* in, POINT* out, int count) const = 0;
    virtual void DeviceToMapVector(const POINT* in, GeoPoint* out, int count) const = 0;
    virtual void MapToDeviceVector(const GeoPoint* in, POINT* out, int count) const = 0;
    virtual int MapPolygonToDevice(const GeoPoint* in, int start, int count, bool clip) = 0;
    virtual int MapPolylineToDevice(const GeoPoint* in, int start, int count, bool clip) = 0;
    virtual POINT* GetBuffer(int* capacity = nullptr) = 0;
    virtual void ConstrainRect(GeoRect* out, GeoRect* r) const = 0;
    virtual double GetUnitsPerPixel() const = 0;
    virtual double GetAspect() const = 0;
    virtual HDC GetDrawingDC() const = 0;
    virtual void ZoomRect(int32_t x, int32_t y, GeoRect* out, double v, bool absolute,
                          bool constrain) = 0;
    virtual void SetVisibleRect(const GeoRect& r) = 0;
    virtual GeoRect GetDrawingRect() const = 0;
    virtual GeoRect GetVisibleRect() const = 0;
    virtual void SetDeviceRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void GetDeviceRect(RECT* out) const = 0;
    virtual void PrepareClipping(const GeoRect* area = nullptr) = 0;
    virtual double UnitsPerPixelForScale(int32_t scale) const = 0;
    virtual int32_t CalcScale() = 0;
    virtual int32_t FullExtentScale() const = 0;
    virtual double DeviceToMapLength(double pixels, double unit_factor) const = 0;
    virtual double GetZoomFactor() const = 0;
    virtual void SetDrawingDC(HDC dc) = 0;
    virtual bool IsAxesSwapped() const = 0;
    virtual void SetSupersampling(bool on) = 0;
    virtual bool GetSupersampling() const = 0;
    virtual int32_t GetMinScale() const = 0;
    // The part of the device (device pixels) the drawing is narrowed to since
    // the last PrepareClipping, when narrowed; false when the whole device is
    // drawn or the screen moved since.
    virtual bool GetDrawingPart(RECT* out) const {
        (void)out;
        return false;
    }
    // The reach of the objects a kept picture lacks (see TScreen::
    // StartReachProbe): whether an object of these bounds is one of them,
    // and, for such an object, the device rectangle (in the drawing's own
    // pixels) its drawing covers.  A drawer that cannot tell how far its
    // drawing reaches says so with ReportUnknownReach.
    virtual bool IsReachProbed(const GeoRect& bounds) const {
        (void)bounds;
        return false;
    }
    virtual void ReportReach(const RECT& device) { (void)device; }
    virtual void ReportUnknownReach() {}
};

// The desktop the map is shown on: its size in pixels and in millimetres.
// Window screens take their page from it and, without a device context,
// their pixels per millimetre; tests and tools state it explicitly so that
// scales are reproducible.
struct ScreenDevice {
    int32_t width_px = 1920;
    int32_t height_px = 1080;
    double width_mm = 508.0;  // 96 pixels per inch
    double height_mm = 285.75;
    double PixelsPerMillimetre() const { return width_mm > 0 ? width_px / width_mm : 0; }
};
const ScreenDevice& DesktopDevice();
void SetDesktopDevice(const ScreenDevice& device);

class TScreen : public GeoMatrix, public IVLScreen {
public:
    static constexpr int32_t kDeviceLimit = 500000;  // largest coordinate handed to GDI
    static constexpr int kBufferHeadroom = 100;
    static constexpr int32_t kMinScale = 250;  // no view below 1:250

    // A window screen: the page and device rectangle are the desktop's.
    explicit TScreen(IVLMapProject* project);
    // A print screen of the given page, pixels per millimetre and scale.
    TScreen(IVLMapProject* project, double pixels_per_mm, const RECT& page, int32_t scale);
    ~TScreen() override;

    void DeviceRectToMap(const RECT& r, GeoRect* out) const override;
    void DeviceToMap(const POINT* in, GeoPoint* out, int count) const override;
    POINT* MapToDeviceBuffered(const GeoPoint* in, int count) override;
    void MapRectToDevice(const GeoRect& r, RECT* out) const override;
    void MapToDevice(const GeoPoint* in, POINT* out, int count) const override;
    void DeviceToMapVector(const POINT* in, GeoPoint* out, int count) const override;
    void MapToDeviceVector(const GeoPoint* in, POINT* out, int count) const override;
    int MapPolygonToDevice(const GeoPoint* in, int start, int count, bool clip) override;
    int MapPolylineToDevice(const GeoPoint* in, int start, int count, bool clip) override;
    POINT* GetBuffer(int* capacity = nullptr) override;
    void ConstrainRect(GeoRect* out, GeoRect* r) const override;
    double GetUnitsPerPixel() const override { return units_per_pixel_; }
    double GetAspect() const override { return aspect_; }
    HDC GetDrawingDC() const override { return dc_; }
    void ZoomRect(int32_t x, int32_t y, GeoRect* out, double v, bool absolute,
                  bool constrain) override;
    void SetVisibleRect(const GeoRect& r) override;
    GeoRect GetDrawingRect() const override { return drawing_rect_; }
    GeoRect GetVisibleRect() const override { return visible_rect_; }
    void SetDeviceRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void GetDeviceRect(RECT* out) const override { *out = device_rect_; }
    void PrepareClipping(const GeoRect* area = nullptr) override;
    double UnitsPerPixelForScale(int32_t scale) const override;
    int32_t CalcScale() override;
    int32_t FullExtentScale() const override;
    double DeviceToMapLength(double pixels, double unit_factor) const override;
    double GetZoomFactor() const override { return zoom_factor_; }
    void SetDrawingDC(HDC dc) override { dc_ = dc; }
    bool IsAxesSwapped() const override { return a_ == 0; }
    void SetSupersampling(bool on) override { supersampling_ = on; }
    bool GetSupersampling() const override { return supersampling_; }
    int32_t GetMinScale() const override { return kMinScale; }

    // PrepareClipping for a part of the device (device pixels): only what
    // lies near that part is drawn.  The map view uses it to redraw the
    // strips a shift of its cached picture uncovers.
    void PrepareClippingWithin(const RECT& part);
    bool GetDrawingPart(RECT* out) const override;
    // While probed, objects whose bounds miss `covered` (map units: what a
    // kept picture was drawn from) report the device rectangles their
    // drawings cover; StopReachProbe gives their union within the device
    // (false when none reached it) and whether a drawer could not tell.
    void StartReachProbe(const GeoRect& covered);
    bool StopReachProbe(RECT* reached, bool* unknown);
    bool IsReachProbed(const GeoRect& bounds) const override;
    void ReportReach(const RECT& device) override;
    void ReportUnknownReach() override { probe_unknown_ = true; }
    // Moves the visible map area by whole device pixels at the same scale:
    // the device's top-left then shows what (dx, dy) showed.  The map view
    // pans so, so that its cached picture can shift exactly.
    void MoveByPixels(int32_t dx, int32_t dy);

    int32_t GetScale() const { return scale_; }
    const RECT& GetPageRect() const { return page_rect_; }

private:
    void Init(IVLMapProject* project, double pixels_per_mm, const RECT& page, int32_t scale);
    void ComputeAspect();
    void BuildMatrix();
    void EnsureBuffer(int size);
    POINT ToDevice(GeoPoint p, bool limit) const;
    // The project's values, or their defaults without a project.
    int32_t StartScale() const;
    int32_t XAxis() const;
    int32_t YAxis() const;
    double UnitK() const;

    GeoRect drawing_rect_;
    GeoRect visible_rect_;
    GeoRect full_extent_;
    RECT page_rect_{0, 0, 0, 0};
    HDC dc_ = nullptr;
    RECT device_rect_{0, 0, 0, 0};
    double units_per_pixel_ = 1;
    double aspect_ = 1;
    int32_t scale_ = 10000;
    double zoom_factor_ = 1;
    double pixels_per_mm_ = 0;
    IVLMapProject* project_ = nullptr;
    std::vector<POINT> buffer_;
    bool supersampling_ = false;
    std::unique_ptr<ScreenClipper> clipper_;
    RECT drawing_part_{0, 0, 0, 0};
    bool part_narrowed_ = false;  // drawing_part_ holds since the last move
    bool probing_ = false, probe_unknown_ = false, probe_reached_any_ = false;
    GeoRect probe_covered_;
    RECT probe_reached_{0, 0, 0, 0};
};
