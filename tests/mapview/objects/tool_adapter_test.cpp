// A plug-in's tools on the map window of a generated city: added through
// the map object's tools face, made current, fed the window's scripted
// mouse input, drawn, found and removed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map/view/map_view.h"
#include "map/view/tool.h"
#include "mapview/objects/map_object.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "tests/mapview/map_window_fixture.h"

using namespace NorvCore;

namespace {

// Drives plug-in and engine tools through the map object's tools face and checks what each side
// sees. The fixture opens a window and takes the map object and its tools from an owner. The tests
// then add tools or make them current, send scripted clicks and drain the queue. This class is the
// plug-in side: it answers each call with success and records it for exact comparison. Two tests
// drop the owner and close the window early, to show that interfaces still held then fail instead
// of reaching the window.
class LoggingTool final : public com_object<LoggingTool, ITool> {
public:
    explicit LoggingTool(std::u16string tag) : tag_(std::move(tag)) {}
    // The comma expression stores the result first and then returns S_OK. The string is a fresh
    // allocation that the caller must free.
    HRESULT get_Tag(BSTR* out) override { return *out = SysAllocString(tag_.c_str()), S_OK; }
    HRESULT get_Cursor(OLE_HANDLE* out) override { return *out = 0, S_OK; }
    HRESULT Activate(VARIANT_BOOL on, VARIANT_BOOL* ok) override {
        log.push_back(on ? "activate" : "deactivate");
        return *ok = VARIANT_TRUE, S_OK;
    }
    HRESULT OnKeyDown(int32_t, int32_t, VARIANT_BOOL* ok) override { return *ok = VARIANT_FALSE, S_OK; }
    HRESULT OnKeyUp(int32_t, int32_t, VARIANT_BOOL* ok) override { return *ok = VARIANT_FALSE, S_OK; }
    // Logs the button number and the position, as in "down 1 200,150". The unnamed second argument
    // is left out, so the comparisons do not depend on it.
    HRESULT OnMouseDown(MouseButton b, int32_t, int32_t x, int32_t y, VARIANT_BOOL* ok) override {
        log.push_back("down " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y));
        return *ok = VARIANT_TRUE, S_OK;
    }
    HRESULT OnMouseDblClk(MouseButton, int32_t, int32_t, int32_t, VARIANT_BOOL* ok) override {
        log.push_back("double");
        return *ok = VARIANT_TRUE, S_OK;
    }
    HRESULT OnMouseUp(MouseButton b, int32_t, int32_t x, int32_t y, VARIANT_BOOL* ok) override {
        log.push_back("up " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y));
        return *ok = VARIANT_TRUE, S_OK;
    }
    // Moves are counted apart from the log, so that the number of moves a scripted click produces
    // cannot upset an exact comparison of presses and releases.
    HRESULT OnMouseMove(int32_t, int32_t, int32_t, VARIANT_BOOL* ok) override {
        ++moves;
        return *ok = VARIANT_TRUE, S_OK;
    }
    HRESULT OnClick(int32_t, int32_t) override {
        log.push_back("click");
        return S_OK;
    }
    // Keeps a counted reference to the device beyond the call. The object therefore still exists
    // after the paint, and a test can ask how it answers then.
    HRESULT OnDraw(IMapDevice* device) override {
        ++draws;
        kept = device;
        return S_OK;
    }

    std::vector<std::string> log;
    int moves = 0, draws = 0;
    IMapDevicePtr kept;

private:
    std::u16string tag_;
};

class ToolAdapter : public mapview_test::map_window_fixture {
protected:
    // A fatal failure here skips the test body, but TearDown still runs, so it must cope with
    // members that were never set.
    void SetUp() override {
        map_window_fixture::SetUp();
        open({}, 640, 480);
        owner = std::make_unique<NorvMap::MapObjectOwner>(*map);
        // Attach takes the pointer without adding a reference, so this smart pointer releases it
        // exactly once.
        object.Attach(owner->GetMapObject());
        ASSERT_TRUE(object);
        ASSERT_EQ(object->get_Tools(&tools), S_OK);
        drain();
    }
    // Interfaces go first, then the owner, which was built on the map, and the fixture's window
    // last. A test may have reset the owner already; a second reset does nothing.
    void TearDown() override {
        tools = nullptr;
        object = nullptr;
        owner.reset();
        map_window_fixture::TearDown();
    }
    static _com_ptr_t<LoggingTool> tool(const char16_t* tag) {
        _com_ptr_t<LoggingTool> t;
        t.Attach(new LoggingTool(tag));
        // Attach adds no reference of its own, hence the explicit call.
        t->AddRef();
        return t;
    }
    std::unique_ptr<NorvMap::MapObjectOwner> owner;
    IMapPtr object;
    IMapToolsPtr tools;
};

