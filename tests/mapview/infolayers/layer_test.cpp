// The information layer on a map view over a headless window: registration
// and its failures, markers in their nine places with arrows and the group
// icon, hidden and trusted blocks, hit tests, printing, and what goes when
// a block or the layer goes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "api/map_point.h"
#include "api/raster_objects.h"
#include "map/layers/map_project.h"
#include "mapview/infolayers/info_layer_resources.h"
#include "mapview/infolayers/map_info_layer_objects.h"
#include "platform/gdi/surfaces.h"
#include "tests/mapview/infolayers/info_fixture.h"
#include "tests/support/temp_file.h"
#include "util/ansi.h"

using namespace NorvMap;
using info_test::info_fixture;

namespace {

// Icon centres on the screen, relative to the object, by direction.
const POINT kOffsets[9] = {{0, 0},     {18, 18}, {0, 24},   {-18, 18}, {-24, 0},
                           {-18, -18}, {0, -24}, {18, -18}, {24, 0}};

// Integer halves: a 16-pixel icon from 92 to 108 has its centre at 100, so the comparisons with
// whole-pixel offsets are exact. An odd sum is cut toward zero.
POINT centre_of(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Compares channel by channel, so a colour passes only when red, green and blue each stay within
// the tolerance. With the default of 40, red 215 accepts 175 to 255. The bytes are promoted to int
// before the subtraction, so a darker channel gives a negative difference and does not wrap.
bool near(COLORREF c, int r, int g, int b, int tolerance = 40) {
    return std::abs(GetRValue(c) - r) <= tolerance && std::abs(GetGValue(c) - g) <= tolerance &&
           std::abs(GetBValue(c) - b) <= tolerance;
}

// A block whose SetFiller fails, to see a registration undone.
class refusing_block
    : public com_object<refusing_block, NorvCore::IMapInfoLayerBlock, NorvCore::IControlPlacement>,
      public NorvUtil::ControlAppearanceImpl {
public:
    // The legend refuses an object with an empty caption, so the block has one; the failure the
    // test sees is then SetFiller's and not the legend's.
    refusing_block() { SetAppearance(_bstr_t(u"t"), _bstr_t(u"Отказ"), _bstr_t(), nullptr); }
    // IUnknown's methods arrive both through com_object's interfaces and through
    // ControlAppearanceImpl. These three overrides send both to com_object, so the block has one
    // identity and one reference count.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return com_object::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return com_object::AddRef(); }
    ULONG Release() override { return com_object::Release(); }
    // IControlAppearance is not in com_object's list of interfaces, so it is answered here, cast
    // by way of the base that implements it. No reference is added in this function.
    bool query_extra(REFIID iid, void** out) {
        if (iid != NorvCore::IControlAppearance::iid) return false;
        *out =
            static_cast<NorvCore::IControlAppearance*>(static_cast<ControlAppearanceImpl*>(this));
        return true;
    }
    // Counts only real fillers. Null succeeds, so taking the filler back is neither counted nor
    // turned into a second failure.
    HRESULT SetFiller(NorvCore::IMapInfoLayerFiller* f) override {
        if (f) ++given;
        return f ? E_FAIL : S_OK;
    }
    // Null with S_FALSE means the block has no controller, which keeps the controller collection
    // out of the tests that use this block.
    HRESULT get_MapInfoController(NorvCore::IMapInfoController** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_VisibleState(VARIANT_BOOL* out) override {
        *out = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT put_VisibleState(VARIANT_BOOL) override { return S_OK; }
    // A code starting with 5000 sorts inside the range open to plug-ins, so Register gets past the
    // code check and reaches SetFiller. The string is newly allocated and belongs to the caller.
    HRESULT get_PlacementCode(BSTR* out) override {
        *out = SysAllocString(u"5000TestLayer:0001");
        return S_OK;
    }
    int given = 0;
};

// A block that keeps the filler it is given.
class keeping_block
    : public com_object<keeping_block, NorvCore::IMapInfoLayerBlock, NorvCore::IControlPlacement>,
      public NorvUtil::ControlAppearanceImpl {
public:
    keeping_block() { SetAppearance(_bstr_t(u"k"), _bstr_t(u"Держит"), _bstr_t(), nullptr); }
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return com_object::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return com_object::AddRef(); }
    ULONG Release() override { return com_object::Release(); }
    bool query_extra(REFIID iid, void** out) {
        if (iid != NorvCore::IControlAppearance::iid) return false;
        *out =
            static_cast<NorvCore::IControlAppearance*>(static_cast<ControlAppearanceImpl*>(this));
        return true;
    }
    // The smart pointer takes a reference of its own, and a null argument releases the one held
    // before.
    HRESULT SetFiller(NorvCore::IMapInfoLayerFiller* f) override {
        filler = f;
        return S_OK;
    }
    HRESULT get_MapInfoController(NorvCore::IMapInfoController** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_VisibleState(VARIANT_BOOL* out) override {
        *out = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT put_VisibleState(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_PlacementCode(BSTR* out) override {
        *out = SysAllocString(u"5000TestLayer:0002");
        return S_OK;
    }
    // Public so that a test can call the filler directly, with features of its own making.
    NorvCore::IMapInfoLayerFillerPtr filler;
};

// A feature (a data row, unless told otherwise) with its centre point, or
// none.
class centred_feature
    : public com_object<centred_feature, NorvCore::IFeature, NorvCore::IDataRow> {
public:
    centred_feature(int32_t index, std::optional<std::pair<double, double>> centre)
        : index_(index), centre_(centre) {}
    HRESULT get_Layer(NorvCore::ILayer**) override { return E_NOTIMPL; }
    // A centre gives a new point that the caller must release; without one the result is null with
    // S_FALSE, which is still a success code, so a caller has to look at more than SUCCEEDED.
    HRESULT get_CenterPoint(NorvCore::IMapPoint** out) override {
        *out = centre_ ? NorvUtil::MapPointROFromXY(centre_->first, centre_->second) : nullptr;
        return centre_ ? S_OK : S_FALSE;
    }
    HRESULT get_BoundRect(NorvCore::IMapRect**) override { return E_NOTIMPL; }
    HRESULT get_Type(BSTR* out) override {
        *out = SysAllocString(u"test");
        return S_OK;
    }
    // The index serves as the object id: a mark made from this feature is stored under it.
    HRESULT get_Index(int32_t* out) override {
        *out = index_;
        return S_OK;
    }
    HRESULT get_Value(BSTR, VARIANT*) override { return E_INVALIDARG; }

private:
    int32_t index_;
    std::optional<std::pair<double, double>> centre_;
};

// Has a valid centre but no IDataRow, so when it is refused the cause can only be the missing row.
class feature_only : public com_object<feature_only, NorvCore::IFeature> {
public:
    HRESULT get_Layer(NorvCore::ILayer**) override { return E_NOTIMPL; }
    HRESULT get_CenterPoint(NorvCore::IMapPoint** out) override {
        *out = NorvUtil::MapPointROFromXY(10, 10);
        return S_OK;
    }
    HRESULT get_BoundRect(NorvCore::IMapRect**) override { return E_NOTIMPL; }
};

class InfoLayer : public info_fixture {
protected:
    void SetUp() override {
        info_fixture::SetUp();
        open_city();
    }
    // n plug-in blocks marking building (5, 4); their keys.
    std::vector<_com_ptr_t<NorvCore::IMapInfoLayerBlock>> mark(int n, int32_t oid) {
        // The blocks themselves are returned, and the vector holds references to them. They are
        // registered in order, so on a fresh layer their keys run 1, 2, 3 and so on, which the
        // placement test relies on.
        std::vector<_com_ptr_t<NorvCore::IMapInfoLayerBlock>> blocks;
        for (int i = 0; i < n; ++i) {
            blocks.push_back(add_block(u"Блок " + std::u16string(1, char16_t(u'A' + i)), false));
            EXPECT_EQ(info_test::as_block(blocks.back())->AddObject(oid), S_OK);
        }
        return blocks;
    }
    // Returns a reference into the layer, not a copy. A test that compares the markers before and
    // after a drawing has to copy them first.
    const std::vector<DrawnMarker>& markers() { return layer().GetDrawnMarkers(view->GetScreen()); }
    // The device point of a building's marked position.
    POINT device_of(int32_t oid) {
        // Goes from the object id to its map point and then through the view's current screen, so
        // the result holds only while the view keeps its position and scale.
        GeoPoint m = point_of(oid);
        POINT d;
        view->GetScreen()->MapToDevice(&m, &d, 1);
        return d;
    }
};

}  // namespace

TEST_F(InfoLayer, TheLayerHangsOverTheBuildingsWithItsNamesAndKeepsOneForTheTable) {
    NorvMapInfoLayer& l = layer();
    EXPECT_EQ(l.Tag(), u"Norv_Info_UMLRHOUS");
    EXPECT_EQ(l.OrderKey(), u"9000MapInfoLayer:UMLRHOUS");
    EXPECT_EQ(l.GetName(), unicore::wide_to_ansi(u"Информационный слой для слоя ") + "UMLRHOUS");
    EXPECT_EQ(l.GetId(), 31);  // the next free layer id
    EXPECT_EQ(project->GetLayerById(31), &l);
    // Asking for the buildings' information layer gives the existing one back, not a second.
    EXPECT_EQ(BuildingsInfoLayer(*ctx, true), &l);
    EXPECT_TRUE(l.HasSymbol(kSymbolPoint));
    EXPECT_FALSE(l.HasSymbol(kSymbolLine));
    EXPECT_FALSE(l.AreTitlesVisibleAtScale(1000, 0, kDrawScreen, true));
    EXPECT_FALSE(l.DrawsAfterTitles());
}

TEST_F(InfoLayer, RegistrationChecksTheBlockAndItsPlacementCode) {
    NorvMapInfoLayer& l = layer();
    // The false tells the smart pointer to adopt the reference it is handed without adding
    // another; adding one would leave the object with a reference nobody releases.
    NorvCore::IMapInfoLayerPtr face(l.GetCOMObject(), false);
    // Constructing from another interface's pointer queries for the private interface, and the
    // result is null when it is not supported; hence the check that follows.
    NorvHidden::IMapInfoLayerPrivPtr trusted(face.GetInterfacePtr());
    ASSERT_TRUE(trusted);
    EXPECT_EQ(face->Register(nullptr), E_INVALIDARG);
    // A directory's code lies before the plug-in range: only trusted.
    auto directory = info_test::make_block(u"Организации");
    EXPECT_EQ(face->Register(directory), E_FAIL);
    EXPECT_EQ(l.BlockCount(), 0u);
    EXPECT_EQ(trusted->RegisterTrusted(directory), S_OK);
    // The top bit marks a trusted block, and in a signed 32-bit key that bit makes the value
    // negative, so the sign is enough to test.
    EXPECT_LT(l.KeyOfBlock(directory), 0);         // bit 31
    EXPECT_EQ(face->Register(directory), E_FAIL);  // registered already
    // Codes at and beyond the limits: the bare prefix 1000PluginLayer: is refused, while the same
    // prefix followed by 0001 is accepted below. The other two lie at the layer's own prefix and
    // after it.
    for (const char16_t* code : {u"1000PluginLayer:", u"9000MapInfoLayer:", u"9500Late:0001"}) {
        auto b = info_test::make_block(u"Плагин", nullptr, nullptr, code);
        // Only the first five characters label a failure, for example 1000P. They are ASCII, so
        // narrowing them to char loses nothing.
        EXPECT_EQ(face->Register(b), E_FAIL) << std::string(code, code + 5);
    }
    auto plugin = info_test::make_block(u"Плагин", nullptr, nullptr, u"1000PluginLayer:0001");
    EXPECT_EQ(face->Register(plugin), S_OK);
    // The directory took number 1. Registrations refused for their code or as duplicates use up no
    // number, so the plug-in gets 2.
    EXPECT_EQ(l.KeyOfBlock(plugin), 2);
    // Index and key differ: the index is the zero-based position, so the second block, with key 2,
    // is at 1. An unknown key gives -2.
    EXPECT_EQ(l.IndexOfBlock(2), 1);
    EXPECT_EQ(l.IndexOfBlock(7), -2);
    EXPECT_EQ(l.BlockByKey(2), plugin.GetInterfacePtr());
    // Registered blocks hold a filler and are items of the legend.
    EXPECT_TRUE(info_test::as_block(plugin)->HasFiller());
    EXPECT_EQ(ctx->GetMapInfoLayerDataTree()->GetChildren(ctx->tree->GetRootItem()).size(), 2u);
}

TEST_F(InfoLayer, AFailedRegistrationIsUndoneAndReported) {
    NorvCore::IMapInfoLayerPtr face(layer().GetCOMObject(), false);
    // The raw pointer is kept to read the counter afterwards; the smart pointer below adopts the
    // creation reference and owns the object.
    auto* refusing = refusing_block::create<refusing_block>();
    _com_ptr_t<NorvCore::IMapInfoLayerBlock> held(
        static_cast<NorvCore::IMapInfoLayerBlock*>(refusing), false);
    EXPECT_EQ(face->Register(held), E_FAIL);
    // The filler was offered exactly once, so the registration did get as far as SetFiller before
    // it was undone.
    EXPECT_EQ(refusing->given, 1);
    EXPECT_EQ(layer().BlockCount(), 0u);
    EXPECT_EQ(ctx->tree->TopCount(), 0u);  // the legend item went again

    // The controller's collection refuses: the filler is taken back.
    ctx->controllers->fail_add = true;
    auto controller = info_test::test_controller::create<info_test::test_controller>(u"Т");
    NorvCore::IMapInfoControllerPtr c(controller, false);
    auto block = info_test::make_block(u"Б", nullptr, c, u"5000TestLayer:0001");
    // Here the block accepts its filler and the failure comes from a later step, so undoing has to
    // reach back to the block as well as the legend.
    EXPECT_EQ(face->Register(block), E_FAIL);
    EXPECT_FALSE(info_test::as_block(block)->HasFiller());
    EXPECT_TRUE(ctx->controllers->added.empty());
    ctx->controllers->fail_add = false;
    EXPECT_EQ(face->Register(block), S_OK);  // the key counter moved on
    // Registrations that fail after the checks do use up a number: the refusing block took 1, the
    // failed attempt with this block 2, and the repeat gets 3.
    EXPECT_EQ(layer().KeyOfBlock(block), 3);
    EXPECT_EQ(ctx->controllers->added.size(), 1u);
}

TEST_F(InfoLayer, MarkersTakeTheirPlacesAroundTheObject) {
    const int32_t oid = oid_of(5, 4);
    auto blocks = mark(10, oid);
    const POINT p = device_of(oid);
    // Hide blocks from the last so that 10, 9, ... 1 stay visible.
    for (int n = 10; n >= 1; --n) {
        // Leaves the first n blocks visible. With n = 7, blocks 0 to 6 are shown, and 7, 8 and 9
        // are hidden.
        for (int i = 0; i < 10; ++i) layer().SetBlockVisible(LegendKeyOf(blocks[size_t(i)]), i < n);
        render();
        // There are nine places at most, so ten blocks use the layout for nine. The last place
        // then shows the group icon, which stands for the blocks that found no place of their own.
        const std::vector<int>& places = MarkerLayout(std::min(n, 9));
        ASSERT_EQ(markers().size(), places.size()) << n;
        for (size_t k = 0; k < places.size(); ++k) {
            const DrawnMarker& m = markers()[k];
            const POINT c = centre_of(m.rect);
            const POINT o = kOffsets[places[k]];
            EXPECT_EQ(c.x, p.x + o.x) << n << " place " << k;
            EXPECT_EQ(c.y, p.y + o.y) << n << " place " << k;
            EXPECT_EQ(m.rect.right - m.rect.left, 16);
            const bool group = n == 10 && k == 8;
            // Keys start at 1 and follow registration order, so place k holds key k + 1. With ten
            // blocks the place at k = 8 holds the group key instead of 9.
            EXPECT_EQ(m.key, group ? kGroupMarkerKey : int32_t(k + 1)) << n;
        }
    }
    // Nine: the ninth east of the object; ten: the group icon there.
    EXPECT_EQ(MarkerLayout(9).back(), kMarkerEast);
}

TEST_F(InfoLayer, TheWindowShowsIconsAndArrows) {
    const int32_t oid = oid_of(5, 4);
    const POINT p = device_of(oid);
    auto red = add_block(u"Красный", false, nullptr, 342);
    info_test::as_block(red)->AddObject(oid);
    render();
    // One block: the balloon covers the object, no arrow.
    EXPECT_TRUE(near(pixel(p.x, p.y - 6), 215, 45, 35)) << std::hex << pixel(p.x, p.y - 6);
    EXPECT_TRUE(near(pixel(p.x, p.y - 2), 255, 255, 255));  // the balloon's hole
    // The icon is 16 pixels high and centred on the object, so 9 pixels below lies just outside it
    // and shows the building's own colour. The sample is compared again once the second icon is
    // there.
    const COLORREF building = pixel(p.x, p.y + 9);
    // A second block puts its icon north with an arrow between.
    auto yellow = add_block(u"Жёлтый", false, nullptr, 408);
    info_test::as_block(yellow)->AddObject(oid);
    render();
    // The north place is 24 pixels up, and 6 more reach the same spot of the balloon that was
    // sampled on the red one.
    EXPECT_TRUE(near(pixel(p.x, p.y - 24 - 6), 250, 205, 40)) << std::hex << pixel(p.x, p.y - 30);
    // The centre icon ends 8 pixels above the object and the north icon begins at 16, so a sample
    // at 11 falls in the gap, where only the arrow is drawn.
    EXPECT_TRUE(near(pixel(p.x, p.y - 11), 46, 94, 46, 50)) << std::hex << pixel(p.x, p.y - 11);
    EXPECT_EQ(pixel(p.x, p.y + 9), building);
    // Hidden from the legend: gone from the window.
    layer().SetBlockVisible(LegendKeyOf(yellow), false);
    render();
    EXPECT_FALSE(near(pixel(p.x, p.y - 30), 250, 205, 40));
    EXPECT_TRUE(near(pixel(p.x, p.y - 6), 215, 45, 35));
}

TEST_F(InfoLayer, BlocksNotVisibleNowTakeNoPlaceAndTrustedOnesComeFirstAndOnTop) {
    const int32_t oid = oid_of(5, 4);
    auto a = add_block(u"A", false);
    auto hidden = add_block(u"Скрытый", false);
    info_test::as_block(a)->AddObject(oid);
    info_test::as_block(hidden)->AddObject(oid);
    info_test::as_block(hidden)->SetHidden(true);  // shown, but not visible now
    render();
    ASSERT_EQ(markers().size(), 1u);
    EXPECT_EQ(markers()[0].key, layer().KeyOfBlock(a));
    // Two separate states: the legend still shows the block as checked, but it was given no place
    // in the last drawing.
    EXPECT_TRUE(layer().IsBlockVisible(LegendKeyOf(hidden)));
    EXPECT_FALSE(layer().IsBlockPlaced(layer().KeyOfBlock(hidden)));

    auto t = add_block(u"Свой", true);
    info_test::as_block(t)->AddObject(oid);
    render();
    ASSERT_EQ(markers().size(), 2u);
    // Drawn last, in the centre; the plug-in block moved north.
    EXPECT_EQ(markers()[1].key, layer().KeyOfBlock(t));
    const POINT p = device_of(oid);
    EXPECT_EQ(centre_of(markers()[1].rect).y, p.y);
    EXPECT_EQ(centre_of(markers()[0].rect).y, p.y - 24);

    // A block that says it is not visible is hidden in the legend too.
    info_test::as_block(a)->put_VisibleState(VARIANT_FALSE);
    render();
    EXPECT_FALSE(layer().IsBlockVisible(LegendKeyOf(a)));
    ASSERT_EQ(markers().size(), 1u);
}

TEST_F(InfoLayer, AClickOnAMarkerIdentifiesItsObjectWithTheBlocksTabFirst) {
    auto controller =
        info_test::test_controller::create<info_test::test_controller>(u"Организации");
    NorvCore::IMapInfoControllerPtr c(controller, false);
    auto a = info_test::make_block(u"A", nullptr, nullptr, u"5000TestLayer:0001");
    auto b = info_test::make_block(u"B", nullptr, c, u"5000TestLayer:0002");
    layer().RegisterBlock(a, false);
    layer().RegisterBlock(b, false);
    const int32_t oid = oid_of(5, 4);
    info_test::as_block(a)->AddObject(oid);
    info_test::as_block(b)->AddObject(oid);
    render();
    const POINT p = device_of(oid);
    // B stands north, outside the building: the click still finds it.
    click(p.x, p.y - 24);
    int32_t layer_id = 0, hit = 0;
    ASSERT_TRUE(view->GetHighlight(&layer_id, &hit));
    // The highlight names the buildings layer and the building, not the information layer whose
    // icon was clicked.
    EXPECT_EQ(layer_id, layer().BaseLayer()->GetId());
    EXPECT_EQ(hit, oid);
    // Only B has a controller, so finding it here shows that the click was matched to B's marker
    // and not to A's in the centre.
    EXPECT_EQ(ctx->controllers->preferred, c.GetInterfacePtr());
    // Away from markers and buildings: nothing.
    view->ClearHighlight(false, false);
    ctx->controllers->preferred = nullptr;
    // The icons reach 8 pixels from their centres at (0, 0) and (0, -24), so an offset of 20 in
    // both directions misses both.
    click(p.x + 20, p.y + 20);
    EXPECT_FALSE(view->GetHighlight(&layer_id, &hit));
    EXPECT_EQ(ctx->controllers->preferred, nullptr);
}

TEST_F(InfoLayer, WhereMarkersOverlapTheOneDrawnLastIsHit) {
    auto a = add_block(u"A", false);
    // Two positions 5 pixels apart; the one of the larger x is drawn later.
    const GeoPoint q = point_of(oid_of(5, 4));
    auto* block = info_test::as_block(a);
    block->AddObjectAt(oid_of(5, 4), q.x, q.y);
    block->AddObjectAt(oid_of(6, 4), q.x + 500, q.y);
    render();
    ASSERT_EQ(markers().size(), 2u);
    const POINT p = device_of(oid_of(5, 4));
    HitResult r;
    GeoPoint m;
    // The icons cover -8 to 8 and -3 to 13 pixels from the first position. At 3 both are under the
    // point, so drawing order has to decide.
    POINT d{p.x + 3, p.y};
    view->GetScreen()->DeviceToMap(&d, &m, 1);
    // The result array has room for one hit and none is used yet. The second call says that one is
    // used already, so the same point yields 0.
    ASSERT_EQ(layer().HitTest(view->GetScreen(), m, 0, &r, 1, 0, false, false), 1);
    EXPECT_EQ(r.oid, oid_of(6, 4));
    EXPECT_EQ(r.layer_id, layer().BaseLayer()->GetId());
    // Room for no hit: reported as none.
    EXPECT_EQ(layer().HitTest(view->GetScreen(), m, 0, &r, 1, 1, false, false), 0);
}

TEST_F(InfoLayer, PrintingDrawsCirclesAndPolygonArrowsFartherOutAndKeepsTheWindowsMarkers) {
    auto icon = LoadPngResource(342);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 200, 200);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 200, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    // The coloured ground lets the checks tell the white parts of the marker from places where
    // nothing was drawn.
    FillRect(dc, &all, green);
    DeleteObject(green);
    const POINT p{100, 100};
    RECT east = layer().DrawMarker(dc, kDrawPrinter, icon, p, kMarkerEast);
    EXPECT_EQ(centre_of(east).x, p.x + 36);  // 3 x 12 pixels at the screen's resolution
    EXPECT_EQ(centre_of(east).y, p.y);
    const POINT c = centre_of(east);
    auto px = [&](int x, int y) { return GetPixel(dc, x, y); };
    EXPECT_TRUE(near(px(c.x, c.y - 12), 128, 128, 128, 60)) << std::hex << px(c.x, c.y - 12);
    EXPECT_EQ(px(c.x + 10, c.y), RGB(255, 255, 255));  // the circle's white inside
    // The arrow's tip touches the circle on the object's side, its tail
    // starts 12 pixels from the object.
    EXPECT_EQ(px(p.x + 16, p.y), RGB(255, 255, 255));
    EXPECT_EQ(px(p.x + 6, p.y), RGB(0, 128, 0));
    RECT north_west = layer().DrawMarker(dc, kDrawPrinter, icon, p, kMarkerNorthWest);
    // 36 x 0.7071 is 25.46, cut to 25 on both axes.
    EXPECT_EQ(centre_of(north_west).x, p.x - 25);  // trunc(36 x 0.7071)
    EXPECT_EQ(centre_of(north_west).y, p.y - 25);
    // A bitmap cannot be deleted properly while it is selected into a device context, so the old
    // one goes back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);

    // On a 300-dpi page the lengths grow with the resolution.
    norv_test::temp_file pdf(".pdf");
    HDC page = gdi::CreatePrinterDC(pdf.path(), 210, 297, 300);
    ASSERT_NE(page, nullptr);
    RECT r = layer().DrawMarker(page, kDrawPrinter, icon, p, kMarkerEast);
    // 16 pixels at 96 dpi become 16 x 300 / 96 = 50.
    EXPECT_EQ(r.right - r.left, 50);
    // The unit is rounded before it is multiplied: 12 x 300 / 96 = 37.5 becomes 38, and three of
    // them make 114. Rounding only at the end would give 112 or 113.
    EXPECT_EQ(centre_of(r).x, p.x + 3 * 38);

    // A printed map leaves the hit test with the window's markers.
    auto a = add_block(u"A", false);
    info_test::as_block(a)->AddObject(oid_of(5, 4));
    render();
    // Copied by value, because markers() refers to the layer's own list and a comparison after
    // printing would otherwise compare that list with itself.
    const std::vector<DrawnMarker> before = markers();
    ASSERT_EQ(before.size(), 1u);
    gdi::StartDoc(page);
    gdi::StartPage(page);
    RECT sheet{0, 0, 2000, 2000};
    EXPECT_TRUE(view->PrintMap(page, project->GetExtent(), &sheet, false));
    gdi::EndPage(page);
    gdi::EndDoc(page);
    DeleteDC(page);
    ASSERT_EQ(markers().size(), 1u);
    EXPECT_TRUE(EqualRect(&markers()[0].rect, &before[0].rect));
}

TEST_F(InfoLayer, UnregisteringTakesTheBlocksMarksItemAndFillerAway) {
    auto controller = info_test::test_controller::create<info_test::test_controller>(u"Т");
    NorvCore::IMapInfoControllerPtr c(controller, false);
    auto a = info_test::make_block(u"A", nullptr, c, u"5000TestLayer:0001");
    NorvCore::IMapInfoLayerPtr face(layer().GetCOMObject(), false);
    ASSERT_EQ(face->Register(a), S_OK);
    auto* block = info_test::as_block(a);
    block->AddObject(oid_of(1, 1));
    block->AddObject(oid_of(2, 2));
    EXPECT_EQ(block->AddObject(100000), E_INVALIDARG);  // no such building
    render();
    ASSERT_EQ(markers().size(), 2u);
    // Taken after the drawing, so that only redraws requested by Unregister can raise the count.
    const int redraws = ctx->redraws;
    EXPECT_EQ(face->Unregister(a), S_OK);
    // No drawing happens in between: unregistering itself drops the drawn markers, so a click
    // cannot hit an icon of a block that has gone.
    EXPECT_TRUE(markers().empty());
    EXPECT_TRUE(layer().GetDataStorage()->IsEmpty());
    EXPECT_EQ(ctx->tree->TopCount(), 0u);
    EXPECT_TRUE(ctx->controllers->added.empty());
    EXPECT_GT(ctx->redraws, redraws);
    // The block's filler marks nothing any more.
    EXPECT_EQ(block->AddObject(oid_of(1, 1)), E_FAIL);
    EXPECT_TRUE(layer().GetDataStorage()->IsEmpty());
    // Removing a block twice is harmless and counts as success, unlike registering it twice.
    EXPECT_EQ(face->Unregister(a), S_OK);  // not registered: nothing
}

TEST_F(InfoLayer, WhenTheLayerGoesItsObjectsAnswerFailAndItsItemsLeaveTheLegend) {
    auto a = add_block(u"A", false);
    info_test::as_block(a)->AddObject(oid_of(1, 1));
    // This reference keeps the COM object alive after the layer is removed. From the removal on,
    // the test works through it and no longer calls layer().
    NorvCore::IMapInfoLayerPtr face(layer().GetCOMObject(), false);
    ASSERT_EQ(ctx->tree->TopCount(), 1u);
    // The view lets go of the project before the layer is taken out of it.
    view->SetProject(nullptr);
    project->RemoveLayer(&layer());
    EXPECT_EQ(ctx->tree->TopCount(), 0u);
    EXPECT_EQ(face->Register(info_test::make_block(u"B", nullptr, nullptr, u"5000T:1")), E_FAIL);
    EXPECT_EQ(face->Unregister(a), E_FAIL);
    EXPECT_EQ(info_test::as_block(a)->AddObject(oid_of(2, 2)), E_FAIL);
    NorvCore::ILayerPtr as_layer(face.GetInterfacePtr());
    ASSERT_TRUE(as_layer);
    VARIANT_BOOL v = VARIANT_FALSE;
    // The arguments here are valid ones, so the failure can only come from the layer being gone.
    EXPECT_EQ(as_layer->get_VisibleState(&v), E_FAIL);
    EXPECT_EQ(as_layer->put_VisibleState(VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(as_layer->CheckVisible(1000, NorvCore::DeviceTypeWindow, &v), E_FAIL);
    ::Private::IMapInfoLayerInternalPtr internal(face.GetInterfacePtr());
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->GetContent(), nullptr);
}

TEST_F(InfoLayer, FeaturesAreMarkedAtTheirCentrePointTruncatedTowardZero) {
    NorvCore::IMapInfoLayerPtr face(layer().GetCOMObject(), false);
    _com_ptr_t<NorvCore::IMapInfoLayerBlock> block(keeping_block::create<NorvCore::IMapInfoLayerBlock>(),
                                                 false);
    ASSERT_EQ(face->Register(block), S_OK);
    // The downcast is valid because the block was created as a keeping_block a few lines above.
    // The copy holds its own reference to the filler.
    NorvCore::IMapInfoLayerFillerPtr filler = static_cast<keeping_block*>(block.GetInterfacePtr())->filler;
    ASSERT_TRUE(filler);
    const GeoPoint at = point_of(oid_of(1, 1));
    // For a point at (1000, 2000) the centre is (1000.9, 1999.1), which is cut to (1000, 1999).
    // Rounding would give (1001, 1999), so x tells the two apart.
    NorvCore::IFeaturePtr feature(
        centred_feature::create<NorvCore::IFeature>(oid_of(1, 1), std::make_pair(at.x + 0.9, at.y - 0.9)),
        false);
    ASSERT_EQ(filler->AddByFeature(feature), S_OK);
    // Both coordinates are positive here: x + 0.9 keeps x, y - 0.9 gives y - 1.
    ASSERT_GT(at.x, 0);
    // The sign matters: for y = -5, the value -5.9 would be cut to -5 and not to -6, and the
    // expected point below would be wrong.
    ASSERT_GT(at.y, 0);
    const GeoPoint kept{at.x, at.y - 1};
    const std::vector<int32_t>* keys = layer().GetDataStorage()->KeysAt(kept);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->size(), 1u);
    EXPECT_EQ(layer().GetDataStorage()->FeatureIdAt(kept), oid_of(1, 1));
    EXPECT_EQ(layer().GetDataStorage()->KeysAt(at), nullptr);
    // Removal cuts the centre in the same way as adding, so the same feature finds its mark again.
    ASSERT_EQ(filler->RemoveByFeature(feature), S_OK);
    EXPECT_TRUE(layer().GetDataStorage()->IsEmpty());

    // Features that cannot be marked change nothing.
    const double nan = std::nan("");
    struct Case {
        const char* what;
        NorvCore::IFeaturePtr feature;
        // The two results can differ: a feature that is no data row cannot be added, yet removing
        // it succeeds without doing anything.
        HRESULT add, remove;
    } cases[] = {
        {"no feature", nullptr, E_INVALIDARG, E_INVALIDARG},
        {"not a data row", NorvCore::IFeaturePtr(feature_only::create<NorvCore::IFeature>(), false),
         E_INVALIDARG, S_OK},
        {"no centre point",
         NorvCore::IFeaturePtr(centred_feature::create<NorvCore::IFeature>(3, std::nullopt), false),
         E_FAIL, E_FAIL},
        {"a centre beyond the map's range",
         NorvCore::IFeaturePtr(
             centred_feature::create<NorvCore::IFeature>(3, std::make_pair(1e12, 0.0)), false),
         E_INVALIDARG, E_INVALIDARG},
        {"a centre that is no number",
         NorvCore::IFeaturePtr(
             centred_feature::create<NorvCore::IFeature>(3, std::make_pair(nan, 0.0)), false),
         E_INVALIDARG, E_INVALIDARG},
    };
    // The storage is empty when each case starts, so finding it empty afterwards shows that a
    // refused feature left no partial mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(filler->AddByFeature(c.feature), c.add);
        EXPECT_EQ(filler->RemoveByFeature(c.feature), c.remove);
        EXPECT_TRUE(layer().GetDataStorage()->IsEmpty());
    }
    EXPECT_EQ(face->Unregister(block), S_OK);
}

TEST_F(InfoLayer, ThePublicLayerShowsAndHidesTheLayerAndChecksTheDeviceType) {
    auto a = add_block(u"A", false);
    info_test::as_block(a)->AddObject(oid_of(1, 1));
    NorvCore::IMapInfoLayerPtr face(layer().GetCOMObject(), false);
    NorvCore::ILayerPtr as_layer(face.GetInterfacePtr());
    ASSERT_TRUE(as_layer);
    VARIANT_BOOL v = VARIANT_FALSE;
    ASSERT_EQ(as_layer->get_VisibleState(&v), S_OK);
    // Compared with false and not with true, since VARIANT_TRUE is -1 and other non-zero values
    // also mean visible.
    EXPECT_NE(v, VARIANT_FALSE);
    render();
    EXPECT_EQ(markers().size(), 1u);

    EXPECT_EQ(as_layer->put_VisibleState(VARIANT_FALSE), S_OK);
    ASSERT_EQ(as_layer->get_VisibleState(&v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(layer().GetVisible(false), 0);
    EXPECT_EQ(as_layer->put_VisibleState(VARIANT_BOOL(5)), S_OK);  // any non-zero value shows it
    EXPECT_EQ(layer().GetVisible(false), 1);

    for (NorvCore::DeviceType type :
         {NorvCore::DeviceTypeWindow, NorvCore::DeviceTypeOverview, NorvCore::DeviceTypePrinter}) {
        // Reset for each type, so that a value left from the previous pass cannot satisfy the
        // check.
        v = VARIANT_FALSE;
        EXPECT_EQ(as_layer->CheckVisible(5000, type, &v), S_OK) << int(type);
        EXPECT_NE(v, VARIANT_FALSE) << int(type);
    }
    // Values just outside the three known types, on either side, are refused rather than treated
    // as one of them.
    EXPECT_EQ(as_layer->CheckVisible(5000, NorvCore::DeviceType(3), &v), E_INVALIDARG);
    EXPECT_EQ(as_layer->CheckVisible(5000, NorvCore::DeviceType(-1), &v), E_INVALIDARG);
    EXPECT_EQ(as_layer->CheckVisible(5000, NorvCore::DeviceTypeWindow, nullptr), E_POINTER);
    EXPECT_EQ(as_layer->get_VisibleState(nullptr), E_POINTER);
}
