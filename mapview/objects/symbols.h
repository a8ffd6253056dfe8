// Symbols: the line, fill, raster-marker and text drawing styles plug-ins give to
// their shapes, with the private faces through which the map's layer adapter
// draws with them on an engine screen.
//
// Line widths are millimetres; with Scalable set and a reference scale they
// grow and shrink with the map scale (reference scale / map scale).
#pragma once

#include <vector>

#include "api/sdk/norv_core.h"
#include "geometry/geo_point.h"
#include "map/screen/screen.h"
#include "platform/com/com_ptr.h"
#include "platform/com/ole_font.h"
#include "platform/gdi/gdi.h"

namespace NorvUtil {
namespace Private {

struct ISimpleLineSymbolInternal : NorvCore::ISimpleLineSymbol {
    static constexpr IID iid = make_guid("{B37D9D56-A17C-4069-87DF-6A5703783C14}");
    using base = NorvCore::ISimpleLineSymbol;
    virtual void GetLogPen(LOGPEN* out) = 0;
    // Draws each part (consecutive device points) as an open line at the map
    // scale; parts of fewer than two points draw nothing.
    virtual void DrawPolyPolyline(HDC dc, int32_t scale, const POINT* points, const int* parts,
                                  int part_count) = 0;
};
_COM_SMARTPTR_TYPEDEF(ISimpleLineSymbolInternal);

struct ISimpleFillSymbolInternal : NorvCore::ISimpleFillSymbol {
    static constexpr IID iid = make_guid("{72E7A4C6-B746-4C2D-9CEE-3A9D341703FE}");
    using base = NorvCore::ISimpleFillSymbol;
    virtual void GetLogBrush(LOGBRUSH* out) = 0;
    virtual void DrawPolyPolygon(HDC dc, int32_t scale, const POINT* points, const int* parts,
                                 int part_count) = 0;
};
_COM_SMARTPTR_TYPEDEF(ISimpleFillSymbolInternal);

struct IMarkerSymbolInternal : IUnknown {
    static constexpr IID iid = make_guid("{B36AC963-82AD-4066-8E4D-511C7E884BBF}");
    using base = IUnknown;
    virtual void DrawAt(HDC dc, int32_t scale, int x, int y, NorvCore::DeviceType type) = 0;
    virtual void GetDeviceSize(SIZE* out, HDC dc, int32_t scale) = 0;
    // Whether a marker at one of the points holds the position, on the
    // engine's screen.
    virtual bool HitTest(IVLScreen* screen, GeoPoint position, const GeoPoint* points,
                         int count) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMarkerSymbolInternal);

struct ITextSymbolInternal : NorvCore::ITextSymbol {
    static constexpr IID iid = make_guid("{E9B09BC4-95B9-4A67-89CA-A4D8462C41B4}");
    using base = NorvCore::ITextSymbol;
    // Writes text at a device point with the drawing layer's text-alignment
    // flags (TA_LEFT and TA_TOP 0, TA_BASELINE 24, TA_CENTER | TA_BASELINE
    // 30): E_POINTER without a font, S_FALSE for a null or empty text.
    virtual HRESULT DrawTextAt(HDC dc, int32_t scale, int x, int y, const char16_t* text,
                               UINT align) = 0;
};
_COM_SMARTPTR_TYPEDEF(ITextSymbolInternal);

}  // namespace Private

// New symbols with one reference for the caller.
NorvCore::ISimpleLineSymbol* MakeSimpleLineSymbol(NorvCore::SimpleLineStyle style = NorvCore::SimpleLineStyleSolid,
                                                  double width_mm = 0.1,
                                                  COLORREF colour = RGB(0, 0, 128));
NorvCore::ISimpleFillSymbol* MakeSimpleFillSymbol(
    NorvCore::SimpleFillStyle style = NorvCore::SimpleFillStyleSolid,
    COLORREF foreground = RGB(0, 128, 0), COLORREF background = 0xFFFFFFFF,
    NorvCore::ILineSymbol* outline = nullptr);
// A marker without a raster draws nothing and has size 0 x 0.
NorvCore::IRasterMarkerSymbol* MakeRasterMarkerSymbol(NorvCore::IRaster* raster = nullptr,
                                                      double scale = 1.0);
// A text symbol writing with a font (the object model's font object, or
// null) in a colour.
NorvCore::ITextSymbol* MakeTextSymbol(IFontDisp* font = nullptr, COLORREF colour = 0);
// A symbol of a type with its defaults; null for a type not made here.
NorvCore::ISymbol* MakeSymbol(NorvCore::SymbolType type);

// The device width of a length in millimetres at a map scale on a DC (the
// screen's 96 dpi without one), at least `minimum`; `factor` is the
// symbol's scale factor.
int DeviceWidthOfMillimetres(double mm, double factor, HDC dc, int minimum);

}  // namespace NorvUtil
