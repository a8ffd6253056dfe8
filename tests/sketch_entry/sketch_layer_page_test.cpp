// The side page's window on the headless window system: a polygon added
// with the panel's button, drawn with its tool and saved from its dialog
// into the selected folder, with its node in the tree; an object edited and
// cancelled stays as it was; the panel does nothing while the dialog is
// open; the icon chosen for a point goes into the layers' resource folder.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include <memory>

#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/file_safety.h"
#include "sketchlayer/plugin/sketch_layer_page.h"
#include "tests/support/site_window.h"
#include "tests/support/temp_dir.h"

using namespace sketch;

namespace {

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void click(HWND parent, int id) {
    HWND c = GetDlgItem(parent, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = NorvShell::ChildRect(c);
    int x = r.left + 6, y = (r.top + r.bottom) / 2;
    HWND top = GetAncestor(parent, GA_ROOT);
    POINT p{x, y};
    ClientToScreen(parent, &p);
    ScreenToClient(top, &p);
    win32_input::mouse_move(top, p.x, p.y);
    win32_input::mouse_button(top, win32_input::button::left, true, p.x, p.y);
    win32_input::mouse_button(top, win32_input::button::left, false, p.x, p.y);
    pump();
}

int button_of(PanelAction action) {
    const auto& b = SketchLayerPage::Buttons();
    for (std::size_t i = 0; i < b.size(); ++i)
        if (b[i] == action) return SketchLayerPage::kFirstButtonId + static_cast<int>(i);
    return 0;
}

class Host : public sketch_plugin::ToolHost {
public:
    bool MapToDevice(double x, double y, double& dx, double& dy) override { return dx = x / 10, dy = y / 10, true; }
    bool DeviceToMap(double dx, double dy, double& x, double& y) override { return x = dx * 10, y = dy * 10, true; }
    bool GeoToMap(double lon, double lat, double& x, double& y) override { return x = lon * 1000, y = lat * 1000, true; }
    bool MapToGeo(double x, double y, double& lon, double& lat) override {
        return lon = x / 1000, lat = y / 1000, true;
    }
    bool MapCentre(double& lon, double& lat) override {
        if (!centre) return false;
        lon = centre->first;
        lat = centre->second;
        return true;
    }
    void Invalidate() override {}
    std::optional<std::pair<double, double>> centre;
    bool AddTool(const std::shared_ptr<sketch_plugin::MapToolEvents>& t) override {
        tool = t;
        return true;
    }
    void RemoveTool(const sketch_plugin::MapToolEvents&) override { tool.reset(); }
    void click(int x, int y) {
        auto t = tool.lock();
        ASSERT_TRUE(t);
        t->MouseMove(x, y);
        t->MouseDown(true, x, y);
        t->MouseUp(true, x, y);
    }
    std::weak_ptr<sketch_plugin::MapToolEvents> tool;
};

template <class T>
T* add(TUIFolder* parent, TUIDocument* doc, const std::string& name) {
    auto o = std::make_unique<T>(parent, doc);
    T* raw = o.get();
    raw->name = name;
    parent->AddChild(std::move(o));
    return raw;
}

struct page_window_fixture : ::testing::Test {
    HWND site = norv_test::make_site_window(u"SketchLayerPageSite", norv_test::white_site_proc, 320, 620);
    std::shared_ptr<Host> host = std::make_shared<Host>();
    TUIDocument doc{"Город"};
    TUIFolder* folder = add<TUIFolder>(&doc, &doc, "Мои слои");
    void SetUp() override {
        platform::set_message_box_hook([](const std::string&, const std::string&, unsigned) {});
    }
    void TearDown() override {
        platform::set_message_box_hook({});
        DestroyWindow(site);
        pump();
    }
};

TEST_F(page_window_fixture, a_polygon_added_drawn_and_saved_into_the_selected_folder) {
    SketchLayerPage page(doc, host);
    ASSERT_TRUE(page.Create(site, RECT{0, 0, 305, 619}));
    pump();
    ASSERT_TRUE(page.panel().NodeOf(folder));
    page.panel().Click(folder, false, false);
    click(page.GetHwnd(), button_of(PanelAction::ToolPolygon));
    ASSERT_TRUE(page.dialog());
    EXPECT_EQ(page.dialog()->name_edit().GetText(), u"Новый многоугольник");
    // While the dialog is open the panel's buttons do nothing.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page.GetHwnd(), button_of(PanelAction::AddCatalog))));
    page.panel().Run(PanelAction::AddCatalog);
    EXPECT_TRUE(folder->children.empty());

    host->click(50, 50);
    host->click(250, 50);
    host->click(250, 250);
    page.dialog()->name_edit().SetText(u"Центральная площадь");
    click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kSave);
    pump();
    EXPECT_EQ(page.dialog(), nullptr);
    ASSERT_EQ(folder->children.size(), 1u);
    auto* poly = dynamic_cast<TUIPolygon*>(folder->children[0].get());
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->name, "Центральная площадь");
    EXPECT_EQ(poly->points.size(), 3u);
    EXPECT_TRUE(page.panel().NodeOf(poly));
    EXPECT_TRUE(host->tool.expired());  // the tool left the map
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page.GetHwnd(), button_of(PanelAction::AddCatalog))));
}

