// The program's own map-information controller: for an identified
// district, street, stop, railway station or building the callout gets a
// tab "Информация" with a description of the object and links that start
// searches, show the houses of a street, fill the route search or list the
// organisations of a building.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/sdk/norv_core.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

namespace NorvData {
class table_cache;
}

namespace NorvObjects {

// What the controller needs of the city window.  The controller holds it
// weakly: once the window and its city are gone every call answers E_FAIL.
class MapInfoActions {
public:
    virtual ~MapInfoActions() = default;
    // The tables of the open city; null once it closed.
    virtual NorvData::table_cache* Tables() = 0;
    // Whether the street (its id) has at least one building; throws
    // without the address tables.
    virtual bool StreetHasBuildings(uint32_t street) = 0;
    virtual void ShowBuildingsOnMap(uint32_t street) = 0;
    virtual void SearchByStation(uint32_t bay_map_object, const std::u16string& caption) = 0;
    virtual void SearchByStop(uint32_t station, const std::u16string& caption) = 0;
    virtual void SearchAtAddress(uint32_t map_object, const std::u16string& caption) = 0;
    // Puts the stop's name into the route search of the ribbon as start or
    // finish and highlights that group; false when there is no such group.
    virtual bool SetRouteStop(bool start, const std::u16string& name) = 0;
    // Takes the highlight off the route-search group.
    virtual void ClearRouteHighlight() = 0;
    // Milliseconds of the message clock.
    virtual uint32_t TickCount() = 0;
};

class MapInfoDefaultController
    : public com_object<MapInfoDefaultController, NorvCore::IMapInfoController> {
public:
    // How long the route-search group stays highlighted after a stop link.
    static constexpr uint32_t kHighlightMs = 1200;

    MapInfoDefaultController(std::weak_ptr<MapInfoActions> actions, IUnknown* title_icon);
    ~MapInfoDefaultController() override;

    // A new controller with one reference for the caller.
    static NorvCore::IMapInfoController* Create(std::weak_ptr<MapInfoActions> actions,
                                                IUnknown* title_icon = nullptr);

    HRESULT Check(NorvCore::IFeature* feature, VARIANT_BOOL* out) override;
    HRESULT get_Title(BSTR* out) override;
    HRESULT Fill(NorvCore::IFeature* feature, NorvCore::ICalloutTab* tab) override;
    HRESULT OnTabAction(NorvCore::ICalloutTab* tab, BSTR action) override;

    // Run while the message loop is idle: takes the highlight off the
    // route-search group once it has shown long enough.  Always false.
    bool OnIdle();

    // The description HTML of a map object of that kind (empty for a kind
    // without one).  Throws on a missing required table.
    static std::u16string Describe(MapInfoActions& actions, const std::u16string& kind,
                                   uint32_t object_id, const std::u16string& name);

private:
    std::weak_ptr<MapInfoActions> actions_;
    _com_ptr_t<IUnknown> icon_;
    bool highlighted_ = false;
    uint32_t highlight_time_ = 0;
};

}  // namespace NorvObjects
