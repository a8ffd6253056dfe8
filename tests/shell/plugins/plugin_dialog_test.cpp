// The plug-ins dialog, headless with scripted input: a row for every state
// the manager leaves a plug-in in, what the selected row offers, enabling and
// disabling for the next start, options, help files (only compiled help
// files are opened), the list's text order and the empty list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/picture.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "shell/city/plugin_dialog.h"
#include "shell/help/help_service.h"
#include "tests/shell/plugins/plugin_world.h"
#include "tests/support/pinned_font.h"
#include "tools/citywriter/chm_writer.h"
#include "util/text.h"
#include "util/utf8.h"

namespace {

using namespace plugin_test;
using NorvShell::CPluginsDialog;
using NorvShell::CPluginsListBox;

// The initialiser runs before main, so the font call is made before a test creates a window or
// measures a row.
const bool pinned = norv_test::pin_bundled_font();

// Packs three bytes into a 24-bit value and writes it as four 6-bit letters. A lone byte 0x4D
// gives v = 0x4D0000, whose top groups are 19 and 16, so the result is "TQ==". Empty input gives
// empty text.
std::string base64(const std::vector<uint8_t>& in) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = in[i] << 16;
        if (i + 1 < in.size()) v |= in[i + 1] << 8;
        if (i + 2 < in.size()) v |= in[i + 2];
        out += a[(v >> 18) & 63];
        out += a[(v >> 12) & 63];
        // The third and fourth letters carry bits of the second and third bytes, so a missing byte
        // is marked with '='.
        out += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? a[v & 63] : '=';
    }
    return out;
}

// A 32 x 32 icon of one colour, as descriptor text.
std::string icon_element() {
    imaging::picture p;
    p.width = p.height = 32;
    // The pixel count has to match width times height set above, here 1024.
    p.pixels.assign(32 * 32, 0xFF2060A0);
    return "<icon><icon_data>" + base64(imaging::encode_png(p)) + "</icon_data></icon>";
}

// Builds a compiled help file with one page, which is also its default topic. The content does not
// depend on the extension of the path, so a test can store real help data under a wrong name.
void write_chm(const std::string& path) {
    std::string page = "<html><body><h1>Помощь модуля</h1></body></html>";
    citywriter::bytes chm = citywriter::chm_file(
        {{"/index.htm", citywriter::bytes(page.begin(), page.end())}}, {"Модуль", "index.htm"});
    // The stream is a temporary, so the file is closed and complete when the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(chm.data()), static_cast<std::streamsize>(chm.size()));
}

// Drains the queue without blocking and returns once it is empty. Messages that a handler posts
// meanwhile are dispatched in the same call.
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// A test first writes its plug-ins and settings, then calls open, and after that selects rows and
// presses buttons through simulated mouse input. The helpers pass points in the list's client
// coordinates; click_at converts them.
class PluginsDialog : public PluginWorld {
protected:
    void TearDown() override {
        // The dialog goes first because it was built on the manager's pointer. The messages left
        // by its destruction are then dispatched before the base fixture takes its own state down.
        dialog_.reset();
        pump();
        PluginWorld::TearDown();
    }

    // A plug-in of the test module with the descriptor's presentation.
    void plugin(const std::string& tag, const std::string& behaviour,
                const std::string& presentation = "") {
        // The stream below truncates the file it opens, so a descriptor that add left at this path
        // is replaced by the one carrying the presentation elements. The order of the two steps
        // matters.
        add(tag, behaviour);
        std::ofstream(dir_ / ("Plugins/" + tag + ".vlxpi"))
            << "<norv_plugin_info><module_dll path=\"" << tag << ".so\"/><tag>" << tag
            << "</tag><name>Имя " << tag << "</name>" << presentation << "</norv_plugin_info>";
    }

    // Loads the plug-ins and then shows the dialog, so descriptors, disabled entries and file
    // modes must be in place before this call.
    void open() {
        load();
        // The callback stores the requested help path instead of opening a viewer, which lets a
        // test compare what was asked for.
        dialog_ = std::make_unique<CPluginsDialog>(
            manager_.GetInterfacePtr(),
            [this](const std::u16string& f) { help_asked_.push_back(f); });
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(dialog_->Create(nullptr));
        pump();
        ASSERT_TRUE(dialog_->List() && IsWindow(dialog_->List()->GetHwnd()));
    }
    // Valid after open has succeeded; before that there is no dialog to ask.
    CPluginsListBox& list() { return *dialog_->List(); }

