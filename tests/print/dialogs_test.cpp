// The print and page-setup dialogs on the headless window system, driven
// with scripted clicks and typing: choosing a printer, copies and collate,
// page ranges (a bad one is told in the dialog, which stays open), the
// current page, Apply and Cancel; paper, orientation and margins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "tests/print/dialogs_fixture.h"
#include "util/utf8.h"
#include "tests/support/site_window.h"

using namespace NorvPrint;
using namespace print_dialogs_test;

namespace {

// Holds the owner window a test's dialog is created over. Each test that uses it declares it
// before the dialog, so the dialog object is destroyed first and the window after it.
struct Owner {
    HWND hwnd = norv_test::make_site_window(u"PrintDialogsOwner", norv_test::white_site_proc, 900, 700);
    ~Owner() {
        // Pumps once the window is destroyed, so that messages still in the thread's queue are
        // handled here and not by the next test's loop.
        DestroyWindow(hwnd);
        pump();
    }
};

// The starting mode: its names must match an entry of test_printers(), where Desk_Inkjet is the
// second printer and A4 its first paper. So lists opened with it start at printer 1 and paper 0.
// The other fields keep their defaults.
platform_print::device_mode desk_mode() {
    platform_print::device_mode m;
    m.printer = "Desk_Inkjet";
    m.paper = "iso_a4_210x297mm";
    return m;
}

}  // namespace

TEST(PrintDialog, OffersThePrintersWithTheCurrentOneChosen) {
    Owner owner;
    // The numbers are the count of pages, 7, and the current page, 3. Zero as the current page
    // means there is none, which turns that choice off.
    PrintDialog dlg(test_printers(), desk_mode(), 7, 3);
    ASSERT_TRUE(dlg.Create(owner.hwnd));
    HWND d = dlg.GetHwnd();
    char16_t caption[64] = {};
    GetWindowTextW(d, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"Печать");
    EXPECT_EQ(SendMessageW(GetDlgItem(d, kIdPrinterList), kLbGetCount, 0, 0), 3);
    EXPECT_EQ(selection(d, kIdPrinterList), 1);
    // The keyboard starts in the printer list: Up chooses the first.
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kIdPrinterList));
    // The list starts at row 1, the mode's printer, so one step up lands on row 0.
    key(VK_UP);
    EXPECT_EQ(selection(d, kIdPrinterList), 0);
    EXPECT_TRUE(checked(d, kIdPagesAll));
    // Tab goes on down the dialog (the file field is off for this printer),
    // Shift+Tab back; Space chooses a radio button.
    key(VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kIdPagesAll));
    key(VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kIdCopiesEdit));
    key(VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kIdPagesCurrent));
    key(VK_SPACE);
    EXPECT_TRUE(checked(d, kIdPagesCurrent));
    EXPECT_FALSE(checked(d, kIdPagesAll));
    // Shift goes in without the fixture's key(), which would release it at once. It has to be down
    // while Tab is pressed and its messages are pumped.
    win32_input::key(VK_SHIFT, true);
    key(VK_TAB);
    win32_input::key(VK_SHIFT, false);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kIdCopiesEdit));
    EXPECT_FALSE(checked(d, kIdCollate));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kIdPagesCurrent)));
    // The file field is for the file printer only.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdFileEdit)));
    EXPECT_EQ(text_of(d, kIdPrint), u"Печать");
    EXPECT_EQ(text_of(d, kIdApply), u"Применить");
    EXPECT_EQ(text_of(d, kIdCancel), u"Отмена");
    dlg.Cancel();
    EXPECT_TRUE(dlg.IsEnded());
}

