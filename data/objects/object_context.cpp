#include "data/objects/object_context.h"

#include <vector>

#include "api/map_point.h"
#include "data/geography_indexes.h"
#include "data/tbl_building.h"
#include "data/tbl_district.h"
#include "data/tbl_station_name.h"
#include "platform/com/com_guard.h"

namespace NorvObjects {
namespace {

using NorvCore::IDataRowPtr;

// A new row of kind T with one reference held by the result.
template <class T, class... A>
T* NewRow(A&&... args) {
    T* row = new T(std::forward<A>(args)...);
    row->AddRef();
    return row;
}

IDataRowPtr Owned(NorvCOMDataRow* row) { return IDataRowPtr(row, false); }

std::u16string Numbered(const char16_t* prefix, uint32_t i) {
    std::u16string s(prefix);
    for (char c : std::to_string(i)) s += char16_t(c);
    return s;
}

bool Begins(std::u16string_view name, std::u16string_view prefix) {
    return name.substr(0, prefix.size()) == prefix;
}

template <class T>
T& Required(T* table, const char* missing) {
    if (!table) throw std::runtime_error(missing);
    return *table;
}

template <class Q, class Make>
Q& Made(std::unique_ptr<Q>& slot, Make make) {
    if (!slot) slot = make();
    if (!slot) throw std::runtime_error("query is unaccessible");
    return *slot;
}

// ---- rubrics

class RubricRow : public NorvCOMDataRowWithParent {
public:
    RubricRow(std::weak_ptr<ObjectContext> c, int level, uint32_t index, uint32_t parent_index)
        : NorvCOMDataRowWithParent(std::move(c), kTypes[level - 1], index),
          level_(level),
          parent_index_(parent_index) {}
    void SetParentIndex(uint32_t i) { parent_index_ = i; }

private:
    static constexpr const char16_t* kTypes[3] = {u"norv_rub1", u"norv_rub2", u"norv_rub3"};

    // A first-level rubric has no parent: "parent" is a name like any other.
    HRESULT LookupValue(std::u16string_view name, VARIANT* out) override {
        if (level_ == 1) return NorvCOMDataRow::LookupValue(name, out);
        return NorvCOMDataRowWithParent::LookupValue(name, out);
    }

    bool FillValue(std::u16string_view name) override {
        if (name == u"name") {
            auto c = Context();
            StoreText(name, c->RubName(level_).name(index_));
            return true;
        }
        if (level_ == 3 || children_tried_) return false;
        const char16_t* prefix = level_ == 1 ? u"rub2_" : u"rub3_";
        if (!Begins(name, prefix)) return false;
        auto c = Context();
        children_tried_ = true;  // a missing table leaves the group empty for good
        auto& q = c->RubParent(level_ + 1);
        uint32_t first = q.first_of(index_);
        uint32_t count = first ? q.run_length() : 0;
        for (uint32_t i = 1; i <= count; ++i) {
            IDataRowPtr child = c->Rubrics().GetRow(level_ + 1, first + i - 1, index_);
            auto* r = static_cast<RubricRow*>(child.GetInterfacePtr());
            r->SetParent(this);
            r->SetParentIndex(index_);
            StoreRow(Numbered(prefix, i), child);
        }
        StoreInt(level_ == 1 ? u"rub2_count" : u"rub3_count", static_cast<int32_t>(count));
        return true;
    }

    IDataRowPtr ResolveParent() override {
        if (level_ == 1) return nullptr;
        auto c = Context();
        if (!parent_index_) parent_index_ = c->RubParent(level_).parent_of_row(index_);
        if (!parent_index_) return nullptr;
        return c->Rubrics().GetRow(level_ - 1, parent_index_);
    }

