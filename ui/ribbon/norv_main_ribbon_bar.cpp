/*
 * Builds the main ribbon and keeps its quick-access toolbar between runs. CreateMainBar registers
 * the icon strips and hands the bar to the command bars; CreateStandardRibbon then loads the saved
 * state, adds the application button, the options and help pop-ups and the tabs, fills the groups
 * through the context's NorvStandardRibbonParts and copies items into the application menu.
 * OnControlAdded and OnGroupAdded match what appears with the saved quick-access choice, so they
 * need the list that SaveLoadState creates first. The buttons for recent cities and plug-in help
 * pass their work to the context.
 */
#include "ui/ribbon/norv_main_ribbon_bar.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/toolkit/bar_state.h"
#include "platform/toolkit/command_bars.h"
#include "ui/commands/accelerator_table.h"
#include "ui/commands/command_id_pool.h"
#include "ui/menus/quick_access.h"
#include "ui/ribbon/control_popup_wrapper.h"
#include "ui/ribbon/norv_ribbon_group.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "ui/ribbon/ribbon_context.h"
#include "ui/ribbon/standard_menus.h"
#include "util/ansi.h"
#include "util/resource_string.h"

using namespace NorvRibbonIds;

namespace {

std::u16string text(uint32_t id) {
    return unicore::load_resource_string(id);
}

// The icon strips of the standard ribbon (their icon ids in strip order).
constexpr uint32_t kSmallStrip = 299;
constexpr uint32_t kSmallStripIds[] = {57670, 32815, 57665, 32808, 32807, 278};
constexpr uint32_t kLargeStrip = 396;
constexpr uint32_t kLargeStripIds[] = {277, 57670, 32815, 57665, 32808, 32807, 278, 400};

// The low word is the virtual key (0x50 is P, 0x76 is F7) and the high word holds the ACCEL flags:
// 0x9 is FCONTROL with FVIRTKEY, 0x1 is FVIRTKEY alone.
constexpr int32_t kPrintMenuAccelerator = 0x90050;    // Ctrl+P
constexpr int32_t kPrintMenuF7Accelerator = 0x10076;  // F7

}  // namespace

// ---- recent cities -------------------------------------------------------------------

RecentBaseButton::RecentBaseButton(NorvRibbonContext* context, std::u16string city)
    : context_(context), city_(std::move(city)) {
    SetCaption(city_);
    SetIconId(kRecentCityIcon);
    SetManualUpdate(true);
}

void RecentBaseButton::OnExecute() {
    if (!enabled_) return;
    // The locals replace the members from here on: nothing after ClosePopups may read this object.
    NorvRibbonContext* context = context_;
    std::u16string city = city_;
    if (CXTPCommandBars* bars = GetCommandBars()) bars->ClosePopups();
    // The button may be gone once the menu has closed.
    try {
        if (context) context->OpenCity(city);
    } catch (...) {
    }
}

std::unique_ptr<CXTPControl> RecentBaseButton::CreateCopy() const {
    return std::make_unique<RecentBaseButton>(context_, city_);
}

void RecentBaseButton::CopyFrom(const CXTPControl& src) {
    CXTPControlButton::CopyFrom(src);
    if (auto* s = dynamic_cast<const RecentBaseButton*>(&src)) {
        context_ = s->context_;
        city_ = s->city_;
    }
}

// ---- plug-in help -----------------------------------------------------------------------

struct PluginHelpButton::id_holder {
    id_holder(NorvRibbonContext* c, uint16_t i) : context(c), id(i) {}
    id_holder(const id_holder&) = delete;
    id_holder& operator=(const id_holder&) = delete;
    NorvRibbonContext* context;
    uint16_t id;
    // The icon goes before the id returns to the pool, since a later owner of the id would
    // otherwise start with this picture. A failing removal is caught, so that the id is released
    // in any case and no exception leaves the destructor. context is not owned and has to outlive
    // the last copy of the button.
    ~id_holder() {
        try {
            if (context) context->RemoveCommandIcon(id);
        } catch (...) {
        }
        NorvUtil::ReleaseCommandId(id);
    }
};

