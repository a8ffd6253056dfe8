// The toolkit's multi-line text field on the headless window system: lines
// wrapped at words and at Enter, the caret moved by lines and by the mouse,
// selection and the clipboard with line breaks, the length limit, the
// vertical scrolling that follows the caret, and the grey prompt.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/toolkit/multiline_edit.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/support/site_window.h"

namespace {

void pump() {
    for (int round = 0; round < 10; ++round) {
        MSG m;
        bool any = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (!any) break;
    }
}

class multiline_edit : public ::testing::Test {
protected:
    void SetUp() override {
        win32_clock::use_virtual(true);
        site = norv_test::make_site_window(u"MultiLineEditTestSite", norv_test::white_site_proc, 400,
                                           300);
        win32_input::window_focus(site, true);
        edit = std::make_unique<CXTPMultiLineEdit>();
        ASSERT_TRUE(edit->Create(site, RECT{10, 10, 210, 70}, 5));
        SetFocus(edit->GetSafeHwnd());
        pump();
    }
    void TearDown() override {
        edit.reset();
        DestroyWindow(site);
    }
    void key(UINT vk) {
        win32_input::key(vk, true);
        win32_input::key(vk, false);
        pump();
    }
    void ctrl(UINT vk) {
        win32_input::key(VK_CONTROL, true);
        key(vk);
        win32_input::key(VK_CONTROL, false);
    }
    void type(const std::u16string& s) {
        win32_input::type_text(s);
        pump();
    }
    void click(POINT client) {
        POINT p = client;
        MapWindowPoints(edit->GetSafeHwnd(), site, &p, 1);
        win32_input::mouse_move(site, p.x, p.y);
        win32_input::mouse_button(site, win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(site, win32_input::button::left, false, p.x, p.y);
        pump();
    }
    std::u16string line(size_t i) const {
        const auto& l = edit->GetLines()[i];
        return edit->GetText().substr(l.start, l.end - l.start);
    }
    HWND site = nullptr;
    std::unique_ptr<CXTPMultiLineEdit> edit;
};

TEST_F(multiline_edit, EnterStartsALineAndLongTextWrapsAtWords) {
    int changes = 0;
    edit->on_change = [&] { ++changes; };
    type(u"Встреча у входа");
    key(VK_RETURN);
    type(u"в 10:00");
    EXPECT_EQ(edit->GetText(), u"Встреча у входа\nв 10:00");
    ASSERT_EQ(edit->GetLines().size(), 2u);
    EXPECT_EQ(line(0), u"Встреча у входа");
    EXPECT_EQ(line(1), u"в 10:00");
    EXPECT_EQ(changes, 23);
    // A paragraph wider than the field is broken after a space; each line
    // fits and no word is cut.
    edit->SetText(u"Северный вход библиотеки открыт по будням с девяти утра до восьми вечера");
    const auto& lines = edit->GetLines();
    ASSERT_GE(lines.size(), 3u);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].end, lines[i + 1].start);
        EXPECT_EQ(edit->GetText()[lines[i].end - 1], u' ') << i;
        EXPECT_LE(edit->PositionToPoint(lines[i].end - 1).x, 200);
    }
    // A single word wider than the field is broken inside it.
    edit->SetText(std::u16string(120, u'ж'));
    ASSERT_GE(edit->GetLines().size(), 2u);
    EXPECT_GT(edit->GetLines()[0].end, 0u);
    // "\r\n" and "\r" from outside become "\n"; tabs become spaces.
    edit->SetText(u"a\r\nb\rc\td");
    EXPECT_EQ(edit->GetText(), u"a\nb\nc d");
    EXPECT_EQ(edit->GetLines().size(), 3u);
}

