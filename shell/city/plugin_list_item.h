// The HTML of one item of the plug-ins dialog's list: the plug-in's icon,
// name, state and copyright, and, for the selected item, its help link,
// options and enable/disable buttons and its description.  Every text that
// comes from a descriptor or a plug-in is HTML-escaped.
#pragma once

#include <string>

#include "shell/city/plugin_manager.h"

namespace NorvShell {

struct PluginListItemView {
    bool selected = false;
    // Enabled in the user's list (for the next start).
    bool enabled = true;
    // The running plug-in answers INorvPluginOptions.
    bool has_options = false;
    // The page frame of the city window's HTML views.
    std::u16string header;
    std::u16string footer = u"</body></html>";
    // The system's icon size.
    int icon_width = 32;
    int icon_height = 32;
};

// Image names the item's HTML refers to, and the ids of its links and buttons.
inline constexpr char16_t kPluginIconImage[] = u"plugin_icon";
inline constexpr char16_t kHelpIconImage[] = u"help_icon";
inline constexpr char16_t kOpenHelpLink[] = u"open_help";
inline constexpr char16_t kOptionsButton[] = u"plugin_options";
inline constexpr char16_t kEnableButton[] = u"plugin_enable";
inline constexpr char16_t kDisableButton[] = u"plugin_disable";

std::u16string PluginListItemHtml(const PluginDescr& descr, const PluginListItemView& view);

}  // namespace NorvShell
