// The main search group, first of the "Поиск" tab: the organisation name,
// the street and the house, the phone, the site or e-mail, and the circle
// drawn on the map with the radius tool.  Before a search it sets its query
// title "Основной поиск" and text "Вы искали:"; after it, it shows the found
// house (selected, in close-up, with its callout) or every piece of the
// found street on the map.
#pragma once

#include <cstdint>
#include <memory>

#include "search/rubricator_dialog.h"
#include "search/search_fields.h"
#include "search/search_group.h"

namespace NorvSearch {

class NorvMainSearchRibbonGroup : public NorvSearchGroup {
public:
    // Command ids of the fields.
    static constexpr int kOrgName = 32780, kStreet = 32778, kHouse = 32779, kRubric = 32781,
                         kPhone = 32782, kSite = 32783, kRubricator = 32800;

    static std::unique_ptr<NorvMainSearchRibbonGroup> Create(
        NorvRibbonContext* context, NorvRibbonTab* tab, const std::u16string& caption,
        const std::u16string& tag, const std::u16string& placement_code, uint16_t id) {
        return CreateAs<NorvMainSearchRibbonGroup>(context, tab, caption, tag, placement_code, id);
    }
    ~NorvMainSearchRibbonGroup() override;
    // The buttons, the picture, the fields, the radius control and the
    // positions.  Once, after the group is in its tab.
    void Build(SearchContext* context);

    void OnBeforeSearch() override;
    void OnAfterSearch(NorvCore::ICriteriaSet* criteria) override;

    // Selects every piece of the street on the map and brings them into
    // view; nothing for 0, without the index or without a map.
    void ShowStreetOnMap(uint32_t street);

    // The rubricator button: opens the dialog (made on the first press),
    // hides it when it shows.
    void ToggleRubricator();
    bool IsRubricatorVisible() const;
    NorvRubricatorDlg* GetRubricator() const { return rubricator_.get(); }

    std::unique_ptr<CXTPRibbonGroup> CreateCopy() const override;
    void Copy(const CXTPRibbonGroup* src) override;

private:
    // Shared by the group's copies.
    std::shared_ptr<NorvRubricatorDlg> rubricator_;
};

// The circle of the map's radius tool as a search control: it puts the
// circle's area filter ("norv_spatial") and returns the map to its default
// tool.  "Очистить" leaves the circle alone.
class RadiusSearchControl : public INorvSearchControl {
public:
    explicit RadiusSearchControl(SearchContext* context) : context_(context) {}
    bool IsClearEnabled() override { return false; }
    void Clear() override {}
    bool IsSearchEnabled() override;
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;

private:
    SearchContext* context_;
};

}  // namespace NorvSearch
