// The print and page-setup dialogs as a user sees them on a private X
// server: the chosen printer and paper highlighted in their lists, the
// checked choices, a bad page range told in red in the dialog; pixels read
// back from the server, screenshots kept as test artefacts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32/paint.h"
#include "tests/print/dialogs_fixture.h"
#include "tests/support/pinned_font.h"
#include "tests/support/x11_screen.h"

using namespace NorvPrint;
using namespace print_dialogs_test;

namespace {

uint32_t rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Pixels of a colour in row `row` of a list.
int count_in_row(const imaging::picture& shot, HWND dialog, int id, int row, uint32_t color) {
    RECT r = child_rect(GetDlgItem(dialog, id));
    int top = r.top + 1 + row * 17;
    return norv_test::count_rgb(shot, color, r.left + 1, top, r.right - 1, top + 17);
}

// Black pixels of the mark of a check box or radio button.
int mark_of(const imaging::picture& shot, HWND dialog, int id) {
    RECT r = child_rect(GetDlgItem(dialog, id));
    int mid = (r.top + r.bottom) / 2;
    return norv_test::count_rgb(shot, 0x000000, r.left + 4, mid - 3, r.left + 11, mid + 4);
}

// Pixels of ink (text, marks: all channels under half) in a rectangle.
int dark_in(const imaging::picture& shot, RECT r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += (norv_test::rgb_at(shot, x, y) & 0xFF) < 0x80 && ((norv_test::rgb_at(shot, x, y) >> 8) & 0xFF) < 0x80 && (norv_test::rgb_at(shot, x, y) >> 16) < 0x80;
    return n;
}

imaging::picture grab_when(HWND d, const std::function<bool(const imaging::picture&)>& ok,
                           bool* shown) {
    norv_test::server_pixels server;
    imaging::picture shot;
    *shown = norv_test::pump_until([] { pump(); }, [&] {
        shot = server.grab(d);
        return shot.width > 0 && ok(shot);
    });
    return shot;
}

platform_print::device_mode desk_mode() {
    platform_print::device_mode m;
    m.printer = "Desk_Inkjet";
    m.paper = "iso_a4_210x297mm";
    return m;
}

}  // namespace

TEST(PrintDialogsX11, ThePrintDialogShowsTheChoiceAndABadRange) {
    if (!norv_test::start_x11_backend())
        GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    ASSERT_TRUE(norv_test::pin_bundled_font());
    PrintDialog dlg(test_printers(), desk_mode(), 7, 3);
    ASSERT_TRUE(dlg.Create(nullptr));
    HWND d = dlg.GetHwnd();
    win32_input::window_focus(d, true);
    const uint32_t highlight = rgb(GetSysColor(COLOR_HIGHLIGHT));
    const uint32_t face = rgb(GetSysColor(COLOR_BTNFACE));
    bool shown = false;
    // The default printer (the second row) is highlighted, the others not;
    // the chosen "Все" shows its mark; the window is the dialog's face.
    imaging::picture shot = grab_when(
        d,
        [&](const imaging::picture& s) {
            return count_in_row(s, d, kIdPrinterList, 1, highlight) > 2000 &&
                   count_in_row(s, d, kIdPrinterList, 0, highlight) == 0 &&
                   count_in_row(s, d, kIdPrinterList, 2, highlight) == 0 &&
                   mark_of(s, d, kIdPagesAll) >= 20 &&
                   mark_of(s, d, kIdPagesCurrent) == 0 &&
                   norv_test::count_rgb(s, face, 0, 0, s.width, s.height) > s.width * s.height / 2;
        },
        &shown);
    norv_test::save_artefact(shot, "print-dialog.png");
    ASSERT_TRUE(shown);

    // A bad range: the dialog stays and tells it in red below the choices.
    type_into(d, kIdRangesEdit, u"1-3 x");
    click(d, kIdPrint);
    ASSERT_FALSE(dlg.IsEnded());
    auto reds = [&](const imaging::picture& s) {
        RECT r = child_rect(GetDlgItem(d, kIdErrorLabel));
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                uint32_t p = norv_test::rgb_at(s, x, y);
                n += (p >> 16) > 0x90 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
            }
        return n;
    };
    shot = grab_when(
        d,
        [&](const imaging::picture& s) {
            return reds(s) > 150 &&
                   mark_of(s, d, kIdPagesRanges) >= 20 &&
                   dark_in(s, child_rect(GetDlgItem(d, kIdRangesEdit))) > 30;
        },
        &shown);
    norv_test::save_artefact(shot, "print-dialog-bad-range.png");
    ASSERT_TRUE(shown);
    dlg.Cancel();
}

TEST(PrintDialogsX11, ThePageSetupDialogShowsPaperOrientationAndMargins) {
    if (!norv_test::start_x11_backend())
        GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    ASSERT_TRUE(norv_test::pin_bundled_font());
    platform_print::device_mode m = desk_mode();
    m.paper = "iso_a5_148x210mm";
    m.orientation = 2;
    PageSetupDialog dlg(test_printers(), m, RECT{3000, 2000, 1500, 2000});
    ASSERT_TRUE(dlg.Create(nullptr));
    HWND d = dlg.GetHwnd();
    const uint32_t highlight = rgb(GetSysColor(COLOR_HIGHLIGHT));
    bool shown = false;
    imaging::picture shot = grab_when(
        d,
        [&](const imaging::picture& s) {
            bool margins = true;
            for (int id : {kIdMarginLeft, kIdMarginTop, kIdMarginRight, kIdMarginBottom})
                margins = margins && dark_in(s, child_rect(GetDlgItem(d, id))) > 15;
            return count_in_row(s, d, kIdPrinterList, 1, highlight) > 2000 &&
                   count_in_row(s, d, kIdPaperList, 1, highlight) > 1000 &&
                   count_in_row(s, d, kIdPaperList, 0, highlight) == 0 &&
                   mark_of(s, d, kIdLandscape) >= 20 &&
                   mark_of(s, d, kIdPortrait) == 0 &&
                   dark_in(s, child_rect(GetDlgItem(d, kIdPaperSizeLabel))) > 80 && margins;
        },
        &shown);
    norv_test::save_artefact(shot, "page-setup-dialog.png");
    ASSERT_TRUE(shown);
    dlg.Cancel();
}
