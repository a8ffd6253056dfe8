// Scripted input for the print and page-setup dialogs: printers of the
// tests' own, clicks on the dialogs' controls, typing into their fields.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/print/print_system.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "print/print_dialogs.h"

namespace print_dialogs_test {

inline void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// A child's rectangle in its dialog's client coordinates.
inline RECT child_rect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    HWND parent = GetParent(child);
    ScreenToClient(parent, &tl);
    ScreenToClient(parent, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

inline void click_at(HWND dialog, int x, int y) {
    win32_input::mouse_move(dialog, x, y);
    win32_input::mouse_button(dialog, win32_input::button::left, true, x, y);
    win32_input::mouse_button(dialog, win32_input::button::left, false, x, y);
    pump();
}

inline void click(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = child_rect(c);
    click_at(dialog, r.left + 6, (r.top + r.bottom) / 2);
}

// Clicks row `row` (0 = the first shown) of a list.
inline void click_row(HWND dialog, int id, int row) {
    HWND c = GetDlgItem(dialog, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = child_rect(c);
    click_at(dialog, r.left + 20, r.top + 1 + row * 17 + 8);
}

// A key as the display delivers it: Enter and Escape also type their
// characters, which a text field acts on.
inline void key(UINT vk) {
    std::u16string text = vk == VK_RETURN ? u"\r" : vk == VK_ESCAPE ? u"\x1b" : u"";
    win32_input::key(vk, true, text);
    win32_input::key(vk, false);
    pump();
}

// Replaces the text of a field as a user does: click, select all, type.
inline void type_into(HWND dialog, int id, const std::u16string& text) {
    click(dialog, id);
    ASSERT_EQ(GetFocus(), GetDlgItem(dialog, id)) << id;
    win32_input::key(VK_CONTROL, true);
    win32_input::key('A', true);
    win32_input::key('A', false);
    win32_input::key(VK_CONTROL, false);
    win32_input::key(VK_DELETE, true);
    win32_input::key(VK_DELETE, false);
    win32_input::type_text(text);
    pump();
}

inline bool checked(HWND dialog, int id) {
    return SendMessageW(GetDlgItem(dialog, id), NorvPrint::kBmGetCheck, 0, 0) != 0;
}

inline int selection(HWND dialog, int id) {
    return static_cast<int>(SendMessageW(GetDlgItem(dialog, id), NorvPrint::kLbGetCurSel, 0, 0));
}

inline std::u16string text_of(HWND dialog, int id) {
    char16_t buffer[512] = {};
    int n = GetWindowTextW(GetDlgItem(dialog, id), buffer, 512);
    return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// Two spooler printers (the second the default, with A4 and A5 papers that
// have unprintable borders) and the file printer.
inline std::vector<platform_print::printer> test_printers() {
    platform_print::printer office;
    office.name = "Office_Laser";
    office.papers = platform_print::standard_papers();
    office.default_paper = "iso_a4_210x297mm";
    platform_print::printer desk;
    desk.name = "Desk_Inkjet";
    desk.is_default = true;
    desk.papers = {{"iso_a4_210x297mm", u"A4", 21000, 29700, RECT{420, 420, 420, 420}},
                   {"iso_a5_148x210mm", u"A5", 14800, 21000, RECT{300, 300, 300, 300}}};
    desk.default_paper = "iso_a4_210x297mm";
    platform_print::printer file;
    file.name = platform_print::kFilePrinter;
    file.to_file = true;
    file.papers = platform_print::standard_papers();
    file.default_paper = "iso_a4_210x297mm";
    return {office, desk, file};
}

}  // namespace print_dialogs_test
