// The drawing layers under bad input, headless: a tree of 100,000 objects
// and a polygon of 1,000,000 vertices are read, shown in the side page's
// tree, edited and written back whole; a user icon folder full of damaged
// pictures (and pictures too large to be icons, a FIFO, a folder, a link to
// a device) lists the good icon alone; a coordinate text of letters is
// refused with the error box and changes nothing.  Nothing may crash, hang
// or lose a layer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/picture.h"
#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_layer_page.h"
#include "sketchlayer/plugin/sketch_layers.h"
#include "tests/support/saved_environment.h"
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
    HWND top = GetAncestor(parent, GA_ROOT);
    POINT p{r.left + 6, (r.top + r.bottom) / 2};
    ClientToScreen(parent, &p);
    ScreenToClient(top, &p);
    win32_input::mouse_move(top, p.x, p.y);
    win32_input::mouse_button(top, win32_input::button::left, true, p.x, p.y);
    win32_input::mouse_button(top, win32_input::button::left, false, p.x, p.y);
    pump();
}

class Host : public sketch_plugin::ToolHost {
public:
    bool MapToDevice(double x, double y, double& dx, double& dy) override { return dx = x / 10, dy = y / 10, true; }
    bool DeviceToMap(double dx, double dy, double& x, double& y) override { return x = dx * 10, y = dy * 10, true; }
    bool GeoToMap(double lon, double lat, double& x, double& y) override { return x = lon * 1000, y = lat * 1000, true; }
    bool MapToGeo(double x, double y, double& lon, double& lat) override {
        return lon = x / 1000, lat = y / 1000, true;
    }
    bool MapCentre(double& lon, double& lat) override { return lon = 0.1, lat = 0.1, true; }
    void Invalidate() override {}
    bool AddTool(const std::shared_ptr<sketch_plugin::MapToolEvents>& t) override {
        tool = t;
        return true;
    }
    void RemoveTool(const sketch_plugin::MapToolEvents&) override { tool.reset(); }
    std::weak_ptr<sketch_plugin::MapToolEvents> tool;
};

std::string png_of(int w, int h, uint32_t argb) {
    imaging::picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(static_cast<size_t>(w) * h, argb);
    auto bytes = imaging::encode_png(p);
    return std::string(bytes.begin(), bytes.end());
}

struct bad_input_fixture : ::testing::Test {
    norv_test::temp_dir dir;
    norv_test::saved_environment xdg{"XDG_DATA_HOME"};
    HWND site = norv_test::make_site_window(u"SketchBadInputSite", norv_test::white_site_proc, 800, 700);
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::vector<std::string> boxes;
    void SetUp() override {
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        platform::set_message_box_hook(
            [this](const std::string&, const std::string& text, unsigned) { boxes.push_back(text); });
    }
    void TearDown() override {
        platform::set_message_box_hook({});
        DestroyWindow(site);
        pump();
    }
    std::string layers_folder() { return dir / "data/Norv/MyLayers"; }
    void user_file(const std::string& kml) {
        std::filesystem::create_directories(layers_folder());
        std::ofstream(layers_folder() + "/city.kml", std::ios::binary) << kml;
    }
    // The layers of the city "city" as the plug-in reads them.
    std::unique_ptr<sketch_plugin::CityLayers> open_layers() {
        auto layers = sketch_plugin::OpenCityLayers(dir / "city.vldat", "Город");
        if (layers) layers->WaitLoaded();
        return layers;
    }
    static std::size_t objects_of(const std::vector<sketch_plugin::MapFolder>& folders) {
        std::size_t n = 0;
        for (const auto& f : folders) n += f.objects.size();
        return n;
    }
};

constexpr std::size_t kFolders = 10, kPerFolder = 10000;