PluginHelpButton::PluginHelpButton(NorvRibbonContext* context, const std::u16string& caption,
                                   const std::u16string& topic, IUnknown* icon)
    : context_(context), topic_(unicore::wide_to_ansi(topic)) {
    // One pool id serves as both command id and icon id, so that the picture set through
    // SetCommandIcon is found under the button's own id.
    id_ = std::make_shared<id_holder>(context, NorvUtil::AllocateCommandId());
    SetID(id_->id);
    SetIconId(id_->id);
    SetCaption(caption);
    SetManualUpdate(true);
    if (icon && context_) context_->SetCommandIcon(id_->id, icon);
}

PluginHelpButton::~PluginHelpButton() = default;

void PluginHelpButton::OnExecute() {
    if (!enabled_) return;
    NorvRibbonContext* context = context_;
    std::string topic = topic_;
    if (CXTPCommandBars* bars = GetCommandBars()) bars->ClosePopups();
    try {
        if (context) context->ShowHelpTopic(topic);
    } catch (...) {
    }
}

std::unique_ptr<CXTPControl> PluginHelpButton::CreateCopy() const {
    return std::unique_ptr<CXTPControl>(new PluginHelpButton());
}

void PluginHelpButton::CopyFrom(const CXTPControl& src) {
    CXTPControlButton::CopyFrom(src);
    if (auto* s = dynamic_cast<const PluginHelpButton*>(&src)) {
        context_ = s->context_;
        topic_ = s->topic_;
        // Source and copy now share one holder, so the id and its icon stay in place until the
        // last of them is destroyed.
        id_ = s->id_;
    }
}

// ---- the main ribbon ------------------------------------------------------------------------

NorvMainRibbonBar::NorvMainRibbonBar() = default;

// The accelerator table was given the F7 print menu in add_standard_groups and would otherwise
// still list it after the bar is gone. The context must therefore still exist when the bar is
// destroyed.
NorvMainRibbonBar::~NorvMainRibbonBar() {
    if (accelerator_print_menu_ && GetContext())
        if (NorvUtil::AcceleratorTable* table = GetContext()->GetAcceleratorTable())
            table->RemoveControl(accelerator_print_menu_);
}

// Returns null without command bars. The bar is moved into bars, which then owns it, so the
// returned pointer must not be deleted. The ribbon has no tabs until CreateStandardRibbon runs.
NorvMainRibbonBar* NorvMainRibbonBar::CreateMainBar(CXTPCommandBars* bars,
                                                    NorvRibbonContext* context) {
    if (!bars) return nullptr;
    CXTPImageManager* images = bars->GetImageManager();
    images->SetIcons(kSmallStrip, kSmallStripIds, std::size(kSmallStripIds));
    images->SetIcons(kLargeStrip, kLargeStripIds, std::size(kLargeStripIds));
    auto bar = std::make_unique<NorvMainRibbonBar>();
    bar->SetContext(context);
    return static_cast<NorvMainRibbonBar*>(bars->Add(std::move(bar), kBarTitle, false));
}

void NorvMainRibbonBar::set_group_icons(NorvRibbonGroup* group, std::vector<uint32_t> pngs) {
    CXTPCommandBars* bars = GetCommandBars();
    if (!group || !bars) return;
    bars->GetImageManager()->SetIconSet(static_cast<uint32_t>(group->GetID()), pngs);
}

void NorvMainRibbonBar::fill_plain_group(NorvRibbonGroup* group) {
    NorvStandardRibbonParts* parts = GetContext() ? GetContext()->GetStandardParts() : nullptr;
    if (!parts || !group) return;
    parts->AddOwnControls(group->GetTag(), *group);
    for (const _com_ptr_t<IUnknown>& command : parts->GetCommands(group->GetTag())) {
        try {
            group->AddControl(command);
        } catch (const std::exception&) {
            // A command that cannot be shown stays out of the ribbon.
        }
    }
}