    // The descriptor number of a tag.
    int number(const std::string& tag) {
        // Numbers are positions in the manager's list counted from 1, so 0 can stand for a missing
        // tag, which is also recorded as a failure. They are not row indexes: with twelve
        // plug-ins, number 10 is in row 1.
        const auto& all = internal()->GetPlugins();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (unicore::to_utf8(all[i]->Info().tag) == tag) return static_cast<int>(i + 1);
        ADD_FAILURE() << "no descriptor " << tag;
        return 0;
    }
    // A row's text is its number in decimal. The match must be exact, since a prefix search for
    // "1" could also hit "10".
    int index_of(int n) { return list().FindStringExact(unicore::decimal_text(n)); }
    std::u16string html(const std::string& tag) {
        auto* item = dialog_->Item(number(tag));
        return item ? item->ItemHtml() : std::u16string();
    }

    // Takes a point in the list's coordinates and sends whole move, press and release rounds to
    // the top window.
    void click_at(POINT in_list, bool twice = false) {
        HWND top = dialog_->GetHwnd();
        POINT p = in_list;
        // The input functions are given the top window, so the point has to be moved into its
        // coordinates first.
        MapWindowPoints(list().GetHwnd(), top, &p, 1);
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            win32_input::mouse_move(top, p.x, p.y);
            win32_input::mouse_button(top, win32_input::button::left, true, p.x, p.y);
            win32_input::mouse_button(top, win32_input::button::left, false, p.x, p.y);
        }
        // Pumping waits until both rounds are sent, so no messages are dispatched by this helper
        // between the two clicks of a double click.
        pump();
    }
    // A click on the row's blank left edge (its icon cell).
    void select(const std::string& tag, bool twice = false) {
        int i = index_of(number(tag));
        ASSERT_GE(i, 0);
        // Scrolling comes before the rectangle is read: a row outside the visible part could not
        // be clicked, and its rectangle changes with the scroll position.
        list().SetTopIndex(i);
        RECT r = list().GetItemRect(i);
        click_at(POINT{r.left + 4, r.top + 4}, twice);
    }
    // The element's middle in the list's coordinates, or (-1, -1).
    POINT element_point(const std::string& tag, const std::string& selector,
                        const std::u16string& id) {
        auto* item = dialog_->Item(number(tag));
        // A missing item or a row without a view gives the same answer as a missing element, so
        // tests use x == -1 to mean "not offered".
        if (!item || !item->View()) return POINT{-1, -1};
        int i = index_of(item->Number());
        RECT row = list().GetItemRect(i);
        for (const auto& e : item->View()->View().select(selector)) {
            // Links are told apart by their href, other elements by their id.
            if (e.attribute(selector == "a" ? "href" : "id") != id) continue;
            RECT r = item->View()->View().element_rect(e);
            // Element rectangles are relative to the row's view, which sits 2 pixels inside the
            // row. With row.left 0 and an element from 10 to 30, x is 0 + 2 + 20 = 22.
            return POINT{row.left + 2 + (r.left + r.right) / 2,
                         row.top + 2 + (r.top + r.bottom) / 2};
        }
        return POINT{-1, -1};
    }
    // The row must be selected beforehand, because unselected rows show no buttons. The button is
    // located afresh at every call, so a row whose layout changed after an earlier press is still
    // hit correctly.
    void press(const std::string& tag, const std::u16string& button) {
        POINT p = element_point(tag, "button", button);
        ASSERT_GE(p.x, 0) << "no button " << unicore::to_utf8(button) << " for " << tag;
        click_at(p);
    }
    std::size_t buttons_shown(const std::string& tag) {
        auto* item = dialog_->Item(number(tag));
        return item && item->View() ? item->View()->View().select("button").size() : 0;
    }
    static bool has(const std::u16string& text, const std::u16string& part) {
        return text.find(part) != std::u16string::npos;
    }

    std::unique_ptr<CPluginsDialog> dialog_;
    // Help paths in the order the dialog asked for them.
    std::vector<std::u16string> help_asked_;
};

