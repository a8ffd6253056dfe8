// Symbols as plug-ins use them: drawn on map devices (pictures kept as test
// artefacts), hit-tested, sampled, and given hostile part lists and angles.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "api/raster_objects.h"
#include "mapview/objects/map_device.h"
#include "mapview/objects/symbols.h"
#include "platform/com/bstr_t.h"
#include "platform/gdi/picture_bitmap.h"
#include "tests/mapview/objects/fixtures.h"
#include "tests/support/xvfb.h"

using namespace NorvCore;
using namespace NorvUtil;
using objects_test::array_variant;
using objects_test::Canvas;
using objects_test::ClientDevice;

namespace {

// The canvas's blank colour. The ink counters below treat every pixel of another colour as drawn.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The COM form of an omitted optional argument, used for the part sizes and the argument after
// them. It is not the same as an empty variant, which the line test passes as the points
// themselves.
VARIANT nothing() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

// Pairs of device coordinates for the client device.
VARIANT points(const std::vector<int32_t>& xy) { return array_variant<int32_t>(VT_I4, {uint32_t(xy.size())}, xy); }
// Sizes count points, not coordinates: {2, 2} splits a list of eight numbers into two parts of two
// points.
VARIANT parts(const std::vector<int32_t>& sizes) {
    return array_variant<int32_t>(VT_I4, {uint32_t(sizes.size())}, sizes);
}

// The number of rows of column x that are not white.
int column_ink(HDC dc, int x, int h = 100) {
    int n = 0;
    for (int y = 0; y < h; ++y) n += GetPixel(dc, x, y) != kWhite;
    return n;
}

// Right and bottom are exclusive, as usual for a RECT: {20, 24, 30, 30} covers 10 x 6 = 60 pixels.
int ink(HDC dc, const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) != kWhite;
    return n;
}

// A w x h raster of one opaque colour (0xAARRGGBB).
IRasterPtr solid_raster(int w, int h, uint32_t argb) {
    // Raster colours have red in the high bytes while COLORREF has it in the low byte, so
    // 0xFFFF0000 here reads back from the canvas as RGB(255, 0, 0).
    auto p = std::make_shared<imaging::picture>();
    p->width = w;
    p->height = h;
    p->pixels.assign(size_t(w) * h, argb);
    return IRasterPtr(MakePictureRaster(p), false);
}

// Returns -1 x -1 when no size came back, which keeps a failed call apart from the valid 0 x 0 of
// a marker without a raster. EXPECT is used because ASSERT cannot stand in a function that returns
// a value.
SIZE marker_size(IMarkerSymbol* m, IMapDevice* device) {
    IDevSizePtr s;
    EXPECT_EQ(m->GetMarkerSize(device, &s), S_OK);
    return s ? SizeFromDevSize(s) : SIZE{-1, -1};
}

