// What a user sees of the result grid: a page of HTML cards in a window of
// the X11 backend under a private Xvfb, its pixels read back from the
// server after each step (a screenshot per step kept as a test artefact),
// scrolled by the wheel and by the scroll bar; a copied card pasted by
// another X client as text/html and UTF8_STRING.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "directory/grid_menu.h"
#include "tests/directory_grid/grid_fixture.h"
#include "tests/support/x11_screen.h"
#include "util/text.h"

using namespace grid_test;

namespace {

constexpr uint32_t kTracked = 0x0000C8;  // the title colour of card 2 only

// Card n: a title (card 2's in its own colour), a line of text, a link.
std::u16string card_html(int n) {
    const std::u16string colour = n == 2 ? u"#0000c8" : u"#b40000";
    return u"<div style=\"height:60px\"><div style=\"font-size:16px;font-weight:bold;color:" +
           colour + u"\">Карточка " + unicore::decimal_text(n) + u"</div><div>ул. Ленина, " +
           unicore::decimal_text(n) + u" <a href=\"org:" + unicore::decimal_text(n) +
           u"\">сайт</a></div></div>";
}

// The first row of the grid's area where the tracked colour shows, -1 when
// it shows nowhere.
int tracked_row(const imaging::picture& p, int width) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < width; ++x)
            if (norv_test::rgb_at(p, x, y) == kTracked) return y;
    return -1;
}

// Another program on the same server pasting the CLIPBOARD selection.
struct other_client {
    Display* d = nullptr;
    Window w = 0;
    Atom clipboard, utf8, html, property;
    other_client() {
        d = XOpenDisplay(norv_test::x11_test_server().display().c_str());
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom(d, "CLIPBOARD", False);
        utf8 = XInternAtom(d, "UTF8_STRING", False);
        html = XInternAtom(d, "text/html", False);
        property = XInternAtom(d, "GRID_PASTE", False);
    }
    ~other_client() { XCloseDisplay(d); }
    bool paste(Atom target, std::string* out) {
        XConvertSelection(d, clipboard, target, property, w, CurrentTime);
        XFlush(d);
        auto until = std::chrono::steady_clock::now() + norv_test::kGenerousWait;
        while (std::chrono::steady_clock::now() < until) {
            XEvent ev;
            if (!XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (ev.xselection.property == 0) return false;
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &n, &after, &data);
            if (format == 8 && out) out->assign(reinterpret_cast<char*>(data), n);
            if (data) XFree(data);
            return true;
        }
        return false;
    }
};

struct copier : com_object<copier, NorvCore::IDirectoryClipboardViewCellController> {
    HRESULT MakeClipboardContentText(BSTR* out) override {
        *out = bstr_from(u"Аптека «Здоровье»\r\nул. Ленина, 5");
        return S_OK;
    }
    HRESULT MakeClipboardContentHTML(BSTR* out) override {
        *out = bstr_from(u"<b>Аптека «Здоровье»</b><br>ул. Ленина, 5");
        return S_OK;
    }
};

class GridOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!norv_test::start_x11_backend())
            GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    }
};