TEST_F(page_window_fixture, a_new_point_starts_at_the_maps_centre) {
    SketchLayerPage page(doc, host);
    ASSERT_TRUE(page.Create(site, RECT{0, 0, 305, 619}));
    pump();
    page.panel().Click(folder, false, false);
    struct centre_case {
        std::optional<std::pair<double, double>> centre;
        const char16_t *latitude, *longitude;
    } cases[] = {{std::make_pair(37.5, 55.75), u"N 55° 45' 00.00\"", u"E 37° 30' 00.00\""},
                 // A map that cannot tell: the point starts at 0, 0.
                 {std::nullopt, u"N 00° 00' 00.00\"", u"E 00° 00' 00.00\""}};
    for (const centre_case& c : cases) {
        host->centre = c.centre;
        click(page.GetHwnd(), button_of(PanelAction::ToolPoint));
        ASSERT_TRUE(page.dialog());
        EXPECT_EQ(page.dialog()->latitude_edit().GetText(), c.latitude);
        EXPECT_EQ(page.dialog()->longitude_edit().GetText(), c.longitude);
        click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kCancel);
        pump();
        ASSERT_EQ(page.dialog(), nullptr);
    }
}

TEST_F(page_window_fixture, an_edit_cancelled_leaves_the_object) {
    auto* line = add<TUILine>(folder, &doc, "Маршрут");
    line->points = {{0.1, 0.1}, {0.2, 0.1}};
    SketchLayerPage page(doc, host);
    ASSERT_TRUE(page.Create(site, RECT{0, 0, 305, 619}));
    pump();
    page.panel().Click(line, false, false);
    click(page.GetHwnd(), button_of(PanelAction::EditItem));
    ASSERT_TRUE(page.dialog());
    EXPECT_EQ(page.dialog()->name_edit().GetText(), u"Маршрут");
    host->click(30, 30);
    page.dialog()->name_edit().SetText(u"Другой");
    click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kCancel);
    pump();
    EXPECT_EQ(page.dialog(), nullptr);
    EXPECT_EQ(line->name, "Маршрут");
    EXPECT_EQ(line->points.size(), 2u);
    // Edited and saved: the same object takes the values.
    click(page.GetHwnd(), button_of(PanelAction::EditItem));
    ASSERT_TRUE(page.dialog());
    host->click(30, 30);
    click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kSave);
    pump();
    EXPECT_EQ(folder->children.size(), 1u);
    EXPECT_EQ(line->points.size(), 3u);
}

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Picks a thumbnail of the open picker with a double click.
void pick(SketchIconDialog& icons, int index) {
    icons.ScrollTo(index);
    RECT c = icons.CellRect(index);
    int x = (c.left + c.right) / 2, y = (c.top + c.bottom) / 2;
    for (int i = 0; i < 2; ++i) {
        win32_input::mouse_move(icons.GetHwnd(), x, y);
        win32_input::mouse_button(icons.GetHwnd(), win32_input::button::left, true, x, y);
        win32_input::mouse_button(icons.GetHwnd(), win32_input::button::left, false, x, y);
        pump();
    }
}

