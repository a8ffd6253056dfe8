// The properties dialog of a shape on the headless window system, with its
// drawing tool on a map of the test's own: a polygon drawn with clicks,
// refused with two points, then saved with its name, colours, width and
// fill kind; the style shown on the map while it is edited; cancelling
// leaves the copy as it was; the host taking the tool away cancels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "sketchlayer/sketch_ui_coords.h"
#include "util/utf8.h"
#include "tests/support/site_window.h"

using namespace sketch;

namespace {

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The coordinates belong to the dialog window, unlike those of Host::click, which are pixels of
// the map. The queue is emptied before returning, so a check can follow at once.
void click(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = NorvShell::ChildRect(c);
    int x = r.left + 6, y = (r.top + r.bottom) / 2;
    win32_input::mouse_move(dialog, x, y);
    win32_input::mouse_button(dialog, win32_input::button::left, true, x, y);
    win32_input::mouse_button(dialog, win32_input::button::left, false, x, y);
    pump();
}

// A map of 10 units a pixel; geographic degrees are units / 1000.
class Host : public sketch_plugin::ToolHost {
public:
    // The four conversions must stay inverse to one another, because the expected coordinates
    // below rely on the whole chain: pixel 250 becomes 2500 map units and then 2.5 degrees.
    bool MapToDevice(double x, double y, double& dx, double& dy) override {
        dx = x / 10;
        dy = y / 10;
        return true;
    }
    bool DeviceToMap(double dx, double dy, double& x, double& y) override {
        x = dx * 10;
        y = dy * 10;
        return true;
    }
    bool GeoToMap(double lon, double lat, double& x, double& y) override {
        x = lon * 1000;
        y = lat * 1000;
        return true;
    }
    bool MapToGeo(double x, double y, double& lon, double& lat) override {
        lon = x / 1000;
        lat = y / 1000;
        return true;
    }
    void Invalidate() override { ++invalidations; }
    // Just a weak reference is kept, so the host does not prolong the tool's life and expired()
    // shows whether its owner still holds it.
    bool AddTool(const std::shared_ptr<sketch_plugin::MapToolEvents>& t) override {
        tool = t;
        return true;
    }
    void RemoveTool(const sketch_plugin::MapToolEvents&) override { ++removed; }
    // The map window's click, as the host passes it.
    void click(int x, int y) {
        // The locked pointer keeps the tool alive through all three events, even if handling one
        // of them releases the owner's reference.
        auto t = tool.lock();
        ASSERT_TRUE(t);
        t->MouseMove(x, y);
        t->MouseDown(true, x, y);
        t->MouseUp(true, x, y);
    }
    std::weak_ptr<sketch_plugin::MapToolEvents> tool;
    int invalidations = 0, removed = 0;
};

struct dialog_fixture : ::testing::Test {
    HWND owner = norv_test::make_site_window(u"SketchPropsOwner", norv_test::white_site_proc, 800, 600);
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::vector<std::string> boxes;
    std::vector<bool> closes;
    void SetUp() override {
        platform::set_message_box_hook([this](const std::string&, const std::string& text, unsigned) {
            boxes.push_back(text);
        });
    }
    // Builds expected field texts with FormatCoord, so the tests check the value shown without
    // spelling out the coordinate format.
    static std::u16string coord(double v, bool lon) { return unicore::from_utf8(FormatCoord(v, lon)); }
    void TearDown() override {
        // Cleared first, since the hook writes into this fixture's boxes and must not outlive it.
        platform::set_message_box_hook({});
        DestroyWindow(owner);
        pump();
    }
    std::function<void(bool)> on_close() {
        // The callback holds this, so a dialog using it has to end before the fixture does; the
        // tests keep their dialogs as locals, which are destroyed before TearDown.
        return [this](bool accepted) { closes.push_back(accepted); };
    }
};

TEST_F(dialog_fixture, a_polygon_drawn_refused_with_two_points_then_saved) {
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Polygon, doc);
    // Emptied so that the default name expected in the field below has to come from the dialog
    // rather than from the copy.
    proxy.name.clear();
    SketchPropertiesDialog dlg;
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, host, on_close()));
    pump();
    HWND h = dlg.GetHwnd();
    char16_t caption[128] = {};
    GetWindowTextW(h, caption, 127);
    EXPECT_EQ(std::u16string(caption), u"Свойства многоугольника");
    EXPECT_EQ(dlg.name_edit().GetText(), u"Новый многоугольник");
    ASSERT_TRUE(dlg.tool());
    ASSERT_FALSE(host->tool.expired());

    // These two clicks give the points (0.5, 0.5) and (2.5, 0.5), one short of a polygon.
    host->click(50, 50);
    host->click(250, 50);
    click(h, SketchPropertiesDialog::kSave);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Многоугольник должен содержать не менее трех точек");
    EXPECT_TRUE(dlg.IsRunning());
    // A refused save writes nothing, not even the two points already drawn.
    EXPECT_TRUE(proxy.points.empty());

    // Drawing goes on after the refusal: this third point joins the first two, which the tool has
    // kept.
    host->click(250, 250);
    // The coordinates show the first point; a polygon's are not typed.
    EXPECT_EQ(dlg.latitude_edit().GetText(), coord(0.5, false));
    EXPECT_EQ(dlg.longitude_edit().GetText(), coord(0.5, true));
    EXPECT_FALSE(IsWindowEnabled(dlg.latitude_edit().GetSafeHwnd()));
    dlg.name_edit().SetText(u"Центральная площадь");
    // The style, shown on the map as it changes (on its page of the
    // settings).
    dlg.ShowPage(SketchPropertiesDialog::kStylePage);
    // The colour is sent straight to the control, so no colour picker has to be opened.
    SendMessageW(GetDlgItem(h, SketchPropertiesDialog::kFillColor), NorvShell::CPM_SETCOLOR, RGB(0, 128, 0), 0);
    click(h, SketchPropertiesDialog::kFillArea);
    // The style fields are read through the concrete tool type. The pointer is used only before
    // the save, while the tool is still on the map.
    auto* poly = dynamic_cast<SketchPolyTool*>(&dlg.tool()->tool());
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->fill_kind, 2);
    EXPECT_EQ(poly->fill_color, RGB(0, 128, 0));
    click(h, SketchPropertiesDialog::kWidth);
    // Selecting the old width makes the typed digit replace it instead of being added to it.
    dlg.width_edit().SelectAll();
    win32_input::type_text(u"4");
    pump();
    EXPECT_EQ(poly->line_width, 4);
    win32_input::type_text(u"x");  // not a width: ignored
    pump();
    EXPECT_EQ(poly->line_width, 4);
    // Restores a plain number, so the save does not depend on what the letter left in the field.
    dlg.width_edit().SetText(u"4");

    // Counted just before the save, so the check below measures this save alone.
    int removed = host->removed;
    click(h, SketchPropertiesDialog::kSave);
    EXPECT_TRUE(dlg.IsEnded());
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0]);
    EXPECT_EQ(host->removed, removed + 1);  // the tool left the map
    EXPECT_EQ(proxy.name, "Центральная площадь");
    ASSERT_EQ(proxy.points.size(), 3u);
    EXPECT_DOUBLE_EQ(proxy.points[2].lon, 2.5);
    EXPECT_DOUBLE_EQ(proxy.points[2].lat, 2.5);
    EXPECT_EQ(proxy.fill_type, 2);
    EXPECT_EQ(proxy.fill_color, RGB(0, 128, 0));
    EXPECT_EQ(proxy.line_width, 4);
    // Written into the document as a new polygon.
    TUIObject* made = proxy.Apply(doc, nullptr, &doc);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "Центральная площадь");
}

