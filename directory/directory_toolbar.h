// The directory pane's tool bar: previous and next search (split buttons
// whose arrows list the remembered searches of their direction), collapse
// and expand all cards of the active page, and the directories drop-down at
// the right end.  The controls call the owner object, DirectoryToolBar,
// which the pane makes when it is created and keeps as long as it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/commands.h"
#include "platform/com/com_ptr.h"
#include "platform/toolkit/command_bar.h"
#include "platform/toolkit/control.h"

namespace NorvDirectory {

class DirectoryCollection;
class DirectoryDropDownFiller;
class DirectoryToolBar;
class SearchHistory;

// One remembered search as a history list shows it.
struct HistoryRow {
    size_t index;
    std::u16string caption;
    std::u16string description;
};

// Fills a history list: back (true) or forward.
class SearchHistoryFiller {
public:
    SearchHistoryFiller(DirectoryToolBar* owner, bool back) : owner_(owner), back_(back) {}
    // The searches of its direction, the nearest first (none when the
    // history cannot go that way).
    std::vector<HistoryRow> GetRows() const;
    // One PopupHistoryButton a row, appended to the bar.
    void Fill(CXTPPopupBar& bar) const;

private:
    DirectoryToolBar* owner_;
    bool back_;
};

// A history list: built anew from its filler every time it opens.
class DirectorySearchHistoryPopupBar : public CXTPPopupBar {
public:
    explicit DirectorySearchHistoryPopupBar(const SearchHistoryFiller* filler) : filler_(filler) {}
    // Throws std::runtime_error "Не задан заполнитель выпадающей панели
    // команд поиска" without a filler.
    void Refill();
    // Refills, then opens; false (nothing shown) when it cannot be filled.
    bool Popup(int x, int y, const RECT* exclude = nullptr, CXTPControl* owner = nullptr,
               CXTPPopupBar* parent_popup = nullptr) override;
    std::unique_ptr<CXTPPopupBar> CreateCopy() const override;

private:
    const SearchHistoryFiller* filler_;
};

// A row of a history list: makes its search the one shown.
class PopupHistoryButton : public CXTPControlButton {
public:
    PopupHistoryButton(DirectoryToolBar* owner, size_t index) : owner_(owner), index_(index) {}
    size_t GetIndex() const { return index_; }
    void OnExecute() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;

private:
    DirectoryToolBar* owner_;
    size_t index_;
};

class DirectoryToolBar {
public:
    // Control ids.
    static constexpr int kPreviousId = 32820, kNextId = 32821, kDirectoriesId = 32826;

    // Makes the tool bar window as a child of the pane's window.
    explicit DirectoryToolBar(DirectoryCollection* collection);
    ~DirectoryToolBar();
    DirectoryToolBar(const DirectoryToolBar&) = delete;
    DirectoryToolBar& operator=(const DirectoryToolBar&) = delete;

    // ---- what the controls call
    void GoBack();
    void GoForward();
    void GoToEntry(size_t index);
    bool CanGoBack() const;
    bool CanGoForward() const;
    // Each card of the active page that can collapse (expand) does; one
    // failing card is skipped.  Nothing without an active page.
    void CollapseAll();
    void ExpandAll();
    bool CanCollapseAll() const;
    bool CanExpandAll() const;

    SearchHistory& GetHistory() const;
    const SearchHistoryFiller& GetPreviousFiller() const { return previous_; }
    const SearchHistoryFiller& GetNextFiller() const { return next_; }
    DirectoryDropDownFiller& GetDirectoriesFiller() { return *directories_; }

    // ---- the window
    CXTPToolBar& GetBar() { return *bar_; }
    HWND GetSafeHwnd() const { return bar_ ? bar_->GetSafeHwnd() : nullptr; }
    // The height of its one row.
    int GetHeight();
    // Places it across the top of the pane.
    void Place(int width);
    // Reads the controls' states again (after a search, a step through the
    // history, a change of the active page, and on the window's idle pass).
    void Update();
    CXTPControl* GetPreviousButton() const { return previous_button_; }
    CXTPControl* GetNextButton() const { return next_button_; }
    CXTPControl* GetCollapseButton() const { return collapse_button_; }
    CXTPControl* GetExpandButton() const { return expand_button_; }
    CXTPControlPopup* GetDirectoriesControl() const { return directories_control_; }
    // The two proxy commands (tags "Norv.DirectoriesCollapse" and
    // "Norv.DirectoriesExpand").
    NorvCore::ICommandAction* GetCollapseCommand() const { return collapse_; }
    NorvCore::ICommandAction* GetExpandCommand() const { return expand_; }

private:
    template <bool Expand>
    void apply_all();
    template <bool Expand>
    bool can_all() const;

    SearchHistoryFiller previous_, next_;
    DirectoryCollection* collection_;
    _com_ptr_t<NorvCore::ICommandAction> collapse_, expand_;
    std::unique_ptr<CXTPToolBar> bar_;
    std::unique_ptr<DirectoryDropDownFiller> directories_;
    CXTPControl* previous_button_ = nullptr;
    CXTPControl* next_button_ = nullptr;
    CXTPControl* collapse_button_ = nullptr;
    CXTPControl* expand_button_ = nullptr;
    CXTPControlPopup* directories_control_ = nullptr;
    std::vector<uint16_t> ids_;  // of the command buttons, from the id pool
};

}  // namespace NorvDirectory
