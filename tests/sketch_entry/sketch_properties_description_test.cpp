// The properties dialog's description on the headless window system: typed
// over several lines with Enter and saved into the copy; a description
// longer than the field's usual limit comes back whole; Escape in the
// field cancels and leaves the copy's description as it was.
#include <gtest/gtest.h>

#include <string>

#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "tests/support/site_window.h"

using namespace sketch;

namespace {

// Drives a live SketchPropertiesDialog with synthetic mouse and keyboard input and checks what
// reaches the TUIProxy handed to Edit. The fixture supplies the owner window and collects message
// box texts, while click and press send input and then call pump, which empties the message queue
// so that the checks after them see handled input. No map host is passed, so the tests involve
// just the dialog and the copy.
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Presses 6 pixels inside the control's left edge at half its height: a control from top 20 to
// bottom 40 is hit at y 30. ASSERT_NE returns from this helper alone, so a missing control records
// a failure while the calling test runs on.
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

void press(UINT vk) {
    win32_input::key(vk, true);
    win32_input::key(vk, false);
    pump();
}

struct description_fixture : ::testing::Test {
    HWND owner = norv_test::make_site_window(u"SketchDescriptionOwner", norv_test::white_site_proc, 800, 700);
    std::vector<std::string> boxes;
    void SetUp() override {
        platform::set_message_box_hook([this](const std::string&, const std::string& text, unsigned) {
            boxes.push_back(text);
        });
    }
    void TearDown() override {
        // The hook captures the fixture's this pointer, so it must be cleared before the fixture
        // is destroyed.
        platform::set_message_box_hook({});
        DestroyWindow(owner);
        pump();
    }
};

TEST_F(description_fixture, typed_over_lines_and_saved_for_a_folder_and_a_point) {
    TUIDocument doc("Город");
    for (UIKind kind : {UIKind::Folder, UIKind::Point}) {
        TUIProxy proxy = TUIProxy::CreateNew(kind, doc, GeoPoint{30.0, 50.0});
        proxy.description = "Первая";
        SketchPropertiesDialog dlg;
        ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [](bool) {}));
        dlg.ShowPage(SketchPropertiesDialog::kDescriptionPage);
        pump();
        HWND h = dlg.GetHwnd();
        EXPECT_EQ(dlg.description_edit().GetText(), u"Первая");
        click(h, SketchPropertiesDialog::kDescription);
        // End puts the caret after the existing word wherever the click left it; otherwise Enter
        // could split that word.
        press(VK_END);
        press(VK_RETURN);
        win32_input::type_text(u"<b>вторая</b> строка");
        pump();
        EXPECT_EQ(dlg.description_edit().GetLines().size(), 2u);
        EXPECT_EQ(proxy.description, "Первая");  // nothing reaches the copy before saving
        click(h, SketchPropertiesDialog::kSave);
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(dlg.accepted());
        // The line break is saved as a single "\n", and the typed tags stay literal text.
        EXPECT_EQ(proxy.description, "Первая\n<b>вторая</b> строка");
    }
}

TEST_F(description_fixture, a_long_description_comes_back_whole_and_escape_cancels) {
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Folder, doc);
    // One-byte characters keep the byte length here equal to the UTF-16 length compared below.
    std::string long_text(SketchPropertiesDialog::kDescriptionLimit + 5000, 'x');
    proxy.description = long_text;
    {
        // Scoped so that this dialog is destroyed before the next one opens on the same copy.
        SketchPropertiesDialog dlg;
        ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [](bool) {}));
        dlg.ShowPage(SketchPropertiesDialog::kDescriptionPage);
        pump();
        EXPECT_EQ(dlg.description_edit().GetText().size(), long_text.size());
        click(dlg.GetHwnd(), SketchPropertiesDialog::kSave);
        EXPECT_TRUE(dlg.accepted());
        EXPECT_EQ(proxy.description, long_text);
    }
    proxy.description = "как было";
    SketchPropertiesDialog dlg;
    // Both start opposite to the expected result, so the checks pass only if the callback really
    // ran.
    bool closed = false, accepted = true;
    ASSERT_TRUE(dlg.Edit(owner, proxy, &doc, nullptr, [&](bool a) {
        closed = true;
        accepted = a;
    }));
    pump();
    HWND h = dlg.GetHwnd();
    click(h, SketchPropertiesDialog::kDescription);
    win32_input::type_text(u" и ещё");
    pump();
    press(VK_ESCAPE);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(proxy.description, "как было");
}

}  // namespace