TEST(Symbols, LinesDrawEachPartAndRefusePartsBeyondThePoints) {
    Canvas canvas;
    IMapDevicePtr device(ClientDevice::create(canvas.dc, 10000), false);
    ISimpleLineSymbolPtr line(MakeSimpleLineSymbol(SimpleLineStyleSolid, 0.1, RGB(255, 0, 0)), false);

    VARIANT pts = points({10, 20, 90, 20});
    EXPECT_EQ(line->Draw(device, pts, nothing(), nothing()), S_OK);
    EXPECT_EQ(GetPixel(canvas.dc, 50, 20), RGB(255, 0, 0));
    // A horizontal line crosses column 50 once, so the ink in that column is the line's thickness:
    // 0.1 mm is drawn one pixel wide.
    EXPECT_EQ(column_ink(canvas.dc, 50), 1);

    // An empty list of sizes counts as no list: all the points form one part.
    VARIANT empty_parts = parts({});
    VARIANT pts2 = points({10, 40, 90, 40});
    EXPECT_EQ(line->Draw(device, pts2, empty_parts, nothing()), S_OK);
    EXPECT_EQ(GetPixel(canvas.dc, 50, 40), RGB(255, 0, 0));

    // Two parts of one four-point list: two separate segments, no joint.
    VARIANT four = points({10, 60, 40, 60, 60, 80, 90, 80});
    VARIANT two = parts({2, 2});
    EXPECT_EQ(line->Draw(device, four, two, nothing()), S_OK);
    EXPECT_EQ(GetPixel(canvas.dc, 20, 60), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 70, 80), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 50, 70), kWhite);
    gdi::save_png(canvas.dc, norv_test::artefact_path("symbols-lines.png"));

    // A plug-in's part sizes beyond its points, negative, or wrapping in
    // 32 bits: refused, nothing drawn.
    Canvas clean;
    IMapDevicePtr clean_device(ClientDevice::create(clean.dc, 10000), false);
    // Four points are given. {2, 3} asks for five. {5, -1} adds up to 4, so only a check of each
    // size catches it. The last list adds up to 4294967300, which is 2^32 + 4 and would look like
    // 4 in 32 bits.
    for (const std::vector<int32_t>& bad :
         {std::vector<int32_t>{2, 3}, {5, -1}, {INT32_MAX, INT32_MAX, 6}}) {
        VARIANT p = parts(bad);
        EXPECT_EQ(line->Draw(clean_device, four, p, nothing()), E_INVALIDARG);
        VariantClear(&p);
    }
    // One canvas serves all the bad lists, so a blank result shows that the sizes are checked
    // before the first part is drawn, not part by part.
    EXPECT_EQ(ink(clean.dc, RECT{0, 0, 100, 100}), 0);

    VARIANT_BOOL inside = VARIANT_TRUE;
    IMapPointPtr at(MapPointFromXY(50, 20), false);
    // Lines do not support hit-testing and say so with an error code, unlike markers and text,
    // which answer with a flag.
    EXPECT_EQ(line->IsPointInside(device, at, pts, nothing(), nothing(), &inside), E_NOTIMPL);
    EXPECT_EQ(line->Draw(nullptr, pts, nothing(), nothing()), E_INVALIDARG);
    VARIANT none;
    VariantInit(&none);
    // An empty variant as the points means there is nothing to draw, which is S_FALSE and not an
    // error.
    EXPECT_EQ(line->Draw(device, none, nothing(), nothing()), S_FALSE);
    for (VARIANT* v : {&pts, &empty_parts, &pts2, &four, &two}) VariantClear(v);
}

TEST(Symbols, ScalableLinesFollowTheMapScale) {
    struct Case {
        double mm;
        int32_t scale;
        int pixels;
    };
    // At 96 dpi 1 mm is 3.78 pixels. At the reference scale of 1:10000 that rounds to 4; at 1:5000
    // the line is twice as wide, 7.56, and rounds to 8. For 0.1 mm the widths are 0.38 and 0.76
    // pixels, and both draw as one pixel, so a thin line never vanishes.
    for (Case c : {Case{1, 5000, 8}, Case{1, 10000, 4}, Case{0.1, 5000, 1}, Case{0.1, 10000, 1}}) {
        Canvas canvas;
        IMapDevicePtr device(ClientDevice::create(canvas.dc, c.scale), false);
        ISimpleLineSymbolPtr line(MakeSimpleLineSymbol(SimpleLineStyleSolid, c.mm, 0), false);
        IScalableSymbolPtr scalable;
        // The scaling settings sit on a separate interface of the same symbol object, so what is
        // set here affects the next Draw of `line`.
        ASSERT_EQ(line->QueryInterface(IScalableSymbol::iid, reinterpret_cast<void**>(&scalable)), S_OK);
        scalable->put_Scalable(VARIANT_TRUE);
        scalable->put_ReferenceScale(10000);
        VARIANT pts = points({10, 50, 90, 50});
        ASSERT_EQ(line->Draw(device, pts, nothing(), nothing()), S_OK);
        EXPECT_EQ(column_ink(canvas.dc, 50), c.pixels) << c.mm << " mm at 1:" << c.scale;
        VariantClear(&pts);
    }
}

