// A point placed by its address in the properties dialog, on the headless
// window system with scripted mouse and keys: the city chosen from its
// drop-down list, the street from the suggestions of its typed part, the
// house from its list; saving looks the building up and puts the point at
// its centre.  Changing the city empties the lists below it; an unknown
// address is saved when the user says so; a line cannot be placed by
// address.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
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

void click_in(HWND top, int x, int y) {
    win32_input::mouse_move(top, x, y);
    win32_input::mouse_button(top, win32_input::button::left, true, x, y);
    win32_input::mouse_button(top, win32_input::button::left, false, x, y);
    pump();
}

void click(HWND dialog, int id, bool right_end = false) {
    HWND c = GetDlgItem(dialog, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = NorvShell::ChildRect(c);
    click_in(dialog, right_end ? r.right - 5 : r.left + 6, (r.top + r.bottom) / 2);
}

void press(UINT vk) {
    win32_input::key(vk, true);
    win32_input::key(vk, false);
    pump();
}

class Host : public sketch_plugin::ToolHost {
public:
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
    void Invalidate() override {}
    bool AddTool(const std::shared_ptr<sketch_plugin::MapToolEvents>& t) override {
        tool = t;
        ++added;
        return true;
    }
    void RemoveTool(const sketch_plugin::MapToolEvents&) override { ++removed; }
    std::weak_ptr<sketch_plugin::MapToolEvents> tool;
    int added = 0, removed = 0;
};

struct address_fixture : ::testing::Test {
    HWND owner = norv_test::make_site_window(u"SketchAddressOwner", norv_test::white_site_proc, 800, 700);
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::vector<std::string> boxes;
    std::vector<int> street_calls;
    std::vector<std::string> looked_up;
    void SetUp() override {
        platform::set_message_box_hook([this](const std::string&, const std::string& text, unsigned) {
            boxes.push_back(text);
        });
    }
    void TearDown() override {
        platform::set_message_box_hook({});
        DestroyWindow(owner);
        pump();
    }
    void wire(SketchPropertiesDialog& dlg) {
        dlg.address.cities = [] { return NamedRows{{u"Москва", 1}, {u"Зеленоград", 2}}; };
        dlg.address.streets = [this](int city) {
            street_calls.push_back(city);
            if (city == 1) return NamedRows{{u"Арбат", 10}, {u"Тверская улица", 11}, {u"Тверской бульвар", 12}};
            return NamedRows{};
        };
        dlg.address.houses = [](int street) {
            if (street == 11) return NamedRows{{u"1", 100}, {u"7", 101}, {u"13", 102}};
            return NamedRows{};
        };
        dlg.find_building = [this](const std::string& c, const std::string& s,
                                   const std::string& h) -> std::optional<GeoPoint> {
            looked_up.push_back(c + "|" + s + "|" + h);
            if (c == "Москва" && s == "Тверская улица" && h == "7") return GeoPoint{37.61, 55.76};
            return std::nullopt;
        };
    }
    // Opens the list and clicks its row.
    static void choose_row(CXTPDropList& list, HWND dialog, int id, int row) {
        if (!list.IsDroppedDown()) click(dialog, id, true);
        ASSERT_TRUE(list.IsDroppedDown());
        RECT r = list.GetRowRect(row);
        click_in(list.GetListHwnd(), r.left + 10, (r.top + r.bottom) / 2);
    }
};

TEST_F(address_fixture, a_point_placed_by_city_street_and_house) {
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{30.0, 50.0});
    SketchPropertiesDialog dlg;
    wire(dlg);
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, host, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kCoordsPage);
    pump();
    HWND h = dlg.GetHwnd();
    // Coordinates first: the tool is on the map, the lists are greyed.
    ASSERT_TRUE(dlg.tool());
    EXPECT_EQ(SendMessageW(GetDlgItem(h, SketchPropertiesDialog::kByCoords), NorvShell::BM_GETCHECK, 0, 0),
              static_cast<LRESULT>(NorvShell::BST_CHECKED));
    EXPECT_FALSE(dlg.city_list().IsEnabled());
    EXPECT_FALSE(dlg.street_list().IsEnabled());
    EXPECT_EQ(dlg.city_list().GetItems(), (std::vector<std::u16string>{u"Москва", u"Зеленоград"}));

    click(h, SketchPropertiesDialog::kByAddress);
    EXPECT_FALSE(dlg.tool());  // the host got its own tool back
    EXPECT_EQ(host->removed, 1);
    EXPECT_TRUE(dlg.city_list().IsEnabled());
    EXPECT_FALSE(dlg.street_list().IsEnabled());
    EXPECT_FALSE(dlg.house_list().IsEnabled());
    EXPECT_FALSE(IsWindowEnabled(dlg.latitude_edit().GetSafeHwnd()));

    // The city from its list (a list only: a click anywhere opens it).
    click(h, SketchPropertiesDialog::kCity);
    ASSERT_TRUE(dlg.city_list().IsDroppedDown());
    EXPECT_EQ(dlg.city_list().GetShownItems(), (std::vector<int>{0, 1}));
    choose_row(dlg.city_list(), h, SketchPropertiesDialog::kCity, 0);
    EXPECT_FALSE(dlg.city_list().IsDroppedDown());
    EXPECT_EQ(dlg.city_list().GetText(), u"Москва");
    EXPECT_TRUE(dlg.street_list().IsEnabled());
    EXPECT_FALSE(dlg.house_list().IsEnabled());
    EXPECT_TRUE(street_calls.empty());  // filled on entering the street list

    // The street: entering the list fills it; typing a part suggests the
    // streets that hold it, Down and Enter take one.
    click(h, SketchPropertiesDialog::kStreet);
    EXPECT_EQ(street_calls, std::vector<int>{1});
    EXPECT_EQ(dlg.street_list().GetItems().size(), 3u);
    win32_input::type_text(u"твер");
    pump();
    EXPECT_EQ(dlg.street_list().GetText(), u"твер");
    ASSERT_TRUE(dlg.street_list().IsDroppedDown());
    EXPECT_EQ(dlg.street_list().GetShownItems(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(dlg.house_list().IsEnabled() && dlg.house_list().GetItems().size());
    press(VK_DOWN);
    press(VK_RETURN);
    EXPECT_FALSE(dlg.street_list().IsDroppedDown());
    EXPECT_EQ(dlg.street_list().GetText(), u"Тверская улица");
    EXPECT_EQ(dlg.street_list().GetCurSel(), 1);
    EXPECT_TRUE(dlg.house_list().IsEnabled());

    // The house from its list, by the keyboard (F4 opens it).
    click(h, SketchPropertiesDialog::kHouse);
    EXPECT_EQ(dlg.house_list().GetItems(), (std::vector<std::u16string>{u"1", u"7", u"13"}));
    press(VK_F4);
    ASSERT_TRUE(dlg.house_list().IsDroppedDown());
    press(VK_DOWN);
    press(VK_DOWN);
    press(VK_RETURN);
    EXPECT_EQ(dlg.house_list().GetText(), u"7");

    click(h, SketchPropertiesDialog::kSave);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(looked_up, std::vector<std::string>{"Москва|Тверская улица|7"});
    EXPECT_TRUE(dlg.accepted());
    EXPECT_TRUE(proxy.address_mode);
    EXPECT_EQ(proxy.city, "Москва");
    EXPECT_EQ(proxy.street, "Тверская улица");
    EXPECT_EQ(proxy.house, "7");
    // The point stands at the building's centre (to the fields' 0.01").
    ASSERT_EQ(proxy.points.size(), 1u);
    EXPECT_NEAR(proxy.points[0].lon, 37.61, 1e-5);
    EXPECT_NEAR(proxy.points[0].lat, 55.76, 1e-5);
    EXPECT_NEAR(proxy.latitude, 55.76, 1e-5);
}

TEST_F(address_fixture, a_new_city_empties_the_lists_and_an_unknown_address_is_saved_when_the_user_agrees) {
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{30.0, 50.0});
    proxy.address_mode = true;
    proxy.city = "Москва";
    proxy.street = "Арбат";
    proxy.house = "99";
    SketchPropertiesDialog dlg;
    wire(dlg);
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, host, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kCoordsPage);
    pump();
    HWND h = dlg.GetHwnd();
    // A point with an address opens in address mode, without a tool.
    EXPECT_FALSE(dlg.tool());
    EXPECT_EQ(host->added, 0);
    EXPECT_EQ(dlg.city_list().GetCurSel(), 0);
    EXPECT_EQ(dlg.street_list().GetText(), u"Арбат");
    EXPECT_EQ(dlg.house_list().GetText(), u"99");
    EXPECT_TRUE(dlg.house_list().IsEnabled());

    // Another city: street and house emptied, the house list greyed.
    click(h, SketchPropertiesDialog::kCity);
    choose_row(dlg.city_list(), h, SketchPropertiesDialog::kCity, 1);
    EXPECT_EQ(dlg.city_list().GetText(), u"Зеленоград");
    EXPECT_EQ(dlg.street_list().GetText(), u"");
    EXPECT_EQ(dlg.house_list().GetText(), u"");
    EXPECT_FALSE(dlg.house_list().IsEnabled());
    // A city without streets gives an empty list that does not open.
    click(h, SketchPropertiesDialog::kStreet, true);
    EXPECT_TRUE(dlg.street_list().GetItems().empty());
    EXPECT_FALSE(dlg.street_list().IsDroppedDown());
    win32_input::type_text(u"Центральная");
    pump();
    click(h, SketchPropertiesDialog::kHouse);
    win32_input::type_text(u"5");
    pump();

    // Unknown: the question, answered Yes (the default): saved as typed, the
    // coordinates unchanged.
    click(h, SketchPropertiesDialog::kSave);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Введен несуществующий адрес."), std::string::npos);
    EXPECT_EQ(looked_up.back(), "Зеленоград|Центральная|5");
    EXPECT_TRUE(dlg.accepted());
    EXPECT_TRUE(proxy.address_mode);
    EXPECT_EQ(proxy.city, "Зеленоград");
    EXPECT_EQ(proxy.street, "Центральная");
    EXPECT_EQ(proxy.house, "5");
    ASSERT_EQ(proxy.points.size(), 1u);
    EXPECT_NEAR(proxy.points[0].lon, 30.0, 1e-5);
    EXPECT_NEAR(proxy.points[0].lat, 50.0, 1e-5);
}

