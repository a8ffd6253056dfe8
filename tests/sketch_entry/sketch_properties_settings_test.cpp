// The properties dialog's settings on the headless window system:
// "Расширенные настройки" opens and closes them (the dialog's height, the
// buttons' place, a folder's "Скрыть вложения"), the page control shows the
// pages of the kind and, clicked on its tabs, one page's controls at a time;
// "Скрыть вложения" is saved as the folder's hiding of nested objects; the
// tree picture beside the name: the kind's default, the point's icon
// ("Дублировать пиктограмму"), a picture of the icon picker, and back to
// the default ("По умолчанию"), saved into the copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shell/message_box.h"
#include "platform/toolkit/tooltip.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "sketchlayer/sketch_ui_tree_pictures.h"
#include "tests/support/site_window.h"

using namespace sketch;
using D = SketchPropertiesDialog;

namespace {

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void click_at(HWND dialog, POINT p) {
    win32_input::mouse_move(dialog, p.x, p.y);
    win32_input::mouse_button(dialog, win32_input::button::left, true, p.x, p.y);
    win32_input::mouse_button(dialog, win32_input::button::left, false, p.x, p.y);
    pump();
}

void click(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = NorvShell::ChildRect(c);
    click_at(dialog, POINT{r.left + 6, (r.top + r.bottom) / 2});
}

// A click on a tab of the settings, where the user sees it.
void click_tab(D& dlg, int page) {
    RECT r{};
    ASSERT_TRUE(dlg.settings_tabs().GetItemRect(page, &r)) << page;
    RECT t = NorvShell::ChildRect(dlg.settings_tabs().GetSafeHwnd());
    click_at(dlg.GetHwnd(), POINT{t.left + (r.left + r.right) / 2, t.top + (r.top + r.bottom) / 2});
}

bool shown(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    return c && IsWindowVisible(c);
}

int client_height(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    return r.bottom - r.top;
}

struct settings_fixture : ::testing::Test {
    HWND owner = norv_test::make_site_window(u"SketchSettingsOwner", norv_test::white_site_proc, 800, 700);
    TUIDocument doc{"Город"};
    void TearDown() override {
        DestroyWindow(owner);
        pump();
    }
};

TEST_F(settings_fixture, extended_settings_open_the_pages_of_the_kind_one_tab_at_a_time) {
    const struct Case {
        UIKind kind;
        int style_control;  // a control of the style page
        int extended_height;
        bool coords, inclusion;
    } cases[] = {
        {UIKind::Folder, D::kShowAlways, D::kFolderSettingsTop + D::kSettingsHeight + D::kButtonsHeight, false, true},
        {UIKind::Group, D::kShowAlways, D::kFolderSettingsTop + D::kSettingsHeight + D::kButtonsHeight, false, true},
        {UIKind::Point, D::kIconChoose, D::kSettingsTop + D::kSettingsHeight + D::kButtonsHeight, true, false},
        {UIKind::Line, D::kWidth, D::kSettingsTop + D::kSettingsHeight + D::kButtonsHeight, true, false},
        {UIKind::Polygon, D::kFillArea, D::kSettingsTop + D::kSettingsHeight + D::kButtonsHeight, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        TUIProxy proxy = TUIProxy::CreateNew(c.kind, doc);
        D dlg;
        ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [](bool) {}));
        pump();
        HWND h = dlg.GetHwnd();
        // Closed: the name, the check box and the buttons, nothing else.
        EXPECT_FALSE(dlg.extended());
        EXPECT_EQ(client_height(h), D::kCollapsedHeight);
        for (int id : {D::kDescription, D::kLabelColor, D::kSettingsGroup, D::kSettingsTabs, D::kInclusion, D::kLatitude})
            EXPECT_FALSE(shown(h, id)) << id;
        for (int id : {D::kName, D::kExtend, D::kSave, D::kCancel}) EXPECT_TRUE(shown(h, id)) << id;
        EXPECT_LE(NorvShell::ChildRect(GetDlgItem(h, D::kSave)).bottom, D::kCollapsedHeight);
        EXPECT_GT(NorvShell::ChildRect(GetDlgItem(h, D::kSave)).top,
                  NorvShell::ChildRect(GetDlgItem(h, D::kExtend)).bottom);

        // Opened by a click: the description page first.
        click(h, D::kExtend);
        EXPECT_TRUE(dlg.extended());
        EXPECT_EQ(client_height(h), c.extended_height);
        EXPECT_EQ(shown(h, D::kInclusion), c.inclusion);
        EXPECT_TRUE(shown(h, D::kSettingsTabs));
        EXPECT_EQ(dlg.settings_tabs().GetCurSel(), D::kDescriptionPage);
        EXPECT_TRUE(shown(h, D::kDescription));
        EXPECT_FALSE(shown(h, c.style_control));
        // The tabs of the kind: the position for map objects, the update
        // for groups; the buttons under the settings.
        std::vector<std::u16string> tabs;
        for (int i = 0; i < dlg.settings_tabs().GetItemCount(); ++i)
            if (dlg.settings_tabs().IsItemVisible(i)) tabs.push_back(dlg.settings_tabs().GetItemText(i));
        std::vector<std::u16string> want = {u"Описание", u"Стиль"};
        if (c.coords) want.push_back(u"Координаты");
        if (c.kind == UIKind::Group) want.push_back(u"Обновление");
        EXPECT_EQ(tabs, want);
        EXPECT_GE(NorvShell::ChildRect(GetDlgItem(h, D::kSave)).top,
                  NorvShell::ChildRect(GetDlgItem(h, D::kSettingsGroup)).bottom);
        EXPECT_LE(NorvShell::ChildRect(GetDlgItem(h, D::kSave)).bottom, c.extended_height);
        // Every control of a page lies inside the page.
        RECT page = dlg.settings_tabs().GetPageRect();
        for (int p = 0; p < dlg.settings_tabs().GetItemCount(); ++p)
            for (HWND w : dlg.settings_tabs().GetItemWindows(p)) {
                RECT r = NorvShell::ChildRect(w);
                EXPECT_TRUE(r.left >= page.left && r.top >= page.top && r.right <= page.right && r.bottom <= page.bottom)
                    << "page " << p << " control " << GetDlgCtrlID(w) << " at " << r.left << "," << r.top << "-"
                    << r.right << "," << r.bottom;
            }

        click_tab(dlg, D::kStylePage);
        EXPECT_EQ(dlg.settings_tabs().GetCurSel(), D::kStylePage);
        EXPECT_TRUE(shown(h, c.style_control));
        EXPECT_FALSE(shown(h, D::kDescription));
        if (c.coords) {
            click_tab(dlg, D::kCoordsPage);
            EXPECT_TRUE(shown(h, D::kLatitude));
            EXPECT_FALSE(shown(h, c.style_control));
        }
        // Closed again: the page's controls go with the settings.
        click(h, D::kExtend);
        EXPECT_FALSE(dlg.extended());
        EXPECT_EQ(client_height(h), D::kCollapsedHeight);
        for (int id : {int(D::kDescription), c.style_control, int(D::kLatitude), int(D::kSettingsTabs), int(D::kInclusion)})
            EXPECT_FALSE(shown(h, id)) << id;
        EXPECT_TRUE(shown(h, D::kSave));
        click(h, D::kCancel);
        EXPECT_TRUE(dlg.IsEnded());
    }
}