TEST_F(dialog_fixture, cancel_and_a_host_taking_the_tool_away_leave_the_copy) {
    TUIDocument doc("Город");
    TUIProxy line = TUIProxy::CreateNew(UIKind::Line, doc);
    line.points = {{0.1, 0.1}, {0.2, 0.2}};
    line.name = "Маршрут";
    {
        SketchPropertiesDialog dlg;
        ASSERT_TRUE(dlg.Edit(owner, line, &doc, host, on_close()));
        pump();
        // The tool starts with the copy's two points, so the next click extends the existing line.
        ASSERT_EQ(dlg.tool()->tool().points().size(), 2u);
        // Adds a third point at (1.0, 1.0) to the tool; cancelling must drop it along with the new
        // name.
        host->click(100, 100);
        dlg.name_edit().SetText(u"Другое имя");
        click(dlg.GetHwnd(), SketchPropertiesDialog::kCancel);
        EXPECT_TRUE(dlg.IsEnded());
    }
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0]);
    EXPECT_EQ(line.name, "Маршрут");
    EXPECT_EQ(line.points.size(), 2u);

    SketchPropertiesDialog dlg;
    ASSERT_TRUE(dlg.Edit(owner, line, &doc, host, on_close()));
    pump();
    host->click(100, 100);
    // The user picks another tool of the host.
    host->tool.lock()->Activate(false);
    // Lets any messages queued by the deactivation be handled before the dialog's state is
    // checked.
    pump();
    EXPECT_TRUE(dlg.IsEnded());
    // The first entry came from the cancelled dialog above, so this closing is at index 1.
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_FALSE(closes[1]);
    EXPECT_EQ(line.points.size(), 2u);
}