    int level_;
    uint32_t parent_index_;
    bool children_tried_ = false;
};

// ---- cities, streets, addresses

class CityRow : public NorvCOMDataRow {
public:
    CityRow(ObjectContext& c, uint32_t index, const std::u16string& name)
        : NorvCOMDataRow(c.Weak(), u"norv_city", index) {
        if (index == 1)
            StoreText(u"name", c.File().header().name);
        else if (!name.empty())
            StoreText(u"name", name);
    }

private:
    bool FillValue(std::u16string_view name) override {
        if (name != u"name") return false;
        auto c = Context();
        StoreText(name, c->CityName().name(index_ - 1));
        return true;
    }
};

class StreetRow : public NorvCOMDataRow {
public:
    StreetRow(std::weak_ptr<ObjectContext> c, uint32_t index)
        : NorvCOMDataRow(std::move(c), u"norv_street", index) {}
    void Fill(ObjectContext& c, const NorvData::tbl_street::street_full_name& r) {
        if (filled_) return;
        StoreText(u"name", r.street_name);
        StoreRow(u"city", c.Addresses().GetCityRow(r.city_id + 1, r.city_name));
        filled_ = true;
    }

private:
    bool FillValue(std::u16string_view name) override {
        if (filled_ || (name != u"name" && name != u"city")) return false;
        auto c = Context();
        Fill(*c, c->Street().read(index_));
        return true;
    }
    bool filled_ = false;
};

class AddressRow : public NorvCOMDataRow {
public:
    AddressRow(std::weak_ptr<ObjectContext> c, uint32_t index,
               const std::optional<std::u16string>& number)
        : NorvCOMDataRow(std::move(c), u"norv_address", index) {
        if (number) StoreText(u"number", *number);
    }

private:
    bool FillValue(std::u16string_view name) override {
        if (name == u"feature") {
            if (feature_tried_) return false;
            auto c = Context();
            feature_tried_ = true;
            auto& q = c->AddressMap();
            uint32_t oid = q.map_oid(index_);
            if (!oid) return false;
            bool has = q.has_point();
            double x = has ? q.map_x() : 0, y = has ? q.map_y() : 0;
            IDataRowPtr f;
            if (MapSource* map = c->Map();
                map && map->ObjectCount(map->LayerIdByTable("UMLRHOUS")) >= 0)
                f = c->Buildings().GetRow(oid, has, x, y);
            else
                f = MakeBuildingFeature(*c, oid, has, x, y);  // a city without its map
            StoreRow(name, f);
            return true;
        }
        if (record_read_ || (name != u"number" && name != u"street")) return false;
        auto c = Context();
        auto record = c->Address().read(index_);
        if (!record) throw std::runtime_error("invalid index");
        if (!Has(u"number")) StoreText(u"number", record->building);
        StoreRow(u"street", c->Addresses().GetStreetRowForRecord(record->street));
        record_read_ = true;
        return true;
    }
    bool record_read_ = false, feature_tried_ = false;
};

// ---- buildings

// A row that also stands for one object of a map layer.  The centre is
// known when the object's position came with it; the bounds and the public
// layer object belong to the map object and are not reached from the data.
class FeatureBase : public NorvCOMDataRow, public NorvHidden::IFeaturePriv {
public:
    FeatureBase(ObjectContext& c, const char16_t* type, uint32_t object_id, int32_t layer_id,
                bool has_position, double x, double y)
        : NorvCOMDataRow(c.Weak(), type, object_id), layer_id_(layer_id) {
        if (has_position) centre_ = NorvCore::IMapPointPtr(NorvUtil::MapPointFromXY(x, y), false);
    }

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (out && (riid == NorvHidden::IFeaturePriv::iid || riid == NorvCore::IFeature::iid)) {
            *out = static_cast<NorvHidden::IFeaturePriv*>(this);
            AddRef();
            return S_OK;
        }
        return NorvCOMDataRow::QueryInterface(riid, out);
    }
    ULONG AddRef() override { return NorvCOMDataRow::AddRef(); }
    ULONG Release() override { return NorvCOMDataRow::Release(); }