// The three tabs looked up here must already exist, which is why CreateStandardRibbon creates them
// before this call. The groups made by a kind factory are collected in to_build and built in a
// second pass, once the map and print groups exist as well.
void NorvMainRibbonBar::add_standard_groups() {
    NorvRibbonContext* context = GetContext();
    NorvStandardRibbonParts* parts = context ? context->GetStandardParts() : nullptr;
    // Wraps a group kind in a factory for CreateGroup. parts and kind are captured by value, as
    // the inner lambda outlives the call that makes it. When parts is null or supplies no group, a
    // plain NorvRibbonGroup takes its place.
    auto kind_factory = [parts](NorvStandardGroupKind kind) -> NorvRibbonTab::GroupFactory {
        return
            [parts, kind](NorvRibbonContext* ctx, NorvRibbonTab* tab, const std::u16string& caption,
                          const std::u16string& tag, const std::u16string& code, uint16_t id) {
                std::unique_ptr<NorvRibbonGroup> g;
                if (parts) g = parts->CreateGroup(kind, tab, caption, tag, code, id);
                if (!g) g = NorvRibbonGroup::Create(ctx, tab, caption, tag, code, id);
                return g;
            };
    };
    NorvRibbonTab* search = FindTab(u"Norv.SearchTab");
    NorvRibbonTab* tools = FindTab(u"Norv.ToolsTab");
    NorvRibbonTab* layers = FindTab(u"Norv.LayersTab");

    struct built {
        NorvRibbonGroup* group;
        NorvStandardGroupKind kind;
    };
    std::vector<built> to_build;
    NorvRibbonGroup* main =
        search->CreateGroup(text(269), u"Norv.Search.Main", u"0010NorvMainSearch",
                            kind_factory(NorvStandardGroupKind::main_search));
    set_group_icons(main, {303, 310});
    to_build.push_back({main, NorvStandardGroupKind::main_search});
    // Without router data neither group is created, and since to_build holds only what was
    // created, the build pass needs no second test.
    if (context && context->HasRouterData()) {
        NorvRibbonGroup* route =
            search->CreateGroup(text(271), u"Norv.Search.Route", u"0020NorvRouteSearch",
                                kind_factory(NorvStandardGroupKind::route_search));
        set_group_icons(route, {305, 312});
        to_build.push_back({route, NorvStandardGroupKind::route_search});
        NorvRibbonGroup* transport =
            search->CreateGroup(text(270), u"Norv.Search.Transport", u"0030NorvTransportSearch",
                                kind_factory(NorvStandardGroupKind::transport_search));
        set_group_icons(transport, {304, 311});
        to_build.push_back({transport, NorvStandardGroupKind::transport_search});
    }
    NorvRibbonGroup* legend =
        layers->CreateGroup(text(272), u"Norv.Layers.Legend", u"0010NorvLayerControl",
                            kind_factory(NorvStandardGroupKind::layers));
    to_build.push_back({legend, NorvStandardGroupKind::layers});
    NorvRibbonGroup* map = tools->CreateGroup(text(273), u"Norv.Tools.Map", u"0010NorvMapTools");
    set_group_icons(map, {314, 313});
    NorvRibbonGroup* print = tools->CreateGroup(text(274), u"Norv.Tools.Print", u"0020NorvPrint");
    set_group_icons(print, {282, 281});
    if (parts)
        for (const built& b : to_build) parts->BuildGroup(b.kind, *b.group);

    // The map tools and the print menu (Ctrl+P); a second print menu with F7
    // goes to the accelerator table only.
    fill_plain_group(map);
    // Each print menu has its own try block, so a failure of one does not keep the other from
    // being made. print_menu_ is kept because fill_application_menu clones it,
    // accelerator_print_menu_ because the destructor has to take it out of the table again.
    if (parts) {
        try {
            if (_com_ptr_t<IUnknown> cmd = parts->CreatePrintMenuCommand(kPrintMenuAccelerator))
                print_menu_ = print->AddControl(cmd);
        } catch (const std::exception&) {
        }
        try {
            accelerator_print_menu_ = parts->CreatePrintMenuCommand(kPrintMenuF7Accelerator);
            if (accelerator_print_menu_ && context)
                if (NorvUtil::AcceleratorTable* table = context->GetAcceleratorTable())
                    table->AddControl(accelerator_print_menu_);
        } catch (const std::exception&) {
        }
    }
}