TEST(Symbols, HatchedFillsAreTransparentOnlyWithTheTransparentBackground) {
    // 0xFFFFFFFF is the value for no background, and it differs from white, which is 0x00FFFFFF as
    // a COLORREF. Any real colour, such as the blue here, fills the gaps between the hatch lines.
    for (COLORREF bg : {COLORREF(0xFFFFFFFF), RGB(0, 0, 255)}) {
        Canvas canvas;
        IMapDevicePtr device(ClientDevice::create(canvas.dc, 10000), false);
        ISimpleLineSymbolPtr border(MakeSimpleLineSymbol(SimpleLineStyleSolid, 0.1, RGB(255, 0, 0)), false);
        ISimpleFillSymbolPtr fill(
            MakeSimpleFillSymbol(SimpleFillStyleHatchedHorizontal, RGB(0, 128, 0), bg, border), false);
        // The first point is repeated at the end to close the ring.
        VARIANT ring = points({20, 20, 80, 20, 80, 80, 20, 80, 20, 20});
        ASSERT_EQ(fill->Draw(device, ring, nothing(), nothing()), S_OK);
        gdi::save_png(canvas.dc, norv_test::artefact_path(bg == 0xFFFFFFFF ? "symbols-hatch-clear.png"
                                                                          : "symbols-hatch-blue.png"));
        int hatch = 0, gaps_white = 0, gaps_bg = 0;
        // Walks down the middle of the square over 50 rows, staying clear of the outline at rows
        // 20 and 80. Each pixel must be either hatch or gap, so the two counts have to add up to
        // 50; a blended or foreign colour would make the sum fall short.
        for (int y = 25; y < 75; ++y) {
            COLORREF c = GetPixel(canvas.dc, 50, y);
            hatch += c == RGB(0, 128, 0);
            gaps_white += c == kWhite;
            gaps_bg += c == RGB(0, 0, 255);
        }
        // More than two hatch pixels rules out a fill that left the area plain.
        EXPECT_GT(hatch, 2);
        if (bg == 0xFFFFFFFF) {
            EXPECT_EQ(hatch + gaps_white, 50);
        } else {
            EXPECT_EQ(hatch + gaps_bg, 50);
        }
        // The outline is drawn over the same ring.
        EXPECT_EQ(GetPixel(canvas.dc, 50, 20), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(canvas.dc, 20, 50), RGB(255, 0, 0));
        VARIANT_BOOL inside;
        IMapPointPtr at(MapPointFromXY(50, 50), false);
        EXPECT_EQ(fill->IsPointInside(device, at, ring, nothing(), nothing(), &inside), E_NOTIMPL);
        VariantClear(&ring);
    }
}

TEST(Symbols, MarkerAnglesAreKeptInOneTurn) {
    IRasterMarkerSymbolPtr marker(MakeRasterMarkerSymbol(solid_raster(8, 4, 0xFFFF0000)), false);
    struct Case {
        int32_t given, kept;
    };
    // Any angle is brought into 0 to 359. INT32_MIN leaves a remainder of -128 on division by 360,
    // and adding 360 gives 232; INT32_MAX leaves 127. Negating the angle first would overflow for
    // INT32_MIN.
    for (Case c : {Case{-30, 330}, Case{720, 0}, Case{359, 359}, Case{360, 0}, Case{-360, 0},
                   Case{INT32_MIN, 232}, Case{INT32_MAX, 127}}) {
        EXPECT_EQ(marker->put_Angle(c.given), S_OK) << c.given;
        // Starts outside the valid range, so a getter that writes nothing cannot pass.
        int32_t kept = -1;
        marker->get_Angle(&kept);
        EXPECT_EQ(kept, c.kept) << c.given;
    }
}

TEST(Symbols, MarkersTurnWithTheAngleButNotOnANewRaster) {
    Canvas canvas;
    IMapDevicePtr device(ClientDevice::create(canvas.dc, 10000), false);
    IRasterMarkerSymbolPtr marker(MakeRasterMarkerSymbol(solid_raster(8, 4, 0xFFFF0000)), false);
    SIZE s = marker_size(marker, device);
    EXPECT_EQ(s.cx, 8);
    EXPECT_EQ(s.cy, 4);
    // A quarter turn swaps the sides: 8 x 4 becomes 4 x 8. The reported size is that of the turned
    // image.
    marker->put_Angle(90);
    s = marker_size(marker, device);
    EXPECT_EQ(s.cx, 4);
    EXPECT_EQ(s.cy, 8);
    // The angle was last set to 90, yet the new 10 x 2 raster at scale 2 measures 20 x 4 and not 4
    // x 20: setting a raster does not apply the current angle to it.
    marker->SetRaster(solid_raster(10, 2, 0xFF0000FF), 2.0);
    s = marker_size(marker, device);
    EXPECT_EQ(s.cx, 20);  // unrotated, at the raster scale
    EXPECT_EQ(s.cy, 4);
    // Setting an angle works from the scaled raster: the width stays 20 and does not fall back to
    // the raster's own 10.
    marker->put_Angle(0);
    s = marker_size(marker, device);
    EXPECT_EQ(s.cx, 20);
}