    HRESULT get_Layer(NorvCore::ILayer** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return E_FAIL;  // the public layers belong to the map object
    }
    HRESULT get_CenterPoint(NorvCore::IMapPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!centre_) return context_.expired() ? E_FAIL : S_FALSE;
        *out = centre_;
        centre_->AddRef();
        return S_OK;
    }
    HRESULT get_BoundRect(NorvCore::IMapRect** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return E_FAIL;  // read from the map object
    }
    HRESULT get_LayerId(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = layer_id_;
        return S_OK;
    }

protected:
    int32_t layer_id_;
    NorvCore::IMapPointPtr centre_;
};

class BuildingFeature : public FeatureBase {
public:
    BuildingFeature(ObjectContext& c, uint32_t object_id, int32_t layer_id, bool has_position,
                    double x, double y)
        : FeatureBase(c, u"norv_map_building", object_id, layer_id, has_position, x, y) {}

private:
    bool FillValue(std::u16string_view name) override {
        if (name == u"name" || name == u"purpose" || name == u"post_index") {
            if (card_tried_) return false;
            auto c = Context();
            card_tried_ = true;
            if (auto* b = c->Table<NorvData::tbl_building>()) {
                auto info = b->info_by_map_oid(index_);
                StoreText(u"post_index", info.post_index);
                StoreText(u"purpose", info.purpose);
                StoreText(u"name", info.name);
            }
            return true;
        }
        if (name == u"addr_count" || name == u"city" || Begins(name, u"street_") ||
            Begins(name, u"number_")) {
            if (addresses_tried_) return false;
            auto c = Context();
            addresses_tried_ = true;
            if (!c->Table<NorvData::tbl_address_elem>()) return true;
            const auto& list = c->BuildingAddresses().read(index_);
            uint32_t i = 0;
            for (const auto& a : list) {
                ++i;
                StoreText(Numbered(u"street_", i), a.street.street_name);
                StoreText(Numbered(u"number_", i), a.building);
                if (i == 1)
                    StoreText(u"city", a.street.city_id == 0 ? c->File().header().name
                                                             : a.street.city_name);
            }
            StoreInt(u"addr_count", static_cast<int32_t>(i));
            return true;
        }
        return false;
    }

    bool card_tried_ = false, addresses_tried_ = false;
};

// A street of the map: "name" is the text of its street record.
class StreetFeature : public FeatureBase {
public:
    StreetFeature(ObjectContext& c, uint32_t object_id, int32_t layer_id)
        : FeatureBase(c, u"norv_map_street", object_id, layer_id, false, 0, 0) {}

private:
    bool FillValue(std::u16string_view name) override {
        if (name != u"name" || tried_) return false;
        auto c = Context();
        tried_ = true;
        if (auto* streets = c->Table<NorvData::tbl_street>()) {
            auto records = streets->streets_by_map_oid(index_);
            if (!records.empty()) {
                std::u16string text = records.front().text();
                if (!text.empty()) StoreText(name, text);
            }
        }
        return true;
    }
    bool tried_ = false;
};

// Districts, railway stations and station bays: "name" is the dictionary
// name of the first entry the index gives for the map object.
template <class MapIndex, class Dictionary>
class SimpleFeature : public FeatureBase {
public:
    SimpleFeature(ObjectContext& c, const char16_t* type, uint32_t object_id, int32_t layer_id)
        : FeatureBase(c, type, object_id, layer_id, false, 0, 0) {}

private:
    bool FillValue(std::u16string_view name) override {
        if (name != u"name" || tried_) return false;
        auto c = Context();
        tried_ = true;
        auto* index = c->template Table<MapIndex>();
        auto* names = c->template Table<Dictionary>();
        if (!index || !names) return true;
        auto ids = index->find_all(index_);
        if (ids && !ids->empty()) StoreText(name, names->name(ids->front()));
        return true;
    }
    bool tried_ = false;
};

// ---- organisations and branches

