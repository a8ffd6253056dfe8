// The open-city, about and file-save dialogs on a real display (a private Xvfb): what
// the server shows is read back, kept as screenshots among the test
// artefacts and probed; clicks arrive as X events.  Skips when no X server
// starts.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/image/picture.h"
#include "platform/win32/x11_backend.h"
#include "platform/shell/message_box.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "shell/dialogs/about_dialog.h"
#include "shell/dialogs/dialog_window.h"
#include "shell/dialogs/file_save_dialog.h"
#include "shell/dialogs/message_box_window.h"
#include "shell/dialogs/open_base_dialog.h"
#include "tests/shell/dialogs/dialogs_fixture.h"
#include "tests/support/x11_display.h"
#include "tests/support/xvfb.h"
#include "ui/html/external_link.h"

namespace {

using namespace dialogs_test;

norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

// The test's own connection to the server, to read back what it shows.
struct reader {
    Display* d = nullptr;
    reader() { d = XOpenDisplay(xvfb.display().c_str()); }
    ~reader() {
        if (d) XCloseDisplay(d);
    }
    // The window's pixels as the server shows them; empty while unmapped.
    imaging::picture grab(Window w) { return norv_test::x_grab(d, w); }
    void click(Window w, int x, int y) { norv_test::x_click(d, w, x, y); }
};

void pump_some() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    std::this_thread::yield();
}

int count(const imaging::picture& p, uint32_t rgb) {
    int n = 0;
    for (uint32_t v : p.pixels) n += (v & 0xFFFFFF) == rgb;
    return n;
}

class DialogsOnX : public DialogWorld {
protected:
    void SetUp() override {
        // One server for the program: the backend stays connected to it.
        static bool installed = false;
        static bool failed = false;
        if (failed) GTEST_SKIP() << "no X server could be started";
        if (!installed) {
            // The screen of the window system's metrics, so that centred
            // dialogs lie wholly on it.
            if (!xvfb.start(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN))) {
                failed = true;
                GTEST_SKIP() << "no X server could be started";
            }
            std::string error;
            ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
            xvfb.leave_to_clients();
            installed = true;
        }
        DialogWorld::SetUp();
    }
};