TEST_F(address_fixture, back_to_coordinates_gives_the_tool_back_and_a_line_has_no_address) {
    TUIDocument doc("Город");
    TUIProxy point = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{30.0, 50.0});
    {
        SketchPropertiesDialog dlg;
        wire(dlg);
        ASSERT_TRUE(dlg.Edit(owner, point, &doc, host, [](bool) {}));
        dlg.ShowPage(SketchPropertiesDialog::kCoordsPage);
        pump();
        HWND h = dlg.GetHwnd();
        click(h, SketchPropertiesDialog::kByAddress);
        EXPECT_FALSE(dlg.tool());
        click(h, SketchPropertiesDialog::kByCoords);
        EXPECT_TRUE(dlg.tool());
        EXPECT_EQ(host->added, 2);
        EXPECT_TRUE(IsWindowEnabled(dlg.latitude_edit().GetSafeHwnd()));
        EXPECT_FALSE(dlg.city_list().IsEnabled());
        click(h, SketchPropertiesDialog::kSave);
        EXPECT_TRUE(dlg.accepted());
        EXPECT_FALSE(point.address_mode);
        EXPECT_TRUE(looked_up.empty());
    }
    TUIProxy line = TUIProxy::CreateNew(UIKind::Line, doc);
    SketchPropertiesDialog dlg;
    wire(dlg);
    ASSERT_TRUE(dlg.Edit(owner, line, &doc, host, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kCoordsPage);
    pump();
    HWND h = dlg.GetHwnd();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, SketchPropertiesDialog::kByAddress)));
    click(h, SketchPropertiesDialog::kByAddress);
    EXPECT_FALSE(dlg.city_list().IsEnabled());
    EXPECT_TRUE(dlg.tool());
    click(h, SketchPropertiesDialog::kCancel);
}