TEST_F(ToolAdapter, AddingTheSameToolTwiceAndAnotherOfItsTag) {
    auto a = tool(u"plugin.pencil");
    EXPECT_EQ(tools->AddTool(a), S_OK);
    // S_FALSE is a success code, so a caller testing only SUCCEEDED cannot tell a repeated add
    // from a first one. A different object with the same tag, on the next line, is a real failure:
    // tags are unique among the tools.
    EXPECT_EQ(tools->AddTool(a), S_FALSE);
    EXPECT_EQ(tools->AddTool(tool(u"plugin.pencil")), E_FAIL);
    EXPECT_EQ(tools->AddTool(nullptr), E_INVALIDARG);
    auto b = tool(u"plugin.eraser");
    EXPECT_EQ(tools->AddTool(b), S_OK);
    IVLTool* ea = map->GetEngineView()->FindToolByName(u"plugin.pencil");
    IVLTool* eb = map->GetEngineView()->FindToolByName(u"plugin.eraser");
    ASSERT_TRUE(ea && eb);
    EXPECT_NE(ea->GetId(), eb->GetId());
    // Each id finds its own tool: no built-in tool shares it.
    EXPECT_EQ(map->GetEngineView()->GetTool(ea->GetId()), ea);
    EXPECT_EQ(map->GetEngineView()->GetTool(eb->GetId()), eb);
    IToolBasePtr found;
    ASSERT_EQ(tools->FindTool(_bstr_t(u"plugin.eraser").raw(), &found), S_OK);
    // The search returns the plug-in's own object, not a wrapper. The cast brings both sides to
    // the same interface type, so that the same address is compared.
    EXPECT_EQ(found.GetInterfacePtr(), static_cast<IToolBase*>(b.GetInterfacePtr()));
    EXPECT_EQ(tools->FindTool(_bstr_t(u"nothing").raw(), &found), S_FALSE);
}

TEST_F(ToolAdapter, ACurrentPluginToolGetsTheMouseAndDrawsDuringThePaint) {
    auto t = tool(u"plugin.probe");
    // Never added: made current adds it.
    ASSERT_EQ(tools->putref_CurrentTool(t), S_OK);
    IToolBasePtr current;
    ASSERT_EQ(tools->get_CurrentTool(&current), S_OK);
    EXPECT_EQ(current.GetInterfacePtr(), static_cast<IToolBase*>(t.GetInterfacePtr()));
    // Only the first entry is checked, then the log is emptied, so that the comparison after the
    // click sees nothing from the activation.
    ASSERT_FALSE(t->log.empty());
    EXPECT_EQ(t->log.front(), "activate");
    t->log.clear();
    click(200, 150);
    drain();
    // A click is a press and a release, never OnClick.
    EXPECT_EQ(t->log, (std::vector<std::string>{"down 1 200,150", "up 1 200,150"}));
    // The invalidated window paints while the queue is drained, and that paint calls OnDraw. At
    // least one call is asked for, since the window may paint more than once.
    object->Invalidate(VARIANT_TRUE);
    drain();
    EXPECT_GE(t->draws, 1);
    ASSERT_TRUE(t->kept);
    IDevRectPtr rect;
    EXPECT_EQ(t->kept->get_DeviceRect(&rect), E_FAIL);  // the paint is over

    // Another tool is made current first, so the removal concerns a tool no longer in use. A
    // second removal fails because the tool is no longer in the list.
    ASSERT_EQ(tools->SetDefaultTool(), S_OK);
    ASSERT_EQ(tools->RemoveTool(t), S_OK);
    EXPECT_EQ(map->GetEngineView()->FindToolByName(u"plugin.probe"), nullptr);
    EXPECT_EQ(tools->RemoveTool(t), E_FAIL);
}

