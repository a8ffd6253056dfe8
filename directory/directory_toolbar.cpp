/*
 * Builds and runs the tool bar of the directory pane: two history buttons with drop-down lists,
 * collapse-all and expand-all, and the right-aligned directories drop-down. The bar keeps no
 * history or results of its own; its buttons and commands call back into the owner, which asks the
 * collection each time. Update polls every control and redraws only on a change, so it must run
 * after anything that alters history, results or the active page. Fillers, buttons and commands
 * hold raw pointers to the owner, which is why the destructor unbinds the commands and destroys
 * the window before it gives back icons and command ids.
 */
#include "directory/directory_toolbar.h"

#include <algorithm>
#include <stdexcept>

#include "api/directory_view.h"
#include "directory/directory_collection.h"
#include "directory/directory_switch.h"
#include "directory/page_view.h"
#include "directory/search_history.h"
#include "platform/com/bstr_t.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/image_manager.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "ui/commands/command_base.h"
#include "ui/commands/command_id_pool.h"
#include "ui/commands/proxy_command.h"
#include "ui/ribbon/ribbon_context.h"
#include "util/resource_string.h"

namespace NorvDirectory {

namespace {

using ProxyCommand = NorvUtil::ProxyVisibleStateCommand<NorvUtil::VisibleStateCommandBase,
                                                        DirectoryToolBar>;

// The proxy's base is made by default: its appearance comes from Init.
class ToolBarCommand : public ProxyCommand {
public:
    ToolBarCommand(DirectoryToolBar* owner, Action on_command)
        : ProxyCommand(owner, std::move(on_command)) {}
};

// Wraps two member functions of the owner as a command: one runs it, the other says whether it is
// enabled. The owner is passed in at each call instead of being captured by the lambdas, so
// binding the command to null is enough to cut it off.
_com_ptr_t<NorvCore::ICommandAction> make_command(DirectoryToolBar* owner,
                                                  void (DirectoryToolBar::*execute)(),
                                                  bool (DirectoryToolBar::*enabled)() const,
                                                  const char16_t* tag, const char16_t* code,
                                                  uint32_t caption, uint32_t description) {
    ToolBarCommand* cmd = NorvUtil::MakeCommand<ToolBarCommand>(
        owner, [execute](DirectoryToolBar& o) { (o.*execute)(); });
    // Takes over the command's first reference, so it is released if the set-up below throws.
    _com_ptr_t<NorvCore::ICommandAction> held(cmd, false);
    cmd->SetEnabled([enabled](DirectoryToolBar& o) { return (o.*enabled)(); });
    cmd->InitFromResource(_bstr_t(code), _bstr_t(tag), caption, description, nullptr, 0);
    return held;
}

// A button of a proxy command: runs it and reads its enabled state.
class CommandButton : public CXTPControlButton {
public:
    explicit CommandButton(_com_ptr_t<NorvCore::ICommandAction> command)
        : command_(std::move(command)) {}
    void OnExecute() override {
        // The enabled state here is the one from the last OnUpdate; the command is not asked again
        // before it runs.
        if (IsEnabled() && command_) command_->OnCommand();
    }
    void OnUpdate() override {
        VARIANT_BOOL on = VARIANT_FALSE;
        NorvCore::ICommandStatePtr state(command_.GetInterfacePtr());
        // A null command, one without ICommandState, a failed call and any success code other than
        // S_OK all disable the button.
        SetEnabled(state && state->get_Enabled(&on) == S_OK && on == VARIANT_TRUE);
    }
    std::unique_ptr<CXTPControl> CreateCopy() const override {
        return std::make_unique<CommandButton>(command_);
    }

private:
    _com_ptr_t<NorvCore::ICommandAction> command_;
};

// Previous and next search: the main part steps, the arrow opens the list.
class HistoryButton : public CXTPControlPopup {
public:
    HistoryButton(DirectoryToolBar* owner, bool back)
        : CXTPControlPopup(XTPControlType::xtpControlSplitButtonPopup), owner_(owner), back_(back) {}
    void OnExecute() override {
        if (!IsEnabled()) return;
        if (back_)
            owner_->GoBack();
        else
            owner_->GoForward();
    }
    void OnUpdate() override {
        const bool on = back_ ? owner_->CanGoBack() : owner_->CanGoForward();
        SetEnabled(on);
        // The tooltip depends on the enabled state as well as the direction: going back shows 332
        // when possible and 330 when not.
        SetTooltip(unicore::load_resource_string(back_ ? (on ? 332 : 330) : (on ? 334 : 331)));
    }
    std::unique_ptr<CXTPControl> CreateCopy() const override {
        return std::make_unique<HistoryButton>(owner_, back_);
    }

private:
    DirectoryToolBar* owner_;
    bool back_;
};

// The pane's bar: one row, the right-aligned controls (the directories
// drop-down) moved to its right end.
class PaneToolBar : public CXTPToolBar {
public:
    // The base class places the controls first; this pass then only shifts the right-aligned ones
    // sideways and keeps their width and height. In a client 400 wide, with the left controls
    // ending at 150, a drop-down 90 wide goes from 308 to 398. In a client 200 wide it starts at
    // 151 and runs past the edge, instead of covering the buttons.
    void Layout() override {
        CXTPToolBar::Layout();
        if (!GetSafeHwnd()) return;
        RECT client{};
        GetClientRect(GetSafeHwnd(), &client);
        int right = client.right - 2;
        int left_end = 0;  // where the left-aligned controls end
        CXTPControls* controls = GetControls();
        for (int i = 0; i < controls->GetCount(); ++i) {
            CXTPControl* c = controls->GetAt(i);
            if (c->IsLaidOut() && !c->GetRightAligned())
                left_end = std::max<int>(left_end, c->GetRect().right);
        }
        // Goes backwards so that the last control takes the right end and several right-aligned
        // controls keep their order.
        for (int i = controls->GetCount() - 1; i >= 0; --i) {
            CXTPControl* c = controls->GetAt(i);
            if (!c->IsLaidOut() || !c->GetRightAligned()) continue;
            RECT r = c->GetRect();
            const int width = r.right - r.left;
            // Never over the controls on the left.
            const int left = std::max(left_end + 1, right - width);
            c->SetRect(RECT{left, r.top, left + width, r.bottom});
            right = left - 1;
        }
    }
};

}  // namespace

// ---- history lists ----------------------------------------------------------------------

std::vector<HistoryRow> SearchHistoryFiller::GetRows() const {
    std::vector<HistoryRow> rows;
    SearchHistory& history = owner_->GetHistory();
    const size_t n = history.GetCount(), p = history.GetPosition();
    auto add = [&](size_t i) {
        SearchHistoryEntry& e = history.GetEntry(i);
        rows.push_back(HistoryRow{i, e.caption, e.description});
    };
    if (back_) {
        if (!owner_->CanGoBack()) return rows;
        // Lists the nearest entry first. With 5 entries and position 3 the rows are 2, 1, 0; the
        // test before the decrement lets the unsigned index stop after 0. The min keeps a position
        // beyond the end inside the list.
        for (size_t i = std::min(n, p); i-- > 0;) add(i);
    } else {
        if (!owner_->CanGoForward()) return rows;
        // With 5 entries and position 3 this gives only entry 4. The start is capped at the last
        // entry, and the subtraction needs a history that is not empty, so it must stay behind the
        // CanGoForward test.
        for (size_t i = std::min(n - 1, p + 1); i < n; ++i) add(i);
    }
    return rows;
}

void SearchHistoryFiller::Fill(CXTPPopupBar& bar) const {
    for (const HistoryRow& row : GetRows()) {
        // The button carries the entry's index in the history, not its row number, since GoToEntry
        // takes the former.
        auto button = std::make_unique<PopupHistoryButton>(owner_, row.index);
        button->SetCaption(row.caption);
        button->SetDescription(row.description);
        button->SetStyle(XTPButtonStyle::xtpButtonCaption);
        bar.GetControls()->Add(std::move(button));
    }
}

void DirectorySearchHistoryPopupBar::Refill() {
    if (!filler_) throw std::runtime_error("Не задан заполнитель выпадающей панели команд поиска");
    // Old rows go first, or each opening would add the list again.
    GetControls()->RemoveAll();
    filler_->Fill(*this);
}

bool DirectorySearchHistoryPopupBar::Popup(int x, int y, const RECT* exclude, CXTPControl* owner,
                                           CXTPPopupBar* parent_popup) {
    // An open list is closed before Refill, which destroys its buttons.
    if (IsOpen()) ClosePopup();
    try {
        Refill();
    } catch (const std::exception&) {
        // A missing filler or an error while reading the history means that no list opens; the
        // exception stops here.
        return false;
    }
    // An empty list is not shown at all.
    if (GetControls()->GetCount() == 0) return false;
    return CXTPPopupBar::Popup(x, y, exclude, owner, parent_popup);
}

// The copy shares the filler, which is a member of the tool bar object, so neither bar may outlive
// that object.
std::unique_ptr<CXTPPopupBar> DirectorySearchHistoryPopupBar::CreateCopy() const {
    return std::make_unique<DirectorySearchHistoryPopupBar>(filler_);
}

void PopupHistoryButton::OnExecute() {
    // The list closes first; the history step may rebuild it.
    if (auto* popup = dynamic_cast<CXTPPopupBar*>(GetParent())) popup->ClosePopup();
    owner_->GoToEntry(index_);
}

std::unique_ptr<CXTPControl> PopupHistoryButton::CreateCopy() const {
    return std::make_unique<PopupHistoryButton>(owner_, index_);
}

// ---- the owner ---------------------------------------------------------------------------

DirectoryToolBar::DirectoryToolBar(DirectoryCollection* collection)
    : previous_(this, true), next_(this, false), collection_(collection) {
    // The commands are made before the buttons, which take a reference to them when they are
    // built.
    collapse_ = make_command(this, &DirectoryToolBar::CollapseAll, &DirectoryToolBar::CanCollapseAll,
                             u"Norv.DirectoriesCollapse", u"1000directories:0300", 256, 335);
    expand_ = make_command(this, &DirectoryToolBar::ExpandAll, &DirectoryToolBar::CanExpandAll,
                           u"Norv.DirectoriesExpand", u"1000directories:0400", 257, 339);
    bar_ = std::make_unique<PaneToolBar>();
    CXTPCommandBars* bars = nullptr;
    // Without a context or a ribbon there is no image manager, so bars stays null and the buttons
    // below show captions instead of icons.
    if (DirectoryCityContext* context = collection_->GetContext())
        if (NorvRibbonContext* ribbon = context->GetRibbonContext()) bars = ribbon->GetCommandBars();
    if (bars) bar_->SetCommandBars(bars);
    CXTPControls* controls = bar_->GetControls();

    auto history_button = [&](bool back, int id, uint32_t caption, uint32_t png) {
        auto button = std::make_unique<HistoryButton>(this, back);
        button->SetCaption(unicore::load_resource_string(caption));
        button->SetDescription(button->GetCaption());
        // The list gets the address of a filler that lives in this object, so the object must not
        // move while the bar exists.
        button->SetCommandBar(
            std::make_unique<DirectorySearchHistoryPopupBar>(back ? &previous_ : &next_));
        if (bars) {
            const uint32_t ids[] = {static_cast<uint32_t>(id)};
            bars->GetImageManager()->SetIcons(png, ids, 1);
        }
        button->SetStyle(bars ? XTPButtonStyle::xtpButtonIcon : XTPButtonStyle::xtpButtonCaption);
        return controls->Add(std::move(button), id);
    };
    previous_button_ = history_button(true, kPreviousId, 328, 389);
    next_button_ = history_button(false, kNextId, 329, 390);

    auto command_button = [&](const _com_ptr_t<NorvCore::ICommandAction>& cmd, uint32_t caption,
                              uint32_t description, uint32_t png) {
        auto button = std::make_unique<CommandButton>(cmd);
        button->SetCaption(unicore::load_resource_string(caption));
        button->SetDescription(unicore::load_resource_string(description));
        button->SetTooltip(button->GetDescription());
        const uint16_t id = NorvUtil::AllocateCommandId();
        // Remembered so that the destructor can remove the icon and give the id back to the pool.
        // The history buttons use fixed ids and are not listed.
        ids_.push_back(id);
        if (bars) {
            const uint32_t ids[] = {static_cast<uint32_t>(id)};
            bars->GetImageManager()->SetIcons(png, ids, 1);
        }
        button->SetStyle(bars ? XTPButtonStyle::xtpButtonIcon : XTPButtonStyle::xtpButtonCaption);
        return controls->Add(std::move(button), id);
    };
    collapse_button_ = command_button(collapse_, 256, 335, 360);
    expand_button_ = command_button(expand_, 257, 339, 362);

    auto directories = std::make_unique<CXTPControlPopup>(XTPControlType::xtpControlButtonPopup);
    directories->SetCaption(unicore::load_resource_string(353));
    directories->SetDescription(directories->GetCaption());
    directories->SetTooltip(unicore::load_resource_string(410));
    directories->SetStyle(XTPButtonStyle::xtpButtonCaption);
    directories->SetRightAligned(true);
    directories->SetManualUpdate(true);
    directories->GetPopupBar();
    // The bar's control list owns the drop-down from here on; the member is a plain pointer that
    // is valid as long as the bar.
    directories_control_ =
        dynamic_cast<CXTPControlPopup*>(controls->Add(std::move(directories), kDirectoriesId));
    if (!directories_control_)
        throw std::runtime_error("Нехороший контрол выпадающего списка справочников");
    directories_ =
        std::make_unique<DirectoryDropDownFiller>(directories_control_, collection_->GetContext());

    CXTPCommandBar& window = *bar_;
    // Created with an empty rectangle; Place gives the window its size later.
    window.Create(collection_->GetSafeHwnd(), RECT{0, 0, 0, 0}, true);
    // Already asks the collection for its history and active page, so the collection must be able
    // to answer before it makes its tool bar.
    Update();
}

// The order matters: commands are unbound while the owner still exists, then the window and its
// controls go, and only then are icons and ids released. An id handed out again can't meet a
// button that still uses it.
DirectoryToolBar::~DirectoryToolBar() {
    // The commands may outlive the bar in a command container: unbound, they
    // answer "command is not properly initialized".
    for (auto* cmd : {collapse_.GetInterfacePtr(), expand_.GetInterfacePtr()})
        if (auto* proxy = dynamic_cast<ToolBarCommand*>(cmd)) proxy->Bind(nullptr, nullptr);
    if (bar_) {
        CXTPCommandBar& window = *bar_;
        window.DestroyWindow();
    }
    bar_.reset();
    CXTPCommandBars* bars = nullptr;
    if (DirectoryCityContext* context = collection_->GetContext())
        if (NorvRibbonContext* ribbon = context->GetRibbonContext()) bars = ribbon->GetCommandBars();
    for (uint16_t id : ids_) {
        if (bars) bars->GetImageManager()->RemoveIcon(id);
        NorvUtil::ReleaseCommandId(id);
    }
}

SearchHistory& DirectoryToolBar::GetHistory() const {
    return collection_->GetHistory();
}

void DirectoryToolBar::GoBack() {
    collection_->GoBack();
}
void DirectoryToolBar::GoForward() {
    collection_->GoForward();
}
void DirectoryToolBar::GoToEntry(size_t index) {
    collection_->GoToEntry(index);
}
bool DirectoryToolBar::CanGoBack() const {
    return collection_->CanGoBack();
}
bool DirectoryToolBar::CanGoForward() const {
    return collection_->CanGoForward();
}

// Answers for the whole list as soon as one card can do it; a list of ten cards with a single
// collapsed one still enables expand-all. No page, no results and an error all give false.
template <bool Expand>
bool DirectoryToolBar::can_all() const {
    try {
        PageView* page = collection_->GetActivePage();
        if (!page) return false;
        std::shared_ptr<DirectoryResultList> list = page->GetPage().GetResults();
        if (!list) return false;
        for (size_t i = 0; i < list->GetCount(); ++i) {
            // The smart pointer asks the card for the expandable interface and stays null if the
            // card has none; such cards are passed over.
            NorvCore::IDirectoryExpandableViewCellControllerPtr cell(list->GetAt(i));
            if (!cell) continue;
            VARIANT_BOOL can = VARIANT_FALSE;
            HRESULT hr = Expand ? cell->get_CanExpand(&can) : cell->get_CanCollapse(&can);
            if (hr == S_OK && can == VARIANT_TRUE) return true;
        }
    } catch (...) {
        // A list that cannot be read offers nothing.
    }
    return false;
}

// Expands or collapses each card that says it can. Errors are caught per card and again around the
// whole pass, so the busy state and the counter mark set at the start are undone at the end even
// when a card throws.
template <bool Expand>
void DirectoryToolBar::apply_all() {
    PageView* page = collection_->GetActivePage();
    if (!page) return;
    DirectoryCityContext* context = collection_->GetContext();
    if (context) context->BeginBusy();
    // The mark is set only for expanding, and cleared under the same condition below.
    if (Expand && context) context->SetStatOpenCounterBlockMark(true);
    try {
        // The local shared pointer keeps this list alive even if a card's action makes the page
        // take new results.
        std::shared_ptr<DirectoryResultList> list = page->GetPage().GetResults();
        for (size_t i = 0; list && i < list->GetCount(); ++i) {
            try {
                NorvCore::IDirectoryExpandableViewCellControllerPtr cell(list->GetAt(i));
                if (!cell) continue;
                VARIANT_BOOL can = VARIANT_FALSE;
                HRESULT hr = Expand ? cell->get_CanExpand(&can) : cell->get_CanCollapse(&can);
                // Asked again for each card, because the button is enabled when just one of them
                // can change.
                if (hr != S_OK || can != VARIANT_TRUE) continue;
                if (Expand)
                    cell->Expand();
                else
                    cell->Collapse();
            } catch (...) {
                // One card's error skips that card.
            }
        }
    } catch (...) {
        // The pass ends; the pane is drawn anew all the same.
    }
    if (Expand && context) context->SetStatOpenCounterBlockMark(false);
    if (context) context->EndBusy();
    if (HWND pane = collection_->GetSafeHwnd()) InvalidateRect(pane, nullptr, TRUE);
    // After the pass the possible actions have usually swapped, so the buttons' states are read
    // again.
    Update();
}

void DirectoryToolBar::CollapseAll() {
    apply_all<false>();
}
void DirectoryToolBar::ExpandAll() {
    apply_all<true>();
}
bool DirectoryToolBar::CanCollapseAll() const {
    return can_all<false>();
}
bool DirectoryToolBar::CanExpandAll() const {
    return can_all<true>();
}

// ---- the window ----------------------------------------------------------------------------

int DirectoryToolBar::GetHeight() {
    RECT client{0, 0, 0, 0};
    if (HWND pane = collection_->GetSafeHwnd()) GetClientRect(pane, &client);
    // The height depends on the width available. Without a pane window the rectangle is empty, and
    // the width is raised to 1 so the bar is never measured at zero.
    SIZE size = bar_->CalcSize(std::max<int>(client.right - client.left, 1));
    return std::max<int>(size.cy, 1);
}

void DirectoryToolBar::Place(int width) {
    HWND hwnd = GetSafeHwnd();
    if (!hwnd) return;
    // A negative width becomes 0. The window is sized before Layout runs, because the
    // right-aligned controls are placed from its client rectangle.
    MoveWindow(hwnd, 0, 0, std::max(width, 0), GetHeight(), TRUE);
    bar_->Layout();
}

void DirectoryToolBar::Update() {
    if (!bar_) return;
    CXTPControls* controls = bar_->GetControls();
    bool changed = false;
    for (int i = 0; i < controls->GetCount(); ++i) {
        CXTPControl* control = controls->GetAt(i);
        // The old state is copied before OnUpdate overwrites it. When the first step back becomes
        // possible, for example, both the enabled state and the tooltip differ and the bar is
        // redrawn once, after all controls were asked.
        const bool enabled = control->IsEnabled(), checked = control->GetChecked();
        const std::u16string tip = control->GetTooltip();
        control->OnUpdate();
        changed = changed || enabled != control->IsEnabled() ||
                  checked != control->GetChecked() || tip != control->GetTooltip();
    }
    // Drawn anew only when a state changed (the idle pass calls this too).
    if (changed) bar_->Redraw();
}

}  // namespace NorvDirectory