TEST_F(bad_input_fixture, a_tree_of_100000_objects_is_shown_edited_and_written_back_whole) {
    // The layer file: ten folders of 10,000 points each.
    std::string kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>";
    for (std::size_t f = 0; f < kFolders; ++f) {
        kml += "<Folder><name>Папка " + std::to_string(f) + "</name><open>1</open>";
        for (std::size_t i = 0; i < kPerFolder; ++i)
            kml += "<Placemark><name>p" + std::to_string(i) + "</name><Point><coordinates>" +
                   std::to_string(30 + double(i) / kPerFolder) + "," + std::to_string(50 + double(f) / 100) +
                   "</coordinates></Point></Placemark>";
        kml += "</Folder>";
    }
    kml += "</Document></kml>\n";
    user_file(kml);
    {
        auto layers = open_layers();
        ASSERT_TRUE(layers);
        std::vector<sketch_plugin::MapFolder> folders = layers->MapFolders();
        EXPECT_EQ(objects_of(folders), kFolders * kPerFolder);
        layers->Close();
    }
    // Written back and read again: every object is there.
    {
        auto again = open_layers();
        ASSERT_TRUE(again);
        EXPECT_EQ(objects_of(again->MapFolders()), kFolders * kPerFolder);
        again->Close();
    }

    // The side page over a document of 10,000 open folders of 9 points each
    // (100,000 objects): the whole tree, built at once (opening a folder
    // does not lay the whole tree out again); a click selects, a delete takes
    // one object out, the rest stays.
    constexpr std::size_t kOpenFolders = 10000, kPoints = 9;
    TUIDocument doc("Город");
    TUIFolder* last = nullptr;
    for (std::size_t f = 0; f < kOpenFolders; ++f) {
        auto folder = std::make_unique<TUIFolder>(&doc, &doc);
        folder->name = "Папка";
        folder->open = true;
        for (std::size_t i = 0; i < kPoints; ++i) {
            auto p = std::make_unique<TUIPoint>(folder.get(), &doc);
            p->name = "p";
            p->points = {{30.0 + double(i) / kPoints, 50.0}};
            folder->AddChild(std::move(p));
        }
        last = folder.get();
        doc.AddChild(std::move(folder));
    }
    const std::size_t all = kOpenFolders * (kPoints + 1);
    SketchLayerPage page(doc, host);
    ASSERT_TRUE(page.Create(site, RECT{0, 0, 305, 619}));
    pump();
    EXPECT_EQ(page.panel().tree().GetCount(), all);
    TUIObject* victim = last->GetChild(kPoints / 2);
    ASSERT_TRUE(page.panel().NodeOf(victim));
    page.panel().Click(victim, false, false);
    EXPECT_EQ(page.panel().Selection(), std::vector<TUIObject*>{victim});
    page.panel().Run(PanelAction::DeleteItem);  // the question answered Yes (its default)
    pump();
    EXPECT_EQ(last->GetCount(), kPoints - 1);
    EXPECT_EQ(page.panel().tree().GetCount(), all - 1);
    // The last point of the last folder opens in the properties dialog.
    TUIObject* end = last->GetChild(last->GetCount() - 1);
    page.EditObject(end);
    ASSERT_TRUE(page.dialog());
    click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kCancel);
    pump();
    EXPECT_EQ(page.dialog(), nullptr);
    // Built again from the document: the same count.
    page.panel().Rebuild();
    EXPECT_EQ(page.panel().tree().GetCount(), all - 1);
}

constexpr std::size_t kVertices = 1000000;