TEST(Symbols, MarkersDrawAtTheirHotSpotAndAreHitThere) {
    Canvas canvas;
    IMapDevicePtr device(ClientDevice::create(canvas.dc, 10000), false);
    IRasterMarkerSymbolPtr marker(MakeRasterMarkerSymbol(solid_raster(10, 6, 0xFF0000FF)), false);
    // The hot spot is a fraction of the image's width and height, not pixels. With (0, 1) the 10 x
    // 6 image at (20, 30) covers columns 20 to 29 and rows 24 to 29.
    marker->SetHotSpot(0, 1);  // the anchor is the bottom-left corner
    VARIANT two = points({20, 30, 60, 70});
    ASSERT_EQ(marker->Draw(device, two, nothing(), nothing()), S_OK);
    gdi::save_png(canvas.dc, norv_test::artefact_path("symbols-markers.png"));
    EXPECT_EQ(ink(canvas.dc, RECT{20, 24, 30, 30}), 60);
    EXPECT_EQ(ink(canvas.dc, RECT{60, 64, 70, 70}), 60);
    // The two markers make up all the ink on the canvas, so nothing was drawn outside the two
    // rectangles.
    EXPECT_EQ(ink(canvas.dc, RECT{0, 0, 100, 100}), 120);
    EXPECT_EQ(GetPixel(canvas.dc, 25, 27), RGB(0, 0, 255));

    struct Probe {
        int x, y;
        bool hit;
    };
    // The probes sit on the edges of that image: (29, 29) is its last pixel, (30, 29) is one too
    // far right. The anchor (20, 30) itself misses, being the row below the image. (65, 66) hits
    // the second marker, so every point is tested, and (45, 50) lies between the two.
    for (Probe p : {Probe{20, 24, true}, Probe{29, 29, true}, Probe{30, 29, false}, Probe{20, 30, false},
                    Probe{65, 66, true}, Probe{45, 50, false}}) {
        IMapPointPtr at(MapPointFromXY(p.x, p.y), false);
        VARIANT_BOOL inside = VARIANT_FALSE;
        ASSERT_EQ(marker->IsPointInside(device, at, two, nothing(), nothing(), &inside), S_OK);
        EXPECT_EQ(inside == VARIANT_TRUE, p.hit) << p.x << "," << p.y;
    }
    VariantClear(&two);
}

TEST(Symbols, AMarkerWithoutRasterIsNothing) {
    Canvas canvas;
    IMapDevicePtr device(ClientDevice::create(canvas.dc, 10000), false);
    IRasterMarkerSymbolPtr marker(MakeRasterMarkerSymbol(), false);
    SIZE s = marker_size(marker, device);
    EXPECT_EQ(s.cx, 0);
    EXPECT_EQ(s.cy, 0);
    VARIANT one = points({50, 50});
    // A marker without a raster draws successfully and leaves no ink, so a caller need not check
    // for the raster first.
    EXPECT_EQ(marker->Draw(device, one, nothing(), nothing()), S_OK);
    EXPECT_EQ(ink(canvas.dc, RECT{0, 0, 100, 100}), 0);
    IMapPointPtr at(MapPointFromXY(50, 50), false);
    // Starts as true, so the false below must have been written by the call.
    VARIANT_BOOL inside = VARIANT_TRUE;
    EXPECT_EQ(marker->IsPointInside(device, at, one, nothing(), nothing(), &inside), S_OK);
    EXPECT_EQ(inside, VARIANT_FALSE);
    // The symbol may be made without a raster, but a null one cannot be set later.
    EXPECT_EQ(marker->SetRaster(nullptr, 1), E_INVALIDARG);
    VariantClear(&one);
}

TEST(Symbols, PrintedMarkersStandOnAWhiteDisc) {
    Canvas canvas;
    // The page is painted black first, because a white disc would not show on the canvas's own
    // white.
    HBRUSH black = CreateSolidBrush(0);
    RECT all{0, 0, 100, 100};
    FillRect(canvas.dc, &all, black);
    DeleteObject(black);
    IMapDevicePtr device(ClientDevice::create(canvas.dc, 10000, DeviceTypePrinter), false);
    // The first byte, 0x80, is the alpha: blue at about half strength.
    IRasterMarkerSymbolPtr marker(MakeRasterMarkerSymbol(solid_raster(10, 10, 0x800000FF)), false);
    VARIANT one = points({50, 50});
    ASSERT_EQ(marker->Draw(device, one, nothing(), nothing()), S_OK);
    gdi::save_png(canvas.dc, norv_test::artefact_path("symbols-printed-marker.png"));
    // Beside the marker, inside the disc: white; the half-transparent blue
    // is composed over white, not over the black page.
    EXPECT_EQ(GetPixel(canvas.dc, 50, 43), kWhite);
    COLORREF c = GetPixel(canvas.dc, 50, 50);
    // Over white the half-transparent blue keeps about 127 of red and the full 255 of blue. Over
    // black, red would be 0 and blue about 128, so these two checks tell which ground was used.
    EXPECT_GT(GetRValue(c), 100);
    EXPECT_EQ(GetBValue(c), 255);
    // Far from the marker the page stays black: the white is limited to the disc and does not
    // clear the page.
    EXPECT_EQ(GetPixel(canvas.dc, 5, 5), RGB(0, 0, 0));
    VariantClear(&one);
}