TEST_F(multiline_edit, TheCaretMovesByLinesAndByTheMouse) {
    edit->SetText(u"первая строка\nвторая\nтретья строка");
    // Up keeps the x as far as the shorter line allows, Down comes back.
    EXPECT_EQ(edit->GetCaret(), edit->GetText().size());
    key(VK_UP);
    EXPECT_EQ(edit->LineOf(edit->GetCaret()), 1u);
    EXPECT_EQ(edit->GetCaret(), edit->GetLines()[1].end);  // the end of "вторая"
    key(VK_UP);
    EXPECT_EQ(edit->LineOf(edit->GetCaret()), 0u);
    key(VK_DOWN);
    key(VK_DOWN);
    EXPECT_EQ(edit->GetCaret(), edit->GetText().size());
    // Home and End of the line; with Ctrl of the text.
    key(VK_HOME);
    EXPECT_EQ(edit->GetCaret(), edit->GetLines()[2].start);
    ctrl(VK_HOME);
    EXPECT_EQ(edit->GetCaret(), 0u);
    key(VK_END);
    EXPECT_EQ(edit->GetCaret(), 13u);
    // Shift+Down selects across the break; Backspace takes it.
    win32_input::key(VK_SHIFT, true);
    key(VK_DOWN);
    win32_input::key(VK_SHIFT, false);
    EXPECT_EQ(edit->GetSelStart(), 13u);
    EXPECT_GT(edit->GetSelEnd(), 14u);
    key(VK_BACK);
    EXPECT_EQ(edit->GetLines().size(), 2u);
    // A click on the second line puts the caret there.
    const POINT at = edit->PositionToPoint(edit->GetLines()[1].start + 3);
    click(POINT{at.x + 1, at.y + edit->GetLineHeight() / 2});
    EXPECT_EQ(edit->GetCaret(), edit->GetLines()[1].start + 3);
    // Below the last line: the caret goes to that line.
    click(POINT{5, 55});
    EXPECT_EQ(edit->LineOf(edit->GetCaret()), edit->GetLines().size() - 1);
}

TEST_F(multiline_edit, TheClipboardKeepsLineBreaksAndTheLimitHolds) {
    edit->SetText(u"один\nдва");
    ctrl('A');
    ctrl('C');
    ASSERT_TRUE(OpenClipboard(edit->GetSafeHwnd()));
    HANDLE mem = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(mem, nullptr);
    std::u16string copied(static_cast<const char16_t*>(GlobalLock(mem)));
    GlobalUnlock(mem);
    CloseClipboard();
    EXPECT_EQ(copied, u"один\r\nдва");
    key(VK_END);
    ctrl('V');
    EXPECT_EQ(edit->GetText(), u"один\nдваодин\nдва");
    // A huge paste stops at the limit.
    edit->SetLimit(100);
    std::u16string huge;
    for (int i = 0; i < 5000; ++i) huge += u"строка\r\n";
    ASSERT_TRUE(OpenClipboard(edit->GetSafeHwnd()));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (huge.size() + 1) * sizeof(char16_t));
    std::copy_n(huge.c_str(), huge.size() + 1, static_cast<char16_t*>(GlobalLock(h)));
    GlobalUnlock(h);
    SetClipboardData(CF_UNICODETEXT, h);
    CloseClipboard();
    ctrl('A');
    ctrl('V');
    EXPECT_EQ(edit->GetText().size(), 100u);
    EXPECT_EQ(edit->GetText().find(u'\r'), std::u16string::npos);
    type(u"ещё");
    EXPECT_EQ(edit->GetText().size(), 100u);
}

TEST_F(multiline_edit, TheFieldScrollsToTheCaretAndShowsItsPromptWhenEmpty) {
    for (int i = 0; i < 10; ++i) {
        type(u"строка");
        key(VK_RETURN);
    }
    // 60 pixels show few of the 11 lines: the caret's line is in view.
    EXPECT_EQ(edit->GetLines().size(), 11u);
    EXPECT_GT(edit->GetScroll(), 0);
    const POINT caret = edit->PositionToPoint(edit->GetCaret());
    EXPECT_GE(caret.y, 0);
    EXPECT_LE(caret.y + edit->GetLineHeight(), 60);
    ctrl(VK_HOME);
    EXPECT_EQ(edit->GetScroll(), 0);
    // The prompt only while empty and without the focus.
    edit->SetPrompt(u"Введите текст комментария");
    edit->SetText(u"");
    EXPECT_FALSE(edit->IsPromptShown());
    SetFocus(site);
    pump();
    EXPECT_TRUE(edit->IsPromptShown());
    edit->SetText(u"x");
    EXPECT_FALSE(edit->IsPromptShown());
}

}  // namespace
