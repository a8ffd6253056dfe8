// The public query for buildings ("map_building"): a house found by its
// city, street and number, handed out as a map feature.
//
// This is the query's first form, for the start-up commands: the criteria
// "city", "street" and "number" (texts only), Execute (S_OK when the house
// was found, S_FALSE when not, E_FAIL without a number or without both
// street and city), Fetch.  A building query yields at most one row.  The
// rows are IDataRow and NorvHidden::IFeaturePriv (the map layer of the
// buildings and the house's object id); the rest of the row and the query's
// criteria set come with the object model.  A query kept after its city
// window has closed answers E_FAIL.  Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "api/database.h"
#include "data/tbl_address_elem.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "storage/base_file.h"

namespace NorvShell {

class BaseViewThreadContext;

class NorvCOMQueryMapBuilding : public com_object<NorvCOMQueryMapBuilding, NorvCore::IQuery> {
public:
    // The layer id of the buildings ("UMLRHOUS"), asked when a house is
    // found; 0 when the window has no map.
    using layer_id_source = std::function<int32_t()>;

    // A new query of the context's city with one reference; a null context
    // throws std::runtime_error with an empty text.
    static NorvCore::IQueryPtr Create(BaseViewThreadContext* context);
    // The same over a data file that lives as long as `alive` does.
    static NorvCore::IQueryPtr Create(NorvData::base_file* file, std::weak_ptr<void> alive,
                                      layer_id_source layer_id);

    HRESULT AddCriterion(BSTR name, VARIANT value) override;
    HRESULT Execute() override;
    HRESULT Fetch(NorvCore::IDataRow** out) override;

private:
    friend class com_object<NorvCOMQueryMapBuilding, NorvCore::IQuery>;
    NorvCOMQueryMapBuilding(NorvData::base_file* file, std::weak_ptr<void> alive,
                            layer_id_source layer_id)
        : file_(file), alive_(std::move(alive)), layer_id_(std::move(layer_id)) {}

    module_lock module_;
    NorvData::base_file* file_;
    std::weak_ptr<void> alive_;
    layer_id_source layer_id_;
    std::u16string city_, street_, number_;
    std::unique_ptr<NorvData::tbl_address_elem::i_query_mapoid> mapoid_;
    std::deque<NorvCore::IDataRowPtr> results_;
};

// A house of the buildings layer as a row of the object model.
class NorvCOMFeatureMapBuilding
    : public com_object<NorvCOMFeatureMapBuilding, NorvCore::IDataRow, NorvHidden::IFeaturePriv> {
public:
    // centre: the house's point when known.
    NorvCOMFeatureMapBuilding(int32_t layer_id, int32_t object_id, bool has_centre, double x,
                              double y)
        : layer_id_(layer_id), object_id_(object_id), has_centre_(has_centre), x_(x), y_(y) {}

    // IDataRow: the type "norv_map_building", the index is the object id.
    HRESULT get_Type(BSTR* out) override;
    HRESULT get_Index(int32_t* out) override;
    HRESULT get_Value(BSTR name, VARIANT* out) override;
    // IFeature: the centre when known (S_FALSE and null otherwise).
    HRESULT get_Layer(NorvCore::ILayer** out) override;
    HRESULT get_CenterPoint(NorvCore::IMapPoint** out) override;
    HRESULT get_BoundRect(NorvCore::IMapRect** out) override;
    // NorvHidden::IFeaturePriv
    HRESULT get_LayerId(int32_t* out) override;

private:
    module_lock module_;
    int32_t layer_id_, object_id_;
    bool has_centre_;
    double x_, y_;
    NorvCore::IMapPointPtr centre_;
};

}  // namespace NorvShell