TEST_F(page_window_fixture, the_icon_chosen_for_a_point_goes_into_the_layers_resource_folder) {
    norv_test::temp_dir dir;
    const std::string icons = dir / "files/default", resources = dir / "files";
    ASSERT_TRUE(ensure_directories(icons));
    imaging::picture green;
    green.width = green.height = 20;
    green.pixels.assign(400, 0xFF00C000);
    const std::vector<uint8_t> png = imaging::encode_png(green);
    const std::string mine(png.begin(), png.end());
    std::ofstream(icons + "/mine.png", std::ios::binary) << mine;
    std::vector<std::string> errors;
    platform::set_message_box_hook(
        [&](const std::string&, const std::string& text, unsigned) { errors.push_back(text); });
    SketchLayerPage page(doc, host);
    PageServices services;
    services.icon_folder = icons;
    std::vector<const TUIObject*> asked;
    std::string resource_folder = resources;
    services.resource_folder = [&](const TUIObject& o) {
        asked.push_back(&o);
        return resource_folder;
    };
    page.SetServices(services);
    host->centre = std::make_pair(37.5, 55.75);
    ASSERT_TRUE(page.Create(site, RECT{0, 0, 305, 619}));
    pump();
    page.panel().Click(folder, false, false);
    // A new point, an icon picked, saved: the icon is in the resource folder.
    auto new_point_with = [&](int thumbnail) {
        click(page.GetHwnd(), button_of(PanelAction::ToolPoint));
        ASSERT_TRUE(page.dialog());
        page.dialog()->ShowPage(SketchPropertiesDialog::kStylePage);
        pump();
        click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kIconChoose);
        ASSERT_NE(page.dialog()->icon_dialog(), nullptr);
        pick(*page.dialog()->icon_dialog(), thumbnail);
        ASSERT_EQ(page.dialog()->icon_dialog(), nullptr);
        click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kSave);
        pump();
        ASSERT_EQ(page.dialog(), nullptr) << (errors.empty() ? "" : errors.back());
    };
    // A built-in arrow: written as a PNG of its picture.
    ASSERT_NO_FATAL_FAILURE(new_point_with(42));
    ASSERT_EQ(folder->children.size(), 1u);
    // Asked for the folder the point went into (when the dialog opened and
    // when the icon was stored).
    EXPECT_EQ(asked, (std::vector<const TUIObject*>{folder, folder}));
    auto* arrow = dynamic_cast<TUIPoint*>(folder->children[0].get());
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->icon.file, "defarrow2.png");
    imaging::picture written;
    std::string why;
    ASSERT_TRUE(LoadIconFile(resources + "/defarrow2.png", written, why)) << why;
    EXPECT_EQ(written.pixels, BuiltinIconPicture(42).pixels);
    // The user's icon (after the 53 built-in ones): copied byte for byte,
    // the picker's own file left where it was.
    ASSERT_NO_FATAL_FAILURE(new_point_with(kBuiltinIconCount));
    ASSERT_EQ(folder->children.size(), 2u);
    EXPECT_EQ(dynamic_cast<TUIPoint*>(folder->children[1].get())->icon.file, "mine.png");
    EXPECT_EQ(bytes_of(resources + "/mine.png"), mine);
    EXPECT_EQ(bytes_of(icons + "/mine.png"), mine);
    // The picker's folder as the resource folder: the file is not copied
    // onto itself and stays whole.
    resource_folder = icons;
    ASSERT_NO_FATAL_FAILURE(new_point_with(kBuiltinIconCount));
    EXPECT_EQ(bytes_of(icons + "/mine.png"), mine);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // A point whose icon the layers brought with them (in the resource
    // folder, not the picker's): the dialog shows its picture.
    resource_folder = resources;
    std::ofstream(resources + "/theirs.png", std::ios::binary) << mine;
    auto* theirs = dynamic_cast<TUIPoint*>(folder->children[0].get());
    theirs->icon = IconValues{"theirs.png", 0.5, 0.5};
    page.EditObject(theirs);
    ASSERT_TRUE(page.dialog());
    EXPECT_EQ(page.dialog()->icon_picture().pixels, green.pixels);
    click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kCancel);
    pump();
    ASSERT_EQ(page.dialog(), nullptr);
    // A tree picture taken from the user's icons goes there too, so the
    // tree finds it among the layers' resources.
    std::remove((resources + "/mine.png").c_str());
    page.EditObject(arrow);
    ASSERT_TRUE(page.dialog());
    click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kTreePicture);
    ASSERT_NE(page.dialog()->icon_dialog(), nullptr);
    pick(*page.dialog()->icon_dialog(), kBuiltinIconCount);
    click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kSave);
    pump();
    ASSERT_EQ(page.dialog(), nullptr);
    EXPECT_EQ(arrow->tree_picture_file, "mine.png");
    EXPECT_EQ(arrow->icon.file, "theirs.png");  // the map icon is left as it was
    EXPECT_EQ(bytes_of(resources + "/mine.png"), mine);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // A resource folder that cannot be written: the user is told, the point
    // keeps the icon it started with, nothing is lost.
    std::ofstream(dir / "blocked") << "a file, not a folder";
    resource_folder = dir / "blocked/files";
    ASSERT_NO_FATAL_FAILURE(new_point_with(43));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Значок не сохранен"), std::string::npos) << errors[0];
    ASSERT_EQ(folder->children.size(), 4u);
    EXPECT_NE(dynamic_cast<TUIPoint*>(folder->children[3].get())->icon.file, "defarrow3.png");
}

}  // namespace
