// The information-layer commands: all results shown, and the layers window
// shown and hidden.
#include <gtest/gtest.h>

#include <cmath>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "mapview/infolayers/map_info_layer_commands.h"
#include "mapview/infolayers/map_info_layer_data_storage.h"
#include "tests/mapview/infolayers/info_fixture.h"

using namespace NorvMap;

namespace {

// Create hands over a reference that the caller owns, so the pointer is wrapped with false,
// without an AddRef, and released exactly once.
template <class T>
_com_ptr_t<IUnknown> make(info_test::test_context& ctx) {
    IUnknown* out = nullptr;
    EXPECT_EQ(T::Create(ctx.GetCommandButtonContext(), &out), S_OK);
    return _com_ptr_t<IUnknown>(out, false);
}

// Taking the getter as a member pointer lets one helper read Enabled, Available and Checked.
// VARIANT_TRUE is -1, so the flag is compared with 0 and not with 1; a getter that fails without
// writing reads as off.
bool state(IUnknown* command, HRESULT (NorvCore::ICommandState::*get)(VARIANT_BOOL*)) {
    NorvCore::ICommandStatePtr s(command);
    VARIANT_BOOL v = VARIANT_FALSE;
    EXPECT_EQ((s.GetInterfacePtr()->*get)(&v), S_OK);
    return v != 0;
}

// The result goes back unchecked, so each test decides what it must be.
HRESULT run(IUnknown* command) {
    NorvCore::ICommandActionPtr a(command);
    return a->OnCommand();
}

class InfoCommands : public info_test::info_fixture {
protected:
    void SetUp() override {
        info_fixture::SetUp();
        open_city();
    }
    // The iterator belongs to the caller. Comparing two counts shows whether a call has added a
    // layer to the project.
    int layer_count() {
        std::unique_ptr<IMapLayerIterator> it(project->CreateLayerIterator());
        return it->Count();
    }
};

}  // namespace

TEST(ResultsRectangle, TheBoxOfThePositionsGrowsByFivePercentAndZeroIsACoordinate) {
    const GeoRect full(-100000, -100000, 100000, 100000);
    const GeoRect visible(0, 0, 4000, 2000);
    struct {
        std::vector<GeoPoint> points;
        GeoRect expected;
    } cases[] = {
        {{}, GeoRect()},
        // One position: the visible size centred on it.
        {{{1000, 3000}}, GeoRect(-1000, 2000, 3000, 4000)},
        // Near the edge the rectangle is cut at the full extent.
        {{{99000, -99500}}, GeoRect(97000, -100000, 100000, -98500)},
        // 2000 x 1000 grows by 100 x 50 (half on each side).
        {{{0, 0}, {2000, 1000}}, GeoRect(-50, -25, 2050, 1025)},
        // x = 0 is a coordinate like any other: the box spans -5 to 0.
        {{{0, 100}, {-5, 300}}, GeoRect(-5, 95, 0, 305)},
        // Outside the full extent: not counted.
        {{{200000, 0}}, GeoRect()},
    };
    // The edge case in numbers: 4000 x 2000 centred on (99000, -99500) spans 97000 to 101000 and
    // -100500 to -98500, then is cut at 100000 and -100000. In the x = 0 case the height of 200
    // grows by 5 on each side, while the width of 5 would grow by 0.125, a fraction the expected
    // box leaves out.
    for (const auto& c : cases) {
        MapInfoLayerDataStorage s(nullptr);
        for (size_t i = 0; i < c.points.size(); ++i) s.AddKey(int32_t(i + 1), c.points[i], 1);
        GeoRect r = ResultsRectangle(s, full, visible);
        EXPECT_EQ(r.IsEmpty(), c.expected.IsEmpty());
        // Two empty rectangles need not agree in their coordinates, so only their emptiness is
        // compared.
        if (r.IsEmpty() || c.expected.IsEmpty()) continue;
        EXPECT_EQ(r.minX, c.expected.minX);
        EXPECT_EQ(r.minY, c.expected.minY);
        EXPECT_EQ(r.maxX, c.expected.maxX);
        EXPECT_EQ(r.maxY, c.expected.maxY);
    }
}

TEST_F(InfoCommands, TheResultsCommandIsOffWithoutMarksAndLooksWithoutMakingTheLayer) {
    auto results = make<MapInfoLayerShowResultsButton>(*ctx);
    // Counted before the first query, because any later call of layer() would add the layer itself
    // and hide what the query did.
    const int layers = layer_count();
    EXPECT_FALSE(state(results, &NorvCore::ICommandState::get_Enabled));
    EXPECT_EQ(layer_count(), layers);  // no information layer was made
    EXPECT_TRUE(state(results, &NorvCore::ICommandState::get_Available));
    EXPECT_FALSE(state(results, &NorvCore::ICommandState::get_Checked));
    EXPECT_EQ(run(results), S_OK);  // nothing to show
    // From here on the layer exists, but without marks the command must stay off.
    layer();
    EXPECT_FALSE(state(results, &NorvCore::ICommandState::get_Enabled));
    auto a = add_block(u"A", false);
    info_test::as_block(a)->AddObject(oid_of(3, 3));
    EXPECT_TRUE(state(results, &NorvCore::ICommandState::get_Enabled));
    // Its appearance.
    NorvCore::IControlAppearancePtr look(results.GetInterfacePtr());
    BSTR caption = nullptr;
    look->get_Caption(&caption);
    EXPECT_EQ(std::u16string(caption), u"Показать все результаты поиска");
    SysFreeString(caption);
}

