// A folder's style in the properties dialog on the headless window system:
// line colour and width, fill colour and kind, the label's colour, the
// icon, "Отображать всегда" greying the scale list, the scale chosen,
// "Применить ко всем вложенным"; a new folder named like a notes folder
// becomes one on saving; cancelling leaves the copy as it was.
#include <gtest/gtest.h>

#include <string>

#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "sketchlayer/sketch_color_dialog.h"
#include "tests/support/site_window.h"

using namespace sketch;

namespace {

// Runs until the queue is empty and then returns, since PeekMessageW does not wait for a message
// the way GetMessageW does. The helpers below call it after their input, so the windows have
// handled it before the next check.
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The coordinates are relative to the window given, so a dropped list is clicked through its own
// handle and not the dialog's.
void click_in(HWND top, int x, int y) {
    win32_input::mouse_move(top, x, y);
    win32_input::mouse_button(top, win32_input::button::left, true, x, y);
    win32_input::mouse_button(top, win32_input::button::left, false, x, y);
    pump();
}

// Aims 6 pixels in from the control's left edge at half its height. A failed ASSERT leaves only
// this helper: the test itself runs on.
void click(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = NorvShell::ChildRect(c);
    click_in(dialog, r.left + 6, (r.top + r.bottom) / 2);
}

// The first click drops the list; the second goes to the popup, a window of its own that
// GetRowRect measures in. The row doubles as the stored value: row 2 of the fill list is saved as
// fill_type 2.
void choose(CXTPDropList& list, HWND dialog, int row) {
    RECT r = NorvShell::ChildRect(list.GetSafeHwnd());
    click_in(dialog, r.left + 6, (r.top + r.bottom) / 2);
    ASSERT_TRUE(list.IsDroppedDown());
    RECT rr = list.GetRowRect(row);
    click_in(list.GetListHwnd(), rr.left + 10, (rr.top + rr.bottom) / 2);
}

// The empty hook takes the place of real message boxes, so none can hold up a test waiting for an
// answer. Dialogs are locals of the test bodies and are gone before TearDown destroys their owner.
struct folder_fixture : ::testing::Test {
    HWND owner = norv_test::make_site_window(u"SketchFolderStyleOwner", norv_test::white_site_proc, 800, 700);
    void SetUp() override {
        platform::set_message_box_hook([](const std::string&, const std::string&, unsigned) {});
    }
    void TearDown() override {
        platform::set_message_box_hook({});
        DestroyWindow(owner);
        pump();
    }
};

TEST_F(folder_fixture, the_folder_frame_edited_and_saved) {
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Folder, doc);
    proxy.name = "Маршруты";
    // Must start false: the scale list is greyed otherwise and could not be dropped below.
    proxy.show_always = false;
    proxy.show_type = 1;
    proxy.fill_type = 1;
    SketchPropertiesDialog dlg;
    // Edit returns with the dialog still open, so the test can drive it; the result is read from
    // accepted() later.
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kStylePage);
    pump();
    HWND h = dlg.GetHwnd();
    EXPECT_EQ(dlg.fill_type_list().GetText(), u"Контур + Область");
    EXPECT_EQ(dlg.show_type_list().GetText(), u"В масштабе района");
    EXPECT_TRUE(dlg.show_type_list().IsEnabled());
    EXPECT_EQ(GetDlgItem(h, SketchPropertiesDialog::kLabelHidden), nullptr);  // not on the folder frame
    ASSERT_NE(GetDlgItem(h, SketchPropertiesDialog::kIconImage), nullptr);

    // Line: a colour of the list and width 4; fill: "Авто" and "Область".
    click(h, SketchPropertiesDialog::kLineColor);
    // The selector's list exists apart from the dialog and is looked up once the click has opened
    // it. Row 6 stands for SelectorColors()[5], as the check after saving shows.
    HWND list = ColorSelectorList(GetDlgItem(h, SketchPropertiesDialog::kLineColor));
    ASSERT_NE(list, nullptr);
    RECT row = ColorSelectorRow(6);
    click_in(list, (row.left + row.right) / 2, (row.top + row.bottom) / 2);
    click(h, SketchPropertiesDialog::kWidth);
    // Selected whole, so the typed 4 replaces the old width instead of joining its digits.
    dlg.width_edit().SelectAll();
    win32_input::type_text(u"4");
    pump();
    // Gives the fill a colour of its own first; without it the default could be found after saving
    // even if "Авто" had done nothing.
    SendMessageW(GetDlgItem(h, SketchPropertiesDialog::kFillColor), NorvShell::CPM_SETCOLOR, RGB(1, 2, 3), 0);
    click(h, SketchPropertiesDialog::kFillColor);
    list = ColorSelectorList(GetDlgItem(h, SketchPropertiesDialog::kFillColor));
    ASSERT_NE(list, nullptr);
    row = ColorSelectorRow(kColorSelectorAuto);
    click_in(list, (row.left + row.right) / 2, (row.top + row.bottom) / 2);
    choose(dlg.fill_type_list(), h, 2);
    // The scale, then "Отображать всегда" greys it.
    choose(dlg.show_type_list(), h, 3);
    // Comes after the scale is chosen because a greyed list no longer drops. Greying does not lose
    // the choice: show_type is still saved as 3.
    click(h, SketchPropertiesDialog::kShowAlways);
    EXPECT_FALSE(dlg.show_type_list().IsEnabled());
    click(h, SketchPropertiesDialog::kApplyToNested);

    click(h, SketchPropertiesDialog::kSave);
    EXPECT_TRUE(dlg.accepted());
    EXPECT_EQ(proxy.line_color, SelectorColors()[5]);
    EXPECT_EQ(proxy.line_width, 4);
    EXPECT_EQ(proxy.fill_color, kDefaultFillColor);
    EXPECT_EQ(proxy.fill_type, 2);
    EXPECT_EQ(proxy.show_type, 3);
    EXPECT_TRUE(proxy.show_always);
    EXPECT_TRUE(proxy.apply_to_nested);
    EXPECT_EQ(proxy.icon.file, "defpin.png");  // the frame's first icon
    EXPECT_FALSE(proxy.special);
}

