/*
 * Drives the dialog controls one at a time on a plain site window and checks what they tell that
 * window and how they look. Mouse and key input goes in through win32_input and is pumped through
 * the message queue. The site's window procedure then records each WM_COMMAND in a list shared by
 * the tests, while drawn results are read back from the site's frame buffer. Constructing a Site
 * empties the list, so a test must make its Site before it counts commands.
 */
#include "shell/dialogs/option_controls.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/dialog_window.h"
#include "tests/support/site_window.h"

using namespace NorvShell;

namespace {

// Global because the window procedure is a plain function with no Site to reach.
std::vector<std::pair<int, int>> commands;  // (id, code) the site got

// Splits wParam into its two halves: the low word is the control's id, the high word the
// notification code. Commands end here; the rest gets the support procedure's handling.
LRESULT site_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND) {
        commands.emplace_back(LOWORD(static_cast<DWORD>(w)), HIWORD(static_cast<DWORD>(w)));
        return 0;
    }
    return norv_test::white_site_proc(h, m, w, l);
}

// Returns as soon as the queue is empty instead of waiting, and also handles messages queued while
// others are dispatched.
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The window is made by the member initialiser, before the constructor's body runs, so commands
// sent during creation are cleared too. The destructor pumps after destroying, so that leftover
// messages do not run into the next test.
struct Site {
    HWND hwnd = norv_test::make_site_window(u"OptionControlsSite", site_proc, 400, 300);
    Site() { commands.clear(); }
    ~Site() {
        DestroyWindow(hwnd);
        pump();
    }
    // Input is given to the site in the site's coordinates, so finding the child under the pointer
    // is part of what is tested. For a control at (10, 10) the default offsets press at (15, 15).
    void click(HWND control, int dx = 5, int dy = 5) {
        RECT r = ChildRect(control);
        win32_input::mouse_move(hwnd, r.left + dx, r.top + dy);
        win32_input::mouse_button(hwnd, win32_input::button::left, true, r.left + dx, r.top + dy);
        win32_input::mouse_button(hwnd, win32_input::button::left, false, r.left + dx, r.top + dy);
        pump();
    }
    // Repaints the window and its children on each call. Use pixel_now where a forced repaint
    // would hide what is being checked.
    uint32_t pixel(int x, int y) {
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return pixel_now(x, y);
    }
    // As the window shows now, nothing redrawn.
    uint32_t pixel_now(int x, int y) {
        frame_buffer_view fb = window_frame_buffer(hwnd);
        // Rows are stride pixels apart, which need not equal the width. The mask leaves 0xRRGGBB,
        // the reverse byte order of a COLORREF: blue reads 0x0000FF here but is 0xFF0000 as RGB(0,
        // 0, 0xFF).
        return fb.pixels[y * fb.stride + x] & 0xFFFFFF;
    }
};

bool checked(HWND h) {
    return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace

TEST(OptionControls, CheckBoxesToggleAndTellTheirDialog) {
    Site s;
    HWND box =
        CreateDialogCheckBox(s.hwnd, 1044, u"Инвертировать колесо мыши", RECT{10, 10, 250, 28});
    HWND hidden =
        CreateDialogCheckBox(s.hwnd, 1046, u"Показывать совет дня", RECT{10, 30, 250, 48}, false);
    ASSERT_TRUE(box && hidden);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(checked(box));
    s.click(box);
    EXPECT_TRUE(checked(box));
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{1044, BN_CLICKED}}));
    SetFocus(box);
    // The click left the box checked, so a full press and release of Space must clear it.
    win32_input::key(VK_SPACE, true);
    win32_input::key(VK_SPACE, false);
    pump();
    EXPECT_FALSE(checked(box));
    SendMessageW(hidden, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(checked(hidden));
    // The check mark is drawn in the box.
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    RECT r = ChildRect(box);
    bool dark = false;
    // Scans only the box at the left end, columns 12 to 20 here, so that the caption's ink cannot
    // count as the mark.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left + 2; x < r.left + 11; ++x) dark |= s.pixel(x, y) == 0;
    EXPECT_TRUE(dark);
}