TEST_F(InfoCommands, OneBuildingIsCentredAtTheSameScaleSeveralAreShownWhole) {
    auto results = make<MapInfoLayerShowResultsButton>(*ctx);
    // The rectangle has the 640 x 400 shape of the window: 16000 units over 640 pixels is about 25
    // units a pixel, the scale that must survive the command.
    GeoRect near(16000, 12000, 32000, 22000);
    view->SetVisibleRect(&near, false, false, true);
    const double upp = units_per_pixel();
    auto a = add_block(u"A", false);
    const int32_t one = oid_of(12, 8);
    info_test::as_block(a)->AddObject(one);
    const GeoPoint p = point_of(one);
    ASSERT_EQ(run(results), S_OK);
    // Queued messages are handled first, so that the rectangle read next is the final one.
    drain();
    GeoRect v = visible();
    // The scale may differ by 1 % and the centre by two pixels, which leaves room for rounding to
    // whole pixels.
    EXPECT_NEAR(units_per_pixel(), upp, upp * 0.01);
    EXPECT_NEAR((v.minX + v.maxX) / 2.0, p.x, 2 * upp);
    EXPECT_NEAR((v.minY + v.maxY) / 2.0, p.y, 2 * upp);

    // The first mark stays in the block, so the second run has three buildings to show: oids 18,
    // 117 and 141.
    const int32_t two = oid_of(1, 1), three = oid_of(4, 7);
    info_test::as_block(a)->AddObject(two);
    info_test::as_block(a)->AddObject(three);
    ASSERT_EQ(run(results), S_OK);
    drain();
    v = visible();
    for (int32_t oid : {one, two, three}) {
        GeoPoint q = point_of(oid);
        EXPECT_TRUE(v.ContainsPoint(q)) << oid;
    }
    // The box with its 5 % fits the view closely along one axis.
    const GeoPoint lo = point_of(two), hi = point_of(one);
    // Cells (1, 1) and (12, 8) are the corners of the box and (4, 7) lies between them, so these
    // two points alone give its width.
    const double box_w = (hi.x - lo.x) * 1.05;
    // The factor leaves slack for the case where the height decides the scale and the wider window
    // shows more to the sides.
    EXPECT_LT(v.maxX - v.minX, box_w * 1.6);
}

TEST_F(InfoCommands, TheWindowCommandTogglesTheLayersWindowAndItsCheck) {
    auto command = make<ShowMapInfoLayerWindow>(*ctx);
    // Merely asking for the check makes the window, still hidden, which the next lines rely on.
    EXPECT_FALSE(state(command, &NorvCore::ICommandState::get_Checked));
    ASSERT_NE(ctx->window, nullptr);  // made on demand
    EXPECT_FALSE(ctx->window->IsVisible());
    EXPECT_EQ(run(command), S_OK);
    EXPECT_TRUE(ctx->window->IsVisible());
    EXPECT_TRUE(state(command, &NorvCore::ICommandState::get_Checked));
    EXPECT_EQ(run(command), S_OK);
    EXPECT_FALSE(ctx->window->IsVisible());
    EXPECT_FALSE(state(command, &NorvCore::ICommandState::get_Checked));
    NorvCore::IControlAppearancePtr look(command.GetInterfacePtr());
    // A pointer that is not null shows that get_Icon really writes null when it answers S_FALSE.
    IUnknown* icon = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(look->get_Icon(&icon), S_FALSE);
    EXPECT_EQ(icon, nullptr);
    BSTR text = nullptr;
    look->get_Description(&text);
    EXPECT_EQ(std::u16string(text), u"Открыть в отдельном окне");
    SysFreeString(text);
    // Without a context the command answers E_FAIL.
    IUnknown* bare = nullptr;
    ShowMapInfoLayerWindow::Create(nullptr, &bare);
    // Takes over the reference from Create, so the command lives until the end of the test.
    _com_ptr_t<IUnknown> held(bare, false);
    NorvCore::ICommandStatePtr s(bare);
    VARIANT_BOOL v;
    EXPECT_EQ(s->get_Checked(&v), E_FAIL);
    // A null argument gives E_POINTER even though the context is missing too, so the argument is
    // checked first.
    EXPECT_EQ(s->get_Checked(nullptr), E_POINTER);
}