TEST_F(GridOnX11, CardsAreDrawnAndScrolledByTheWheelAndTheScrollBar) {
    grid_window w(417, 300);
    w.context.animation.value = false;
    std::vector<card_ptr> cards;
    for (int i = 0; i < 30; ++i) cards.push_back(make_card(card_html(i)));
    w.show(cards);
    norv_test::server_pixels server;
    const int cells = w.grid->GetClientWidth();
    imaging::picture shot;
    auto shows = [&](int row) {
        return norv_test::pump_until([&] { w.pump(); },
                                     [&] {
                                         shot = server.grab(w.top);
                                         return !shot.empty() && tracked_row(shot, cells) == row;
                                     });
    };
    // Card 2 starts 120 pixels down; its title's first row a little below.
    ASSERT_TRUE(norv_test::pump_until([&] { w.pump(); },
                                      [&] {
                                          shot = server.grab(w.top);
                                          return !shot.empty() && tracked_row(shot, cells) >= 120;
                                      }));
    const int start = tracked_row(shot, cells);
    EXPECT_LT(start, 140);
    norv_test::save_artefact(shot, "grid_x11_1_start.png");
    // The rows' zebra: row 1 (60..119) grey at its right edge.
    EXPECT_EQ(norv_test::rgb_at(shot, cells - 3, 90), 0xEDEDEDu);
    EXPECT_EQ(norv_test::rgb_at(shot, cells - 3, 30), 0xFFFFFFu);
    w.idle_until_measured();
    ASSERT_EQ(w.grid->GetContentHeight(), 1800);
    const int line = w.grid->GetLineStep();
    // A click in the grid gives it the keyboard focus; the wheel goes there.
    Display* x = XOpenDisplay(norv_test::x11_test_server().display().c_str());
    ASSERT_NE(x, nullptr);
    const Window xw = win32_x11::x_window_of(w.top);
    norv_test::x_click(x, xw, 300, 290);
    ASSERT_TRUE(norv_test::pump_until([&] { w.pump(); }, [&] { return GetFocus() == w.hwnd(); }));
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent ev{};
        ev.xbutton.type = type;
        ev.xbutton.window = xw;
        ev.xbutton.button = Button5;
        ev.xbutton.x = 200;
        ev.xbutton.y = 150;
        ev.xbutton.same_screen = True;
        XSendEvent(x, xw, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    }
    XFlush(x);
    // Three lines up the screen.
    EXPECT_TRUE(shows(start - 3 * line));
    EXPECT_EQ(w.grid->GetScrollY(), 3 * line);
    norv_test::save_artefact(shot, "grid_x11_2_wheel.png");
    // The scroll bar's lower arrow: one line more.
    norv_test::x_click(x, xw, cells + 8, 295);
    EXPECT_TRUE(shows(start - 4 * line));
    EXPECT_EQ(w.grid->GetScrollY(), 4 * line);
    norv_test::save_artefact(shot, "grid_x11_3_arrow.png");
    // The track below the thumb: a page; card 2 is gone from the view.
    norv_test::x_click(x, xw, cells + 8, 250);
    EXPECT_TRUE(shows(-1));
    EXPECT_EQ(w.grid->GetScrollY(), 4 * line + w.grid->GetPageStep());
    norv_test::save_artefact(shot, "grid_x11_4_page.png");
    // Back to the top by the upper arrow, line by line: card 2 where it was.
    for (int i = 0; i < 40 && w.grid->GetScrollY() > 0; ++i) {
        const int64_t before = w.grid->GetScrollY();
        norv_test::x_click(x, xw, cells + 8, 4);
        ASSERT_TRUE(norv_test::pump_until([&] { w.pump(); },
                                          [&] { return w.grid->GetScrollY() < before; }));
    }
    EXPECT_TRUE(shows(start));
    norv_test::save_artefact(shot, "grid_x11_5_top.png");
    XCloseDisplay(x);
}

TEST_F(GridOnX11, ACopiedCardIsPastedByAnotherProgramAsHtmlAndText) {
    grid_window w(417, 300);
    _com_ptr_t<copier> c(copier::create<copier>(), false);
    ASSERT_TRUE(w.grid->CopyCellToClipboard(c));
    other_client other;
    std::string text, html;
    ASSERT_TRUE(other.paste(other.utf8, &text));
    EXPECT_EQ(text, "Аптека «Здоровье»\r\nул. Ленина, 5");
    ASSERT_TRUE(other.paste(other.html, &html));
    // From StartHTML to EndHTML of the block: the document around the
    // fragment between its marks.
    EXPECT_EQ(html,
              "<html><body>\r\n<!--StartFragment -->\r\n"
              "<b>Аптека «Здоровье»</b><br>ул. Ленина, 5"
              "\r\n<!--EndFragment-->\r\n</body>\r\n</html>");
}

}  // namespace