TEST_F(dialog_fixture, a_point_without_coordinates_is_refused) {
    TUIDocument doc("Город");
    TUIProxy point = TUIProxy::CreateNew(UIKind::Point, doc);
    point.points.clear();
    SketchPropertiesDialog dlg;
    ASSERT_TRUE(dlg.Edit(owner, point, &doc, host, on_close()));
    pump();
    click(dlg.GetHwnd(), SketchPropertiesDialog::kSave);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Координаты объекта не заданы");
    // The dialog survived the refusal and still takes clicks: pixel (30, 40) becomes longitude 0.3
    // and latitude 0.4.
    host->click(30, 40);
    click(dlg.GetHwnd(), SketchPropertiesDialog::kSave);
    EXPECT_TRUE(dlg.IsEnded());
    ASSERT_EQ(point.points.size(), 1u);
    EXPECT_DOUBLE_EQ(point.points[0].lon, 0.3);
}

}  // namespace

namespace {

TEST_F(dialog_fixture, a_point_placed_by_typed_coordinates_checked_against_the_map) {
    TUIDocument doc("Город");
    TUIProxy point = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{30.5, 46.5});
    SketchPropertiesDialog dlg;
    // The bounds are strict: longitude 30.75 with latitude 46.25 counts as on the map, while
    // latitude 55.75 does not.
    dlg.on_map = [](GeoPoint p) { return p.lon > 30 && p.lon < 31 && p.lat > 46 && p.lat < 47; };
    ASSERT_TRUE(dlg.Edit(owner, point, &doc, host, on_close()));
    pump();
    EXPECT_EQ(dlg.latitude_edit().GetText(), coord(46.5, false));
    EXPECT_TRUE(IsWindowEnabled(dlg.latitude_edit().GetSafeHwnd()));
    // Letters: the format message, the dialog stays and the copy is untouched.
    dlg.latitude_edit().SetText(u"абвгд");
    click(dlg.GetHwnd(), SketchPropertiesDialog::kSave);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], CoordFormatError(2));
    EXPECT_TRUE(dlg.IsRunning());
    EXPECT_DOUBLE_EQ(point.points[0].lat, 46.5);
    // On the map: saved where the fields say, without a question.
    dlg.latitude_edit().SetText(coord(46.25, false));
    dlg.longitude_edit().SetText(coord(30.75, true));
    click(dlg.GetHwnd(), SketchPropertiesDialog::kSave);
    EXPECT_TRUE(dlg.IsEnded());
    // Still the one box from the format error, which shows that no question was asked.
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_EQ(point.points.size(), 1u);
    EXPECT_DOUBLE_EQ(point.points[0].lat, 46.25);
    EXPECT_DOUBLE_EQ(point.points[0].lon, 30.75);
    // Off the map: the question (the boxes' default, Yes, saves anyway).
    SketchPropertiesDialog again;
    again.on_map = dlg.on_map;
    ASSERT_TRUE(again.Edit(owner, point, &doc, host, on_close()));
    pump();
    EXPECT_EQ(again.latitude_edit().GetText(), coord(46.25, false));
    // Only the latitude changes; longitude 30.75 stays within bounds, so the latitude alone puts
    // the point off the map.
    again.latitude_edit().SetText(coord(55.75, false));
    click(again.GetHwnd(), SketchPropertiesDialog::kSave);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], kOutOfMapQuestion);
    EXPECT_TRUE(again.IsEnded());
    EXPECT_DOUBLE_EQ(point.points[0].lat, 55.75);
    EXPECT_FALSE(point.address_mode);
}

}  // namespace