TEST(Symbols, SamplesAndHighlightedClones) {
    Canvas canvas(120, 40);
    ISimpleLineSymbolPtr line(MakeSimpleLineSymbol(SimpleLineStyleSolid, 1, RGB(255, 0, 0)), false);
    ISimpleFillSymbolPtr fill(MakeSimpleFillSymbol(SimpleFillStyleSolid, RGB(0, 128, 0)), false);
    IRasterMarkerSymbolPtr marker(MakeRasterMarkerSymbol(solid_raster(10, 10, 0xFF000080)), false);
    // Three squares of 40 pixels side by side, one for each sample, so all three fit one picture.
    IDevRectPtr r1(DevRectFromXY(0, 0, 40, 40), false), r2(DevRectFromXY(40, 0, 80, 40), false),
        r3(DevRectFromXY(80, 0, 120, 40), false);
    EXPECT_EQ(line->DrawSample(canvas.dc, r1), S_OK);
    EXPECT_EQ(fill->DrawSample(canvas.dc, r2), S_OK);
    EXPECT_EQ(marker->DrawSample(canvas.dc, r3), S_OK);
    gdi::save_png(canvas.dc, norv_test::artefact_path("symbols-samples.png"));
    // The line's sample runs along the middle row of its rectangle, while the fill covers its own
    // up to row 10 and beyond. The marker stands in the centre of the third, rows 15 to 24, so row
    // 10 there is white.
    EXPECT_EQ(GetPixel(canvas.dc, 20, 20), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 20, 10), kWhite);
    EXPECT_EQ(GetPixel(canvas.dc, 60, 10), RGB(0, 128, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 100, 20), RGB(0, 0, 128));
    EXPECT_EQ(GetPixel(canvas.dc, 100, 10), kWhite);
    EXPECT_EQ(line->DrawSample(canvas.dc, nullptr), E_INVALIDARG);
    EXPECT_EQ(marker->DrawSample(nullptr, r3), E_INVALIDARG);

    // A marker highlighted with white is white; the clone keeps angle and hot spot.
    marker->put_Angle(45);
    marker->SetHotSpot(0.25, 0.75);
    ISymbolPtr lit;
    ASSERT_EQ(marker->CloneHighlighted(kWhite, &lit), S_OK);
    IRasterMarkerSymbolPtr lit_marker;
    ASSERT_EQ(lit->QueryInterface(IRasterMarkerSymbol::iid, reinterpret_cast<void**>(&lit_marker)), S_OK);
    int32_t angle = 0;
    double hx = 0;
    lit_marker->get_Angle(&angle);
    lit_marker->get_HotSpotX(&hx);
    EXPECT_EQ(angle, 45);
    EXPECT_EQ(hx, 0.25);
    // Turned back to 0, the clone is drawn as a plain square over the centre of the sample.
    lit_marker->put_Angle(0);
    // The highlighted marker is white, so it is drawn on black; on a white canvas the check would
    // pass with nothing drawn.
    Canvas black(40, 40);
    HBRUSH b = CreateSolidBrush(0);
    RECT all{0, 0, 40, 40};
    FillRect(black.dc, &all, b);
    DeleteObject(b);
    EXPECT_EQ(lit->DrawSample(black.dc, r1), S_OK);
    EXPECT_EQ(GetPixel(black.dc, 20, 20), kWhite);

    // The fill's clone takes the colour for its fill and its outline.
    fill->putref_Outline(line);
    ISymbolPtr lit_fill;
    ASSERT_EQ(fill->CloneHighlighted(RGB(1, 2, 3), &lit_fill), S_OK);
    ISimpleFillSymbolPtr f;
    lit_fill->QueryInterface(ISimpleFillSymbol::iid, reinterpret_cast<void**>(&f));
    OLE_COLOR fg = 0;
    f->get_ColorFg(&fg);
    EXPECT_EQ(fg, RGB(1, 2, 3));
    ILineSymbolPtr outline;
    ASSERT_EQ(f->get_Outline(&outline), S_OK);
    ISimpleLineSymbolPtr o;
    outline->QueryInterface(ISimpleLineSymbol::iid, reinterpret_cast<void**>(&o));
    OLE_COLOR oc = 0;
    o->get_Color(&oc);
    EXPECT_EQ(oc, RGB(1, 2, 3));
    // Null is allowed here and takes the outline away; asking for it afterwards gives S_FALSE.
    fill->putref_Outline(nullptr);
    ILineSymbolPtr none;
    EXPECT_EQ(fill->get_Outline(&none), S_FALSE);
}

