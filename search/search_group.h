// NorvSearchGroup: a ribbon group of search fields with the buttons
// "Очистить" and "Найти", and the road of a search.  "Найти" (or Enter in a
// field) closes the ribbon's pop-ups and posts the group's search to the
// window's delayed search; at the window's next idle pass every search
// control of the group fills a fresh criteria set, the caption and the query
// description are composed, and the three go to the directory pane's search
// road.  The after-search hook then runs with the group's own criteria.
//
// Search controls are visited in the order of the group's toolkit controls
// (the buttons and the picture skipped), then the extra search controls in
// the order they were added.  The caption of a search is the query title,
// ": " and the caption of the first visited control that filled criteria
// and has a caption; a search without such a control does not start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/criteria.h"
#include "platform/toolkit/control.h"
#include "search/search_context.h"
#include "search/search_control.h"
#include "ui/ribbon/info_positioning_group.h"
#include "ui/ribbon/ribbon_group_external.h"

namespace NorvSearch {

// A toolkit button bound to functions of its owner: the click, whether it is
// enabled and checked (each optional), with a tooltip text for each enabled
// state.  Its state comes only from those functions.
class EmbeddedToolBarButton : public CXTPControlButton {
public:
    EmbeddedToolBarButton() = default;
    EmbeddedToolBarButton(std::function<void()> click, std::function<bool()> enabled,
                          std::function<bool()> checked, const std::u16string& caption,
                          const std::u16string& tip, const std::u16string& tip_disabled,
                          XTPButtonStyle style);
    void SetTooltips(const std::u16string& tip, const std::u16string& tip_disabled);
    void OnUpdate() override;
    void OnExecute() override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void CopyFrom(const CXTPControl& src) override;

private:
    std::function<void()> click_;
    std::function<bool()> enabled_fn_, checked_fn_;
    bool last_enabled_ = true, last_checked_ = false;
    std::u16string tip_, tip_disabled_;
};

// The result of building a query.
struct SearchQuery {
    NorvCore::ICriteriaSetPtr criteria;
    std::u16string caption;
    std::u16string description;
};

class NorvSearchGroup : public NorvRibbonGroupInfoPositioning {
public:
    NorvSearchGroup();
    ~NorvSearchGroup() override;

    // Makes the private data, the two buttons with their icons and the
    // positions of the picture and the buttons.  Once, after Init.
    void BuildCommon(SearchContext* context);

    virtual bool IsSearchEnabled();
    SearchContext* GetSearchContext() const;
    // Called first when a query is built (the standard groups set their
    // query title and text here).
    virtual void OnBeforeSearch() {}
    // Called after the directory pane ran the search, with the group's own
    // criteria set.
    virtual void OnAfterSearch(NorvCore::ICriteriaSet* criteria) { (void)criteria; }

    bool IsClearEnabled();
    void ClearAll();
    // Posts the search; it runs from the window's next idle pass, always on
    // the group that made the private data.
    void StartSearch();
    // Runs the search now (the delayed search calls it).
    void DoSearch();
    // Null when no control filled criteria with a caption, or the
    // description is not well-formed XML.
    std::unique_ptr<SearchQuery> BuildQuery();

    void AddExtraSearchControl(std::shared_ptr<INorvSearchControl> control);
    void SetQueryDescription(std::u16string title, std::u16string text);
    const std::u16string& GetQueryTitle() const;
    void SetSearchButtonTooltips(const std::u16string& tip, const std::u16string& tip_disabled);
    void SetClearButtonTooltips(const std::u16string& tip, const std::u16string& tip_disabled);
    // The picture of a plug-in group (an IRaster or an IRasterBag; null
    // removes the icon and keeps the picture).  Throws "Нельзя изменить
    // картинку у стандартных груп поиска" for a standard group.
    void SetGroupImage(IUnknown* icon);
    // The picture of a standard group from a PNG resource (48 x 48).
    void SetStandardGroupImage(uint32_t png);
    // Throws "Нельзя назначить тултип без картинки" without a picture.
    void SetGroupImageTooltip(const std::u16string& text);

    int GetSearchButtonId() const;
    int GetClearButtonId() const;
    int GetPictureId() const;
    // The search controls in visiting order.
    std::vector<INorvSearchControl*> GetSearchControls() const;

    std::unique_ptr<CXTPRibbonGroup> CreateCopy() const override;
    void Copy(const CXTPRibbonGroup* src) override;

protected:
    struct PrivData;
    std::shared_ptr<PrivData> priv_;

private:
    void add_control_to_query(INorvSearchControl& control, SearchQuery& query,
                              std::u16string& stream);
};

// A search group of a plug-in: the buttons and the picture of every search
// group, with the query title, text and tooltips the plug-in gives.
class NorvSearchGroupExternal : public NorvSearchGroup, public NorvSearchGroupExternalBase {
public:
    static std::unique_ptr<NorvSearchGroupExternal> Create(
        NorvRibbonContext* context, NorvRibbonTab* tab, const std::u16string& caption,
        const std::u16string& tag, const std::u16string& placement_code, uint16_t id) {
        return CreateAs<NorvSearchGroupExternal>(context, tab, caption, tag, placement_code, id);
    }
    void SetGroupImage(IUnknown* icon) override { NorvSearchGroup::SetGroupImage(icon); }
    void SetSearchButtonTooltips(const std::u16string& tip,
                                 const std::u16string& disabled) override {
        NorvSearchGroup::SetSearchButtonTooltips(tip, disabled);
    }
    void SetClearButtonTooltips(const std::u16string& tip,
                                const std::u16string& disabled) override {
        NorvSearchGroup::SetClearButtonTooltips(tip, disabled);
    }
    bool IsSearchEnabled() override { return NorvSearchGroup::IsSearchEnabled(); }
    bool IsClearEnabled() override { return NorvSearchGroup::IsClearEnabled(); }
    void StartSearch() override { NorvSearchGroup::StartSearch(); }
    void ClearAll() override { NorvSearchGroup::ClearAll(); }
    void SetQueryDescription(const std::u16string& title, const std::u16string& text) override {
        NorvSearchGroup::SetQueryDescription(title, text);
    }
    void SetGroupImageTooltip(const std::u16string& tip) override {
        NorvSearchGroup::SetGroupImageTooltip(tip);
    }
    std::unique_ptr<CXTPRibbonGroup> CreateCopy() const override;

    // The controls of the plug-in's objects: each object must answer
    // ISearchGroupControl (else std::runtime_error "Контрол, добавляемый в
    // группу поиска не поддерживает интерфейс ISearchGroupControl"); the
    // control made for it searches through it.
    item_ptr CreateRibbonControlItem(IUnknown* object) override;
    std::unique_ptr<CXTPControl> CreateControlButton(
        NorvCore::ICommandPopup* popup, NorvCore::ICommandAction* action,
        NorvCore::IControlAppearance* appearance) override;
    std::unique_ptr<CXTPControl> CreateControlEx(IUnknown* ribbon_control, uint16_t id) override;
};

// The text of a string resource with every placeholder replaced.
std::u16string FillPlaceholder(uint32_t resource, const char16_t* placeholder,
                               const std::u16string& value);

}  // namespace NorvSearch
