// The search fields of the ribbon: editable combo boxes that fill criteria
// of a search.  The name, street and house fields offer suggestions from the
// city data while the user types: the list is rebuilt at the window's idle
// pass after the text changed (several keystrokes before it give one
// refresh), never inside the key handling.  The drop-down shows at most
// kShownSuggestions entries and then "..."; the full list is kept for
// recognising a typed street or house and for completing a text.
//
// Minimum lengths: name 3, street 2, house none (every house of the chosen
// street for an empty text).  Enter in any field starts the group's search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/control.h"
#include "search/rubric_tree.h"
#include "search/search_control.h"

class message_pump;

namespace NorvData {
class base_file;
}

namespace NorvSearch {

class NorvSearchGroup;

struct SearchFieldSetup {
    NorvSearchGroup* group = nullptr;
    int width = 0;
    uint32_t caption = 0;      // also the tooltip title
    uint32_t description = 0;  // the tooltip body; 0 none
    uint32_t hint = 0;
};

class SearchComboBox : public CXTPControlComboBox, public INorvSearchControl {
public:
    SearchComboBox();
    virtual void Setup(const SearchFieldSetup& setup);
    NorvSearchGroup* GetGroup() const { return group_; }
    // The group is going: the field forgets it and its paired field.
    virtual void Unlink() { group_ = nullptr; }
    const std::u16string& GetHint() const { return hint_; }

    // The text the user typed (control characters taken out).
    std::u16string GetText() const;
    virtual bool IsTextEmpty();
    bool IsSearchEnabled() override { return !IsTextEmpty(); }
    bool IsClearEnabled() override { return !IsTextEmpty(); }
    void Clear() override;

    // Enter: the group's search.
    void OnExecute() override;
    // An entry of the drop-down was chosen.
    virtual void OnChoose();
    // After the user changed the text (every copy of the field then shows it).
    virtual void OnEditChanged();
    // Redraws the field's bar and, when source is another field, takes its
    // text.
    void TakeTextFrom(const SearchComboBox& source);
    // TakeTextFrom(*this) on every copy of the field (the ribbon's clone list).
    void SyncClones();

    void CopyFrom(const CXTPControl& src) override;

protected:
    void close_drop_down();
    NorvData::base_file* base_file() const;
    NorvSearchGroup* group_ = nullptr;
    std::u16string hint_;
};

// A field with suggestions.
class SearchComboSubStrBase : public SearchComboBox {
public:
    static constexpr size_t kShownSuggestions = 200;
    static constexpr const char16_t* kMore = u"...";

    SearchComboSubStrBase();
    ~SearchComboSubStrBase() override;
    void Setup(const SearchFieldSetup& setup) override;

    struct Entry {
        std::u16string text;
        uint32_t data = 0;
    };
    // The whole list of the last refresh.
    const std::vector<Entry>& GetSuggestions() const { return all_; }
    // The data of the first entry whose text equals the text ignoring case;
    // 0 when none does.
    uint32_t GetSelectedItem() const;

    void Clear() override;
    void OnEditChanged() override;
    void OnChoose() override;
    // Fills the list now when the text changed since the last refresh (a
    // search may come before the idle step).
    void EnsureFresh();
    // The idle step: refreshes the list once after the text changed by
    // typing.
    bool OnIdle();
    // Leaving the field completes its text (street and house).
    void OnFocusChanged(bool focused) override;
    // Up, Down, Page Up and Page Down move through the open list, the text
    // following (without a refresh); Down opens a filled list.
    bool OnEditKey(UINT vk) override;
    void RefreshSuggestions();
    // Completion on leaving the field: the first entry that begins with the
    // text, else the first entry, else nothing.
    virtual void CompleteFromSuggestions();
    bool HasFocus() const;

protected:
    // Fills all_ for the text (empty when it is too short).
    virtual void FillSuggestions() = 0;
    // The text an entry shows in the drop-down.
    virtual std::u16string DisplayText(const Entry& e) const { return e.text; }
    virtual bool ShouldShowSuggestions();
    // Leaving the field.
    virtual void OnLeave() {}
    void add(std::u16string text, uint32_t data) { all_.push_back({std::move(text), data}); }
    std::vector<Entry> all_;
    std::u16string typed_;  // the text of the last refresh

