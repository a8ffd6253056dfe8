// The menu resources of the standard ribbon: the application button's menu
// (128), the options pop-up of the tab row (278) and the help pop-up (341).
// Each is given as the caption and items of its first pop-up.
#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/command_bar.h"

struct NorvMenuResource {
    std::u16string caption;
    std::vector<XTPMenuItem> items;
};

// The first pop-up of a menu resource; empty for an unknown id.
const NorvMenuResource& LoadMenuResource(int id);

// Command ids of the standard ribbon.
namespace NorvRibbonIds {
constexpr int kApplicationButton = 265;
constexpr int kApplicationIcon = 277;
constexpr int kOpenOtherCity = 32815;
constexpr int kOptionsPopup = 32824;
constexpr int kOptionsIcon = 278;
constexpr int kGeneralOptions = 32808;
constexpr int kPluginOptions = 32807;
constexpr int kHelp = 57670;
constexpr int kAbout = 32810;
constexpr int kPluginHelpMenu = 32825;
constexpr int kExit = 57665;
constexpr int kRecentCityIcon = 400;
constexpr int kOptionsLabel = 420;
}  // namespace NorvRibbonIds