// The two notices about the next start, looked for as parts of a row's HTML.
const std::u16string kOffNext = u"Модуль будет отключен при следующем запуске программы Веллоран";
const std::u16string kOnNext = u"Модуль будет загружен при следующем запуске программы Веллоран";

// Sets up one plug-in per outcome of loading, then checks each row's text before selection and its
// buttons after it.
TEST_F(PluginsDialog, EveryStateOfTheManagerHasItsRow) {
    plugin("good", with_xml("", "options=1\n"), "<copyright>Веллоран</copyright>" + icon_element());
    // The closing tag is cut short, so the XML does not parse and the file adds no row to the
    // count below.
    std::ofstream(dir_ / "Plugins/badxml.vlxpi") << "<norv_plugin_info><tag>x</tag";
    descriptor("nomodule", "<module_dll path=\"absent.so\"/>");
    // This is E_FAIL (0x80004005) as a signed number. The module returns it before making an
    // object.
    add("createfails", with_xml("", "create=-2147467259\n"));
    // S_FALSE counts as success for the SUCCEEDED macro, yet the row is expected to report an
    // initialisation error.
    add("initfalse", with_xml("", "init=1\n"));
    add("api11", "xml=" + xml_info("<requirement_api>API-1.1</requirement_api>") + "\n");
    std::string off = add("off", with_xml(""));
    add("needsoff", with_xml(requires_("off")));
    add("needsabsent", with_xml(requires_("absent")));
    add("ping", with_xml(requires_("pong")));
    add("pong", with_xml(requires_("ping")));
    add("writable", with_xml(""));
    const std::string writable_module = dir_ / "Plugins/writable.so";
    // Done after add has put the module in place and before open loads it. The mode lets all users
    // write the file, which is what the refusal text names.
    chmod(writable_module.c_str(), 0777);
    // Must precede open, since the manager decides at load time what to start. The plug-in
    // "needsoff" is blocked as a consequence.
    disable(off);
    open();

    // The descriptor with bad XML has no row; every other one has one.
    EXPECT_EQ(list().GetCount(), 11);
    EXPECT_EQ(static_cast<int>(internal()->GetPlugins().size()), 11);
    EXPECT_TRUE(IsWindowEnabled(list().GetHwnd()));

    const std::u16string init_error = u"Ошибка инициализации";
    // Expected for the ping and pong pair, which require each other, and equally for the plug-in
    // whose requirement does not exist.
    const std::u16string cyclic = u"Заблокирован: циклическая зависимость";
    struct row_case {
        const char* tag;
        std::u16string state;  // empty: running
        std::size_t buttons;   // when selected
        bool invalid;          // "Некорректные требования"
    } const rows[] = {
        {"good", u"", 2, false},  // options and disable
        {"nomodule", init_error, 0, false},
        {"createfails", init_error, 0, false},
        {"initfalse", init_error, 0, false},
        {"api11", init_error, 0, true},
        {"off", u"Выключен", 1, false},  // enable
        {"needsoff", u"Заблокирован: зависит от Имя off", 0, false},
        {"needsabsent", cyclic, 0, false},
        {"ping", cyclic, 0, false},
        {"pong", cyclic, 0, false},
        // Refused: the row says why.
        {"writable",
         init_error + u": файл " + unicore::from_utf8(writable_module) +
             u" доступен для записи всем пользователям",
         0, false},
    };
    for (const row_case& r : rows) {
        SCOPED_TRACE(r.tag);
        std::u16string h = html(r.tag);
        EXPECT_TRUE(has(h, u"<b>Имя " + unicore::from_utf8(r.tag) + u"</b>"))
            << unicore::to_utf8(h);
        const std::u16string grey =
            u"<font color='#9B9B9B'><i>&nbsp; (" + r.state + u")</i></font>";
        // A running plug-in has no grey state text at all, so the colour itself must be absent
        // rather than an empty pair of brackets.
        if (r.state.empty())
            EXPECT_FALSE(has(h, u"#9B9B9B"));
        else
            EXPECT_TRUE(has(h, grey)) << unicore::to_utf8(h);
        EXPECT_EQ(has(h, u"Некорректные требования"), r.invalid);
        // Checked before this round selects its row; at this point the selection is still on the
        // previous row, or nowhere in the first round.
        EXPECT_EQ(buttons_shown(r.tag), 0u);  // nothing offered unselected

        select(r.tag);
        EXPECT_EQ(dialog_->SelectedNumber(), number(r.tag));
        EXPECT_EQ(list().GetCurSel(), index_of(number(r.tag)));
        // The view is asked again because selecting the row changes what it contains.
        EXPECT_EQ(buttons_shown(r.tag), r.buttons) << unicore::to_utf8(html(r.tag));
        // The disabled plug-in stays off: no notice until the user enables it.
        EXPECT_FALSE(has(html(r.tag), kOnNext));
        EXPECT_FALSE(has(html(r.tag), kOffNext));
    }
    // The running plug-in's icon and copyright; its options when selected.
    select("good");
    EXPECT_TRUE(has(html("good"), u"<img src='plugin_icon'"));
    EXPECT_TRUE(has(html("good"), u"<br>©Веллоран"));
    EXPECT_NE(element_point("good", "button", u"plugin_options").x, -1);
}

