// The rubric tree: the three levels of the directory's rubrics (sections,
// groups, rubrics) in the toolkit's tree view, as the rubric field's
// drop-down and the rubricator dialog show them.  Rubrics look like links
// (blue, underlined, a hand cursor) and one click chooses them; the text the
// tree was filtered by is marked in green where it occurs; a rubric that
// matched by keyword gets a line under it with those keywords.  With no
// items the tree says in red that no rubric matches.
//
// Item data: bits 0-1 the kind (1 section, 2 group, 3 rubric), bit 2 set
// when a section or group holds all its children, the row id above them
// (id * 8 + kind [+ 4]); 0 marks a keyword line, which cannot be chosen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/tree_view.h"

class NorvPaintManager;

namespace NorvSearch {

class SearchContext;

// How the tree treats its items, asked of its owner.
class INorvCustomTreeDrawConfigurator {
public:
    virtual ~INorvCustomTreeDrawConfigurator() = default;
    // Sets the cursor over the item; true when it did.
    virtual bool OnItemSetCursor(HTREEITEM item) = 0;
    virtual std::u16string GetHighlightText() = 0;
    virtual NorvPaintManager* GetPaintManager() = 0;
    virtual bool IsSectionItem(HTREEITEM item) = 0;
    virtual bool IsRubricItem(HTREEITEM item) = 0;
    virtual bool IsInfoItem(HTREEITEM item) = 0;
    // The tree draws the item's connector lines itself (over the button).
    virtual bool HasConnectorLines(HTREEITEM item) = 0;
    // Matches of the highlight text are marked in the item.
    virtual bool IsHighlightable(HTREEITEM item) = 0;
    virtual void OnItemDoubleClick(HTREEITEM item) = 0;
    virtual void OnTreeKillFocus() = 0;
    // A click chose the item (already selected).
    virtual void OnChoose() = 0;
};

class NorvCustomTreeCtrl : public CXTPTreeView {
public:
    static constexpr int kControlId = 32798;
    static constexpr uint32_t kEmptyMessage = 421;
    static constexpr COLORREF kHighlight = RGB(90, 210, 90), kRubric = RGB(90, 90, 230),
                              kEmptyText = RGB(201, 37, 37), kLines = RGB(150, 150, 150);

    void SetConfigurator(INorvCustomTreeDrawConfigurator* c) { configurator_ = c; }
    INorvCustomTreeDrawConfigurator* GetConfigurator() const { return configurator_; }
    // Keys the tree gets, before it handles them; true keeps a key from it.
    std::function<bool(UINT vk)> on_key;
    // The lines of the empty-tree message as they are drawn in a width.
    std::vector<std::u16string> WrapEmptyMessage(HDC dc, int width) const;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;
    bool OnNotify(NMHDR* hdr, LRESULT* result) override;

private:
    LRESULT custom_draw(NMTVCUSTOMDRAW* cd);
    void mark_matches(HDC dc, HTREEITEM item, const RECT& text);
    void paint_column(HDC dc, const RECT& text, HTREEITEM item, bool lines);
    void paint_empty(HDC dc);
    HFONT message_font() const;

    INorvCustomTreeDrawConfigurator* configurator_ = nullptr;
    std::u16string highlight_;
    COLORREF highlight_colour_ = kHighlight, rubric_colour_ = kRubric;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The window that holds the tree in a drop-down; the tree fills it.
class NorvCustomTree {
public:
    // Throws std::runtime_error "Не могу создать окно рубрикатора" when the
    // window cannot be made.  The window is a hidden child of parent until
    // a drop-down shows it.
    NorvCustomTree(INorvCustomTreeDrawConfigurator* configurator, int width, int height,
                   HWND parent);
    ~NorvCustomTree();
    NorvCustomTree(const NorvCustomTree&) = delete;
    NorvCustomTree& operator=(const NorvCustomTree&) = delete;
    HWND GetSafeHwnd() const { return hwnd_; }
    // The window it was made in; a drop-down that goes while it holds the
    // tree gives it back there.
    HWND GetHomeParent() const { return home_; }
    NorvCustomTreeCtrl& GetTree() { return tree_; }
    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l);

private:
    HWND hwnd_ = nullptr;
    HWND home_ = nullptr;
    NorvCustomTreeCtrl tree_;
    INorvCustomTreeDrawConfigurator* configurator_;
};

// The state of one filling pass.
struct type_rub_enum_ctx {
    NorvCustomTreeCtrl* tree = nullptr;
    HTREEITEM first_featured = nullptr;
    HTREEITEM first_filtered = nullptr;
    HTREEITEM section = nullptr;
    HTREEITEM group = nullptr;
    uint32_t section_id = 0;
    uint32_t group_id = 0;
    std::u16string filter;  // lower case
    SearchContext* view = nullptr;
};

// Fills the tree from the rubric tables and tells the tree how to treat its
// items; the owner's choice is OnChoose's.
class NorvRubricatorTreeFill : public INorvCustomTreeDrawConfigurator, public type_rub_enum_ctx {
public:
    enum Kind : uint32_t { kNone = 0, kSection = 1, kGroup = 2, kRubric = 3 };
    static constexpr uint32_t kLoaded = 4;

    // The tree and the city window's context; the filter stays.
    void Attach(NorvCustomTreeCtrl* tree, SearchContext* view);
    void SetPaintManager(NorvPaintManager* paint) { paint_ = paint; }
    // Rebuilds the tree for a filter (lower case) and selects the rubric
    // when it is in the tree, else the first rubric found by the filter,
    // else the first featured rubric.
    void Fill(const std::u16string& filter, uint32_t rubric);
    uint32_t GetSelectedKind() const;
    uint32_t GetSelectedRubricId() const;
    // The first rubric, depth first, whose text equals text in upper case;
    // 0 when none.
    uint32_t FindRubricIdByName(const std::u16string& text) const;
    bool IsLongFilter() const { return long_filter_; }

    bool OnItemSetCursor(HTREEITEM item) override;
    std::u16string GetHighlightText() override { return filter; }
    NorvPaintManager* GetPaintManager() override { return paint_; }
    bool IsSectionItem(HTREEITEM item) override;
    bool IsRubricItem(HTREEITEM item) override;
    bool IsInfoItem(HTREEITEM item) override;
    bool HasConnectorLines(HTREEITEM item) override { return IsRubricItem(item); }
    bool IsHighlightable(HTREEITEM item) override;
    // Completes a section or group that is not loaded and has been
    // expanded, then expands it.
    void OnItemDoubleClick(HTREEITEM item) override;
    void OnTreeKillFocus() override {}

private:
    uint32_t data_of(HTREEITEM item) const;
    void add_rubric(uint32_t id, const std::u16string& name);
    bool long_filter_ = false;
    NorvPaintManager* paint_ = nullptr;
};

// The rubric's name without its leading spaces (the mark of a featured one).
std::u16string RubricDisplayName(const std::u16string& name);

}  // namespace NorvSearch