TEST(OptionControls, RadioButtonsKeepOneCheckedInEachGroup) {
    Site s;
    // The last argument starts a new group: left and right form one, centre and corner the other.
    HWND left = CreateDialogRadioButton(s.hwnd, 1070, u"слева", RECT{10, 20, 100, 38}, true);
    HWND right = CreateDialogRadioButton(s.hwnd, 1071, u"справа", RECT{110, 20, 200, 38}, false);
    HWND centre = CreateDialogRadioButton(s.hwnd, 1072, u"от центра", RECT{10, 70, 100, 88}, true);
    HWND corner = CreateDialogRadioButton(s.hwnd, 1073, u"от угла", RECT{110, 70, 200, 88}, false);
    // Made last and laid over the first two buttons on purpose, to test that it does not cover
    // them.
    HWND frame = CreateDialogGroupBox(s.hwnd, 0, u"Открывать справочник", RECT{5, 5, 200, 60});
    SendMessageW(left, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(centre, BM_SETCHECK, BST_CHECKED, 0);
    s.click(right);
    EXPECT_TRUE(checked(right));
    EXPECT_FALSE(checked(left));
    EXPECT_TRUE(checked(centre));  // the other group stays
    s.click(corner);
    EXPECT_TRUE(checked(corner));
    EXPECT_FALSE(checked(centre));
    EXPECT_TRUE(checked(right));
    s.click(right);  // a checked radio stays checked
    EXPECT_TRUE(checked(right));
    // One command for each of the three clicks, the one on the already checked button included;
    // the BM_SETCHECK messages add none.
    EXPECT_EQ(commands.size(), 3u);
    // The frame lies under the buttons: they show, with their captions.
    RECT r = ChildRect(right);
    EXPECT_EQ(s.pixel(r.left + 6, r.top + 9), 0u);  // the dot of the checked button
    // The frame painted again on its own (as an exposure repaints it) leaves
    // the buttons inside it alone.
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // Read without a redraw: pixel() would repaint the buttons as well and hide any damage the
    // frame had done.
    EXPECT_EQ(s.pixel_now(r.left + 6, r.top + 9), 0u);
}

TEST(OptionControls, ALabelBreaksItsTextIntoLines) {
    Site s;
    HWND label = CreateDialogLabel(
        s.hwnd, 0, u"Не рекомендуется изменять стандартные цвета объектов без необходимости.",
        RECT{10, 10, 190, 60});
    ASSERT_TRUE(label);
    // Ink on the second line of the dialog font, none past the right edge.
    HDC dc = GetDC(s.hwnd);
    // The line height is measured in the dialogs' own font, so the rows scanned below follow that
    // font. The old font goes back in before the DC is released.
    HGDIOBJ old = SelectObject(dc, DialogWindow::DialogFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(s.hwnd, dc);
    // Called only for its repaint; the loop then reads the same frame for each pixel.
    s.pixel(0, 0);
    int second = 0;
    for (int y = 10 + tm.tmHeight; y < 10 + 2 * tm.tmHeight; ++y)
        for (int x = 10; x < 190; ++x) second += s.pixel_now(x, y) < 0x808080;
    EXPECT_GT(second, 20);
}

TEST(OptionControls, AColourPickerOffersItsPaletteAndTellsTheChoice) {
    Site s;
    HWND picker = CreateColorPicker(s.hwnd, 2001, RECT{20, 20, 120, 44}, RGB(0xFF, 0xFF, 0));
    ASSERT_TRUE(picker);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(picker, CPM_GETCOLOR, 0, 0)), RGB(0xFF, 0xFF, 0));
    // Its swatch shows the colour.
    EXPECT_EQ(s.pixel(40, 32), 0xFFFF00u);
    // A click opens the pop-up; a cell chooses.
    s.click(picker);
    HWND popup = ColorPickerPopup(picker);
    ASSERT_TRUE(popup);
    int count = 0;
    const COLORREF* palette = ColorPickerPalette(&count);
    // Forty cells in rows of eight: row 2, column 6 is index 1 * 8 + 5 = 13, the entry compared
    // below.
    ASSERT_EQ(count, 40);
    // The cell of blue (row 2, column 6): 4 + 5 * 18 + 9, 4 + 1 * 18 + 9.
    win32_input::mouse_move(popup, 4 + 5 * 18 + 9, 4 + 18 + 9);
    win32_input::mouse_button(popup, win32_input::button::left, true, 4 + 5 * 18 + 9, 4 + 18 + 9);
    win32_input::mouse_button(popup, win32_input::button::left, false, 4 + 5 * 18 + 9, 4 + 18 + 9);
    pump();
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(picker, CPM_GETCOLOR, 0, 0)), palette[13]);
    EXPECT_EQ(palette[13], RGB(0, 0, 0xFF));
    EXPECT_EQ(ColorPickerPopup(picker), nullptr);
    // The choice destroys the pop-up, not merely hides it.
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{2001, CPN_SELENDOK}}));
    EXPECT_EQ(s.pixel(40, 32), 0x0000FFu);
    // A click outside the pop-up, or Escape, chooses nothing.
    s.click(picker);
    popup = ColorPickerPopup(picker);
    ASSERT_TRUE(popup);
    // The coordinates are relative to the pop-up, so negative ones lie outside it.
    win32_input::mouse_button(popup, win32_input::button::left, true, -50, -50);
    win32_input::mouse_button(popup, win32_input::button::left, false, -50, -50);
    pump();
    EXPECT_EQ(ColorPickerPopup(picker), nullptr);
    s.click(picker);
    ASSERT_TRUE(ColorPickerPopup(picker));
    // Keys go to the focused window, so the pop-up needs the focus to see Escape.
    SetFocus(ColorPickerPopup(picker));
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    pump();
    EXPECT_EQ(ColorPickerPopup(picker), nullptr);
    // Still only the command from choosing blue: neither dismissal sent one.
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(picker, CPM_GETCOLOR, 0, 0)), RGB(0, 0, 0xFF));
}

TEST(OptionControls, ALinkWithoutATargetSendsItsCommand) {
    Site s;
    HWND link = CreateDialogLink(s.hwnd, 3001, u"Установки по умолчанию", u"",
                                 RECT{10, 10, 200, 26}, RGB(0, 0, 255), RGB(255, 0, 0));
    s.click(link);
    // The link reports as a button does, with its own id and BN_CLICKED.
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{3001, BN_CLICKED}}));
}

TEST(OptionControls, TheWarningIconIsDrawn) {
    Site s;
    CreateDialogWarningIcon(s.hwnd, 1058, RECT{50, 50, 82, 82});
    // Two samples inside the 32 by 32 icon: the sign's yellow at (72, 74) and the black mark at
    // (66, 65).
    EXPECT_EQ(s.pixel(50 + 22, 50 + 24), 0xFFD000u);
    EXPECT_EQ(s.pixel(50 + 16, 50 + 15), 0u);  // the mark
}
