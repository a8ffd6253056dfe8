// A point's style in the properties dialog on the headless window system:
// the label's colour and "Скрыть подпись", the icon chosen in the icon
// picker's window (its hot spot with it, the pin's own rule), shown in the
// dialog's image and by the point's tool on the map, and saved into the
// copy; a user icon of the folder shown for a point that has it; a
// cancelled picker changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/image/picture.h"
#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "sketchlayer/sketch_color_dialog.h"
#include "sketchlayer/sketch_font_dialog.h"
#include "tests/support/site_window.h"
#include "util/utf8.h"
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

void click_in(HWND top, int x, int y) {
    win32_input::mouse_move(top, x, y);
    win32_input::mouse_button(top, win32_input::button::left, true, x, y);
    win32_input::mouse_button(top, win32_input::button::left, false, x, y);
    pump();
}

void click(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = NorvShell::ChildRect(c);
    click_in(dialog, r.left + 6, (r.top + r.bottom) / 2);
}

class Host : public sketch_plugin::ToolHost {
public:
    bool MapToDevice(double x, double y, double& dx, double& dy) override {
        dx = x;
        dy = y;
        return true;
    }
    bool DeviceToMap(double dx, double dy, double& x, double& y) override {
        x = dx;
        y = dy;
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
    bool AddTool(const std::shared_ptr<sketch_plugin::MapToolEvents>&) override { return true; }
    void RemoveTool(const sketch_plugin::MapToolEvents&) override {}
    int invalidations = 0;
};

struct style_fixture : ::testing::Test {
    HWND owner = norv_test::make_site_window(u"SketchPointStyleOwner", norv_test::white_site_proc, 800, 700);
    std::shared_ptr<Host> host = std::make_shared<Host>();
    norv_test::temp_dir dir;
    void SetUp() override {
        platform::set_message_box_hook([](const std::string&, const std::string&, unsigned) {});
    }
    void TearDown() override {
        platform::set_message_box_hook({});
        DestroyWindow(owner);
        pump();
    }
    // Picks a thumbnail of the open picker with a double click.
    static void pick(SketchIconDialog& icons, int index) {
        icons.ScrollTo(index);
        RECT c = icons.CellRect(index);
        int x = (c.left + c.right) / 2, y = (c.top + c.bottom) / 2;
        click_in(icons.GetHwnd(), x, y);
        click_in(icons.GetHwnd(), x, y);
        pump();
    }
};

TEST_F(style_fixture, label_and_icon_chosen_shown_and_saved) {
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{0.1, 0.1});
    proxy.icon = IconValues{};
    proxy.label.hidden = true;
    SketchPropertiesDialog dlg;
    dlg.icon_folder = dir.path();
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, host, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kStylePage);
    pump();
    HWND h = dlg.GetHwnd();
    ASSERT_TRUE(dlg.tool());
    auto* point = dynamic_cast<SketchPointTool*>(&dlg.tool()->tool());
    ASSERT_TRUE(point);
    // Without an icon of its own: the pin, its needle's end as hot spot.
    EXPECT_EQ(dlg.icon().file, "defpin.png");
    EXPECT_EQ(point->icon_bgra, BuiltinIconPicture(0).pixels);
    EXPECT_DOUBLE_EQ(point->hot_x, 0.0);
    EXPECT_DOUBLE_EQ(point->hot_y, 1.0);
    ASSERT_NE(IconImagePicture(GetDlgItem(h, SketchPropertiesDialog::kIconImage)), nullptr);
    EXPECT_EQ(IconImagePicture(GetDlgItem(h, SketchPropertiesDialog::kIconImage))->pixels, BuiltinIconPicture(0).pixels);
    EXPECT_EQ(SendMessageW(GetDlgItem(h, SketchPropertiesDialog::kLabelHidden), NorvShell::BM_GETCHECK, 0, 0),
              static_cast<LRESULT>(NorvShell::BST_CHECKED));

    // "Выбрать": the picker; the owner waits; an arrow taken with its hot spot.
    click(h, SketchPropertiesDialog::kIconChoose);
    ASSERT_NE(dlg.icon_dialog(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(h));
    EXPECT_EQ(dlg.icon_dialog()->picker().thumbnails().size(), static_cast<std::size_t>(kBuiltinIconCount));
    pick(*dlg.icon_dialog(), 42);
    EXPECT_EQ(dlg.icon_dialog(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(h));
    EXPECT_EQ(dlg.icon().file, "defarrow2.png");
    EXPECT_EQ(point->icon_bgra, BuiltinIconPicture(42).pixels);
    EXPECT_DOUBLE_EQ(point->hot_x, 1.0);
    EXPECT_DOUBLE_EQ(point->hot_y, 0.5);
    EXPECT_EQ(IconImagePicture(GetDlgItem(h, SketchPropertiesDialog::kIconImage))->pixels,
              BuiltinIconPicture(42).pixels);
    // A cancelled picker leaves the icon.
    click(h, SketchPropertiesDialog::kIconChoose);
    ASSERT_NE(dlg.icon_dialog(), nullptr);
    RECT cancel = NorvShell::ChildRect(GetDlgItem(dlg.icon_dialog()->GetHwnd(), SketchIconDialog::kCancel));
    click_in(dlg.icon_dialog()->GetHwnd(), cancel.left + 8, cancel.top + 8);
    EXPECT_EQ(dlg.icon_dialog(), nullptr);
    EXPECT_EQ(dlg.icon().file, "defarrow2.png");

    // The label: a colour of the list, shown again.
    click(h, SketchPropertiesDialog::kLabelColor);
    HWND list = ColorSelectorList(GetDlgItem(h, SketchPropertiesDialog::kLabelColor));
    ASSERT_NE(list, nullptr);
    RECT row = ColorSelectorRow(17);
    click_in(list, (row.left + row.right) / 2, (row.top + row.bottom) / 2);
    click(h, SketchPropertiesDialog::kLabelHidden);

    click(h, SketchPropertiesDialog::kSave);
    EXPECT_TRUE(dlg.accepted());
    EXPECT_EQ(proxy.icon.file, "defarrow2.png");
    EXPECT_DOUBLE_EQ(proxy.icon.hot_x, 1.0);
    EXPECT_DOUBLE_EQ(proxy.icon.hot_y, 0.5);
    EXPECT_EQ(proxy.label.color, SelectorColors()[16]);
    EXPECT_FALSE(proxy.label.hidden);
}

TEST_F(style_fixture, a_user_icon_of_the_folder_and_the_pins_hot_spot) {
    imaging::picture green;
    green.width = green.height = 20;
    green.pixels.assign(400, 0xFF00C000);
    auto bytes = imaging::encode_png(green);
    std::ofstream(dir / "mine.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{0.1, 0.1});
    proxy.icon = IconValues{"mine.png", 0.5, 0.5};
    SketchPropertiesDialog dlg;
    dlg.icon_folder = dir.path();
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, host, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kStylePage);
    pump();
    HWND h = dlg.GetHwnd();
    auto* point = dynamic_cast<SketchPointTool*>(&dlg.tool()->tool());
    ASSERT_TRUE(point);
    EXPECT_EQ(point->icon_width, 20);
    EXPECT_EQ(point->icon_bgra, green.pixels);
    // The picker lists it after the built-in icons; the pin taken gets (0, 1).
    click(h, SketchPropertiesDialog::kIconChoose);
    ASSERT_NE(dlg.icon_dialog(), nullptr);
    ASSERT_EQ(dlg.icon_dialog()->picker().thumbnails().size(), static_cast<std::size_t>(kBuiltinIconCount + 1));
    EXPECT_EQ(dlg.icon_dialog()->picker().thumbnails().back().filename, "mine.png");
    pick(*dlg.icon_dialog(), 0);
    EXPECT_EQ(dlg.icon().file, "defpin.png");
    EXPECT_DOUBLE_EQ(dlg.icon().hot_x, 0.0);
    EXPECT_DOUBLE_EQ(dlg.icon().hot_y, 1.0);
    click(h, SketchPropertiesDialog::kCancel);
    EXPECT_EQ(proxy.icon.file, "mine.png");  // cancelled: the copy as it was
}

TEST_F(style_fixture, the_label_font_chosen_in_the_font_dialog) {
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Line, doc);
    proxy.points = {GeoPoint{0.1, 0.1}, GeoPoint{0.2, 0.2}};
    proxy.label.font = "Norv Test Face";  // installed nowhere
    proxy.label.size = 20;
    SketchPropertiesDialog dlg;
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, host, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kStylePage);
    pump();
    HWND h = dlg.GetHwnd();
    std::string face;
    int size = 0;
    ASSERT_TRUE(FontSampleOf(GetDlgItem(h, SketchPropertiesDialog::kFontSample), face, size));
    EXPECT_EQ(face, "Norv Test Face");
    click(h, SketchPropertiesDialog::kFontButton);
    SketchFontDialog* fd = dlg.font_dialog();
    ASSERT_NE(fd, nullptr);
    EXPECT_FALSE(IsWindowEnabled(h));
    // The label's own face, not installed, is listed first, then the
    // installed families; 20 points come in as 14.
    EXPECT_EQ(fd->face_list().GetText(), u"Norv Test Face");
    std::vector<std::u16string> listed{u"Norv Test Face"};
    for (const std::string& f : SketchFontDialog::Faces()) listed.push_back(unicore::from_utf8(f));
    EXPECT_EQ(fd->face_list().GetItems(), listed);
    EXPECT_EQ(fd->size_list().GetText(), u"14");
    EXPECT_EQ(fd->size_list().GetItems().size(), 7u);
    // The first installed face from the list with the mouse, 9 points with
    // the keys.
    const std::string installed = SketchFontDialog::Faces().front();
    HWND fh = fd->GetHwnd();
    RECT faces = NorvShell::ChildRect(fd->face_list().GetSafeHwnd());
    click_in(fh, faces.left + 10, (faces.top + faces.bottom) / 2);
    ASSERT_TRUE(fd->face_list().IsDroppedDown());
    RECT row = fd->face_list().GetRowRect(1);
    click_in(fd->face_list().GetListHwnd(), row.left + 10, (row.top + row.bottom) / 2);
    EXPECT_EQ(fd->face(), installed);
    RECT sizes = NorvShell::ChildRect(fd->size_list().GetSafeHwnd());
    click_in(fh, sizes.left + 10, (sizes.top + sizes.bottom) / 2);  // opens the list
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    pump();
    EXPECT_FALSE(fd->size_list().IsDroppedDown());
    EXPECT_TRUE(fd->IsRunning());  // Escape closed the list, not the dialog
    // Up past the smallest size stays at 8.
    for (int k = 0; k < 8; ++k) {
        win32_input::key(VK_UP, true);
        win32_input::key(VK_UP, false);
    }
    win32_input::key(VK_DOWN, true);
    win32_input::key(VK_DOWN, false);
    pump();
    EXPECT_EQ(fd->size(), 9);
    std::string sample_face;
    int sample_size = 0;
    ASSERT_TRUE(FontSampleOf(GetDlgItem(fh, SketchFontDialog::kSample), sample_face, sample_size));
    EXPECT_EQ(sample_face, installed);
    EXPECT_EQ(sample_size, 9);
    RECT ok = NorvShell::ChildRect(GetDlgItem(fh, SketchFontDialog::kOk));
    click_in(fh, ok.left + 8, ok.top + 8);
    EXPECT_EQ(dlg.font_dialog(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(h));
    ASSERT_TRUE(FontSampleOf(GetDlgItem(h, SketchPropertiesDialog::kFontSample), face, size));
    EXPECT_EQ(face, installed);
    EXPECT_EQ(size, 9);
    // The font dialog open when the dialog is cancelled goes with it.
    click(h, SketchPropertiesDialog::kFontButton);
    ASSERT_NE(dlg.font_dialog(), nullptr);
    SendMessageW(h, WM_COMMAND, NorvShell::IDCANCEL, 0);
    pump();
    EXPECT_EQ(dlg.font_dialog(), nullptr);
    EXPECT_FALSE(dlg.accepted());
    EXPECT_EQ(proxy.label.font, "Norv Test Face");
}