TEST_F(DialogsOnX, OpenCityDialogShowsTheCollection) {
    city("prog/omsk-2008.vldat", u"Омск", 39500);
    city("prog/omsk-2007.vldat", u"Омск", 39200);
    city("prog/nsk.vldat", u"Новосибирск", 39400);
    city("prog/tver.vldat", u"Тверь", 39450);
    test_context context;
    NorvShell::OpenBaseDialog dialog(&context);
    ASSERT_TRUE(dialog.Create(nullptr));
    Window xw = win32_x11::x_window_of(dialog.GetHwnd());
    ASSERT_NE(xw, 0u);
    reader r;
    ASSERT_TRUE(r.d);
    imaging::picture shot;
    // Shown once the list's grey row and the button face are on the screen.
    bool shown = norv_test::pump_until(pump_some, [&] {
        shot = r.grab(xw);
        return !shot.empty() && count(shot, 0xE8E8E8) > 1000 &&
               count(shot, 0xECE9D8) + count(shot, 0xD4D0C8) + count(shot, 0xF0F0F0) > 1000;
    });
    EXPECT_TRUE(norv_test::save_artefact(shot, "open_city_dialog.png"));
    ASSERT_TRUE(shown) << shot.width << "x" << shot.height;
    // Two cities on white (the last one's row is grey): three rows.
    EXPECT_GT(count(shot, 0xFFFFFF), 1000);
    // A click on the first city's name opens it.
    ElementHTMLite& view = dialog.List()->View();
    html::element first = view.View().select("a").front();
    RECT link = view.View().element_rect(first);
    POINT p{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    POINT o = dialog.List()->ViewOrigin();
    p.x += o.x;
    p.y += o.y;
    MapWindowPoints(dialog.List()->GetHwnd(), dialog.GetHwnd(), &p, 1);
    r.click(xw, p.x, p.y);
    ASSERT_TRUE(norv_test::pump_until(pump_some, [&] { return dialog.IsEnded(); }));
    EXPECT_EQ(dialog.GetResult(), NorvShell::IDOK);
    EXPECT_EQ(root().requested.size(), 1u);
}

TEST_F(DialogsOnX, AboutDialogShowsProgramAndCity) {
    test_context context;
    auto about = about_omsk(context);
    ASSERT_TRUE(context.ref);
    NorvShell::CAboutDlg& dialog = *about;
    ASSERT_TRUE(dialog.Create(nullptr));
    Window xw = win32_x11::x_window_of(dialog.GetHwnd());
    ASSERT_NE(xw, 0u);
    reader r;
    imaging::picture shot;
    ASSERT_TRUE(norv_test::pump_until(pump_some, [&] {
        shot = r.grab(xw);
        return !shot.empty() && count(shot, 0x2060A0) == 32 * 32;
    }));
    EXPECT_TRUE(norv_test::save_artefact(shot, "about_dialog.png"));
    RECT client;
    GetClientRect(dialog.GetHwnd(), &client);
    EXPECT_EQ(shot.width, client.right);
    EXPECT_EQ(shot.height, client.bottom);
    // Text was drawn (dark pixels beside the icon).
    int dark = 0;
    for (uint32_t v : shot.pixels)
        dark += ((v >> 16) & 0xFF) < 80 && ((v >> 8) & 0xFF) < 80 && (v & 0xFF) < 80;
    EXPECT_GT(dark, 200);
    // The site link, clicked on the display, opens its address once.
    std::vector<std::u16string> opened;
    NorvUtil::SetExternalLinkOpener([&](const std::u16string& u) { opened.push_back(u); });
    html::element site;
    for (const auto& a : dialog.View().View().select("a"))
        if (a.attribute("href") == u"open_velmap_site") site = a;
    ASSERT_TRUE(site);
    RECT link = dialog.View().View().element_rect(site);
    r.click(xw, (link.left + link.right) / 2, (link.top + link.bottom) / 2);
    EXPECT_TRUE(norv_test::pump_until(pump_some, [&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"https://www.velloran.example/"}));
    EXPECT_TRUE(dialog.IsRunning());
    NorvUtil::SetExternalLinkOpener(nullptr);
    dialog.EndDialog(1);
}

// The save dialog as the user meets it: the folder's file as a link, a
// click on it puts its name into the field (drawn there on the server),
// "Сохранить" clicked on the display chooses the name typed with the default
// extension.
TEST_F(DialogsOnX, FileSaveDialogTakesAClickedNameAndSaves) {
    const std::string base = dir_ / "save";
    std::filesystem::create_directories(base);
    { std::ofstream(base + "/old.kmz") << "x"; }
    NorvShell::FileSaveRequest request;
    request.filter = u"KMZ Files (*.kmz)|*.kmz|";
    request.default_extension = u"kmz";
    request.initial_folder = unicore::from_utf8(base);
    NorvShell::FileSaveDialog dialog(request);
    ASSERT_TRUE(dialog.Create(nullptr));
    Window xw = win32_x11::x_window_of(dialog.GetHwnd());
    ASSERT_NE(xw, 0u);
    reader r;
    ASSERT_TRUE(r.d);
    HWND field = dialog.NameEdit().GetSafeHwnd();
    RECT fr{};
    GetClientRect(field, &fr);
    MapWindowPoints(field, dialog.GetHwnd(), reinterpret_cast<POINT*>(&fr), 2);
    // Dark pixels inside the field's white, away from its edges.
    auto text_in_field = [&](const imaging::picture& shot) {
        int dark = 0;
        for (int y = fr.top + 3; y < fr.bottom - 3; ++y)
            for (int x = fr.left + 3; x < fr.right - 3; ++x) {
                const uint32_t v = shot.at(x, y);
                dark += ((v >> 16) & 0xFF) < 100 && ((v >> 8) & 0xFF) < 100 && (v & 0xFF) < 100;
            }
        return dark;
    };
    imaging::picture shot;
    ASSERT_TRUE(norv_test::pump_until(pump_some, [&] {
        shot = r.grab(xw);
        return !shot.empty() && count(shot, 0xFFFFFF) > 1000;
    }));
    EXPECT_EQ(text_in_field(shot), 0);  // the field starts empty
    // The file's link, clicked on the display.
    ElementHTMLite& view = dialog.List()->View();
    html::element file;
    for (const auto& a : view.View().select("a"))
        if (a.attribute("href") == u"file:0") file = a;
    ASSERT_TRUE(file);
    RECT link = view.View().element_rect(file);
    POINT p{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    POINT o = dialog.List()->ViewOrigin();
    p.x += o.x;
    p.y += o.y;
    MapWindowPoints(dialog.List()->GetHwnd(), dialog.GetHwnd(), &p, 1);
    r.click(xw, p.x, p.y);
    ASSERT_TRUE(norv_test::pump_until(pump_some, [&] { return dialog.NameEdit().GetText() == u"old.kmz"; }));
    const bool drawn = norv_test::pump_until(pump_some, [&] {
        shot = r.grab(xw);
        return !shot.empty() && text_in_field(shot) > 20;
    });
    EXPECT_TRUE(norv_test::save_artefact(shot, "file_save_dialog.png"));
    ASSERT_TRUE(drawn) << "the name is not drawn in the field";
    EXPECT_TRUE(dialog.IsRunning());
    // Another name, and "Сохранить" clicked on the display.
    dialog.NameEdit().SetText(u"backup");
    HWND save = GetDlgItem(dialog.GetHwnd(), NorvShell::FileSaveDialog::kSave);
    RECT sr{};
    GetClientRect(save, &sr);
    MapWindowPoints(save, dialog.GetHwnd(), reinterpret_cast<POINT*>(&sr), 2);
    r.click(xw, (sr.left + sr.right) / 2, (sr.top + sr.bottom) / 2);
    ASSERT_TRUE(norv_test::pump_until(pump_some, [&] { return dialog.IsEnded(); }));
    EXPECT_EQ(dialog.GetResult(), NorvShell::IDOK);
    EXPECT_EQ(dialog.Chosen(), unicore::from_utf8(base + "/backup.kmz"));
}

}  // namespace

// A message box as the user meets it: a window on the server with the
// box's text (the server's pixels of it are those of the text drawn in the
// dialog font), answered by a click on a button, by Enter (the default
// button) and by Esc (Cancel where there is one, nothing where there is
// none), modal over its owner.
TEST_F(DialogsOnX, AMessageBoxIsShownAndAnswered) {
    NorvShell::InstallMessageBoxWindows();
    reader r;
    ASSERT_NE(r.d, nullptr);
    enum class act { click, enter, escape, escape_then_click_yes, close };
    const struct {
        const char* what;
        unsigned flags;
        act how;
        int button;  // the button clicked
        int answer;
    } rows[] = {
        {"a question, No clicked", platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, act::click,
         platform::IDNO, platform::IDNO},
        {"Enter on the second default", platform::MB_YESNO | platform::MB_DEFBUTTON2 |
                                            platform::MB_ICONWARNING,
         act::enter, 0, platform::IDNO},
        {"Esc with Cancel", platform::MB_OKCANCEL | platform::MB_ICONERROR, act::escape, 0,
         platform::IDCANCEL},
        {"Esc without Cancel, then Yes", platform::MB_YESNO, act::escape_then_click_yes,
         platform::IDYES, platform::IDYES},
        {"closed by the window manager", platform::MB_OK | platform::MB_ICONINFORMATION,
         act::close, 0, platform::IDOK},
        {"Retry clicked", platform::MB_RETRYCANCEL | platform::MB_ICONERROR, act::click,
         platform::IDRETRY, platform::IDRETRY},
    };
    // The owner: a window of the test's thread, disabled while its box is up.
    WNDCLASSW wc{};
    wc.lpszClassName = u"NorvTestBoxOwner";
    wc.lpfnWndProc = DefWindowProcW;
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, u"NorvTestBoxOwner", u"Владелец", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string caption = "Веллоран " + std::to_string(++n);
        const std::string text =
            "Файл города повреждён и не может быть открыт. Выберите другой город или "
            "загрузите файл заново.\nПродолжить работу?";
        std::atomic<int> answer{-1};
        std::atomic<DWORD> thread{0};
        HWND box = nullptr;
        std::thread asker([&] {
            thread = GetCurrentThreadId();
            answer = platform::message_box(caption, text, row.flags);
        });
        // The box on the server, by its caption.
        Window xw = 0;
        bool up = norv_test::pump_until(pump_some, [&] {
            for (auto& [w, name] : norv_test::x_shown_windows(r.d))
                if (name == caption) xw = w;
            if (!xw || !thread) return false;
            EnumThreadWindows(
                thread,
                [](HWND w, LPARAM p) -> BOOL {
                    if (IsWindowVisible(w)) *reinterpret_cast<HWND*>(p) = w;
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&box));
            return box != nullptr;
        });
        ASSERT_TRUE(up) << "no box on the server";
        // Its buttons, in order, with their captions.
        std::vector<int> ids;
        EnumChildWindows(
            box,
            [](HWND c, LPARAM p) -> BOOL {
                reinterpret_cast<std::vector<int>*>(p)->push_back(GetDlgCtrlID(c));
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&ids));
        EXPECT_EQ(ids, platform::message_box_buttons(row.flags));
        // Its text as the server shows it: the lines drawn in the dialog
        // font on the dialog's face.
        RECT tr{};
        std::vector<std::u16string> lines;
        ASSERT_TRUE(NorvShell::MessageBoxTextLayout(box, &tr, &lines));
        EXPECT_GE(lines.size(), 3u);  // broken, and at the line feed
        const int w = tr.right - tr.left, h = tr.bottom - tr.top;
        HDC mem = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(mem, w, h);
        HGDIOBJ old_bmp = SelectObject(mem, bmp);
        RECT all{0, 0, w, h};
        FillRect(mem, &all, GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ old_font = SelectObject(mem, NorvShell::DialogWindow::DialogFont());
        SetBkMode(mem, TRANSPARENT);
        SetTextColor(mem, GetSysColor(COLOR_WINDOWTEXT));
        const int line_height = h / static_cast<int>(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            RECT lr{0, static_cast<int>(i) * line_height, w + 1,
                    static_cast<int>(i + 1) * line_height};
            DrawTextW(mem, lines[i].c_str(), static_cast<int>(lines[i].size()), &lr,
                      DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        }
        int ink = 0, differ = 0;
        imaging::picture shot;
        norv_test::pump_until(pump_some, [&] {
            shot = r.grab(xw);
            if (shot.width < tr.right || shot.height < tr.bottom) return false;
            ink = differ = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    COLORREF c = GetPixel(mem, x, y);
                    uint32_t want = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
                    uint32_t got = shot.at(tr.left + x, tr.top + y) & 0xFFFFFF;
                    ink += ((want >> 8) & 0xFF) < 100;
                    differ += want != got;
                }
            return differ == 0;
        });
        SelectObject(mem, old_font);
        SelectObject(mem, old_bmp);
        DeleteObject(bmp);
        DeleteDC(mem);
        EXPECT_GT(ink, 200) << "no text drawn";
        EXPECT_EQ(differ, 0) << "the server does not show the box's text";
        if (n == 1) norv_test::save_artefact(shot, "message-box-question.png");
        auto click = [&](int id) {
            HWND b = GetDlgItem(box, id);
            ASSERT_NE(b, nullptr);
            RECT br;
            GetWindowRect(b, &br);
            POINT at{(br.left + br.right) / 2, (br.top + br.bottom) / 2};
            ScreenToClient(box, &at);
            r.click(xw, at.x, at.y);
        };
        switch (row.how) {
            case act::click:
                click(row.button);
                break;
            case act::enter:
                norv_test::x_key(r.d, xw, XK_Return);
                break;
            case act::escape:
                norv_test::x_key(r.d, xw, XK_Escape);
                break;
            case act::escape_then_click_yes:
                norv_test::x_key(r.d, xw, XK_Escape);
                // Still up after the key has been taken.
                for (int i = 0; i < 50; ++i) pump_some();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                EXPECT_EQ(answer.load(), -1);
                click(row.button);
                break;
            case act::close:
                norv_test::x_close(r.d, xw);
                break;
        }
        EXPECT_TRUE(norv_test::pump_until(pump_some, [&] { return answer.load() != -1; }));
        asker.join();
        EXPECT_EQ(answer.load(), row.answer);
        EXPECT_FALSE(IsWindow(box));
    }
    // Modal over its owner, on the owner's thread: while the box is up the
    // owner is disabled; a timer of the thread (it runs in the box's loop)
    // looks and answers with Enter.
    std::atomic<int> answer{-1};
    static std::function<void()>* tick = nullptr;
    bool checked = false, owner_disabled = false;
    HWND seen_box = nullptr;
    std::function<void()> look = [&] {
        if (checked) return;
        HWND active = GetActiveWindow();
        if (active && active != owner && NorvShell::MessageBoxTextLayout(active, nullptr, nullptr)) {
            seen_box = active;
            owner_disabled = !IsWindowEnabled(owner);
            checked = true;
            PostMessageW(active, WM_KEYDOWN, VK_RETURN, 0);
        }
    };
    tick = &look;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        if (tick) (*tick)();
    });
    answer = platform::message_box("Владелец", "Текст", platform::MB_OKCANCEL, owner);
    tick = nullptr;
    KillTimer(nullptr, timer);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(owner_disabled);
    EXPECT_EQ(answer.load(), platform::IDOK);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(seen_box));
    DestroyWindow(owner);
    NorvShell::UninstallMessageBoxWindows();
}