class BranchRow : public NorvCOMDataRowWithParent {
public:
    BranchRow(std::weak_ptr<ObjectContext> c, uint32_t index)
        : NorvCOMDataRowWithParent(std::move(c), u"norv_org_fil", index) {}

private:
    bool FillValue(std::u16string_view name) override {
        if (name == u"addr_feature" || name == u"addr_extinfo") {
            if (card_read_) return false;
            ReadCard();
            return true;
        }
        if (!rubrics_loaded_ && (name == u"rub_count" || Begins(name, u"rub_"))) {
            auto c = Context();
            LoadRubrics(*c, c->FilRub());
            return true;
        }
        return false;
    }

    void ReadCard() {
        auto c = Context();
        auto& q = c->FilCard();
        if (!q.seek_fil(index_)) throw std::runtime_error("can't execute fil query");
        if (uint32_t oid = q.map_oid())
            StoreRow(u"addr_feature",
                     MakeBuildingFeature(*c, oid, q.has_coords(), q.x(), q.y()));
        if (!q.office().empty()) StoreText(u"addr_extinfo", q.office());
        card_read_ = true;
    }

    void LoadRubrics(ObjectContext& c, NorvData::rub_link_table::i_query_rub& q) {
        uint32_t n = 0;
        if (q.seek(index_)) {
            auto& rubrics = c.Rubrics();
            do {
                uint32_t rub = q.rub();
                if (rub == 0 || rub > rubrics.Count(3)) continue;
                StoreRow(Numbered(u"rub_", ++n), rubrics.GetRow(3, rub));
            } while (q.next());
        }
        StoreInt(u"rub_count", static_cast<int32_t>(n));
        rubrics_loaded_ = true;
    }

    friend class OrgRow;
    bool card_read_ = false, rubrics_loaded_ = false;
};

class OrgRow : public NorvCOMDataRow {
public:
    OrgRow(std::weak_ptr<ObjectContext> c, uint32_t index)
        : NorvCOMDataRow(std::move(c), u"norv_org", index) {}

private:
    bool FillValue(std::u16string_view name) override {
        if (!card_ && (name == u"stable_id" || name == u"name")) {
            auto c = Context();
            auto& q = c->OrgCard();
            if (!q.seek(index_)) throw std::runtime_error("can't execute org query");
            StoreInt(u"stable_id", static_cast<int32_t>(q.id()));
            StoreText(u"name", q.name());
            card_ = true;
            return true;
        }
        if (!rubrics_ && (name == u"rub_count" || Begins(name, u"rub_"))) {
            auto c = Context();
            auto& q = c->OrgRub();
            uint32_t n = 0;
            if (q.seek(index_)) {
                auto& rubrics = c->Rubrics();
                do {
                    uint32_t rub = q.rub();
                    if (rub == 0 || rub > rubrics.Count(3)) continue;
                    StoreRow(Numbered(u"rub_", ++n), rubrics.GetRow(3, rub));
                } while (q.next());
            }
            StoreInt(u"rub_count", static_cast<int32_t>(n));
            rubrics_ = true;
            return true;
        }
        if (Begins(name, u"fil_")) {
            // The count first; a branch row is made when it is asked for,
            // so that walking organisations makes no rows of their branches.
            if (!branches_) {
                auto c = Context();
                uint32_t count = 0, first = 0;
                if (auto* q = c->FilOrgIfAny()) {
                    first = q->first_of(index_);
                    count = first ? q->run_length() : 0;
                }
                StoreInt(u"fil_count", static_cast<int32_t>(count));
                first_branch_ = first;
                branch_count_ = count;
                branches_ = true;
                if (name == u"fil_count") return true;
            }
            const uint32_t n = Ordinal(name.substr(4));
            if (n == 0 || n > branch_count_) return false;
            Context();  // throws once the city closed
            auto* branch = NewRow<BranchRow>(context_, first_branch_ + n - 1);
            IDataRowPtr row = Owned(branch);
            branch->SetParent(this);
            StoreRow(name, row);
            return true;
        }
        return false;
    }