TEST(Symbols, DrawingOnAMapDeviceAfterItsCallFails) {
    IMapDevicePtr kept;
    Canvas canvas;
    {
        // The device is valid only while the scope lives, as during one call into a plug-in.
        // `kept` holds a reference past that point, like a plug-in that stores the device it was
        // given.
        MapDeviceScope scope(&canvas.screen, DeviceTypeWindow);
        kept = scope.get();
    }
    ISimpleLineSymbolPtr line(MakeSimpleLineSymbol(), false);
    IRasterMarkerSymbolPtr marker(MakeRasterMarkerSymbol(solid_raster(4, 4, 0xFF000000)), false);
    VARIANT pts = points({100, 100, 500, 500});
    // The stored device is still an object that can be called, but drawing through it fails with
    // E_FAIL and the canvas it once stood for stays blank.
    EXPECT_EQ(line->Draw(kept, pts, nothing(), nothing()), E_FAIL);
    EXPECT_EQ(marker->Draw(kept, pts, nothing(), nothing()), E_FAIL);
    EXPECT_EQ(ink(canvas.dc, RECT{0, 0, 100, 100}), 0);
    VariantClear(&pts);
}

// Each kind is proved by asking for its own interface, then one or two defaults are read that
// differ from the zeros in the local variables.
TEST(Symbols, MakeSymbolGivesEachKindWithItsDefaults) {
    ISymbolPtr line(MakeSymbol(SymbolTypeSimpleLine), false);
    ISimpleLineSymbolPtr l;
    ASSERT_EQ(line->QueryInterface(ISimpleLineSymbol::iid, reinterpret_cast<void**>(&l)), S_OK);
    OLE_COLOR c = 0;
    double w = 0;
    l->get_Color(&c);
    l->get_Width(&w);
    EXPECT_EQ(c, RGB(0, 0, 128));
    EXPECT_EQ(w, 0.1);
    ISymbolPtr fill(MakeSymbol(SymbolTypeSimpleFill), false);
    ISimpleFillSymbolPtr f;
    ASSERT_EQ(fill->QueryInterface(ISimpleFillSymbol::iid, reinterpret_cast<void**>(&f)), S_OK);
    f->get_ColorBg(&c);
    // The same value as in the hatch test: a new fill has no background colour.
    EXPECT_EQ(c, 0xFFFFFFFFu);
    ISymbolPtr marker(MakeSymbol(SymbolTypeRasterMarker), false);
    IMarkerSymbolPtr m;
    ASSERT_EQ(marker->QueryInterface(IMarkerSymbol::iid, reinterpret_cast<void**>(&m)), S_OK);
    double hx = 0;
    m->get_HotSpotX(&hx);
    // Half of the image's size, so a marker is centred on its point unless told otherwise.
    EXPECT_EQ(hx, 0.5);
}

}  // namespace

namespace {

// 700 and 400 are the usual weights for bold and normal. The returned pointer takes over the
// reference that OleCreateFontIndirect gave out, so it is not added again.
IFontDispPtr font_of(double points, bool bold = false) {
    FONTDESC d{u"DejaVu Sans", points, int16_t(bold ? 700 : 400)};
    IFontDisp* font = nullptr;
    EXPECT_EQ(OleCreateFontIndirect(&d, IFontDisp::iid, reinterpret_cast<void**>(&font)), S_OK);
    return IFontDispPtr(font, false);
}

// The ink of a canvas: its bounds (right and bottom exclusive), the number
// of pixels, and of those exactly in a colour.
struct ink_box {
    // The bounds start inside out, so the first drawn pixel sets all four. On a blank canvas they
    // stay that way and mean nothing; check count before using the width or height.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1, count = 0, exact = 0;
};
ink_box ink_of(HDC dc, int w, int h, COLORREF colour) {
    ink_box b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            if (c == kWhite) continue;
            ++b.count;
            // Smoothed edge pixels are blends of text and paper. They count as ink but not as
            // exact.
            b.exact += c == colour;
            b.left = std::min(b.left, x), b.top = std::min(b.top, y);
            // Adding 1 makes the far edges exclusive, so right - left is the width: a single pixel
            // at x = 5 gives 5 and 6, a width of 1.
            b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
        }
    return b;
}

}  // namespace