TEST_F(folder_fixture, a_new_notes_folder_and_a_cancel) {
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Folder, doc);
    // The word in capitals must still count as notes.
    proxy.name = "Мои ЗАМЕТКИ";
    {
        SketchPropertiesDialog dlg;
        ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [](bool) {}));
        dlg.ShowPage(SketchPropertiesDialog::kStylePage);
        pump();
        click(dlg.GetHwnd(), SketchPropertiesDialog::kSave);
        EXPECT_TRUE(dlg.accepted());
    }
    // The test set none of these values; they come from saving under that name.
    EXPECT_TRUE(proxy.special);
    EXPECT_EQ(proxy.tree_image_index, 6);
    EXPECT_EQ(proxy.icon.file, "defnote.png");
    EXPECT_DOUBLE_EQ(proxy.icon.hot_x, 0.5);
    EXPECT_DOUBLE_EQ(proxy.icon.hot_y, 1.0);

    TUIProxy other = TUIProxy::CreateNew(UIKind::Group, doc);
    other.line_width = 3;
    other.show_always = true;
    SketchPropertiesDialog dlg;
    ASSERT_TRUE(dlg.Edit(owner, other, &doc, nullptr, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kStylePage);
    pump();
    HWND h = dlg.GetHwnd();
    // Greyed from the start by show_always, with no click on the check box.
    EXPECT_FALSE(dlg.show_type_list().IsEnabled());
    dlg.width_edit().SetText(u"9");
    click(h, SketchPropertiesDialog::kApplyToNested);
    click(h, SketchPropertiesDialog::kCancel);
    EXPECT_FALSE(dlg.accepted());
    // The 9 went only into the edit box; the proxy keeps its 3 because nothing was saved.
    EXPECT_EQ(other.line_width, 3);
    EXPECT_FALSE(other.apply_to_nested);
}

}  // namespace