TEST_F(ToolAdapter, EngineToolsGetObjectsThatFailAfterTheWindow) {
    ASSERT_EQ(tools->SetDefaultTool(), S_OK);
    IToolBasePtr current, again;
    ASSERT_EQ(tools->get_CurrentTool(&current), S_OK);
    ASSERT_EQ(tools->get_CurrentTool(&again), S_OK);
    EXPECT_EQ(current.GetInterfacePtr(), again.GetInterfacePtr());  // remembered
    _bstr_t tag;
    ASSERT_EQ(current->get_Tag(tag.GetAddress()), S_OK);
    IVLMapView* engine = map->GetEngineView();
    IVLTool* engine_tool = engine->GetTool(engine->GetCurrentToolId());
    ASSERT_TRUE(engine_tool);
    // A string cannot be built from a null pointer, so an engine tool without a name is compared
    // as an empty tag.
    EXPECT_EQ(std::u16string(tag.view()), std::u16string(engine_tool->GetName() ? engine_tool->GetName() : u""));
    // The objects in current and tools outlive the window through their references. Calls on them
    // must then return E_FAIL rather than touch the engine view.
    owner.reset();
    close();
    _bstr_t after;
    EXPECT_EQ(current->get_Tag(after.GetAddress()), E_FAIL);
    EXPECT_EQ(tools->AddTool(tool(u"late")), E_FAIL);
    IToolBasePtr none;
    EXPECT_EQ(tools->get_CurrentTool(&none), E_FAIL);
}

}  // namespace

namespace {

TEST_F(ToolAdapter, TheRadiusToolsObjectGivesItsCircle) {
    IToolBasePtr radius;
    ASSERT_EQ(tools->FindTool(_bstr_t(u"RADIUS").raw(), &radius), S_OK);
    INorvToolRadiusPtr circle;
    ASSERT_EQ(radius->QueryInterface(INorvToolRadius::iid, reinterpret_cast<void**>(&circle)), S_OK);
    // Starts at a value no radius has, so that the zero below proves the call wrote its result.
    double r = -1;
    EXPECT_EQ(circle->get_Radius(&r), S_OK);
    EXPECT_EQ(r, 0);  // no circle drawn
    // Draw one: a click on the centre, one on the edge.
    ASSERT_EQ(tools->putref_CurrentTool(radius), S_OK);
    idle();
    click(300, 200);
    drain();
    click(360, 200);
    drain();
    ASSERT_EQ(circle->get_Radius(&r), S_OK);
    // The clicks at x 300 and 360 share y 200, so the radius is 60 pixels. The device converts
    // that to map units at the current scale; a thirtieth of it allows an error of 2 pixels.
    double sixty = 0;
    ASSERT_EQ(IMapDevicePtr(object)->DeviceToMapMeasure(60, &sixty), S_OK);
    EXPECT_NEAR(r, sixty, sixty / 30);  // 60 pixels from the centre
    IMapPointPtr centre;
    ASSERT_EQ(circle->get_CenterPoint(&centre), S_OK);
    IMapDevicePtr device(object);
    IDevPointPtr at;
    // Maps the centre back to pixels, where the first click was at x 300; rounding both ways may
    // shift it by a pixel or two.
    ASSERT_EQ(device->MapToDevice(centre, &at), S_OK);
    int32_t x = 0;
    at->get_X(&x);
    EXPECT_NEAR(x, 300, 2);
    EXPECT_EQ(centre->put_X(1), S_OK);  // a point of the caller's own

    // Another engine tool's object has no circle.
    ASSERT_EQ(tools->SetDefaultTool(), S_OK);
    IToolBasePtr other;
    ASSERT_EQ(tools->get_CurrentTool(&other), S_OK);
    INorvToolRadiusPtr none;
    // The circle interface belongs to the radius tool's object alone of the two, so callers must
    // query for it and expect a refusal.
    EXPECT_EQ(other->QueryInterface(INorvToolRadius::iid, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    owner.reset();
    close();
    EXPECT_EQ(circle->get_Radius(&r), E_FAIL);
}

}  // namespace