// Sets every choice of the dialog away from its start and reads them all back from the result
// after Print.
TEST(PrintDialog, PrintsTheChosenPrinterRangesCopiesAndCollate) {
    Owner owner;
    PrintDialog dlg(test_printers(), desk_mode(), 7, 3);
    ASSERT_TRUE(dlg.Create(owner.hwnd));
    HWND d = dlg.GetHwnd();
    click_row(d, kIdPrinterList, 0);
    EXPECT_EQ(selection(d, kIdPrinterList), 0);
    // type_into empties the field first, so the number of copies becomes 2 and not the old text
    // with a 2 added.
    type_into(d, kIdCopiesEdit, u"2");
    click(d, kIdCollate);
    EXPECT_TRUE(checked(d, kIdCollate));
    // Typing ranges chooses "Страницы:".
    type_into(d, kIdRangesEdit, u"1-2, 5, 6-");
    EXPECT_TRUE(checked(d, kIdPagesRanges));
    EXPECT_FALSE(checked(d, kIdPagesAll));
    click(d, kIdPrint);
    ASSERT_TRUE(dlg.IsEnded());
    const PrintDialogResult& r = dlg.GetResult();
    EXPECT_EQ(r.action, PrintDialogResult::Action::Print);
    EXPECT_EQ(r.mode.printer, "Office_Laser");
    EXPECT_EQ(r.copies, 2);
    EXPECT_TRUE(r.collate);
    EXPECT_EQ(r.pages, PrintDialogResult::Pages::Ranges);
    // "1-2, 5, 6-" gives three ranges in the order typed: a single page is a range with equal
    // ends, 5 to 5, and an open end is closed at the last page, so "6-" of 7 pages is 6 to 7.
    ASSERT_EQ(r.ranges.size(), 3u);
    EXPECT_EQ(r.ranges[0].from, 1);
    EXPECT_EQ(r.ranges[0].to, 2);
    EXPECT_EQ(r.ranges[1].from, 5);
    EXPECT_EQ(r.ranges[1].to, 5);
    EXPECT_EQ(r.ranges[2].from, 6);
    EXPECT_EQ(r.ranges[2].to, 7);
}

TEST(PrintDialog, BadInputIsToldInTheDialogWhichStaysOpen) {
    struct Case {
        // The control the text is typed into, and also the one that must have the focus after the
        // refusal.
        int field;
        std::u16string text;
        std::u16string told;  // the start of the message
    };
    // Most range texts fail while they are read: a stray character, a missing first number,
    // nothing but a space, page 0, ends in reverse order. "2, 9" reads well and fails only against
    // the 7 pages of the document. Copies have limits of their own, 1 to 999.
    const Case cases[] = {
        {kIdRangesEdit, u"1-2 x", u"Страницы указаны неверно: диапазоны разделяются запятой"},
        {kIdRangesEdit, u"-3", u"Страницы указаны неверно: ожидался номер страницы"},
        {kIdRangesEdit, u" ", u"Страницы указаны неверно: не указано ни одной страницы"},
        {kIdRangesEdit, u"0", u"Страницы указаны неверно: ожидался номер страницы"},
        {kIdRangesEdit, u"5-3", u"Страницы указаны неверно: в диапазоне 5-3"},
        {kIdRangesEdit, u"2, 9", u"Страницы 9 нет: всего страниц 7."},
        {kIdCopiesEdit, u"0", u"Число копий — целое число от 1 до 999."},
        {kIdCopiesEdit, u"x", u"Число копий — целое число от 1 до 999."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(unicore::to_utf8(c.text));
        Owner owner;
        PrintDialog dlg(test_printers(), desk_mode(), 7, 3);
        ASSERT_TRUE(dlg.Create(owner.hwnd));
        HWND d = dlg.GetHwnd();
        type_into(d, c.field, c.text);
        // Settles the choice of pages before Print: a copies case prints all pages, so only the
        // copies can stop it, and a ranges case has its ranges checked.
        if (c.field == kIdCopiesEdit) click(d, kIdPagesAll);
        else click(d, kIdPagesRanges);
        click(d, kIdPrint);
        ASSERT_FALSE(dlg.IsEnded());
        // Compares only as many characters as the case gives, since the message may go on, for
        // example with a sample of good ranges. An empty label gives an empty string here and
        // fails the comparison.
        EXPECT_EQ(text_of(d, kIdErrorLabel).substr(0, c.told.size()), c.told);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, c.field));
        // Mended, it prints.
        type_into(d, c.field, c.field == kIdCopiesEdit ? u"3" : u"2-4");
        // Enter pressed in the field does what a click on Print does, and the same dialog object
        // that refused before now ends with a result.
        key(VK_RETURN);
        ASSERT_TRUE(dlg.IsEnded());
        EXPECT_EQ(dlg.GetResult().action, PrintDialogResult::Action::Print);
    }
}