    // Shows the list after a refresh (opens it under the field).
    virtual void ShowSuggestions();

private:
    bool text_changed_ = false;  // the list is to be shown again
    bool stale_ = true;          // all_ is not the list of the text
    bool dropping_ = false;      // the list is opening (and takes the keyboard)
    int idle_id_ = 0;
    message_pump* loop_ = nullptr;
};

class MainSearchOrgname : public SearchComboSubStrBase {
public:
    static constexpr size_t kMinLength = 3;
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;
    void OnChoose() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;

protected:
    void FillSuggestions() override;
};

class MainSearchBuilding;

class MainSearchStreet : public SearchComboSubStrBase {
public:
    static constexpr size_t kMinLength = 2;
    void SetHouseField(MainSearchBuilding* house) { house_ = house; }
    void Unlink() override {
        SearchComboSubStrBase::Unlink();
        house_ = nullptr;
    }
    // Empty also while the house field holds a recognised house.
    bool IsTextEmpty() override;
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;
    // Picking a street empties the house field and shows the street on the
    // map, without a search.
    void OnChoose() override;
    void OnEditChanged() override;
    void CopyFrom(const CXTPControl& src) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    // The full name of the selected street; empty when none is.
    std::u16string GetFullStreetName() const;

protected:
    void FillSuggestions() override;
    void OnLeave() override { CompleteFromSuggestions(); }

private:
    MainSearchBuilding* house_ = nullptr;
};

class MainSearchBuilding : public SearchComboSubStrBase {
public:
    void SetStreetField(MainSearchStreet* street) { street_ = street; }
    void Unlink() override {
        SearchComboSubStrBase::Unlink();
        street_ = nullptr;
    }
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;
    void OnChoose() override;
    void CopyFrom(const CXTPControl& src) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    // The address of the selected house in its HTML form; empty when none.
    std::u16string GetAddressHtml() const;

protected:
    // Throws when the street link or the houses table is missing; the idle
    // step then shows an empty list.
    void FillSuggestions() override;
    void OnLeave() override { CompleteFromSuggestions(); }

private:
    MainSearchStreet* street_ = nullptr;
};

// The rubric field: its drop-down is the rubric tree (rubric_tree.h),
// filtered by the typed text (a rubric's name, a keyword or its group's
// name) at the idle pass after a change.  A click on a rubric, or Enter on
// the rubric selected in the open tree, puts its name into the field and
// searches at once; sections, groups and keyword lines choose nothing.
// Enter in the open drop-down with no rubric selected takes the rubric
// named by the text (ignoring case) without searching.  Typing resets the
// chosen rubric; a search without one empties the field.  Copies of the
// field share the tree and the chosen rubric.
struct MainSearchRubPrivateData;

class MainSearchRub : public SearchComboSubStrBase {
public:
    static constexpr int kTreeControl = 32799;
    static constexpr int kTreeWidth = 500, kTreeHeight = 200;
    static constexpr DWORD kClickAfterLeave = 100;  // ms

    MainSearchRub();
    ~MainSearchRub() override;
    void Setup(const SearchFieldSetup& setup) override;
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;
    void OnEditChanged() override;
    bool OnEditKey(UINT vk) override;
    void OnExecute() override;
    void OnFocusChanged(bool focused) override;
    void OnLButtonDown(POINT pt) override;
    bool DropDown() override;
    void CopyFrom(const CXTPControl& src) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;

    uint32_t GetRubric() const;
    // Takes a rubric (the rubricator dialog, Enter on a name): the text into
    // the field and its copies, the tree filled for the filter with the
    // rubric selected.
    void SetRubric(const std::u16string& text, uint32_t rubric, const std::u16string& filter);
    // The window of the tree in the drop-down; throws when the drop-down is
    // not the tree's.
    NorvCustomTree* GetTreePopupWindow() const;
    // The filler of the shared tree (null before Setup).
    NorvRubricatorTreeFill* GetTreeFill() const;
    // A rubric of the tree was chosen (a click, Enter): searches for it.
    void OnTreeChoose();
    // The keyboard went elsewhere (the field or the tree lost it).
    void OnLeaveField();
    // Whether the window with the keyboard is the field's own (its edit, the
    // drop-down, the tree or a window inside it).
    bool IsOwnFocus(HWND focus) const;
    DWORD GetLastLeave() const { return last_leave_; }

protected:
    void FillSuggestions() override;
    bool ShouldShowSuggestions() override { return HasFocus() && !GetText().empty(); }
    void ShowSuggestions() override;

private:
    void make_drop_down();
    // The text into every copy of the field.
    void copy_text_to_clones();
    std::u16string rubric_name() const;
    std::shared_ptr<MainSearchRubPrivateData> priv_;
    DWORD last_leave_ = 0;
};

// A field whose searched texts are remembered in its drop-down list.
class RememberingField : public SearchComboBox {
public:
    void OnChoose() override { close_drop_down(); }

protected:
    void remember();
};

class SearchPhone : public RememberingField {
public:
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
};

class MainSearchSite : public RememberingField {
public:
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
};

// Case-insensitive: whether text begins with prefix.
bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix);

}  // namespace NorvSearch