TEST_F(style_fixture, the_label_font_saved) {
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{0.1, 0.1});
    SketchPropertiesDialog dlg;
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, host, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kStylePage);
    pump();
    HWND h = dlg.GetHwnd();
    click(h, SketchPropertiesDialog::kFontButton);
    SketchFontDialog* fd = dlg.font_dialog();
    ASSERT_NE(fd, nullptr);
    fd->face_list().SetCurSel(0);
    fd->size_list().SetCurSel(6);
    // The lists' own calls tell nothing: the dialog keeps its choice until
    // the user changes one.
    EXPECT_EQ(fd->size(), proxy.label.size);
    SetFocus(fd->size_list().GetFocusHwnd());
    win32_input::key(VK_UP, true);
    win32_input::key(VK_UP, false);
    pump();
    EXPECT_EQ(fd->size(), 13);
    RECT ok = NorvShell::ChildRect(GetDlgItem(fd->GetHwnd(), SketchFontDialog::kOk));
    click_in(fd->GetHwnd(), ok.left + 8, ok.top + 8);
    click(h, SketchPropertiesDialog::kSave);
    EXPECT_TRUE(dlg.accepted());
    EXPECT_EQ(proxy.label.font, "Arial");  // the copy's own face, kept
    EXPECT_EQ(proxy.label.size, 13);
}

}  // namespace