TEST(PrintDialog, MoreThanTheMostRangesIsRefused) {
    Owner owner;
    PrintDialog dlg(test_printers(), desk_mode(), 2000, 1);
    ASSERT_TRUE(dlg.Create(owner.hwnd));
    HWND d = dlg.GetHwnd();
    std::u16string many;
    // One range more than allowed. The same page is repeated, so this also shows that equal ranges
    // are counted one by one and not merged before the limit is checked.
    for (int i = 1; i <= PrintJob::kMaxRanges + 1; ++i) many += u"1,";
    type_into(d, kIdRangesEdit, many);
    click(d, kIdPrint);
    ASSERT_FALSE(dlg.IsEnded());
    // The message names the limit as a number, so this text has to change together with
    // PrintJob::kMaxRanges.
    EXPECT_EQ(text_of(d, kIdErrorLabel),
              u"Страницы указаны неверно: диапазонов больше 1024. Пример: 1-3, 5, 8-");
    dlg.Cancel();
}

// Each case has its own block, so its dialog and owner are gone before the next case opens a
// window and takes the focus.
TEST(PrintDialog, CurrentPageApplyAndCancel) {
    {
        Owner owner;
        PrintDialog dlg(test_printers(), desk_mode(), 7, 3);
        ASSERT_TRUE(dlg.Create(owner.hwnd));
        click(dlg.GetHwnd(), kIdPagesCurrent);
        EXPECT_TRUE(checked(dlg.GetHwnd(), kIdPagesCurrent));
        click(dlg.GetHwnd(), kIdPrint);
        ASSERT_TRUE(dlg.IsEnded());
        EXPECT_EQ(dlg.GetResult().pages, PrintDialogResult::Pages::Current);
        // Copies and collate were not touched: the result carries their starting values, one copy
        // and no collating.
        EXPECT_EQ(dlg.GetResult().copies, 1);
        EXPECT_FALSE(dlg.GetResult().collate);
    }
    {
        // No current page (an empty preview): the choice is not offered.
        Owner owner;
        PrintDialog dlg(test_printers(), desk_mode(), 0, 0);
        ASSERT_TRUE(dlg.Create(owner.hwnd));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg.GetHwnd(), kIdPagesCurrent)));
        dlg.Cancel();
    }
    {
        Owner owner;
        PrintDialog dlg(test_printers(), desk_mode(), 7, 3);
        ASSERT_TRUE(dlg.Create(owner.hwnd));
        click_row(dlg.GetHwnd(), kIdPrinterList, 0);
        click(dlg.GetHwnd(), kIdApply);
        ASSERT_TRUE(dlg.IsEnded());
        // Apply ends the dialog as Print does and carries the changed mode too. Only the action
        // tells the caller that nothing is to be printed.
        EXPECT_EQ(dlg.GetResult().action, PrintDialogResult::Action::Apply);
        EXPECT_EQ(dlg.GetResult().mode.printer, "Office_Laser");
    }
    {
        // Cancel after changes answers Cancel; Escape does the same.
        for (bool escape : {false, true}) {
            // The printer and the range are both valid, so Print would have accepted them: the
            // Cancel answer comes from the button or from Escape alone. Escape is pressed while
            // the ranges field has the focus.
            Owner owner;
            PrintDialog dlg(test_printers(), desk_mode(), 7, 3);
            ASSERT_TRUE(dlg.Create(owner.hwnd));
            click_row(dlg.GetHwnd(), kIdPrinterList, 0);
            type_into(dlg.GetHwnd(), kIdRangesEdit, u"2");
            if (escape) key(VK_ESCAPE);
            else click(dlg.GetHwnd(), kIdCancel);
            ASSERT_TRUE(dlg.IsEnded());
            EXPECT_EQ(dlg.GetResult().action, PrintDialogResult::Action::Cancel);
        }
    }
}

TEST(PrintDialog, TheFilePrinterAsksForItsFile) {
    Owner owner;
    PrintDialog dlg(test_printers(), desk_mode(), 7, 3);
    ASSERT_TRUE(dlg.Create(owner.hwnd));
    HWND d = dlg.GetHwnd();
    // This click is for the keyboard focus. It lands in the middle of the list, and whichever row
    // it meets, End then moves to the last one, the file printer at row 2.
    click(d, kIdPrinterList);
    key(VK_END);
    EXPECT_EQ(selection(d, kIdPrinterList), 2);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kIdFileEdit)));
    // Two spaces count as no file name, so the dialog refuses them as it would an empty field.
    type_into(d, kIdFileEdit, u"  ");
    click(d, kIdPrint);
    ASSERT_FALSE(dlg.IsEnded());
    EXPECT_EQ(text_of(d, kIdErrorLabel), u"Укажите файл, в который записать PDF.");
    type_into(d, kIdFileEdit, u"/tmp/карта.pdf");
    click(d, kIdPrint);
    ASSERT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.GetResult().mode.printer, platform_print::kFilePrinter);
    // The field holds UTF-16, while the mode carries the path as UTF-8 bytes; the Cyrillic name
    // checks the conversion.
    EXPECT_EQ(dlg.GetResult().mode.file, "/tmp/карта.pdf");
}