TEST_F(settings_fixture, hide_nested_is_shown_and_saved_from_its_check_box) {
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        TUIProxy proxy = TUIProxy::CreateNew(UIKind::Folder, doc);
        proxy.hide_nested = before;
        D dlg;
        ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [](bool) {}));
        pump();
        HWND h = dlg.GetHwnd();
        EXPECT_EQ(SendMessageW(GetDlgItem(h, D::kInclusion), NorvShell::BM_GETCHECK, 0, 0) == NorvShell::BST_CHECKED, before);
        click(h, D::kExtend);
        click(h, D::kInclusion);
        click(h, D::kSave);
        ASSERT_TRUE(dlg.IsEnded());
        EXPECT_EQ(proxy.hide_nested, !before);
    }
    // Saved with the settings closed: as it was.
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Folder, doc);
    proxy.hide_nested = true;
    D dlg;
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [](bool) {}));
    click(dlg.GetHwnd(), D::kSave);
    EXPECT_TRUE(proxy.hide_nested);
}

TEST_F(settings_fixture, the_tree_picture_by_kind_from_the_icon_and_the_picker) {
    // The default of each kind; a point in the notes folder is a note.
    TUIFolder notes_folder(&doc, &doc);
    notes_folder.special = true;
    const struct {
        UIKind kind;
        bool special, in_notes;
        int index;
    } cases[] = {{UIKind::Folder, false, false, 0}, {UIKind::Group, false, false, 1},
                 {UIKind::Point, false, false, 2},  {UIKind::Line, false, false, 3},
                 {UIKind::Polygon, false, false, 4}, {UIKind::Point, false, true, kNoteImageIndex},
                 {UIKind::Folder, true, false, kNotesFolderImageIndex}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.in_notes + 2 * c.special);
        TUIProxy proxy = TUIProxy::CreateNew(c.kind, c.in_notes ? notes_folder : doc);
        proxy.special = c.special;
        D dlg;
        ASSERT_TRUE(dlg.Edit(owner, proxy, c.in_notes ? &notes_folder : &doc, nullptr, [](bool) {}));
        ASSERT_NE(dlg.TreePictureShown(), nullptr);
        EXPECT_EQ(dlg.TreePictureShown()->pixels, PanelPicture(c.index).pixels);
        EXPECT_EQ(dlg.tree_index(), c.index);
        click(dlg.GetHwnd(), D::kCancel);
    }

    platform::set_message_box_hook([](const std::string&, const std::string&, unsigned) {});
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{0.1, 0.1});
    proxy.icon = IconValues{};  // the pin
    auto menu = [&](D& dlg, std::initializer_list<UINT> keys) {
        HWND h = dlg.GetHwnd();
        RECT r = NorvShell::ChildRect(GetDlgItem(h, D::kTreePicture));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        win32_input::mouse_move(h, p.x, p.y);
        win32_input::mouse_button(h, win32_input::button::right, true, p.x, p.y);
        win32_input::mouse_button(h, win32_input::button::right, false, p.x, p.y);
        for (UINT vk : keys) {
            win32_input::key(vk, true);
            win32_input::key(vk, false);
        }
        pump();
        win32_clock::advance(1000);
    };
    {
        D dlg;
        ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [](bool) {}));
        // The mouse resting on the picture: its hint.
        ASSERT_NE(dlg.tree_picture_tips(), nullptr);
        RECT r = NorvShell::ChildRect(GetDlgItem(dlg.GetHwnd(), D::kTreePicture));
        win32_input::mouse_move(dlg.GetHwnd(), r.left + 5, r.top + 5);
        pump();
        EXPECT_FALSE(dlg.tree_picture_tips()->IsVisible());
        win32_clock::advance(CXTPToolTipContext::kInitialDelay + 50);
        pump();
        EXPECT_TRUE(dlg.tree_picture_tips()->IsVisible());
        EXPECT_EQ(dlg.tree_picture_tips()->GetCurrentTool().text,
                  u"Левая кнопка:   Загрузить иконку из коллекции\r\nПравая кнопка: Выбрать иконку");
        // "Дублировать пиктограмму": the point's icon.
        menu(dlg, {VK_DOWN, VK_DOWN, VK_RETURN});
        ASSERT_TRUE(dlg.IsRunning());
        EXPECT_EQ(dlg.TreePictureShown()->pixels, BuiltinIconPicture(0).pixels);
        EXPECT_EQ(dlg.tree_index(), -1);
        EXPECT_EQ(dlg.tree_file(), "defpin.png");
        click(dlg.GetHwnd(), D::kSave);
        ASSERT_TRUE(dlg.accepted());
    }
    EXPECT_EQ(proxy.tree_image_index, -1);
    EXPECT_EQ(proxy.tree_picture_file, "defpin.png");
    {
        // Opened again: its own picture; the picker's arrow instead, the
        // icon left as it is; then "По умолчанию".
        D dlg;
        ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [](bool) {}));
        EXPECT_EQ(dlg.TreePictureShown()->pixels, BuiltinIconPicture(0).pixels);
        click(dlg.GetHwnd(), D::kTreePicture);
        ASSERT_NE(dlg.icon_dialog(), nullptr);
        SketchIconDialog& icons = *dlg.icon_dialog();
        icons.ScrollTo(42);
        RECT cell = icons.CellRect(42);
        POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        for (int i = 0; i < 2; ++i) click_at(icons.GetHwnd(), at);
        pump();
        ASSERT_EQ(dlg.icon_dialog(), nullptr) << "the picker took no icon";
        EXPECT_EQ(dlg.tree_file(), "defarrow2.png");
        EXPECT_EQ(dlg.TreePictureShown()->pixels, BuiltinIconPicture(42).pixels);
        EXPECT_EQ(dlg.icon().file, "defpin.png");
        // The keys go to the dialog again.
        SetFocus(dlg.name_edit().GetSafeHwnd());
        menu(dlg, {VK_DOWN, VK_RETURN});
        EXPECT_EQ(dlg.tree_index(), 2);
        EXPECT_EQ(dlg.tree_file(), "");
        EXPECT_EQ(dlg.TreePictureShown()->pixels, PanelPicture(2).pixels);
        click(dlg.GetHwnd(), D::kSave);
    }
    EXPECT_EQ(proxy.tree_image_index, 2);
    EXPECT_EQ(proxy.tree_picture_file, "");
    platform::set_message_box_hook({});
}

