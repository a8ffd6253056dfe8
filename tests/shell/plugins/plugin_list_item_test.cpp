// The HTML of the plug-ins dialog's items: what each state shows, what the
// selected item offers, and descriptor texts kept from becoming markup.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "shell/city/plugin_list_item.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

namespace {

using NorvShell::PluginDescr;
using NorvShell::PluginListItemHtml;
using NorvShell::PluginListItemView;

// Builds a PluginDescr from a real descriptor file, then lets the tests set its state flags by
// hand. No manager takes part and p.so is never written, so what is checked is how a given state
// turns into HTML.
class PluginListItem : public ::testing::Test {
protected:
    // The extra text goes inside the root element, which lets a test add a help file without
    // repeating the rest. The stream is a temporary and is closed before PluginDescr opens the
    // same path.
    std::unique_ptr<PluginDescr> make(const std::string& extra = "") {
        std::string path = dir_ / "p.vlxpi";
        std::ofstream(path) << "<norv_plugin_info><module_dll path='p.so'/><tag>p</tag>"
                               "<name>Слои</name><copyright>Велоран</copyright>"
                               "<description>Рисует слои</description>"
                            << extra << "</norv_plugin_info>";
        return std::make_unique<PluginDescr>(unicore::from_utf8(path),
                                             unicore::from_utf8(dir_.path()));
    }
    static bool has(const std::u16string& html, const std::u16string& part) {
        return html.find(part) != std::u16string::npos;
    }
    norv_test::temp_dir dir_;
};

TEST_F(PluginListItem, RunningAndSelected) {
    auto d = make("<helpfile>h.chm</helpfile>");
    d->initialized = true;
    PluginListItemView v;
    v.selected = true;
    v.has_options = true;
    // The header is put in front unchanged, while the closing body and html tags come from
    // PluginListItemHtml itself.
    v.header = u"<html><body>";
    std::u16string html = PluginListItemHtml(*d, v);
    // The whole text is compared, so the order of help, options and disable is fixed here too. The
    // picture cell stays, empty and 32 pixels wide, when there is no icon, which keeps the texts
    // of all items in line.
    EXPECT_EQ(
        html,
        u"<html><body><table border=0 width=100%><td valign=top width=32px>"
        u"</td><td valign=top><b>Слои</b><br>©Велоран"
        u"<td width=20 align=right valign=top><a href=open_help><img "
        u"src='help_icon'></img></a></td>"
        u"<td width=20 align=right valign=top><button id=plugin_options>Настроить...</button></td>"
        u"<td width=20 align=right valign=top><button id=plugin_disable>Отключить</button></td>"
        u"</table><div style='margin-left: 10px; margin-bottom: 5px'>Рисует слои</div>"
        u"</body></html>");
}

TEST_F(PluginListItem, StatesAndNotices) {
    // The two notices appear when the saved choice differs from what is running now: initialised
    // but no longer enabled gives this one, enabled but not initialised the other. A failed
    // plug-in gets neither.
    const std::u16string off_next =
        u"Модуль будет отключен при следующем запуске программы Веллоран";
    const std::u16string on_next =
        u"Модуль будет загружен при следующем запуске программы Веллоран";
    // Each row names a fragment that must appear and one that must not. For a running plug-in that
    // has been disabled the button offers to enable it: it follows the saved choice, not the
    // running state. The bare "plugin_" in an unselected row rules out every button at once, since
    // their ids all begin with it.
    struct item_case {
        const char* what;
        bool initialized, failed, valid, enabled, selected;
        std::u16string shown;      // a part that must be there
        std::u16string not_shown;  // a part that must not
    } const cases[] = {
        {"running, disabled for the next start", true, false, true, false, true, off_next,
         u"plugin_disable"},
        {"running, disable button turned to enable", true, false, true, false, true,
         u"<button id=plugin_enable>Включить</button>", on_next},
        {"running and enabled: no notice", true, false, true, true, false, u"<b>Слои</b>",
         off_next},
        {"disabled, enabled again", false, false, true, true, false, on_next, u"plugin_"},
        {"disabled shows its state in grey", false, false, true, false, false,
         u"<font color='#9B9B9B'><i>&nbsp; (Выключен)</i></font>", on_next},
        {"failed: its state, no buttons", false, true, true, true, true, u"(Ошибка инициализации)",
         u"<button"},
        {"failed: no notice", false, true, true, true, false, u"Ошибка инициализации", on_next},
        {"invalid requirements, not selected", false, true, false, true, false,
         u"<i>Некорректные требования</i>", u"<button"},
    };
    for (const item_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = make();
        d->initialized = c.initialized;
        d->failed = c.failed;
        // The flag is overwritten after the descriptor has been read, so a row can have invalid
        // requirements without any XML text that would cause them.
        d->info->valid = c.valid;
        PluginListItemView v;
        v.enabled = c.enabled;
        v.selected = c.selected;
        std::u16string html = PluginListItemHtml(*d, v);
        EXPECT_TRUE(has(html, c.shown)) << unicore::to_utf8(html);
        EXPECT_FALSE(has(html, c.not_shown)) << unicore::to_utf8(html);
    }
}

TEST_F(PluginListItem, DescriptorTextsAreEscaped) {
    std::string path = dir_ / "x.vlxpi";
    // The entities are resolved when the file is read, so the fields hold real tags by the time
    // the HTML is made. Without a second escaping there they would become part of the item.
    std::ofstream(path) << "<norv_plugin_info><module_dll path='p.so'/><tag>x</tag>"
                           "<name>&lt;img src=x onerror=1&gt;</name>"
                           "<copyright>A &amp; B</copyright>"
                           "<description>&lt;a href=\"http://bad\"&gt;x&lt;/a&gt;</description>"
                           "</norv_plugin_info>";
    PluginDescr d(unicore::from_utf8(path), unicore::from_utf8(dir_.path()));
    // The blocking plug-in's name is a foreign text as well and is handed over raw, so it needs
    // the same escaping as the item's own fields.
    d.MarkBlockedBy(u"<b>B</b>");
    PluginListItemView v;
    v.selected = true;
    std::u16string html = PluginListItemHtml(d, v);
    // The outer bold tags are the item's own; what stands between them comes from the descriptor.
    EXPECT_TRUE(has(html, u"<b>&lt;img src=x onerror=1&gt;</b>")) << unicore::to_utf8(html);
    EXPECT_TRUE(has(html, u"©A &amp; B"));
    EXPECT_TRUE(has(html, u"&lt;a href=&quot;http://bad&quot;&gt;x&lt;/a&gt;"));
    EXPECT_TRUE(has(html, u"(Заблокирован: зависит от &lt;b&gt;B&lt;/b&gt;)"));
    // The checks above would pass if a raw copy stood somewhere else in the item as well; these
    // two rule that out.
    EXPECT_FALSE(has(html, u"<img src=x"));
    EXPECT_FALSE(has(html, u"<a href=\"http"));
}

TEST_F(PluginListItem, IconAndHelpWithoutIcon) {
    auto d = make("<helpfile>h.chm</helpfile>");
    d->initialized = true;
    PluginListItemView v;
    v.selected = true;
    v.icon_width = 48;
    v.icon_height = 40;
    std::u16string html = PluginListItemHtml(*d, v);
    EXPECT_FALSE(has(html, u"plugin_icon"));
    EXPECT_TRUE(has(html, u"<a href=open_help><img src='help_icon'></img></a>"));
    // The width given by the view applies to the cell even while there is no icon to fill it.
    EXPECT_TRUE(has(html, u"<td valign=top width=48px>"));
    // An image without content is enough: the HTML refers to the icon by the name plugin_icon and
    // takes its size, 48 by 40, from the view and not from the picture.
    d->info->icon = std::make_shared<VLRaster>(std::make_shared<VLImage>(), false);
    html = PluginListItemHtml(*d, v);
    EXPECT_TRUE(has(html, u"<img src='plugin_icon' width=48px height=40px></img>"));
}

}  // namespace
