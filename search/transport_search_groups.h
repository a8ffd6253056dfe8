// The transport searches of the ribbon.
//
// "Как проехать?" (NorvRouteSearchRibbonGroup): a start and a finish stop,
// each with a button that picks the stop on the map; its search asks the
// transport page for the journeys between the two ("Поиск проезда").  A stop
// picked on the map goes to the field whose pick is pending: the one whose
// button was pressed or which had the keyboard last.
//
// "Транспорт" (NorvTransportSearchRibbonGroup): a route number and a stop;
// its search asks for the routes of that number or of that stop ("Поиск
// транспорта").  Typing into one of its two fields empties the other.
//
// The stop fields offer the stop names from the second letter, the route
// field the route numbers from the first; a stop counts as chosen only when
// the field's text is one of the stop names (ignoring case).  Choosing a stop
// from the list shows it on the map without a search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "search/search_fields.h"
#include "search/search_group.h"

namespace NorvSearch {

class TransportSearchStation;
class NorvRouteSearchRibbonGroup;

class TransportSearchRoute : public SearchComboSubStrBase {
public:
    static constexpr size_t kMinLength = 1;
    void SetStationField(TransportSearchStation* station) { station_ = station; }
    void Unlink() override {
        SearchComboSubStrBase::Unlink();
        station_ = nullptr;
    }
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;
    void OnChoose() override;
    void OnEditChanged() override;
    void CopyFrom(const CXTPControl& src) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    // Empties the field without emptying its partner.
    void ClearGuarded();

protected:
    void FillSuggestions() override;
    void OnLeave() override { CompleteFromSuggestions(); }

private:
    TransportSearchStation* station_ = nullptr;
    bool clearing_ = false;
};

class TransportSearchStation : public SearchComboSubStrBase {
public:
    static constexpr size_t kMinLength = 2;
    void SetRouteField(TransportSearchRoute* route) { route_ = route; }
    void Unlink() override {
        SearchComboSubStrBase::Unlink();
        route_ = nullptr;
    }
    // Only a chosen stop is something to search for.
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;
    // A chosen stop is shown on the map (no search).
    void OnChoose() override;
    void OnEditChanged() override;
    void CopyFrom(const CXTPControl& src) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;
    void ClearGuarded();
    // Selects the chosen stop's bays on the map and brings them into view.
    void ShowStationOnMap();

protected:
    void FillSuggestions() override;
    bool ShouldShowSuggestions() override;
    // Leaving completes the text; a text that names no stop is emptied.
    void OnLeave() override;

private:
    TransportSearchRoute* route_ = nullptr;
    bool clearing_ = false;
};

// The start or finish field of the route search.
class RouteTrasportStation : public TransportSearchStation {
public:
    RouteTrasportStation() = default;
    RouteTrasportStation(NorvRouteSearchRibbonGroup* owner, bool start)
        : owner_(owner), start_(start) {}
    bool IsStart() const { return start_; }
    void Unlink() override {
        TransportSearchStation::Unlink();
        owner_ = nullptr;
    }
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override;
    std::u16string GetSearchCaption() override;
    std::u16string GetSearchDescription() override;
    // Taking the keyboard makes this field the one a picked stop fills.
    void OnFocusChanged(bool focused) override;
    void CopyFrom(const CXTPControl& src) override;
    std::unique_ptr<CXTPControl> CreateCopy() const override;

private:
    NorvRouteSearchRibbonGroup* owner_ = nullptr;
    bool start_ = true;
};

class NorvRouteSearchRibbonGroup : public NorvSearchGroup {
public:
    static constexpr int kStart = 32794, kFinish = 32795, kPickStart = 32801, kPickFinish = 32802;
    // The identify tool of the map, with which a stop is picked.
    static constexpr int kPickTool = 20;

    static std::unique_ptr<NorvRouteSearchRibbonGroup> Create(
        NorvRibbonContext* context, NorvRibbonTab* tab, const std::u16string& caption,
        const std::u16string& tag, const std::u16string& placement_code, uint16_t id) {
        return CreateAs<NorvRouteSearchRibbonGroup>(context, tab, caption, tag, placement_code, id);
    }
    ~NorvRouteSearchRibbonGroup() override;
    // The buttons, the picture, the two fields, the pick buttons and the
    // positions.  Once, after the group is in its tab.
    void Build(SearchContext* context);

    // Both fields hold a chosen stop (and the base allows it).
    bool IsSearchEnabled() override;
    void OnBeforeSearch() override;

    // Puts a stop name into the field as if typed (the stop list is looked
    // up for it); false when the field is missing.
    bool SetStartStationText(const std::u16string& name);
    bool SetFinishStationText(const std::u16string& name);
    // A stop picked on the map: into the field whose pick is pending; false
    // when none is.
    bool ApplyPickedStation(const std::u16string& name);

    void PickStartStation();
    void PickFinishStation();
    bool IsStartPickPending() const { return start_pending_; }
    bool IsFinishPickPending() const { return finish_pending_; }
    // The fields' focus sets the pending pick.
    void NoteFieldFocus(bool start);

    std::unique_ptr<CXTPRibbonGroup> CreateCopy() const override;

private:
    bool SetStationText(const std::u16string& name, int id);
    void Pick(bool start);
    RouteTrasportStation* Field(int id) const;
    bool start_pending_ = false, finish_pending_ = false;
};

class NorvTransportSearchRibbonGroup : public NorvSearchGroup {
public:
    static constexpr int kRoute = 32786, kStation = 32787;

    static std::unique_ptr<NorvTransportSearchRibbonGroup> Create(
        NorvRibbonContext* context, NorvRibbonTab* tab, const std::u16string& caption,
        const std::u16string& tag, const std::u16string& placement_code, uint16_t id) {
        return CreateAs<NorvTransportSearchRibbonGroup>(context, tab, caption, tag,
                                                        placement_code, id);
    }
    ~NorvTransportSearchRibbonGroup() override;
    void Build(SearchContext* context);
    void OnBeforeSearch() override;
    std::unique_ptr<CXTPRibbonGroup> CreateCopy() const override;
};

}  // namespace NorvSearch