TEST_F(address_fixture, a_building_clicked_on_the_map_fills_the_lists_in_address_mode_only) {
    TUIDocument doc("Город");
    TUIProxy point = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{30.0, 50.0});
    SketchPropertiesDialog dlg;
    wire(dlg);
    ASSERT_TRUE(dlg.Edit(owner, point, &doc, host, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kCoordsPage);
    pump();
    HWND h = dlg.GetHwnd();
    dlg.ReadAddress(u"Москва", u"Тверская улица", u"7");
    EXPECT_EQ(dlg.city_list().GetText(), u"");  // coordinate mode: nothing
    click(h, SketchPropertiesDialog::kByAddress);
    dlg.ReadAddress(u"Москва", u"Тверская улица", u"7");
    EXPECT_EQ(dlg.city_list().GetText(), u"Москва");
    EXPECT_EQ(dlg.city_list().GetCurSel(), 0);
    EXPECT_EQ(dlg.street_list().GetText(), u"Тверская улица");
    EXPECT_EQ(dlg.street_list().GetCurSel(), 1);
    EXPECT_EQ(dlg.house_list().GetText(), u"7");
    EXPECT_EQ(dlg.house_list().GetCurSel(), 1);
    EXPECT_TRUE(dlg.house_list().IsEnabled());
    click(h, SketchPropertiesDialog::kSave);
    EXPECT_TRUE(dlg.accepted());
    EXPECT_EQ(point.house, "7");
    EXPECT_NEAR(point.points[0].lon, 37.61, 1e-5);
}