// Has to run after add_standard_groups and after options_ and help_ are set, since it copies from
// them; a missing source is left out. Items are cloned because the originals stay in the ribbon.
void NorvMainRibbonBar::fill_application_menu() {
    CXTPControlPopup* app = GetSystemButton();
    if (!app) return;
    CXTPPopupBar* menu = app->GetPopupBar();
    CXTPControls* items = menu->GetControls();
    bool group = true;  // the menu's first pop-up ends with a separator
    // Whichever item comes first takes the separator: with no print menu that is the options copy.
    // A null item returns before group is cleared and so does not use the separator up.
    auto add = [&](std::unique_ptr<CXTPControl> c) {
        if (!c) return static_cast<CXTPControl*>(nullptr);
        c->SetBeginGroup(group);
        group = false;
        return items->Add(std::move(c));
    };
    if (print_menu_) add(print_menu_->Clone());
    if (options_) {
        // The original stands at the right of the tab row with icon and caption; the copy drops
        // that alignment and style to suit the menu.
        std::unique_ptr<CXTPControl> copy = options_->Clone();
        copy->SetRightAligned(false);
        copy->SetStyle(XTPButtonStyle::xtpButtonAutomatic);
        if (auto* page = static_cast<CXTPControlPopup*>(copy.get())->GetPopupBar()) {
            page->SetIconSize(32);
            CXTPControl* label = page->GetControls()->Add(XTPControlType::xtpControlLabel,
                                                          kOptionsLabel, text(kOptionsLabel), 0);
            label->SetManualUpdate(true);
        }
        add(std::move(copy));
    }
    if (help_)
        if (CXTPPopupBar* help_menu = help_->GetPopupBar())
            if (CXTPControl* item = help_menu->GetControls()->FindControl(kHelp)) {
                // The id kHelp belongs both to the help pop-up in the tab row and to an item
                // inside it. The inner one is copied here, with another caption and without
                // shortcut text.
                std::unique_ptr<CXTPControl> copy = item->Clone();
                copy->SetCaption(text(588));
                copy->SetShortcutText({});
                add(std::move(copy));
            }
    // The recently used cities other than this one that the collection still
    // knows and finds compatible, most recent first.
    NorvRibbonContext* context = GetContext();
    auto caption = std::make_unique<CXTPControlLabel>();
    caption->SetCaption(text(327));
    caption->SetManualUpdate(true);
    group = true;
    add(std::move(caption));
    if (context) {
        std::vector<std::u16string> recent;
        std::u16string current;
        try {
            // Both calls share one try block: if the current city's name cannot be read, the list
            // is dropped as well, because the open city could no longer be left out of it.
            recent = context->GetRecentCities();
            current = context->GetCurrentCityName();
        } catch (...) {
            recent.clear();
        }
        for (const std::u16string& city : recent) {
            bool usable = false;
            try {
                usable = city != current && context->IsKnownCompatibleCity(city);
            } catch (...) {
            }
            if (usable) add(std::make_unique<RecentBaseButton>(context, city));
        }
    }
    AddApplicationExitButton(kExit);
}

void NorvMainRibbonBar::CreateStandardRibbon() {
    // This comes first because it creates and loads the quick-access list. OnControlAdded and
    // OnGroupAdded do nothing without that list, so controls added earlier would miss their saved
    // place on the toolbar.
    SaveLoadState(true);
    // The application button and its menu.
    CXTPControlPopup* app = AddSystemButton(kApplicationButton);
    app->SetIconId(kApplicationIcon);
    app->GetPopupBar()->SetIconSize(32);
    app->GetPopupBar()->LoadMenu(LoadMenuResource(128).items);
    // The options and help pop-ups at the right of the tab row.
    {
        const NorvMenuResource& m = LoadMenuResource(278);
        auto options = std::make_unique<CXTPControlPopup>(XTPControlType::xtpControlPopup);
        options->SetRightAligned(true);
        options->SetManualUpdate(true);
        options->GetPopupBar()->LoadMenu(m.items);
        options->SetCaption(m.caption);
        options->SetIconId(kOptionsIcon);
        options->SetStyle(XTPButtonStyle::xtpButtonIconAndCaption);
        options_ =
            static_cast<CXTPControlPopup*>(AddTabRowControl(std::move(options), kOptionsPopup));
    }
    {
        const NorvMenuResource& m = LoadMenuResource(341);
        auto help = std::make_unique<CXTPControlPopup>(XTPControlType::xtpControlButtonPopup);
        help->SetRightAligned(true);
        help->GetPopupBar()->LoadMenu(m.items);
        help->SetCaption(m.caption);
        help_ = static_cast<CXTPControlPopup*>(AddTabRowControl(std::move(help), kHelp));
    }
    CreateTab(text(266), u"Norv.SearchTab", u"0010NorvSearch");
    CreateTab(text(268), u"Norv.ToolsTab", u"0020NorvTools");
    CreateTab(text(267), u"Norv.LayersTab", u"0030NorvLayers");
    add_standard_groups();
    fill_application_menu();
    // The print preview: shown only in print-preview mode.
    NorvRibbonTab* preview = CreateTab(text(429), u"Norv.PrintPreviewTab", u"0040NorvPrintPreview");
    struct preview_group {
        uint32_t caption;
        const char16_t* tag;
        const char16_t* code;
    };
    for (preview_group g : {preview_group{274, u"Norv.PrintPreview.Print", u"0010NorvPreviewPrint"},
                            {430, u"Norv.PrintPreview.PageParams", u"0020NorvPreviewPageParams"},
                            {431, u"Norv.PrintPreview.Areas", u"0030NorvPreviewAreas"},
                            {432, u"Norv.PrintPreview.Navigate", u"0040NorvPreviewView"}}) {
        NorvRibbonGroup* group = preview->CreateGroup(text(g.caption), g.tag, g.code);
        set_group_icons(group, {281, 282});
        fill_plain_group(group);
    }
    preview->SetVisible(false);
    if (CXTPCommandBars* bars = GetCommandBars()) bars->RecalcFrameLayout();
    if (!IsRibbonMinimized() && !GetNorvTabs().empty()) SetCurSel(GetNorvTabs().front());
}

