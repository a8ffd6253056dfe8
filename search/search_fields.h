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
    // After the user changed the text.
    virtual void OnEditChanged();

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

private:
    void show_list();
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

// The rubric field: its drop-down shows the rubric tree (sections, groups
// and their rubrics, indented) filtered by the typed text, which may be part
// of a rubric's name, of a keyword or of its group's name.  Choosing a
// rubric puts its name into the field and searches at once; a section or a
// group chooses nothing.  A text that names a rubric exactly (ignoring case)
// counts as chosen.
class MainSearchRub : public SearchComboSubStrBase {
public:
    static constexpr uint32_t kSection = 0x80000000u, kGroup = 0x40000000u;
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;
    void OnEditChanged() override;
    void OnChoose() override;
    bool OnEditKey(UINT vk) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    uint32_t GetRubric() const { return rubric_; }

protected:
    void FillSuggestions() override;
    bool ShouldShowSuggestions() override { return HasFocus() && !GetText().empty(); }
    std::u16string DisplayText(const Entry& e) const override;

private:
    std::u16string rubric_name() const;
    uint32_t rubric_ = 0;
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
