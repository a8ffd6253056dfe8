/*
 * Builds one list item as a single HTML string, in page order: header, a table with icon, name,
 * state and buttons, then the notes and description, and the footer. All state is read from the
 * PluginDescr and the view, and neither is changed. Which buttons and notes appear depends on
 * whether the plug-in is flagged and on how its running state compares with the user's choice.
 */
#include "shell/city/plugin_list_item.h"

#include "util/markup.h"
#include "util/resource_string.h"
#include "util/text.h"

namespace NorvShell {

std::u16string PluginListItemHtml(const PluginDescr& d, const PluginListItemView& v) {
    const PluginInfo& info = d.Info();
    // A flagged plug-in gets neither buttons nor the next-start note, whatever the user's list
    // says.
    const bool flagged = d.IsNotRunning() || !info.valid;
    const std::u16string w = unicore::decimal_text(v.icon_width);
    const std::u16string h = unicore::decimal_text(v.icon_height);
    const std::u16string cell = u"<td width=20 align=right valign=top>";
    const std::u16string block = u"<div style='margin-left: 10px; margin-bottom: 5px'>";

    std::u16string html = v.header;
    html += u"<table border=0 width=100%><td valign=top width=" + w + u"px>";
    if (info.icon)
        html += u"<img src='" + std::u16string(kPluginIconImage) + u"' width=" + w + u"px height=" +
                h + u"px></img>";
    html += u"</td><td valign=top><b>" + unicore::html_escape(info.name) + u"</b>";
    if (!d.initialized)
        html += u"<font color='#9B9B9B'><i>&nbsp; (" + unicore::html_escape(d.GetStatusText()) +
                u")</i></font>";
    if (!info.copyright.empty()) html += u"<br>©" + unicore::html_escape(info.copyright);
    if (v.selected) {
        if (!info.help_file.empty())
            html += cell + u"<a href=" + kOpenHelpLink + u"><img src='" + kHelpIconImage +
                    u"'></img></a></td>";
        if (!flagged) {
            if (v.has_options)
                html += cell + u"<button id=" + kOptionsButton + u">" +
                        unicore::load_resource_string(304) + u"</button></td>";
            html += cell + u"<button id=" + (v.enabled ? kDisableButton : kEnableButton) + u">" +
                    unicore::load_resource_string(v.enabled ? 306 : 305) + u"</button></td>";
        }
    }
    html += u"</table>";
    // The note shows when the choice for the next start differs from the present state: text 307
    // for running but disabled, 308 for enabled but not running.
    if (!flagged && d.initialized != v.enabled)
        html += block + u"<i><b>" + unicore::load_resource_string(v.enabled ? 308 : 307) +
                u"</b></i></div>";
    if (!info.valid) html += block + u"<i>" + unicore::load_resource_string(309) + u"</i></div>";
    if (v.selected) html += block + unicore::html_escape(info.description) + u"</div>";
    html += v.footer;
    return html;
}

}  // namespace NorvShell