// Creates the plug-in submenu on the first call and finds it by id on later ones. The submenu owns
// the new button, so the returned pointer is only borrowed. Equal captions are not merged: a
// second call adds a second button with its own id. Throws when the ribbon has no help menu, so
// CreateStandardRibbon has to run first.
PluginHelpButton* NorvMainRibbonBar::AddPluginHelpEntry(const std::u16string& caption,
                                                        const std::u16string& topic,
                                                        IUnknown* icon) {
    auto* help = dynamic_cast<CXTPControlPopup*>(GetControls()->FindControl(kHelp));
    CXTPPopupBar* menu = help ? help->GetPopupBar() : nullptr;
    if (!menu) throw std::runtime_error("Нет меню справки");
    auto* sub = dynamic_cast<CXTPControlPopup*>(menu->GetControls()->FindControl(kPluginHelpMenu));
    if (!sub) {
        auto made = std::make_unique<CXTPControlPopup>(XTPControlType::xtpControlPopup);
        made->SetCaption(text(479));
        made->SetManualUpdate(true);
        sub = dynamic_cast<CXTPControlPopup*>(
            menu->GetControls()->Add(std::move(made), kPluginHelpMenu, 1));
    }
    CXTPPopupBar* sub_menu = sub ? sub->GetPopupBar() : nullptr;
    if (!sub_menu) throw std::runtime_error("Нет подменю справки плагинов");
    sub_menu->SetCommandBars(GetCommandBars());
    return static_cast<PluginHelpButton*>(sub_menu->GetControls()->Add(
        std::make_unique<PluginHelpButton>(GetContext(), caption, topic, icon)));
}

// ---- state and the quick-access toolbar ------------------------------------------------------

namespace {

// A ribbon control as the rules of the quick-access toolbar see it.
NorvUtil::QuickAccessControl describe(CXTPControl* c) {
    NorvUtil::QuickAccessControl q;
    // The control's address serves as its identity; place.before in insert_saved is such an
    // address and is the key looked up in matched_ids_.
    q.identity = c;
    q.id = c->GetID();
    if (auto* gp = dynamic_cast<CXTPControlRibbonGroupPopup*>(c)) {
        q.is_group_popup = true;
        if (auto* g = dynamic_cast<NorvRibbonGroup*>(gp->GetRibbonGroup()))
            q.group_tag = g->GetTag();
    } else {
        q.is_push_button = c->GetType() == XTPControlType::xtpControlButton;
    }
    // On the drop-down of a plug-in's pop-up command: its bar was opened by
    // a control whose own bar is a pop-up wrapper.
    if (auto* bar = dynamic_cast<CXTPPopupBar*>(c->GetParent()))
        if (CXTPControl* owner = bar->GetOwnerControl())
            q.on_plugin_popup_bar =
                dynamic_cast<NorvControlPopupWrapper*>(owner->GetCommandBar()) != nullptr;
    return q;
}

std::vector<NorvUtil::QuickAccessControl> toolbar_of(const CXTPRibbonQuickAccessControls* list) {
    std::vector<NorvUtil::QuickAccessControl> out;
    for (int i = 0; i < list->GetCount(); ++i) out.push_back(describe(list->GetAt(i)));
    return out;
}

}  // namespace