TEST_F(bad_input_fixture, a_polygon_of_1000000_vertices_is_drawn_edited_and_written_back_whole) {
    // A ring round a circle of 0.1 degrees, closed.
    std::string ring;
    ring.reserve(kVertices * 26);
    char buf[64];
    for (std::size_t i = 0; i <= kVertices; ++i) {
        const double a = 6.283185307179586 * double(i % kVertices) / double(kVertices);
        std::snprintf(buf, sizeof buf, "%.7f,%.7f ", 30 + 0.1 * std::cos(a), 50 + 0.1 * std::sin(a));
        ring += buf;
    }
    user_file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
              "<Folder><name>Большой</name><Placemark><name>Круг</name><Polygon><outerBoundaryIs><LinearRing>"
              "<coordinates>" + ring + "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"
              "</Folder></Document></kml>\n");
    ring.clear();
    ring.shrink_to_fit();
    auto vertices_of = [](const std::vector<sketch_plugin::MapFolder>& folders) -> std::size_t {
        for (const auto& f : folders)
            for (const auto& o : f.objects)
                if (o.kind == sketch_plugin::MapObject::Kind::Polygon) return o.lon_lat.size();
        return 0;
    };
    std::size_t read = 0;
    {
        auto layers = open_layers();
        ASSERT_TRUE(layers);
        read = vertices_of(layers->MapFolders());
        // The ring as read (closed or not, as the document keeps it).
        EXPECT_GE(read, kVertices);
        EXPECT_LE(read, kVertices + 1);
        layers->Close();
    }
    {
        auto again = open_layers();
        ASSERT_TRUE(again);
        EXPECT_EQ(vertices_of(again->MapFolders()), read);
        again->Close();
    }

    // In the side page: its node, and the properties dialog with the drawing
    // tool over all its points; a click on the map adds one, "Сохранить"
    // keeps them all.
    TUIDocument doc("Город");
    auto folder = std::make_unique<TUIFolder>(&doc, &doc);
    folder->name = "Большой";
    auto poly = std::make_unique<TUIPolygon>(folder.get(), &doc);
    poly->name = "Круг";
    poly->points.reserve(kVertices);
    for (std::size_t i = 0; i < kVertices; ++i)
        poly->points.push_back({0.1 + 0.05 * double(i) / kVertices, 0.1 + 0.05 * double(i % 2)});
    TUIPolygon* raw = poly.get();
    folder->AddChild(std::move(poly));
    doc.AddChild(std::move(folder));
    SketchLayerPage page(doc, host);
    ASSERT_TRUE(page.Create(site, RECT{0, 0, 305, 619}));
    pump();
    ASSERT_TRUE(page.panel().NodeOf(raw));
    page.EditObject(raw);
    ASSERT_TRUE(page.dialog());
    auto tool = host->tool.lock();
    ASSERT_TRUE(tool);
    // Far from every vertex and segment: a new point.
    tool->MouseMove(5, 5);
    tool->MouseDown(true, 5, 5);
    tool->MouseUp(true, 5, 5);
    tool.reset();
    click(page.dialog()->GetHwnd(), SketchPropertiesDialog::kSave);
    pump();
    EXPECT_EQ(page.dialog(), nullptr);
    EXPECT_EQ(raw->points.size(), kVertices + 1);
}