// Follows the setting and the running object separately: the button changes the stored setting at
// once, while the object stays initialised.
TEST_F(PluginsDialog, DisablingARunningPluginActsAtTheNextStart) {
    plugin("good", with_xml(""));
    open();
    select("good");
    // The enable and disable buttons exclude each other, so the absence of one is tested along
    // with the presence of the other.
    EXPECT_EQ(element_point("good", "button", u"plugin_enable").x, -1);
    press("good", u"plugin_disable");
    std::u16string path = internal()->GetPlugins()[0]->DescriptorPath();
    EXPECT_FALSE(internal()->IsPluginEnabled(path, false));
    // Still running, now with the notice and the other button.
    EXPECT_TRUE(internal()->GetPlugins()[0]->initialized);
    EXPECT_TRUE(has(html("good"), kOffNext)) << unicore::to_utf8(html("good"));
    EXPECT_NE(element_point("good", "button", u"plugin_enable").x, -1);
    EXPECT_EQ(element_point("good", "button", u"plugin_disable").x, -1);

    // Enabling again before a restart cancels the pending change, so the notice disappears and the
    // first button returns.
    press("good", u"plugin_enable");
    EXPECT_TRUE(internal()->IsPluginEnabled(path, false));
    EXPECT_FALSE(has(html("good"), kOffNext));
    EXPECT_NE(element_point("good", "button", u"plugin_disable").x, -1);
}

TEST_F(PluginsDialog, EnablingADisabledPluginTellsItLoadsAtTheNextStart) {
    std::string off = add("off", with_xml(""));
    disable(off);
    open();
    select("off");
    press("off", u"plugin_enable");
    EXPECT_TRUE(has(html("off"), kOnNext)) << unicore::to_utf8(html("off"));
    // The state text still says the plug-in is off, because enabling it loads nothing in this
    // session.
    EXPECT_TRUE(has(html("off"), u"(Выключен)"));
    // Taking the choice back restores the stored setting that was loaded, so there is nothing left
    // to announce.
    press("off", u"plugin_disable");
    EXPECT_FALSE(has(html("off"), kOnNext));
}

TEST_F(PluginsDialog, OptionsByButtonAndDoubleClickAndTheHelpLink) {
    // The descriptor names the file without a directory; the path expected at the end is the full
    // one beside the descriptor.
    write_chm(dir_ / "Plugins/help.chm");
    plugin("opts", with_xml("", "options=1\n"), "<helpfile>help.chm</helpfile>");
    plugin("plain", with_xml(""));
    open();
    select("plain", true);  // no options: the double click does nothing
    EXPECT_EQ(element_point("plain", "button", u"plugin_options").x, -1);
    EXPECT_EQ(element_point("plain", "a", u"open_help").x, -1);
    // The module logs each OptionDialog call, so an empty log shows that the double click did not
    // reach the plug-in.
    EXPECT_TRUE(log_of("options").empty());

    select("opts");
    press("opts", u"plugin_options");
    EXPECT_EQ(log_of("options"), (std::vector<std::string>{"opts"}));
    select("opts", true);
    // The double click adds exactly one entry to the one made by the button, so its two presses do
    // not open the options twice.
    EXPECT_EQ(log_of("options"), (std::vector<std::string>{"opts", "opts"}));

    POINT help = element_point("opts", "a", u"open_help");
    ASSERT_GE(help.x, 0);
    click_at(help);
    EXPECT_EQ(help_asked_,
              (std::vector<std::u16string>{unicore::from_utf8(dir_ / "Plugins/help.chm")}));
}