    // The number written in decimal without leading zeros; 0 for anything
    // else (also for a number beyond 32 bits).
    static uint32_t Ordinal(std::u16string_view digits) {
        if (digits.empty() || digits.size() > 9 || digits[0] == u'0') return 0;
        uint32_t n = 0;
        for (char16_t d : digits) {
            if (d < u'0' || d > u'9') return 0;
            n = n * 10 + uint32_t(d - u'0');
        }
        return n;
    }

    uint32_t first_branch_ = 0, branch_count_ = 0;
    bool card_ = false, rubrics_ = false, branches_ = false;
};

class OrgCache : public NorvCOMTableOrg {
public:
    explicit OrgCache(ObjectContext& c)
        : context_(c), rows_(c.Table<NorvData::tbl_org>() ? c.Table<NorvData::tbl_org>()->size() : 0) {}
    uint32_t Count() const override { return rows_.Count(); }
    IDataRowPtr GetRow(uint32_t index) override {
        rows_.Check(index);
        if (auto* live = rows_.Find(index)) return Owned(live);
        auto* row = NewRow<OrgRow>(context_.Weak(), index);
        rows_.Put(index, row);
        return Owned(row);
    }

private:
    ObjectContext& context_;
    WeakRowMap rows_;
};

template <class T>
uint32_t DictionarySize(ObjectContext& c) {
    auto* t = c.Table<T>();
    return t ? t->size() : 0;
}

}  // namespace

// ---- the context

ObjectContext::~ObjectContext() {
    // Caches in the order map buildings, addresses, organisations, rubrics.
    buildings_.reset();
    addresses_.reset();
    orgs_.reset();
    rubrics_.reset();
}

NorvData::srv_dictionary_impl::i_query& ObjectContext::RubName(int level) {
    return Made(rub_name_[level - 1], [&]() -> std::unique_ptr<NorvData::srv_dictionary_impl::i_query> {
        switch (level) {
            case 1: return Required(Table<NorvData::tbl_rub1>(), "rub1 is absent").create_query();
            case 2: return Required(Table<NorvData::tbl_rub2>(), "rub2 is absent").create_query();
            default: return Required(Table<NorvData::tbl_rub3>(), "rub3 is absent").create_query();
        }
    });
}

NorvData::i_query_parent& ObjectContext::RubParent(int level) {
    if (level == 2)
        return Made(rub2_parent_, [&] {
            return Required(Table<NorvData::tbl_rub2>(), "rub2 is absent").new_query_rub1();
        });
    return Made(rub3_parent_, [&] {
        return Required(Table<NorvData::tbl_rub3>(), "rub3 is absent").new_query_rub2();
    });
}

NorvData::tbl_org::i_query_cardscan& ObjectContext::OrgCard() {
    return Made(org_card_, [&] {
        return Required(Table<NorvData::tbl_org>(), "org is absent").new_query_cardscan();
    });
}

NorvData::rub_link_table::i_query_rub& ObjectContext::OrgRub() {
    return Made(org_rub_, [&] {
        return Required(Table<NorvData::tbl_org_rub>(), "org_rub is absent").new_query();
    });
}

NorvData::tbl_fil::i_query_org& ObjectContext::FilOrg() {
    return Made(fil_org_, [&] {
        return Required(Table<NorvData::tbl_fil>(), "fil is absent").new_query_org();
    });
}

NorvData::tbl_fil::i_query_org* ObjectContext::FilOrgIfAny() {
    if (fil_org_) return fil_org_.get();
    if (no_branches_) return nullptr;
    if (!Table<NorvData::tbl_fil>()) {
        no_branches_ = true;
        return nullptr;
    }
    return &FilOrg();
}

NorvData::tbl_fil::i_query_cardscan& ObjectContext::FilCard() {
    return Made(fil_card_, [&] {
        return Required(Table<NorvData::tbl_fil>(), "fil is absent").new_query_cardscan();
    });
}

NorvData::rub_link_table::i_query_rub& ObjectContext::FilRub() {
    return Made(fil_rub_, [&] {
        return Required(Table<NorvData::tbl_fil_rub>(), "fil_rub is absent").new_query();
    });
}