// A group's update page: its values shown, the source typed, the type
// "Однократно" greying the time, the time fields corrected as typed and
// left, the up-downs stepping within their ranges, and the period saved
// from them; an unchanged period of a day or more survives the save.
TEST_F(settings_fixture, a_groups_update_page_shows_edits_and_saves_its_values) {
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Group, doc);
    proxy.source = "http://example.org/probki.kmz";
    proxy.move_to_objects = true;
    proxy.update_type = 0;
    proxy.period_ms = (1 * 3600 + 2 * 60 + 3) * 1000;
    D dlg;
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [](bool) {}));
    HWND h = dlg.GetHwnd();
    click(h, D::kExtend);
    click_tab(dlg, D::kUpdatePage);
    ASSERT_EQ(dlg.settings_tabs().GetCurSel(), D::kUpdatePage);
    for (int id : {int(D::kUpdFile), int(D::kUpdBrowse), int(D::kUpdMove), int(D::kUpdType), int(D::kUpdHour),
                   int(D::kUpdSecondSpin)})
        EXPECT_TRUE(shown(h, id)) << id;
    EXPECT_FALSE(shown(h, D::kDescription));
    EXPECT_EQ(dlg.source_edit().GetText(), u"http://example.org/probki.kmz");
    EXPECT_EQ(SendMessageW(GetDlgItem(h, D::kUpdMove), NorvShell::BM_GETCHECK, 0, 0), LRESULT(NorvShell::BST_CHECKED));
    EXPECT_EQ(dlg.update_type_list().GetCurSel(), 0);
    EXPECT_EQ(dlg.time_edit(0).GetText(), u"1");
    EXPECT_EQ(dlg.time_edit(1).GetText(), u"2");
    EXPECT_EQ(dlg.time_edit(2).GetText(), u"3");

    // Typed into the fields: corrected at once, and on leaving.
    const struct {
        int field;
        const char16_t* typed;
        const char16_t* shown;
    } typing[] = {{1, u"-", u"0"}, {2, u"75", u"59"}, {0, u"x", u"0"}, {0, u"30", u"23"}, {1, u"7", u"7"}};
    for (const auto& t : typing) {
        SCOPED_TRACE(t.field);
        click(h, D::kUpdHour + t.field);
        dlg.time_edit(t.field).SelectAll();
        win32_input::type_text(t.typed);
        pump();
        EXPECT_EQ(dlg.time_edit(t.field).GetText(), t.shown);
    }
    // Clearing the hours and leaving the field reads "0".
    click(h, D::kUpdHour);
    dlg.time_edit(0).SelectAll();
    win32_input::key(VK_DELETE, true);
    win32_input::key(VK_DELETE, false);
    pump();
    EXPECT_EQ(dlg.time_edit(0).GetText(), u"");
    click(h, D::kUpdSecond);
    EXPECT_EQ(dlg.time_edit(0).GetText(), u"0");
    // The up-downs: a step up, a step down, never past their ranges.
    auto spin = [&](int field, bool up) {
        RECT r = NorvShell::ChildRect(GetDlgItem(h, D::kUpdHourSpin + field));
        click_at(h, POINT{(r.left + r.right) / 2, up ? r.top + 2 : r.bottom - 2});
    };
    spin(0, true);
    spin(0, true);
    spin(0, false);
    EXPECT_EQ(dlg.time_edit(0).GetText(), u"1");
    spin(2, true);  // 59 is the most
    EXPECT_EQ(dlg.time_edit(2).GetText(), u"59");
    spin(1, false);
    EXPECT_EQ(dlg.time_edit(1).GetText(), u"6");

    // "Однократно" greys the time out.
    click(h, D::kUpdType);
    ASSERT_TRUE(dlg.update_type_list().IsDroppedDown());
    win32_input::key(VK_DOWN, true);
    win32_input::key(VK_DOWN, false);
    win32_input::key(VK_RETURN, true);
    win32_input::key(VK_RETURN, false);
    pump();
    EXPECT_EQ(dlg.update_type_list().GetCurSel(), 1);
    EXPECT_FALSE(IsWindowEnabled(dlg.time_edit(0).GetSafeHwnd()));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, D::kUpdHourSpin)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, D::kUpdTimeLabel)));
    // The source typed, "Переход к объектам при обновлении" cleared.
    dlg.source_edit().SetText(u"");
    click(h, D::kUpdFile);
    win32_input::type_text(u"/home/user/probki.kml");
    pump();
    click(h, D::kUpdMove);
    click(h, D::kSave);
    ASSERT_TRUE(dlg.accepted());
    EXPECT_EQ(proxy.source, "/home/user/probki.kml");
    EXPECT_FALSE(proxy.move_to_objects);
    EXPECT_EQ(proxy.update_type, 1);
    EXPECT_EQ(proxy.period_ms, (1 * 3600 + 6 * 60 + 59) * 1000);

    // A period of more than a day, left alone, comes back as it was.
    TUIProxy day = TUIProxy::CreateNew(UIKind::Group, doc);
    day.update_type = 0;
    day.period_ms = (25 * 3600 + 60 + 1) * 1000;
    D again;
    ASSERT_TRUE(again.Edit(owner, day, &doc, nullptr, [](bool) {}));
    EXPECT_EQ(again.time_edit(0).GetText(), u"23");
    click(again.GetHwnd(), D::kSave);
    EXPECT_EQ(day.period_ms, (25 * 3600 + 60 + 1) * 1000);
}

// A building clicked on the map reaches the position's page only while
// that page is the current one.
TEST_F(settings_fixture, a_clicked_building_fills_the_address_on_the_position_page_only) {
    TUIProxy point = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{30.0, 50.0});
    point.address_mode = true;
    D dlg;
    dlg.address.cities = [] { return NamedRows{{u"Москва", 1}}; };
    ASSERT_TRUE(dlg.Edit(owner, point, &doc, nullptr, [](bool) {}));
    HWND h = dlg.GetHwnd();
    dlg.ReadAddress(u"Москва", u"Тверская улица", u"7");  // the settings closed, the description first
    EXPECT_EQ(dlg.city_list().GetText(), u"");
    click(h, D::kExtend);
    click_tab(dlg, D::kStylePage);
    dlg.ReadAddress(u"Москва", u"Тверская улица", u"7");
    EXPECT_EQ(dlg.city_list().GetText(), u"");
    click_tab(dlg, D::kCoordsPage);
    dlg.ReadAddress(u"Москва", u"Тверская улица", u"7");
    EXPECT_EQ(dlg.city_list().GetText(), u"Москва");
    click(h, D::kCancel);
}

}  // namespace