// Rows are sorted as text, so "10", "11" and "12" come before "2".
TEST_F(PluginsDialog, TwelvePluginsInTheTextOrderOfTheirNumbers) {
    // This plug-in has a module and can run. The other eleven point to a missing one, but they
    // still get rows, which is enough to overflow the list.
    add("p1", with_xml(""));
    for (int i = 2; i <= 12; ++i)
        descriptor("p" + std::to_string(i), "<module_dll path=\"absent.so\"/>");
    open();
    std::vector<std::u16string> texts;
    for (int i = 0; i < list().GetCount(); ++i) texts.push_back(list().GetText(i));
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"1", u"10", u"11", u"12", u"2", u"3", u"4", u"5",
                                                  u"6", u"7", u"8", u"9"}));
    EXPECT_EQ(dialog_->ItemAt(1)->Number(), 10);
    // More rows than fit: the list scrolls, and the last row can be reached.
    EXPECT_TRUE(list().HasScrollBar());
    // The End key goes to the window with the focus, so the list needs it first.
    SetFocus(list().GetHwnd());
    win32_input::key(VK_END, true);
    win32_input::key(VK_END, false);
    pump();
    // The last row is index 11, but its text is "9", hence this number.
    EXPECT_EQ(dialog_->SelectedNumber(), 9);
    RECT last = list().GetItemRect(11);
    RECT client;
    GetClientRect(list().GetHwnd(), &client);
    EXPECT_GT(last.bottom, last.top);
    EXPECT_LE(last.bottom, client.bottom);

    // A second click at once at the same point, on the row the list scrolled
    // to meanwhile, selects that row (the system takes it as a double click).
    list().SetTopIndex(0);
    click_at(POINT{5, 5});
    EXPECT_EQ(dialog_->SelectedNumber(), 1);
    // Row 1 moves under the point clicked just before. Its number is 10, so a result of 1 would
    // mean the second click was credited to the old row.
    list().SetTopIndex(1);
    click_at(POINT{5, 5});
    EXPECT_EQ(dialog_->SelectedNumber(), 10);

    // The running plug-in's buttons stay left of the scroll bar.
    select("p1");
    ASSERT_TRUE(list().HasScrollBar());
    auto* item = dialog_->Item(number("p1"));
    ASSERT_TRUE(item && item->View());
    auto buttons = item->View()->View().select("button");
    ASSERT_EQ(buttons.size(), 1u);
    RECT row = list().GetItemRect(index_of(item->Number()));
    RECT b = item->View()->View().element_rect(buttons.front());
    // The button's right edge is turned into list coordinates with the same 2-pixel offset that
    // element_point uses, so both sides of the comparison share one origin.
    EXPECT_LE(row.left + 2 + b.right, list().ScrollBarRect().left);
    EXPECT_LE(row.right, list().ScrollBarRect().left);
}

TEST_F(PluginsDialog, WithoutPluginsTheListIsDisabledAndSaysSo) {
    open();
    EXPECT_EQ(list().GetCount(), 0);
    EXPECT_FALSE(IsWindowEnabled(list().GetHwnd()));
    EXPECT_EQ(dialog_->EmptyText(), u"Дополнительные модули не установлены");
    // The close button ends the dialog with 0.
    SendMessageW(dialog_->GetHwnd(), WM_COMMAND, CPluginsDialog::kClose, 0);
    EXPECT_TRUE(dialog_->IsEnded());
    EXPECT_EQ(dialog_->GetResult(), 0);
}

TEST_F(PluginsDialog, TheWindowClosingUnderTheDialogClosesIt) {
    plugin("good", with_xml(""));
    open();
    select("good");
    // The point is taken while the plug-in is loaded, because the row may no longer offer the
    // button after the unload.
    POINT disable = element_point("good", "button", u"plugin_disable");
    ASSERT_GE(disable.x, 0);
    internal()->UnloadAll();  // the window's shut-down
    // Its rows are drawn and clicked no more; the dialog closes.
    InvalidateRect(list().GetHwnd(), nullptr, FALSE);
    // UpdateWindow paints the invalid list immediately, so the rows are asked to draw after their
    // plug-ins are gone and before the click arrives.
    UpdateWindow(list().GetHwnd());
    click_at(disable);
    pump();
    EXPECT_TRUE(dialog_->IsEnded());
    EXPECT_EQ(dialog_->GetResult(), 0);
}

