// The per-city state that rows, tables and queries share: the data file,
// its queries (made on first use) and the row caches.  The database owns it;
// everything else holds it weakly.
#pragma once

#include <memory>

#include "data/objects/data_rows.h"

namespace NorvObjects {

class NorvCOMRubricator;
class NorvCOMTableAddress;
class NorvCOMTableMapBuilding;

class ObjectContext {
public:
    ObjectContext(NorvData::base_file& file, std::shared_ptr<MapSource> map)
        : file_(file), map_(std::move(map)) {}
    ~ObjectContext();

    NorvData::base_file& File() { return file_; }
    MapSource* Map() { return map_.get(); }
    // The table of the file, or null when the file lacks it.
    template <class T>
    T* Table() {
        return file_.tables().get<T>();
    }

    // The queries; a table the file lacks throws.
    NorvData::srv_dictionary_impl::i_query& RubName(int level);
    NorvData::i_query_parent& RubParent(int level);  // level 2 or 3
    NorvData::tbl_org::i_query_cardscan& OrgCard();
    NorvData::rub_link_table::i_query_rub& OrgRub();
    NorvData::tbl_fil::i_query_org& FilOrg();
    // The same query, or null when the file has no branches (looked up once).
    NorvData::tbl_fil::i_query_org* FilOrgIfAny();
    NorvData::tbl_fil::i_query_cardscan& FilCard();
    NorvData::rub_link_table::i_query_rub& FilRub();
    NorvData::srv_dictionary_impl::i_query& CityName();
    NorvData::tbl_street::i_query_street_name& Street();
    NorvData::tbl_address_elem::i_query_address& Address();
    NorvData::tbl_address_elem::i_query_mapoid& AddressMap();
    NorvData::tbl_address_elem::i_query_addresses& BuildingAddresses();

    // The caches, made on first use.
    NorvCOMRubricator& Rubrics();
    NorvCOMTableOrg& Orgs();
    NorvCOMTableAddress& Addresses();
    NorvCOMTableMapBuilding& Buildings();  // throws without a buildings layer

    // The weak handle that rows keep.
    std::weak_ptr<ObjectContext> Weak() { return self_; }
    void SetSelf(const std::shared_ptr<ObjectContext>& self) { self_ = self; }

private:
    NorvData::base_file& file_;
    std::shared_ptr<MapSource> map_;
    std::weak_ptr<ObjectContext> self_;
    std::unique_ptr<NorvData::srv_dictionary_impl::i_query> rub_name_[3], city_name_;
    std::unique_ptr<NorvData::i_query_parent> rub2_parent_, rub3_parent_;
    std::unique_ptr<NorvData::tbl_org::i_query_cardscan> org_card_;
    std::unique_ptr<NorvData::rub_link_table::i_query_rub> org_rub_, fil_rub_;
    std::unique_ptr<NorvData::tbl_fil::i_query_org> fil_org_;
    bool no_branches_ = false;  // the file has no branch table
    std::unique_ptr<NorvData::tbl_fil::i_query_cardscan> fil_card_;
    std::unique_ptr<NorvData::tbl_street::i_query_street_name> street_;
    std::unique_ptr<NorvData::tbl_address_elem::i_query_address> address_;
    std::unique_ptr<NorvData::tbl_address_elem::i_query_mapoid> address_map_;
    std::unique_ptr<NorvData::tbl_address_elem::i_query_addresses> building_addresses_;
    std::unique_ptr<NorvCOMTableMapBuilding> buildings_;
    std::unique_ptr<NorvCOMTableAddress> addresses_;
    std::unique_ptr<NorvCOMTableOrg> orgs_;
    std::unique_ptr<NorvCOMRubricator> rubrics_;
};

// The rubric rows of the three levels.
class NorvCOMRubricator {
public:
    explicit NorvCOMRubricator(ObjectContext& context);
    uint32_t Count(int level) const { return rows_[level - 1].Count(); }
    // A row of level 1, 2 or 3; parent index 0 when not known.
    NorvCore::IDataRowPtr GetRow(int level, uint32_t index, uint32_t parent_index = 0);

private:
    ObjectContext& context_;
    WeakRowMap rows_[3];
};

// City, street and address rows.
class NorvCOMTableAddress {
public:
    explicit NorvCOMTableAddress(ObjectContext& context);
    uint32_t CityCount() const { return cities_.Count(); }
    uint32_t StreetCount() const { return streets_.Count(); }
    uint32_t AddressCount() const { return addresses_.Count(); }
    // Row 1 is the file's own city; an empty name counts as none.
    NorvCore::IDataRowPtr GetCityRow(uint32_t index, const std::u16string& name = {});
    NorvCore::IDataRowPtr GetStreetRow(uint32_t index);
    // The street row of a record, filled from it (no range test).
    NorvCore::IDataRowPtr GetStreetRowForRecord(const NorvData::tbl_street::street_full_name& r);
    NorvCore::IDataRowPtr GetAddressRow(uint32_t index,
                                        const std::optional<std::u16string>& number = {});

private:
    ObjectContext& context_;
    WeakRowMap cities_, streets_, addresses_;
};

// Building features of the buildings layer, by map object id.
class NorvCOMTableMapBuilding {
public:
    // Throws without a map or without its buildings layer.
    explicit NorvCOMTableMapBuilding(ObjectContext& context);
    uint32_t Count() const { return rows_.Count(); }
    NorvCore::IDataRowPtr GetRow(uint32_t object_id, bool has_position = false, double x = 0,
                                 double y = 0);

private:
    ObjectContext& context_;
    int32_t layer_id_;
    WeakRowMap rows_;
};

// The feature of a map object by its layer's table tag: districts, railway
// stations, station bays, streets and buildings (shared through the cache);
// null for any other layer, an unknown layer or no map.
NorvCore::IDataRowPtr CreateMapFeature(ObjectContext& context, int32_t layer_id,
                                       uint32_t object_id);

// A building feature of its own (not shared through the cache).
NorvCore::IDataRowPtr MakeBuildingFeature(ObjectContext& context, uint32_t object_id,
                                          bool has_position, double x, double y);

}  // namespace NorvObjects