TEST_F(address_fixture, tab_and_enter_move_through_the_page) {
    TUIDocument doc("Город");
    TUIProxy point = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{30.0, 50.0});
    {
        SketchPropertiesDialog dlg;
        wire(dlg);
        ASSERT_TRUE(dlg.Edit(owner, point, &doc, host, [](bool) {}));
        dlg.ShowPage(SketchPropertiesDialog::kCoordsPage);
        pump();
        HWND h = dlg.GetHwnd();
        click(h, SketchPropertiesDialog::kLatitude);
        press(VK_TAB);
        EXPECT_EQ(GetFocus(), dlg.longitude_edit().GetSafeHwnd());
        EXPECT_EQ(dlg.longitude_edit().GetCaret(), 0u);
        // From the longitude on to "Адресу" (a point has it), then Enter
        // to the city list.
        press(VK_RETURN);
        EXPECT_EQ(GetFocus(), GetDlgItem(h, SketchPropertiesDialog::kByAddress));
        click(h, SketchPropertiesDialog::kByAddress);
        press(VK_TAB);
        EXPECT_EQ(GetFocus(), dlg.city_list().GetFocusHwnd());
        // The street list is greyed until a city is chosen: the focus stays.
        press(VK_TAB);
        EXPECT_EQ(GetFocus(), dlg.city_list().GetFocusHwnd());
        press(VK_DOWN);  // the first city
        EXPECT_EQ(dlg.city_list().GetText(), u"Москва");
        press(VK_RETURN);
        EXPECT_EQ(GetFocus(), dlg.street_list().GetFocusHwnd());
        EXPECT_EQ(dlg.street_list().GetItems().size(), 3u);  // filled on entering
        press(VK_TAB);  // no street yet: the house list is greyed
        EXPECT_EQ(GetFocus(), dlg.street_list().GetFocusHwnd());
        click(h, SketchPropertiesDialog::kCancel);
    }
    // A line: from the longitude back to "Координатам".
    TUIProxy line = TUIProxy::CreateNew(UIKind::Line, doc);
    SketchPropertiesDialog dlg;
    wire(dlg);
    ASSERT_TRUE(dlg.Edit(owner, line, &doc, host, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kCoordsPage);
    pump();
    HWND h = dlg.GetHwnd();
    SetFocus(dlg.longitude_edit().GetSafeHwnd());
    pump();
    EXPECT_FALSE(IsWindowEnabled(dlg.longitude_edit().GetSafeHwnd()));
    click(h, SketchPropertiesDialog::kByCoords);
    press(VK_TAB);
    // The fields of a line are not typed: the focus stays on the button.
    EXPECT_EQ(GetFocus(), GetDlgItem(h, SketchPropertiesDialog::kByCoords));
    click(h, SketchPropertiesDialog::kCancel);
}

}  // namespace