TEST(Symbols, TextIsWrittenWithTheFontAtItsAlignment) {
    const COLORREF red = RGB(200, 0, 0);
    ITextSymbolPtr text(MakeTextSymbol(font_of(20), red), false);
    Private::ITextSymbolInternalPtr draw;
    // The internal interface draws straight to a device context with a chosen alignment, which the
    // plug-in's DrawTextSymbol has no argument for.
    ASSERT_EQ(text->QueryInterface(Private::ITextSymbolInternal::iid, reinterpret_cast<void**>(&draw)), S_OK);

    // Left and top at the point.
    Canvas left(200, 100);
    ASSERT_EQ(draw->DrawTextAt(left.dc, 0, 20, 30, u"AaBb", TA_LEFT | TA_TOP), S_OK);
    gdi::save_png(left.dc, norv_test::artefact_path("symbols-text-left.png"));
    // These measurements are the reference for the rest of the test; the later canvases are
    // compared with `a` instead of fixed numbers.
    ink_box a = ink_of(left.dc, 200, 100, red);
    ASSERT_GT(a.count, 0);
    EXPECT_GE(a.left, 20);
    // Some room is left on both sides, because a letter's ink starts a little to the right of its
    // origin and below the top of the line.
    EXPECT_LE(a.left, 24);
    EXPECT_GE(a.top, 30);
    EXPECT_LE(a.top, 38);
    // 20 points at 96 dpi: capitals about 19 pixels high, four letters
    // wider than three capitals' heights.
    EXPECT_NEAR(a.bottom - a.top, 19, 4);
    EXPECT_GT(a.right - a.left, 3 * (a.bottom - a.top));
    EXPECT_GT(a.exact, a.count / 4) << "the text is not in its colour";

    // Centred on the point, standing on it.
    Canvas centred(200, 100);
    ASSERT_EQ(draw->DrawTextAt(centred.dc, 0, 100, 60, u"AaBb", TA_CENTER | TA_BASELINE), S_OK);
    ink_box c = ink_of(centred.dc, 200, 100, red);
    // The middle of the ink, not its left edge, must now lie at x = 100.
    EXPECT_NEAR((c.left + c.right) / 2.0, 100, 3);
    // None of the four letters goes below the baseline, so the bottom of the ink is the baseline
    // itself.
    EXPECT_NEAR(c.bottom, 60, 2);
    EXPECT_NEAR(c.right - c.left, a.right - a.left, 1);

    // Through a device as a plug-in writes; a larger and a bold font write
    // more; the sample writes "AaBb" at the rectangle's corner.
    Canvas device_canvas(200, 100);
    IMapDevicePtr device(ClientDevice::create(device_canvas.dc, 10000), false);
    ASSERT_EQ(text->DrawTextSymbol(device, 20, 30, _bstr_t(u"AaBb").raw()), S_OK);
    ink_box d = ink_of(device_canvas.dc, 200, 100, red);
    // The same number of pixels at the same left edge: a device draws the text as DrawTextAt does
    // with left and top alignment.
    EXPECT_EQ(d.count, a.count);
    EXPECT_EQ(d.left, a.left);
    Canvas sample(200, 100);
    IDevRectPtr r(DevRectFromXY(20, 30, 190, 90), false);
    ASSERT_EQ(text->DrawSample(sample.dc, r), S_OK);
    EXPECT_EQ(ink_of(sample.dc, 200, 100, red).count, a.count);
    Canvas big(200, 100), bold(200, 100);
    ITextSymbolPtr larger(MakeTextSymbol(font_of(30), red), false), heavier(MakeTextSymbol(font_of(20, true), red), false);
    IMapDevicePtr big_device(ClientDevice::create(big.dc, 10000), false),
        bold_device(ClientDevice::create(bold.dc, 10000), false);
    ASSERT_EQ(larger->DrawTextSymbol(big_device, 20, 30, _bstr_t(u"AaBb").raw()), S_OK);
    ASSERT_EQ(heavier->DrawTextSymbol(bold_device, 20, 30, _bstr_t(u"AaBb").raw()), S_OK);
    ink_box g = ink_of(big.dc, 200, 100, red), h = ink_of(bold.dc, 200, 100, red);
    // Width grows with the font size: 30 / 20 = 1.5. The tolerance leaves room for rounding to
    // whole pixels.
    EXPECT_NEAR(double(g.right - g.left) / (a.right - a.left), 1.5, 0.2);
    // Bold must leave at least a fifth more ink. Multiplying before dividing keeps the
    // whole-number limit exact enough: 1000 pixels give 1200.
    EXPECT_GT(h.count, a.count * 6 / 5);
}