TEST_F(bad_input_fixture, a_user_icon_folder_full_of_damaged_pictures_lists_the_good_icon_alone) {
    const std::string icons = dir / "icons";
    std::filesystem::create_directories(icons);
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(icons + "/" + name, std::ios::binary) << bytes;
    };
    const std::string good = png_of(24, 24, 0xFF2080FF);
    put("good.png", good);
    // Damaged in every way a file can be: cut short, overwritten, empty.
    for (std::size_t cut : {std::size_t(0), std::size_t(8), std::size_t(20), std::size_t(33), good.size() / 2,
                            good.size() - 1})
        put("cut" + std::to_string(cut) + ".png", good.substr(0, cut));
    for (int i = 0; i < 200; ++i) {
        std::string junk = good;
        for (std::size_t k = 40 + std::size_t(i) % 20; k < junk.size(); k += 7) junk[k] = char(junk[k] ^ (i + 1));
        put("junk" + std::to_string(i) + ".png", junk);
    }
    put("text.jpg", std::string("\xFF\xD8\xFF\xE0 not a jpeg at all", 22));
    put("noise.gif", "GIF89a\x01");
    put("noise.bmp", "BM");
    // Headers that claim pictures no icon has (and that a decoder would make
    // room for before it sees the data is missing).
    std::string huge_png = good.substr(0, 33);
    huge_png[16] = huge_png[20] = 0;
    huge_png[17] = huge_png[21] = char(0x40);  // 16384 x 16384
    huge_png[18] = huge_png[22] = huge_png[19] = huge_png[23] = 0;
    put("huge.png", huge_png + std::string(1000, '\0'));
    put("huge.gif", std::string("GIF89a\xFF\xFF\xFF\xFF\xF7\x00\x00", 13) + std::string(1000, '\0'));
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[14] = 40;
    bmp[18] = bmp[22] = char(0xFF);
    bmp[19] = bmp[23] = char(0x7F);  // 32767 x 32767
    bmp[26] = 1;
    bmp[28] = 32;
    put("huge.bmp", bmp + std::string(1000, '\0'));
    std::string jpeg("\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xF0\xFF\xF0\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 21);
    put("huge.jpg", jpeg + std::string(1000, '\0'));
    // A well-formed picture too large for an icon.
    put("poster.png", png_of(2000, 1500, 0xFF00FF00));
    // Not files: a FIFO (opening it must not wait for a writer), a folder,
    // a link to a device.
    ASSERT_EQ(mkfifo((icons + "/pipe.png").c_str(), 0600), 0);
    std::filesystem::create_directories(icons + "/folder.png");
    std::filesystem::create_symlink("/dev/zero", icons + "/zero.png");

    IconPicker picker;
    picker.LoadIcons(icons);
    ASSERT_EQ(picker.thumbnails().size(), std::size_t(kBuiltinIconCount + 1));
    EXPECT_EQ(picker.thumbnails().back().filename, "good.png");
    EXPECT_EQ(picker.thumbnails().back().picture.width, 24);
    EXPECT_EQ(picker.selected, 0);
    // Adding one of them says why and adds nothing.
    for (const char* name : {"huge.png", "poster.png", "cut20.png", "pipe.png", "zero.png"}) {
        std::string error;
        EXPECT_FALSE(picker.AddUserIcon(icons + "/" + name, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_EQ(picker.thumbnails().size(), std::size_t(kBuiltinIconCount + 1));

    // The properties dialog's picker over that folder.
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{0.1, 0.1});
    proxy.icon = IconValues{"huge.png", 0.5, 0.5};  // a point that names a damaged icon
    SketchPropertiesDialog dlg;
    dlg.icon_folder = icons;
    ASSERT_TRUE(dlg.Edit(site, proxy, &doc, host, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kStylePage);
    pump();
    EXPECT_TRUE(dlg.icon_picture().empty());
    click(dlg.GetHwnd(), SketchPropertiesDialog::kIconChoose);
    ASSERT_NE(dlg.icon_dialog(), nullptr);
    EXPECT_EQ(dlg.icon_dialog()->picker().thumbnails().size(), std::size_t(kBuiltinIconCount + 1));
    dlg.icon_dialog()->EndDialog(NorvShell::IDCANCEL);
    pump();
    click(dlg.GetHwnd(), SketchPropertiesDialog::kCancel);
    pump();
}

TEST_F(bad_input_fixture, a_folder_of_large_icons_lists_them_up_to_its_pixel_budget) {
    const std::string icons = dir / "icons";
    std::filesystem::create_directories(icons);
    // Each 1024 x 1024: the budget holds sixteen of them.
    const std::string big = png_of(kMaxIconSide, kMaxIconSide, 0xFF808080);
    for (int i = 0; i < 20; ++i)
        std::ofstream(icons + "/big" + std::to_string(100 + i) + ".png", std::ios::binary) << big;
    std::ofstream(icons + "/zsmall.png", std::ios::binary) << png_of(16, 16, 0xFF000000);
    IconPicker picker;
    picker.LoadIcons(icons);
    const std::size_t fit = kUserIconPixelBudget / (std::size_t(kMaxIconSide) * kMaxIconSide);
    ASSERT_EQ(fit, 16u);
    ASSERT_EQ(picker.thumbnails().size(), kBuiltinIconCount + fit);
    // A small icon after them still fits in what the budget has left: none.
    EXPECT_EQ(picker.thumbnails().back().filename, "big115.png");
}

TEST_F(bad_input_fixture, a_coordinate_text_of_letters_is_refused_and_changes_nothing) {
    TUIDocument doc("Город");
    const std::u16string texts[] = {
        u"abcdefghijklmnopq",
        u"Широта сорок пять",
        u"N ab° cd' ef.gh\"",
        std::u16string(100000, u'ж'),
        u"",
    };
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(text.size());
        TUIProxy proxy = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{37.5, 55.75});
        const TUIProxy before = proxy;
        bool accepted = false;
        SketchPropertiesDialog dlg;
        ASSERT_TRUE(dlg.Edit(site, proxy, &doc, host, [&](bool a) { accepted = a; }));
        pump();
        dlg.latitude_edit().SetText(text);
        EXPECT_LE(dlg.latitude_edit().GetText().size(), dlg.latitude_edit().GetLimit());
        boxes.clear();
        click(dlg.GetHwnd(), SketchPropertiesDialog::kSave);
        pump();
        // The error box; the dialog stays open and the copy as it was.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(dlg.IsRunning());
        EXPECT_FALSE(accepted);
        EXPECT_EQ(proxy.points.size(), before.points.size());
        EXPECT_DOUBLE_EQ(proxy.latitude, before.latitude);
        EXPECT_DOUBLE_EQ(proxy.longitude, before.longitude);
        // A good text afterwards is taken.
        dlg.latitude_edit().SetText(u"N 55° 45' 00.00\"");
        click(dlg.GetHwnd(), SketchPropertiesDialog::kSave);
        pump();
        EXPECT_TRUE(accepted);
        EXPECT_NEAR(proxy.latitude, 55.75, 1e-6);
    }
}

}  // namespace