NorvData::srv_dictionary_impl::i_query& ObjectContext::CityName() {
    return Made(city_name_, [&] {
        return Required(Table<NorvData::tbl_city>(), "city is absent").create_query();
    });
}

NorvData::tbl_street::i_query_street_name& ObjectContext::Street() {
    return Made(street_, [&] {
        return Required(Table<NorvData::tbl_street>(), "street is absent").new_query_street_name();
    });
}

NorvData::tbl_address_elem::i_query_address& ObjectContext::Address() {
    return Made(address_, [&] {
        return Required(Table<NorvData::tbl_address_elem>(), "address is absent")
            .new_query_address();
    });
}

NorvData::tbl_address_elem::i_query_mapoid& ObjectContext::AddressMap() {
    return Made(address_map_, [&] {
        return Required(Table<NorvData::tbl_address_elem>(), "address is absent")
            .new_query_mapoid();
    });
}

NorvData::tbl_address_elem::i_query_addresses& ObjectContext::BuildingAddresses() {
    return Made(building_addresses_, [&] {
        return Required(Table<NorvData::tbl_address_elem>(), "address is absent")
            .new_query_addresses();
    });
}

NorvCOMRubricator& ObjectContext::Rubrics() {
    if (!rubrics_) rubrics_ = std::make_unique<NorvCOMRubricator>(*this);
    return *rubrics_;
}

NorvCOMTableOrg& ObjectContext::Orgs() {
    if (!orgs_) orgs_ = std::make_unique<OrgCache>(*this);
    return *orgs_;
}

NorvCOMTableAddress& ObjectContext::Addresses() {
    if (!addresses_) addresses_ = std::make_unique<NorvCOMTableAddress>(*this);
    return *addresses_;
}

NorvCOMTableMapBuilding& ObjectContext::Buildings() {
    if (!buildings_) buildings_ = std::make_unique<NorvCOMTableMapBuilding>(*this);
    return *buildings_;
}

// ---- the caches

NorvCOMRubricator::NorvCOMRubricator(ObjectContext& c)
    : context_(c),
      rows_{WeakRowMap(DictionarySize<NorvData::tbl_rub1>(c)),
            WeakRowMap(DictionarySize<NorvData::tbl_rub2>(c)),
            WeakRowMap(DictionarySize<NorvData::tbl_rub3>(c))} {}

IDataRowPtr NorvCOMRubricator::GetRow(int level, uint32_t index, uint32_t parent_index) {
    if (level < 1 || level > 3) throw std::out_of_range("invalid level");
    WeakRowMap& rows = rows_[level - 1];
    rows.Check(index);
    if (auto* live = rows.Find(index)) return Owned(live);
    auto* row = NewRow<RubricRow>(context_.Weak(), level, index, parent_index);
    rows.Put(index, row);
    return Owned(row);
}

NorvCOMTableAddress::NorvCOMTableAddress(ObjectContext& c)
    : context_(c),
      cities_(c.Table<NorvData::tbl_city>() ? c.Table<NorvData::tbl_city>()->size() + 1 : 0),
      streets_(c.Table<NorvData::tbl_street>() ? c.Table<NorvData::tbl_street>()->size() : 0),
      addresses_(c.Table<NorvData::tbl_address_elem>()
                     ? c.Table<NorvData::tbl_address_elem>()->size()
                     : 0) {}

IDataRowPtr NorvCOMTableAddress::GetCityRow(uint32_t index, const std::u16string& name) {
    cities_.Check(index);
    if (auto* live = cities_.Find(index)) return Owned(live);
    auto* row = NewRow<CityRow>(context_, index, name);
    cities_.Put(index, row);
    return Owned(row);
}

IDataRowPtr NorvCOMTableAddress::GetStreetRow(uint32_t index) {
    streets_.Check(index);
    if (auto* live = streets_.Find(index)) return Owned(live);
    auto* row = NewRow<StreetRow>(context_.Weak(), index);
    streets_.Put(index, row);
    return Owned(row);
}