TEST(Symbols, TextSymbolsWithoutFontOrTextDrawNothing) {
    Canvas canvas(100, 40);
    IMapDevicePtr device(ClientDevice::create(canvas.dc, 10000), false);
    ITextSymbolPtr bare(MakeTextSymbol(), false);
    Private::ITextSymbolInternalPtr draw;
    bare->QueryInterface(Private::ITextSymbolInternal::iid, reinterpret_cast<void**>(&draw));
    ASSERT_TRUE(draw);
    // A missing font is an error at drawing time, both here and through a device, although making
    // the symbol without one is allowed.
    EXPECT_EQ(draw->DrawTextAt(canvas.dc, 0, 5, 5, u"x", TA_LEFT), E_POINTER);
    EXPECT_EQ(bare->DrawTextSymbol(device, 5, 5, _bstr_t(u"x").raw()), E_POINTER);
    IFontDispPtr none;
    // No font is reported as S_OK with a null pointer, so a caller must test the pointer; a fill
    // without an outline gives S_FALSE instead.
    EXPECT_EQ(bare->get_Font(&none), S_OK);
    EXPECT_FALSE(none);

    ITextSymbolPtr text(MakeTextSymbol(font_of(12), RGB(0, 0, 200)), false);
    // Null text is nothing to write and gives S_FALSE, while a null device on the next line is an
    // error.
    EXPECT_EQ(text->DrawTextSymbol(device, 5, 5, nullptr), S_FALSE);
    EXPECT_EQ(text->DrawTextSymbol(nullptr, 5, 5, _bstr_t(u"x").raw()), E_INVALIDARG);
    EXPECT_EQ(text->DrawSample(canvas.dc, nullptr), E_INVALIDARG);
    VARIANT pts = points({1, 1});
    // Text cannot be drawn from a list of points. The device is checked before that, so a null one
    // gives E_INVALIDARG and not E_NOTIMPL.
    EXPECT_EQ(text->Draw(device, pts, nothing(), nothing()), E_NOTIMPL);
    EXPECT_EQ(text->Draw(nullptr, pts, nothing(), nothing()), E_INVALIDARG);
    VARIANT_BOOL inside = VARIANT_TRUE;
    IMapPointPtr p(MapPointFromXY(1, 1), false);
    EXPECT_EQ(text->IsPointInside(device, p, pts, nothing(), nothing(), &inside), S_OK);
    EXPECT_EQ(inside, VARIANT_FALSE);
    VariantClear(&pts);
    // All the calls above share this canvas, so one count at the end covers them all.
    EXPECT_EQ(ink(canvas.dc, RECT{0, 0, 100, 40}), 0);

    // A font object of another kind than the program's is refused, not read.
    class OtherFont final : public com_object<OtherFont, IFontDisp> {};
    IFontDispPtr other(OtherFont::create(), false);
    // Setting the font accepts any IFontDisp; its kind is checked only when text is drawn.
    EXPECT_EQ(text->putref_Font(other), S_OK);
    EXPECT_EQ(text->DrawTextSymbol(device, 5, 5, _bstr_t(u"x").raw()), E_INVALIDARG);

    // The highlighted clone writes with the same font in its colour.
    IFontDispPtr font = font_of(12);
    text->putref_Font(font);
    ISymbolPtr lit;
    ASSERT_EQ(text->CloneHighlighted(RGB(1, 2, 3), &lit), S_OK);
    ITextSymbolPtr lit_text;
    ASSERT_EQ(lit->QueryInterface(ITextSymbol::iid, reinterpret_cast<void**>(&lit_text)), S_OK);
    IFontDispPtr kept;
    OLE_COLOR colour = 0;
    lit_text->get_Font(&kept);
    lit_text->get_Color(&colour);
    // The same pointer, not just an equal font: the clone shares the font object with the symbol
    // it came from.
    EXPECT_EQ(kept.GetInterfacePtr(), font.GetInterfacePtr());
    EXPECT_EQ(colour, RGB(1, 2, 3));
}