// Loading reads the toolkit's state and then the saved choice. Saving takes the controls off the
// live toolbar, so it suits only the end of the bar's use. Errors are dropped in both directions,
// and the ribbon goes on with what it has.
void NorvMainRibbonBar::SaveLoadState(bool loading) {
    try {
        if (!quick_access_list_ && GetContext())
            quick_access_list_ =
                std::make_unique<NorvUtil::QuickAccessList>(GetContext()->GetActionContainer());
        if (loading) {
            if (auto key = CXTPBarState::OpenForRead(kStateKey)) LoadState(*key);
            if (quick_access_list_) quick_access_list_->Load();
            return;
        }
        // The choice first; then the toolbar is emptied, so that the
        // toolkit's state holds none of its controls.
        if (quick_access_list_) quick_access_list_->Save(toolbar_of(GetQuickAccessControls()));
        GetQuickAccessControls()->RemoveAll();
        if (auto key = CXTPBarState::OpenForWrite(kStateKey)) SaveState(*key);
    } catch (...) {
    }
}

// Puts a control that matched a saved item on the toolbar in its saved position, whatever order
// the controls appear in. If A, B and C were saved and B appears first, A later gets B as
// place.before and goes in at B's index, 0. When no later item is there yet, index stays -1.
void NorvMainRibbonBar::insert_saved(size_t item, CXTPControl* control, bool flag) {
    if (!quick_access_list_ || !control) return;
    NorvUtil::QuickAccessList::Place place = quick_access_list_->PlaceSaved(
        item, describe(control), CXTPRibbonBar::IsAllowQuickAccessControl(control),
        toolbar_of(GetQuickAccessControls()));
    // Recorded even when the control is not admitted. The toolbar holds copies, so a later call
    // cannot search for the control itself and uses its id instead.
    matched_ids_[control] = control->GetID();
    if (!place.admitted) return;
    // Before the copy of the first later item already there.
    int index = -1;
    if (place.before) {
        auto it = matched_ids_.find(place.before);
        if (it != matched_ids_.end())
            if (CXTPControl* there = GetQuickAccessControls()->FindControl(it->second))
                index = GetQuickAccessControls()->IndexOf(there);
    }
    if (CXTPCommandBars* bars = GetCommandBars()) bars->RecalcFrameLayout();
    AddToQuickAccess(control, index);
    if (!flag) DelayLayout();
}

void NorvMainRibbonBar::OnControlAdded(CXTPControl* control, bool flag) {
    if (!quick_access_list_ || !control) return;
    if (std::optional<size_t> i = quick_access_list_->FindSavedItem(describe(control)))
        insert_saved(*i, control, flag);
}

void NorvMainRibbonBar::OnGroupAdded(NorvRibbonGroup* group) {
    if (!quick_access_list_ || !group) return;
    if (std::optional<size_t> i = quick_access_list_->FindSavedGroup(group->GetTag()))
        insert_saved(*i, group->GetControlGroupPopup(), false);
}

bool NorvMainRibbonBar::IsAllowQuickAccessControl(CXTPControl* control) {
    if (!CXTPRibbonBar::IsAllowQuickAccessControl(control)) return false;
    if (!quick_access_list_) return true;
    // The toolkit's rule has already passed, so true is handed on; the list adds its own rules,
    // which also take in what is on the toolbar now.
    return quick_access_list_->Admits(describe(control), true,
                                      toolbar_of(GetQuickAccessControls()));
}

// The menu is adjusted even without a context or when the question fails; the frame then counts as
// not compact.
void NorvMainRibbonBar::OnQuickAccessMenu(HMENU menu, int) {
    bool compact = false;
    try {
        compact = GetContext() && GetContext()->IsFrameCompact();
    } catch (...) {
    }
    NorvUtil::AdjustQuickAccessMenu(menu, compact);
}
