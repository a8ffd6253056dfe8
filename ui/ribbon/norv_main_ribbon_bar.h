// NorvMainRibbonBar: the one ribbon of a city window's frame (command bar
// "MainBar"): the standard tabs and groups, the application menu with the
// recently used cities, the options and help pop-ups of the tab row, the
// hidden print-preview tab, the plug-ins' help entries, and the
// quick-access toolbar with its saved choice.
//
// Standard tabs (captions from the string table):
//   Norv.SearchTab 0010NorvSearch, Norv.ToolsTab 0020NorvTools,
//   Norv.LayersTab 0030NorvLayers, Norv.PrintPreviewTab 0040NorvPrintPreview
//   (hidden until print preview).
// Its toolkit state and the quick-access choice live under the current
// user's Software\Velloran\Norv\Common\ribbon_bar.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "ui/ribbon/norv_ribbon_bar.h"

class CXTPCommandBars;

namespace NorvUtil {
class QuickAccessList;
}

// A button of the application menu that opens a recently used city.
class RecentBaseButton : public CXTPControlButton {
public:
    RecentBaseButton(NorvRibbonContext* context, std::u16string city);
    const std::u16string& GetCity() const { return city_; }
    void OnExecute() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    NorvRibbonContext* context_;
    std::u16string city_;
};

// A button of the help pop-up's plug-in sub-menu: shows its help topic.  Its
// id comes from the control-id pool and is also its icon's id; both go when
// the last copy of the button goes.
class PluginHelpButton : public CXTPControlButton {
public:
    PluginHelpButton(NorvRibbonContext* context, const std::u16string& caption,
                     const std::u16string& topic, IUnknown* icon);
    ~PluginHelpButton() override;
    const std::string& GetTopic() const { return topic_; }  // the system code page
    void OnExecute() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    PluginHelpButton() = default;
    struct id_holder;
    NorvRibbonContext* context_ = nullptr;
    std::string topic_;
    std::shared_ptr<id_holder> id_;
};

class NorvMainRibbonBar : public NorvRibbonBar {
public:
    NorvMainRibbonBar();
    ~NorvMainRibbonBar() override;

    static constexpr const char16_t* kBarTitle = u"MainBar";
    static constexpr const char16_t* kStateKey = u"Software\\Velloran\\Norv\\Common\\ribbon_bar";

    // Loads the two icon strips of the standard ribbon into the command
    // bars' image manager and adds a hidden "MainBar" for the context at the
    // top; null without command bars.
    static NorvMainRibbonBar* CreateMainBar(CXTPCommandBars* bars, NorvRibbonContext* context);
    // Builds the standard ribbon (after CreateMainBar).
    void CreateStandardRibbon();
    // Loads (or saves) the toolkit's state and the quick-access choice; every
    // failure is swallowed.
    void SaveLoadState(bool loading);
    // Adds a plug-in's help entry to the help pop-up's sub-menu "Справка к
    // дополнительным модулям" (made at position 1 on first use).  Throws
    // std::runtime_error "Нет меню справки" or "Нет подменю справки плагинов".
    PluginHelpButton* AddPluginHelpEntry(const std::u16string& caption, const std::u16string& topic,
                                         IUnknown* icon);

    // The controls the standard ribbon made (null before).
    CXTPControlPopup* GetOptionsPopup() const { return options_; }
    CXTPControlPopup* GetHelpPopup() const { return help_; }
    CXTPControl* GetPrintMenuControl() const { return print_menu_; }

    // ---- the quick-access toolbar -------------------------------------------------
    // A control (or a group's button) that matches a saved item goes to the
    // toolbar at its saved place, as the ribbon is built.
    void OnControlAdded(CXTPControl* control, bool flag) override;
    void OnGroupAdded(NorvRibbonGroup* group) override;
    // The toolkit's test, then the program's rules of the toolbar.
    bool IsAllowQuickAccessControl(CXTPControl* control) override;
    // Hides the customising entries and the command list, and lets the
    // ribbon be minimised only while the frame is not compact.
    void OnQuickAccessMenu(HMENU menu, int resource) override;
    // The saved choice (null before the state was first loaded).
    NorvUtil::QuickAccessList* GetQuickAccessList() const { return quick_access_list_.get(); }

private:
    void fill_application_menu();
    void add_standard_groups();
    void fill_plain_group(NorvRibbonGroup* group);
    void set_group_icons(NorvRibbonGroup* group, std::vector<uint32_t> pngs);
    void insert_saved(size_t item, CXTPControl* control, bool flag);

    CXTPControlPopup* options_ = nullptr;
    CXTPControlPopup* help_ = nullptr;
    CXTPControl* print_menu_ = nullptr;
    _com_ptr_t<IUnknown> accelerator_print_menu_;
    std::unique_ptr<NorvUtil::QuickAccessList> quick_access_list_;
    // The ids of the controls matched to saved items (the controls may be
    // gone by the time a later item looks for its place).
    std::map<const void*, int> matched_ids_;
};