// Run has to return 0 without creating a window. The test does not call open, so the fixture's own
// dialog stays null and its teardown has nothing to destroy.
TEST_F(PluginsDialog, WithoutAManagerThereIsNoDialog) {
    CPluginsDialog dialog(nullptr, {});
    EXPECT_EQ(dialog.Run(nullptr), 0);
    EXPECT_FALSE(dialog.GetHwnd());
}

// The XML parser turns the entities back into angle brackets, so the name and description reach
// the row as real markup characters. The row must escape them again before it builds its HTML.
TEST_F(PluginsDialog, DescriptorTextsStayText) {
    std::ofstream(dir_ / "Plugins/evil.vlxpi")
        << "<norv_plugin_info><module_dll path=\"absent.so\"/><tag>evil</tag>"
           "<name>&lt;img src='help_icon'&gt;&lt;button id=plugin_options&gt;x</name>"
           "<description>&lt;a href=open_help&gt;y&lt;/a&gt;</description></norv_plugin_info>";
    open();
    // Selecting the row brings out the buttons it would offer. With its module absent it offers
    // none, so a button found below could come from the name.
    select("evil");
    auto* item = dialog_->Item(1);
    ASSERT_TRUE(item && item->View());
    EXPECT_TRUE(item->View()->View().select("img").empty());
    EXPECT_TRUE(item->View()->View().select("button").empty());
    EXPECT_TRUE(item->View()->View().select("a").empty());
    // The characters must survive as visible text; dropping them would satisfy the three checks
    // above but not this one.
    EXPECT_TRUE(has(item->View()->View().root().text(), u"<img src='help_icon'>"));
}

// These checks work on files alone, so the fixture needs a temporary directory but no manager or
// dialog.
class PluginHelpFiles : public ::testing::Test {
protected:
    norv_test::temp_dir dir_;
};

// Varies name and content independently: real help data under another extension is refused, and so
// are other contents under the right extension. The extension is accepted in upper case too.
TEST_F(PluginHelpFiles, OnlyCompiledHelpFilesAreOpened) {
    write_chm(dir_ / "help.chm");
    write_chm(dir_ / "upper.CHM");
    write_chm(dir_ / "help.desktop");
    // A launcher text, a directory and an executable follow, all with the accepted extension, so a
    // check of the name alone would let them through.
    std::ofstream(dir_ / "fake.chm") << "[Desktop Entry]\nExec=/bin/sh\n";
    std::filesystem::create_directory(dir_ / "folder.chm");
    std::filesystem::copy_file("/bin/true", dir_ / "program.chm");
    struct help_case {
        std::string file;
        bool opened;
    } const cases[] = {
        {dir_ / "help.chm", true},    {dir_ / "upper.CHM", true},   {dir_ / "help.desktop", false},
        {dir_ / "fake.chm", false},   {dir_ / "folder.chm", false}, {dir_ / "program.chm", false},
        {dir_ / "absent.chm", false}, {"help.chm", false},          {"", false},
    };
    for (const help_case& c : cases) {
        SCOPED_TRACE(c.file);
        // The function returns the reason for refusing, so an empty text means the file may be
        // opened.
        EXPECT_EQ(NorvShell::PluginHelpFileRefusal(unicore::from_utf8(c.file)).empty(), c.opened);
    }
    // The help viewer shows the file's default topic.
    NorvShell::CHelpSvc::SetProgramHelpFile(dir_ / "help.chm");
    std::shared_ptr<NorvShell::CHelpSvc> help = NorvShell::CHelpSvc::Instance();
    ASSERT_TRUE(help);
    EXPECT_TRUE(NorvShell::OpenPluginHelpFile(*help, unicore::from_utf8(dir_ / "help.chm")));
    // Opening applies the refusal as well, and a refused file yields a null result instead of a
    // viewer.
    EXPECT_EQ(NorvShell::OpenPluginHelpFile(*help, unicore::from_utf8(dir_ / "fake.chm")), nullptr);
    help->CloseAll();
    // The path was set through a static call, so it would outlast this test and leave later ones
    // with a path into this test's directory.
    NorvShell::CHelpSvc::SetProgramHelpFile("");
}

}  // namespace