// The scripted user of a modal run: the owner's procedure runs it when the
// message posted before the run arrives in the dialog's own loop.
std::function<void()> g_script;

LRESULT scripted_owner_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP && g_script) {
        // The script is taken out of the global before it runs. It pumps messages itself, so
        // another WM_APP could arrive inside it, and with g_script cleared that one goes to the
        // default procedure instead of running the script again. A moved-from std::function has no
        // specified content, hence the explicit null.
        auto script = std::move(g_script);
        g_script = nullptr;
        script();
        return 0;
    }
    return norv_test::white_site_proc(h, m, w, l);
}

TEST(PrintDialog, ModalRunsDisableTheOwnerAndAnswerTheChoice) {
    HWND owner = norv_test::make_site_window(u"PrintDialogsScriptedOwner", scripted_owner_proc, 900, 700);
    {
        PrintDialog dlg(test_printers(), desk_mode(), 7, 3);
        bool owner_disabled = false;
        // Captures locals by reference, which holds because the script runs inside Run(), while
        // they are all alive. The owner's state is noted there and checked afterwards, since Run()
        // enables the owner again before it returns.
        g_script = [&] {
            owner_disabled = !IsWindowEnabled(owner);
            type_into(dlg.GetHwnd(), kIdRangesEdit, u"4");
            key(VK_RETURN);
        };
        // Posted, not sent: SendMessageW would run the script at once, before Run() has put up the
        // dialog. Run() returns only after the dialog ends, so the message has to be queued ahead
        // of it.
        PostMessageW(owner, WM_APP, 0, 0);
        PrintDialogResult r = dlg.Run(owner);
        EXPECT_TRUE(owner_disabled);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(r.action, PrintDialogResult::Action::Print);
        ASSERT_EQ(r.ranges.size(), 1u);
        EXPECT_EQ(r.ranges[0].from, 4);
    }
    {
        PageSetupDialog dlg(test_printers(), desk_mode(), PrinterSettings::kDefaultMargins);
        g_script = [&] { key(VK_ESCAPE); };
        PostMessageW(owner, WM_APP, 0, 0);
        // Here Run() answers a bool, false when the dialog was cancelled, where the print dialog's
        // Run() answers a whole result.
        EXPECT_FALSE(dlg.Run(owner));
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    DestroyWindow(owner);
    pump();
}

TEST(PageSetupDialog, ShowsThePrinterPaperOrientationAndMargins) {
    Owner owner;
    platform_print::device_mode m = desk_mode();
    m.orientation = 2;
    // Margins are in hundredths of a millimetre: 1234 is 12.34 mm. Four different values would
    // show up any two sides being swapped.
    PageSetupDialog dlg(test_printers(), m, RECT{3000, 2000, 1500, 1234});
    ASSERT_TRUE(dlg.Create(owner.hwnd));
    HWND d = dlg.GetHwnd();
    char16_t caption[64] = {};
    GetWindowTextW(d, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"Параметры страницы");
    EXPECT_EQ(selection(d, kIdPrinterList), 1);
    EXPECT_EQ(SendMessageW(GetDlgItem(d, kIdPaperList), kLbGetCount, 0, 0), 2);
    EXPECT_EQ(selection(d, kIdPaperList), 0);
    EXPECT_TRUE(checked(d, kIdLandscape));
    EXPECT_FALSE(checked(d, kIdPortrait));
    // The paper is stored upright, 21000 by 29700; orientation 2, landscape, swaps the sides for
    // the label.
    EXPECT_EQ(text_of(d, kIdPaperSizeLabel), u"297 × 210 мм");
    // Nothing changed: OK answers what it was given.
    click(d, kIdPrint);
    ASSERT_TRUE(dlg.IsEnded());
    // IsEnded() is also true after Cancel; IsAccepted() is what tells OK from it.
    ASSERT_TRUE(dlg.IsAccepted());
    EXPECT_EQ(dlg.GetMode().printer, "Desk_Inkjet");
    EXPECT_EQ(dlg.GetMode().paper, "iso_a4_210x297mm");
    EXPECT_EQ(dlg.GetMode().orientation, 2);
    RECT r = dlg.GetMargins();
    EXPECT_EQ(r.left, 3000);
    EXPECT_EQ(r.top, 2000);
    EXPECT_EQ(r.right, 1500);
    EXPECT_EQ(r.bottom, 1234);
}

TEST(PageSetupDialog, ChangesPrinterPaperOrientationAndMargins) {
    Owner owner;
    PageSetupDialog dlg(test_printers(), desk_mode(), PrinterSettings::kDefaultMargins);
    ASSERT_TRUE(dlg.Create(owner.hwnd));
    HWND d = dlg.GetHwnd();
    click_row(d, kIdPaperList, 1);
    EXPECT_EQ(text_of(d, kIdPaperSizeLabel), u"148 × 210 мм");
    // Another printer without A5: its default paper; back on A4 it stays.
    click_row(d, kIdPrinterList, 0);
    EXPECT_EQ(SendMessageW(GetDlgItem(d, kIdPaperList), kLbGetCount, 0, 0), 3);
    // Row 1 is now counted in the new printer's papers, where it is A3; in the old list the same
    // row was A5.
    click_row(d, kIdPaperList, 1);
    EXPECT_EQ(text_of(d, kIdPaperSizeLabel), u"297 × 420 мм");
    click(d, kIdLandscape);
    EXPECT_EQ(text_of(d, kIdPaperSizeLabel), u"420 × 297 мм");
    type_into(d, kIdMarginLeft, u"20");
    // Both the comma and the point separate decimals: "12,5" becomes 1250 and, below, "7.25"
    // becomes 725. Zero is a valid margin.
    type_into(d, kIdMarginTop, u"12,5");
    type_into(d, kIdMarginRight, u"7.25");
    type_into(d, kIdMarginBottom, u"0");
    click(d, kIdPrint);
    ASSERT_TRUE(dlg.IsAccepted());
    EXPECT_EQ(dlg.GetMode().printer, "Office_Laser");
    EXPECT_EQ(dlg.GetMode().paper, "iso_a3_297x420mm");
    EXPECT_EQ(dlg.GetMode().orientation, 2);
    RECT r = dlg.GetMargins();
    EXPECT_EQ(r.left, 2000);
    EXPECT_EQ(r.top, 1250);
    EXPECT_EQ(r.right, 725);
    EXPECT_EQ(r.bottom, 0);
}

TEST(PageSetupDialog, BadMarginsAreToldAndKeepItOpen) {
    struct Case {
        int field;
        std::u16string text;
        std::u16string told;
    };
    const std::u16string bad = u"Поле задано неверно: укажите его в миллиметрах, например 12,7.";
    // The first five cannot be read as a margin: empty, negative, three decimals where two are the
    // most, two separators, too large. The others are good numbers that leave no room with the
    // opposite margin: 284 at the bottom and 13 at the top make 297, and a sum equal to the sheet
    // is already refused.
    const Case cases[] = {
        {kIdMarginLeft, u"", bad},
        {kIdMarginLeft, u"-3", bad},
        {kIdMarginTop, u"1,234", bad},
        {kIdMarginRight, u"1,2,3", bad},
        {kIdMarginBottom, u"99999", bad},
        {kIdMarginLeft, u"198", u"Поля не оставляют места на листе 210 × 297 мм."},
        {kIdMarginBottom, u"284", u"Поля не оставляют места на листе 210 × 297 мм."},
        // 283,5 becomes 284 mm and 12,7 at the top 13 mm, as the settings
        // keep them: 297 mm, the whole sheet.
        {kIdMarginBottom, u"283,5", u"Поля не оставляют места на листе 210 × 297 мм."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(unicore::to_utf8(c.text));
        Owner owner;
        PageSetupDialog dlg(test_printers(), desk_mode(), PrinterSettings::kDefaultMargins);
        ASSERT_TRUE(dlg.Create(owner.hwnd));
        HWND d = dlg.GetHwnd();
        // For the empty text type_into only selects and deletes, which leaves the field blank.
        type_into(d, c.field, c.text);
        click(d, kIdPrint);
        ASSERT_FALSE(dlg.IsEnded());
        EXPECT_EQ(text_of(d, kIdErrorLabel), c.told);
        // A refused value does not hold the user in the dialog: Cancel ends it with the bad margin
        // still in the field.
        click(d, kIdCancel);
        ASSERT_TRUE(dlg.IsEnded());
        EXPECT_FALSE(dlg.IsAccepted());
    }
}

// The entry points of the city window: the printers the spooler has (none
// here: the test's server answers nothing) and the file printer, the
// settings' printer and margins to start from.
TEST(PrintDialogsEntry, ShowOverTheSettingsAndAnswerTheUsersChoice) {
    // Set before the first dialog is shown, so that the count of one printer below does not depend
    // on the printers of the machine running the test.
    setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    HWND owner = norv_test::make_site_window(u"PrintDialogsScriptedOwner", scripted_owner_proc, 900, 700);
    PrinterSettings settings;
    platform_print::device_mode m;
    m.printer = platform_print::kFilePrinter;
    m.file = "/tmp/out.pdf";
    ASSERT_TRUE(settings.SetDeviceMode(m));
    // Whole millimetres, because the settings round margins to them; the values can then be
    // compared exactly further down.
    ASSERT_TRUE(settings.SetMargins(RECT{3000, 2000, 1500, 2000}));
    // The entry points make their dialogs themselves and hand out no object, so the scripts find
    // the window by its class. The null title matches both the print and the page-setup dialog. It
    // must be called from within a script, when the dialog is up.
    auto dialog = [] { return FindWindowW(u"Norv_PrintDialog", nullptr); };

    g_script = [&] {
        HWND d = dialog();
        EXPECT_EQ(SendMessageW(GetDlgItem(d, kIdPrinterList), kLbGetCount, 0, 0), 1);
        click(d, kIdPagesCurrent);
        click(d, kIdPrint);
    };
    PostMessageW(owner, WM_APP, 0, 0);
    PrintDialogResult r = ShowPrintDialog(owner, settings, 4, 2);
    EXPECT_EQ(r.action, PrintDialogResult::Action::Print);
    EXPECT_EQ(r.pages, PrintDialogResult::Pages::Current);
    EXPECT_EQ(r.mode.printer, platform_print::kFilePrinter);
    EXPECT_EQ(r.mode.file, "/tmp/out.pdf");

    platform_print::device_mode mode;
    // Values no dialog here would answer, so the checks below prove that OK wrote all four sides:
    // the left one typed, 25 mm as 2500, the others from the settings.
    RECT margins{1, 2, 3, 4};
    g_script = [&] {
        HWND d = dialog();
        click(d, kIdLandscape);
        type_into(d, kIdMarginLeft, u"25");
        key(VK_RETURN);
    };
    PostMessageW(owner, WM_APP, 0, 0);
    ASSERT_TRUE(ShowPageSetupDialog(owner, settings, &mode, &margins));
    EXPECT_EQ(mode.printer, platform_print::kFilePrinter);
    EXPECT_EQ(mode.orientation, 2);
    EXPECT_EQ(mode.file, "/tmp/out.pdf");
    EXPECT_EQ(margins.left, 2500);
    EXPECT_EQ(margins.top, 2000);
    EXPECT_EQ(margins.right, 1500);
    EXPECT_EQ(margins.bottom, 2000);
    // What the flow does with it: the settings take it.
    std::string error;
    ASSERT_TRUE(ApplyPageSetup(settings, mode, margins, &error)) << error;
    EXPECT_EQ(settings.GetOrientation(), 2);
    EXPECT_EQ(settings.GetMargins().left, 2500);

    // Cancelled: nothing is written.
    platform_print::device_mode untouched;
    // A marker, not a real paper name: it shows whether a cancelled dialog wrote to its output
    // arguments.
    untouched.paper = "kept";
    RECT kept{1, 2, 3, 4};
    g_script = [&] {
        HWND d = dialog();
        type_into(d, kIdMarginLeft, u"40");
        click(d, kIdCancel);
    };
    PostMessageW(owner, WM_APP, 0, 0);
    EXPECT_FALSE(ShowPageSetupDialog(owner, settings, &untouched, &kept));
    EXPECT_EQ(untouched.paper, "kept");
    EXPECT_EQ(kept.left, 1);
    // Still the 25 mm applied above, not the 40 mm typed before Cancel.
    EXPECT_EQ(settings.GetMargins().left, 2500);
    DestroyWindow(owner);
    pump();
    unsetenv("CUPS_SERVER");
}
