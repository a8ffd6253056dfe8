// The print preview as a user drives it, on the demo city in the city
// window on the X11 backend under a private Xvfb: the first letters of a
// name typed into the ribbon's name field by xdotool and Enter, the print
// button of the tools tab, "Следующая страница" twice to page 3, the
// orientation's menu to landscape, the cards' context menu to one column,
// the comment panel with a comment of two lines, and "Напечатать" with the
// print dialog's "Печать" into the PDF-file printer.  What the server shows
// is read back at each step and kept as screenshots; the PDF is read back
// with pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "directory/directory_collection.h"
#include "platform/print/print_system.h"
#include "platform/toolkit/command_bar.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "print/print_dialogs.h"
#include "print/print_element.h"
#include "print/print_layout.h"
#include "print/print_preview.h"
#include "print/print_service.h"
#include "print/printer_settings.h"
#include "search/main_search_group.h"
#include "shell/city/base_view_first_pane.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/city_window_context.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "tests/support/xvfb.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_group.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "util/utf8.h"

// Last: Xlib's macros would change the names above.
#include "tests/support/x11_display.h"
#include "tests/support/x11_keymap.h"

extern char** environ;

using namespace citywindow_test;

namespace {

norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

bool have_tool(const char* path) { return access(path, X_OK) == 0; }

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

// A step run on a timer of the window thread, also inside the modal loops
// of menus and dialogs; it runs until it says it is done.
std::function<bool()> pending_step;
constexpr UINT_PTR kStepTimer = 7;

LRESULT driver_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TIMER && w == kStepTimer) {
        if (pending_step && pending_step()) {
            KillTimer(h, kStepTimer);
            pending_step = nullptr;
        }
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

class PrintPreviewOnX11 : public city_window_fixture {
protected:
    void SetUp() override {
        if (!have_tool("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
        if (!have_tool("/usr/bin/pdfinfo") || !have_tool("/usr/bin/pdftotext"))
            GTEST_SKIP() << "poppler-utils are not installed";
        if (!xvfb.start(1280, 1024)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
        std::string error;
        ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
        xvfb.leave_to_clients();
        city_window_fixture::SetUp();
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = driver_proc;
        wc.lpszClassName = u"PreviewX11Driver";
        RegisterClassExW(&wc);
        driver = CreateWindowExW(0, u"PreviewX11Driver", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    void TearDown() override {
        pending_step = nullptr;
        if (driver) DestroyWindow(driver);
        if (x) XCloseDisplay(x);
        city_window_fixture::TearDown();
    }
    // Runs xdotool on the private server; pumping the window's messages
    // while it runs, unless called from inside a step.
    bool xdotool(std::vector<std::string> args, bool pumping = true) {
        std::vector<char*> argv;
        std::string program = "/usr/bin/xdotool";
        argv.push_back(program.data());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) vars.push_back(*e);
        vars.push_back("DISPLAY=" + xvfb.display());
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
            return false;
        int status = 0;
        if (!pumping) {
            waitpid(pid, &status, 0);
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        bool ended = norv_test::pump_until([this] { pump(); }, [&] {
            return waitpid(pid, &status, WNOHANG) == pid;
        });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        pump();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    bool type(const std::u16string& text) {
        norv_test::x_map_letters(x, text);
        pump();
        return xdotool({"type", "--delay", "60", unicore::to_utf8(text)});
    }
    // A click (button 1, or 3) at a point of the frame's client area.
    bool click(POINT at, int button = 1) {
        return xdotool({"mousemove", "--window", frame_x(), std::to_string(at.x), std::to_string(at.y),
                        "click", std::to_string(button)});
    }
    std::string frame_x() const { return std::to_string(win32_x11::x_window_of(frame_window())); }
    // The middle of a ribbon control in the frame's client area.
    POINT control_point(CXTPControl* c) const {
        RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
        const RECT& r = c->GetRect();
        return POINT{bar.left + (r.left + r.right) / 2, bar.top + (r.top + r.bottom) / 2};
    }
    // The arrow part of a big split button (below its caption).
    POINT arrow_point(CXTPControl* c) const {
        RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
        const RECT& r = c->GetRect();
        return POINT{bar.left + (r.left + r.right) / 2, bar.top + r.bottom - 6};
    }
    CXTPControl* preview_control(const std::u16string& group, const std::u16string& caption) const {
        NorvRibbonTab* tab = ribbon()->FindTab(u"Norv.PrintPreviewTab");
        NorvRibbonGroup* g = tab ? tab->FindGroup(group) : nullptr;
        if (!g) return nullptr;
        for (int i = 0; i < g->GetControls()->GetCount(); ++i)
            if (g->GetControls()->GetAt(i)->GetCaption() == caption) return g->GetControls()->GetAt(i);
        return nullptr;
    }
    // Runs the step on the timer from now on.
    void on_timer(std::function<bool()> step) {
        pending_step = std::move(step);
        SetTimer(driver, kStepTimer, 50, nullptr);
    }
    // The menu being tracked (its first level holds the capture), or null.
    HWND tracked_menu() const {
        HWND c = GetCapture();
        if (!c || c == frame_window() || IsChild(frame_window(), c)) return nullptr;
        return c;
    }
    imaging::picture shot() {
        pump();
        return norv_test::x_grab(x, win32_x11::x_window_of(frame_window()));
    }
    void save_screenshot(const std::string& name) {
        imaging::picture s = shot();
        if (s.width) norv_test::save_artefact(s, name);
    }
    // The page as the server shows it equals what the view drew last.
    bool page_shown(NorvPrint::NorvPrintPreviewView* pv, imaging::picture* out) {
        RECT page = pv->GetPageRect();
        const RECT at = rect_in_frame(pv->GetSafeHwnd());
        OffsetRect(&page, at.left, at.top);
        return norv_test::pump_until([this] { pump(); }, [&] {
            *out = shot();
            if (out->width <= page.right + 4) return false;
            // White sheet in the margins, grey desk left of it, the shadow.
            return (out->at(page.left + 3, page.top + 3) & 0xFFFFFF) == 0xFFFFFF &&
                   (out->at(page.left - 5, (page.top + page.bottom) / 2) & 0xFFFFFF) == 0xA0A0A0 &&
                   (out->at(page.right + 2, page.bottom + 2) & 0xFFFFFF) == 0x606060;
        });
    }
    Display* x = nullptr;
    HWND driver = nullptr;
};

// The share of sampled pixels in which two pictures of a rectangle differ.
double differing(const imaging::picture& a, const imaging::picture& b, RECT r) {
    int n = 0, d = 0;
    for (int y = r.top; y < r.bottom; y += 3)
        for (int xx = r.left; xx < r.right; xx += 3) {
            ++n;
            d += (a.at(xx, y) & 0xFFFFFF) != (b.at(xx, y) & 0xFFFFFF);
        }
    return n ? double(d) / n : 0;
}

TEST_F(PrintPreviewOnX11, ASearchPrintedFromThePreviewWithItsOrientationColumnsAndComment) {
    std::filesystem::copy_file(NORV_DEMO_CITY, dir / "city.vldat",
                               std::filesystem::copy_options::overwrite_existing);
    open({}, 1200, 900, false);
    // The printer the user prints on: the PDF-file printer, A4 portrait.
    NorvPrint::PrinterSettings& settings = NorvPrint::PrinterSettings::Get();
    const platform_print::device_mode saved = settings.GetDeviceMode();
    const RECT saved_margins = settings.GetMargins();
    const std::string pdf = dir / "preview.pdf";
    platform_print::device_mode m;
    m.printer = platform_print::kFilePrinter;
    m.paper = "iso_a4_210x297mm";
    m.orientation = 1;
    m.file = pdf;
    ASSERT_TRUE(settings.SetDeviceMode(m));
    settings.SetMargins(NorvPrint::PrinterSettings::kDefaultMargins);

    // 1. The search: "Магаз" typed into the name field, Enter.
    NorvRibbonTab* search_tab = ribbon()->FindTab(u"Norv.SearchTab");
    ASSERT_NE(search_tab, nullptr);
    auto* group = dynamic_cast<NorvSearch::NorvMainSearchRibbonGroup*>(search_tab->FindGroup(u"Norv.Search.Main"));
    ASSERT_NE(group, nullptr);
    auto* name = dynamic_cast<NorvSearch::MainSearchOrgname*>(
        group->GetControls()->FindControl(NorvSearch::NorvMainSearchRibbonGroup::kOrgName));
    ASSERT_NE(name, nullptr);
    RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
    RECT edit = name->GetEditRect();
    ASSERT_TRUE(click(POINT{bar.left + (edit.left + edit.right) / 2, bar.top + (edit.top + edit.bottom) / 2}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return name->HasFocus(); }));
    ASSERT_TRUE(type(u"Магаз"));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return name->GetEditText() == u"Магаз"; }));
    NorvDirectory::DirectoryCollection* pane = window_context()->GetDirectoryCollection();
    ASSERT_NE(pane, nullptr);
    const size_t before = pane->GetHistory().GetCount();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); },
                                      [&] { return pane->GetHistory().GetCount() > before; }));
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Основной поиск: Название: Магаз");
    save_screenshot("print-preview-x11-1-searched.png");

    // 2. The tools tab, its print button: the preview of page 1.
    NorvRibbonTab* tools = ribbon()->FindTab(u"Norv.ToolsTab");
    ASSERT_NE(tools, nullptr);
    const RECT& tools_header = tools->GetRect();
    ASSERT_TRUE(click(POINT{bar.left + (tools_header.left + tools_header.right) / 2,
                            bar.top + (tools_header.top + tools_header.bottom) / 2}));
    CXTPControl* print = ribbon()->GetPrintMenuControl();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return print->IsVisible(); }));
    ASSERT_TRUE(click(control_point(print)));
    NorvPrint::NorvPrintPreview* preview = frame()->GetFirstPane()->GetPrintPreview();
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] {
        return preview && preview->GetPreviewView() && preview->GetPreviewView()->HasPage();
    }));
    NorvPrint::NorvPrintPreviewView* pv = preview->GetPreviewView();
    const int pages = pv->GetPageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(pv->GetCurrentPage(), 1);
    imaging::picture page1;
    ASSERT_TRUE(page_shown(pv, &page1));
    norv_test::save_artefact(page1, "print-preview-x11-2-page1.png");

    // 3. "Следующая страница" twice: page 3, another picture on the sheet.
    CXTPControl* next = preview_control(u"Norv.PrintPreview.Navigate", u"Следующая страница");
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(click(control_point(next)));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return pv->GetCurrentPage() == 2; }));
    ASSERT_TRUE(click(control_point(next)));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return pv->GetCurrentPage() == 3; }));
    imaging::picture page3;
    ASSERT_TRUE(page_shown(pv, &page3));
    RECT sheet = pv->GetPageRect();
    const RECT at = rect_in_frame(pv->GetSafeHwnd());
    OffsetRect(&sheet, at.left, at.top);
    EXPECT_GT(differing(page1, page3, sheet), 0.02);
    norv_test::save_artefact(page3, "print-preview-x11-3-page3.png");

    // 4. "Ориентация", its menu's second item "Горизонтальная": a landscape
    // sheet on the screen.
    CXTPControl* orientation = preview_control(u"Norv.PrintPreview.PageParams", u"Ориентация");
    ASSERT_NE(orientation, nullptr);
    ASSERT_TRUE(click(arrow_point(orientation)));
    // The ribbon's pop-up opens under the button; Down, Down, Enter.
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] {
        return orientation->GetCommandBar() && orientation->GetCommandBar()->IsDroppedDown();
    }));
    {
        imaging::picture screen = norv_test::x_grab(x, DefaultRootWindow(x));
        if (screen.width) norv_test::save_artefact(screen, "print-preview-x11-4-orientation-menu.png");
    }
    ASSERT_TRUE(xdotool({"key", "Down", "Down", "Return"}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return settings.GetOrientation() == 2; }));
    EXPECT_GT(pv->GetSheetSize().cx, pv->GetSheetSize().cy);
    imaging::picture landscape;
    ASSERT_TRUE(page_shown(pv, &landscape));
    RECT wide = pv->GetPageRect();
    EXPECT_GT(wide.right - wide.left, wide.bottom - wide.top);
    norv_test::save_artefact(landscape, "print-preview-x11-4-landscape.png");

    // 5. A right click on the cards: "1 столбец" lays them out again.
    NorvPrint::PrintService* service = window_context()->GetPrintService();
    NorvPrint::PrintElementTree& tree = service->GetTree();
    auto cards = std::dynamic_pointer_cast<NorvPrint::PrintElementAndJobWithColumnLayoutImpl>(
        tree.GetElement(tree.DirectoryIndex()));
    ASSERT_TRUE(cards);
    auto layout = service->GetDrawer().GetRoot()->GetLayoutInt()->GetTaskLayout();
    const int current = pv->GetCurrentPage();
    ASSERT_GT(layout->GetPieceCount(cards.get(), current), 0);
    ASSERT_GE(cards->GetColumnCount(), 2);
    RECT piece = layout->GetPieceSourceRect(cards.get(), current, 0);
    POINT in_cards = pv->SheetToClient(POINT{(piece.left + piece.right) / 2, (piece.top + piece.bottom) / 2});
    on_timer([&] {
        HWND menu = tracked_menu();
        if (!menu) return false;
        imaging::picture s = norv_test::x_grab(x, win32_x11::x_window_of(menu));
        if (s.width) norv_test::save_artefact(s, "print-preview-x11-5-columns-menu.png");
        xdotool({"key", "Down", "Return"}, false);
        return true;
    });
    ASSERT_TRUE(click(POINT{at.left + in_cards.x, at.top + in_cards.y}, 3));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return cards->GetColumnCount() == 1; }));
    EXPECT_TRUE(cards->IsManualColumns());
    imaging::picture one_column;
    ASSERT_TRUE(page_shown(pv, &one_column));
    norv_test::save_artefact(one_column, "print-preview-x11-5-one-column.png");

    // 6. "Комментарий": the panel; two lines typed, "Установить".
    CXTPControl* comment = preview_control(u"Norv.PrintPreview.Areas", u"Комментарий");
    ASSERT_NE(comment, nullptr);
    ASSERT_TRUE(click(control_point(comment)));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return preview->IsCommentWindowVisible(); }));
    NorvPrint::NorvPrintPreviewComments* panel = preview->GetComments();
    ASSERT_NE(panel, nullptr);
    const RECT pr = rect_in_frame(panel->GetSafeHwnd());
    const RECT field = panel->GetEditRect();
    ASSERT_TRUE(click(POINT{pr.left + (field.left + field.right) / 2, pr.top + (field.top + field.bottom) / 2}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return panel->GetEdit().HasFocus(); }));
    ASSERT_TRUE(type(u"Встреча у входа"));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(type(u"в 10:00"));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] {
        return panel->GetEdit().GetText() == u"Встреча у входа\nв 10:00";
    })) << unicore::to_utf8(panel->GetEdit().GetText());
    const RECT set = panel->GetButtonRect(NorvPrint::NorvPrintPreviewComments::kSet);
    ASSERT_TRUE(click(POINT{pr.left + (set.left + set.right) / 2, pr.top + (set.top + set.bottom) / 2}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return service->GetComment().HasComment(); }));
    EXPECT_EQ(service->GetComment().GetCommentText(), u"Встреча у входа\r\nв 10:00");
    // The panel as the server shows it: its picture left of the field, the
    // typed lines in the field (ink on white).
    imaging::picture with_comment = shot();
    RECT pic = panel->GetPictureRect();
    OffsetRect(&pic, pr.left, pr.top);
    int drawn = 0, ink = 0;
    for (int yy = pic.top; yy < pic.bottom; ++yy)
        for (int xx = pic.left; xx < pic.right; ++xx) drawn += (with_comment.at(xx, yy) & 0xFFFFFF) != 0xF2F6EE;
    EXPECT_GT(drawn, 48 * 48 / 4);
    RECT typed = field;
    OffsetRect(&typed, pr.left, pr.top);
    for (int yy = typed.top + 2; yy < typed.top + 2 + 2 * panel->GetEdit().GetLineHeight(); ++yy)
        for (int xx = typed.left + 2; xx < typed.left + 150; ++xx) ink += (with_comment.at(xx, yy) & 0xFF) < 0x60;
    EXPECT_GT(ink, 100);
    norv_test::save_artefact(with_comment, "print-preview-x11-6-comment.png");

    // 7. "Напечатать", then "Печать" of the print dialog: every page into
    // the PDF file.
    CXTPControl* print_now = preview_control(u"Norv.PrintPreview.Print", u"Напечатать");
    ASSERT_NE(print_now, nullptr);
    bool dialog_seen = false;
    on_timer([&] {
        HWND dialog = GetActiveWindow();
        if (!dialog || dialog == frame_window() || !GetDlgItem(dialog, NorvPrint::kIdPrint)) return false;
        dialog_seen = true;
        imaging::picture s = norv_test::x_grab(x, win32_x11::x_window_of(dialog));
        if (s.width) norv_test::save_artefact(s, "print-preview-x11-7-print-dialog.png");
        RECT b;
        GetWindowRect(GetDlgItem(dialog, NorvPrint::kIdPrint), &b);
        xdotool({"mousemove", std::to_string((b.left + b.right) / 2), std::to_string((b.top + b.bottom) / 2),
                 "click", "1"},
                false);
        return true;
    });
    const int printed_pages = pv->GetPageCount();
    ASSERT_TRUE(click(control_point(print_now)));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] {
        return dialog_seen && std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 1000;
    }));
    const std::string info = run("pdfinfo " + pdf);
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
    const size_t at_pages = info.find("Pages:");
    ASSERT_NE(at_pages, std::string::npos);
    EXPECT_EQ(std::stoi(info.substr(at_pages + 6)), printed_pages) << info;
    EXPECT_NE(info.find("841.89 x 595.276 pts (A4)"), std::string::npos) << info;  // landscape
    const std::string text = run("pdftotext -enc UTF-8 " + pdf + " -");
    EXPECT_NE(text.find("Встреча у входа"), std::string::npos);
    EXPECT_NE(text.find("в 10:00"), std::string::npos);
    save_screenshot("print-preview-x11-8-printed.png");
    settings.SetDeviceMode(saved);
    settings.SetMargins(saved_margins);
}

}  // namespace