IDataRowPtr NorvCOMTableAddress::GetStreetRowForRecord(
    const NorvData::tbl_street::street_full_name& r) {
    if (r.street_id == 0) throw std::out_of_range("invalid index");
    StreetRow* row = static_cast<StreetRow*>(streets_.Find(r.street_id));
    if (!row) {
        row = NewRow<StreetRow>(context_.Weak(), r.street_id);
        streets_.Put(r.street_id, row);
    }
    IDataRowPtr result = Owned(row);
    row->Fill(context_, r);
    return result;
}

IDataRowPtr NorvCOMTableAddress::GetAddressRow(uint32_t index,
                                               const std::optional<std::u16string>& number) {
    addresses_.Check(index);
    if (auto* live = addresses_.Find(index)) return Owned(live);
    auto* row = NewRow<AddressRow>(context_.Weak(), index, number);
    addresses_.Put(index, row);
    return Owned(row);
}

namespace {
int32_t BuildingsLayer(ObjectContext& c) {
    MapSource* map = c.Map();
    if (!map) throw std::runtime_error("map_view is not accessible");
    int32_t layer = map->LayerIdByTable("UMLRHOUS");
    if (!layer || map->ObjectCount(layer) < 0) throw std::runtime_error("buildings layer is absent");
    return layer;
}
}  // namespace

NorvCOMTableMapBuilding::NorvCOMTableMapBuilding(ObjectContext& c)
    : context_(c),
      layer_id_(BuildingsLayer(c)),
      rows_(static_cast<uint32_t>(c.Map()->ObjectCount(layer_id_))) {}

IDataRowPtr NorvCOMTableMapBuilding::GetRow(uint32_t object_id, bool has_position, double x,
                                            double y) {
    rows_.Check(object_id);
    if (auto* live = rows_.Find(object_id)) return Owned(live);
    auto* row = NewRow<BuildingFeature>(context_, object_id, layer_id_, has_position, x, y);
    rows_.Put(object_id, row);
    return Owned(row);
}

IDataRowPtr MakeBuildingFeature(ObjectContext& c, uint32_t object_id, bool has_position,
                                double x, double y) {
    int32_t layer = c.Map() ? c.Map()->LayerIdByTable("UMLRHOUS") : 0;
    return Owned(NewRow<BuildingFeature>(c, object_id, layer, has_position, x, y));
}

IDataRowPtr CreateMapFeature(ObjectContext& c, int32_t layer_id, uint32_t object_id) {
    MapSource* map = c.Map();
    if (!map || layer_id == 0 || object_id == 0) return nullptr;
    std::string tag = map->LayerTable(layer_id);
    if (tag == "UMLRADM0")
        return Owned(NewRow<SimpleFeature<NorvData::idx_map_to_district, NorvData::tbl_district>>(
            c, u"norv_map_district", object_id, layer_id));
    if (tag == "UMLRJDST")
        return Owned(NewRow<SimpleFeature<NorvData::idx_map_to_jdstan, NorvData::tbl_jdstan>>(
            c, u"norv_map_rwstation", object_id, layer_id));
    if (tag == "UMLROSTP")
        return Owned(
            NewRow<SimpleFeature<NorvData::idx_map_to_station, NorvData::tbl_station_name>>(
                c, u"norv_map_stationbay", object_id, layer_id));
    if (tag == "UMLRULIC")
        return Owned(NewRow<StreetFeature>(c, object_id, map->LayerIdByTable("UMLRULIC")));
    if (tag == "UMLRHOUS") {
        if (map->ObjectCount(layer_id) < 0)  // no count: a feature of its own
            return MakeBuildingFeature(c, object_id, false, 0, 0);
        return c.Buildings().GetRow(object_id);
    }
    return nullptr;  // plug-in layers: with the map object's layers
}

}  // namespace NorvObjects
