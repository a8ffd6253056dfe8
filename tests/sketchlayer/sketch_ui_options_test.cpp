// The options dialog on the headless window system: what it shows when the
// caller changes nothing, the backup buttons calling back and leaving it
// open, and the values read back however it closes.
#include <gtest/gtest.h>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/sketch_ui_options.h"
#include "tests/support/site_window.h"

using namespace sketch;
using NorvShell::BM_GETCHECK;
using NorvShell::BST_CHECKED;

namespace {

// Takes whatever is queued for any window of the thread and returns once the queue is empty.
// PeekMessageW doesn't wait, so a test can call this at any time without hanging.
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The ASSERT here ends only this helper, not the test that called it, so a missing control is
// reported by its id and the test goes on.
void click(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = NorvShell::ChildRect(c);
    // Aims 6 pixels in from the left edge at mid height: a control spanning 20 to 40 vertically is
    // hit at y = 30. The rectangle is used as dialog coordinates, since the mouse calls below take
    // the dialog as their window.
    int x = r.left + 6, y = (r.top + r.bottom) / 2;
    win32_input::mouse_move(dialog, x, y);
    win32_input::mouse_button(dialog, win32_input::button::left, true, x, y);
    win32_input::mouse_button(dialog, win32_input::button::left, false, x, y);
    // The click has to be dispatched before the caller looks at its effect.
    pump();
}

bool checked(HWND dialog, int id) {
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::u16string text_of(HWND w) {
    // The buffer is zeroed and one element larger than the size passed on, so the string built
    // from it finds a terminator.
    char16_t buf[256] = {};
    GetWindowTextW(w, buf, 255);
    return buf;
}

// Declared ahead of the dialog in each test, so it is destroyed after it and the dialog never
// outlives its owner window.
struct Owner {
    HWND hwnd = norv_test::make_site_window(u"SketchOptionsOwner", norv_test::white_site_proc, 800, 600);
    ~Owner() {
        DestroyWindow(hwnd);
        // Dispatches what the destruction left queued, so the next test starts with an empty
        // queue.
        pump();
    }
};

TEST(SketchOptionsDialog, shows_the_defaults_when_the_caller_changes_nothing) {
    Owner owner;
    SketchOptionsDialog dlg;
    ASSERT_TRUE(dlg.Create(owner.hwnd));
    pump();
    HWND h = dlg.GetHwnd();
    EXPECT_EQ(text_of(h), u"Дополнительные слои: Настройки");
    RECT client{};
    GetClientRect(h, &client);
    EXPECT_EQ(client.right, 269);
    EXPECT_EQ(client.bottom, 299);
    EXPECT_FALSE(checked(h, SketchOptionsDialog::kNoProxy));
    EXPECT_TRUE(checked(h, SketchOptionsDialog::kSystemProxy));
    EXPECT_FALSE(checked(h, SketchOptionsDialog::kCustomProxy));
    EXPECT_EQ(dlg.server_edit().GetText(), u"127.0.0.1");
    EXPECT_EQ(dlg.port_edit().GetText(), u"8080");
    const std::pair<int, const char16_t*> texts[] = {
        {SketchOptionsDialog::kNoProxy, u"Не использовать Proxy"},
        {SketchOptionsDialog::kSystemProxy, u"Получить из Internet Explorer"},
        {SketchOptionsDialog::kCustomProxy, u"Настроить Proxy вручную"},
        {SketchOptionsDialog::kServerLabel, u"Сервер"},
        {SketchOptionsDialog::kPortLabel, u"Порт"},
        {SketchOptionsDialog::kProxyGroup, u"Соединение с интернет"},
        {SketchOptionsDialog::kCopyGroup, u"Резервная копия"},
        {SketchOptionsDialog::kLoadCopy, u"Восстановить из резервной копии"},
        {SketchOptionsDialog::kSaveCopy, u"Создать резервную копию"},
        {SketchOptionsDialog::kClose, u"Закрыть"},
    };
    // The control id is printed on failure, since the loop gives every row the same source line.
    for (const auto& t : texts) EXPECT_EQ(text_of(GetDlgItem(h, t.first)), t.second) << t.first;
    // Closed untouched: the same values come back.
    click(h, SketchOptionsDialog::kClose);
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.values.proxy_type, 1);
    EXPECT_EQ(dlg.values.server, u"127.0.0.1");
    EXPECT_EQ(dlg.values.port, u"8080");
}

TEST(SketchOptionsDialog, backup_buttons_call_back_and_leave_it_open) {
    Owner owner;
    SketchOptionsDialog dlg;
    int saves = 0, restores = 0;
    dlg.on_save = [&] { ++saves; };
    dlg.on_restore = [&] { ++restores; };
    ASSERT_TRUE(dlg.Create(owner.hwnd));
    pump();
    click(dlg.GetHwnd(), SketchOptionsDialog::kSaveCopy);
    // The second click reaches the button only if the first one left the dialog open and working.
    click(dlg.GetHwnd(), SketchOptionsDialog::kSaveCopy);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(restores, 0);
    EXPECT_TRUE(dlg.IsRunning());
    click(dlg.GetHwnd(), SketchOptionsDialog::kLoadCopy);
    EXPECT_EQ(restores, 1);
    EXPECT_TRUE(dlg.IsRunning());
    // No button has closed the dialog, so the test ends it before dlg and its owner are destroyed.
    dlg.EndDialog(0);
}

TEST(SketchOptionsDialog, values_come_back_however_it_closes) {
    // The caller's values are shown; the user's changes come back on Esc too.
    Owner owner;
    SketchOptionsDialog dlg;
    // Set before Create, because the controls are expected to show these values as soon as the
    // dialog exists. Type 2 is the custom radio button, as 1 is the system one and 0 is no proxy.
    dlg.values.proxy_type = 2;
    dlg.values.server = u"proxy.example";
    dlg.values.port = u"3128";
    ASSERT_TRUE(dlg.Create(owner.hwnd));
    pump();
    HWND h = dlg.GetHwnd();
    EXPECT_TRUE(checked(h, SketchOptionsDialog::kCustomProxy));
    EXPECT_EQ(dlg.server_edit().GetText(), u"proxy.example");
    click(h, SketchOptionsDialog::kNoProxy);
    EXPECT_TRUE(checked(h, SketchOptionsDialog::kNoProxy));
    EXPECT_FALSE(checked(h, SketchOptionsDialog::kCustomProxy));
    // The port typed anew.
    click(h, SketchOptionsDialog::kPort);
    // Without the selection the typed digits would be added to 3128 instead of replacing it. The
    // click before it gives the field the keyboard focus.
    dlg.port_edit().SelectAll();
    win32_input::type_text(u"8081");
    pump();
    win32_input::key(VK_ESCAPE, true, u"\x1b");
    win32_input::key(VK_ESCAPE, false);
    pump();
    // Stops here if Esc did not close the dialog, as the values are compared as they stand after
    // closing.
    ASSERT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.values.proxy_type, 0);
    // Choosing no proxy doesn't clear the server: its text still comes back for the next time.
    EXPECT_EQ(dlg.values.server, u"proxy.example");
    EXPECT_EQ(dlg.values.port, u"8081");
}

}  // namespace
