// The query objects of the database: cities, streets, addresses and
// buildings found by criteria.  Each is also the ICriteriaSet of the
// criteria it accepted; a criterion given again replaces the old value.
#include "data/objects/queries.h"

#include <deque>

#include "data/address_lookup.h"
#include "data/objects/object_context.h"
#include "platform/com/bstr.h"
#include "platform/com/com_guard.h"
#include "platform/com/variant.h"
#include "util/text.h"

namespace NorvObjects {
namespace {

using NorvCore::IDataRowPtr;

// Carries the protocol shared by the queries below: AddCriterion has the subclass's Accept check a
// value and store it in a typed field, Execute has Run turn those fields into queued rows, and
// Fetch hands the rows out one at a time. The context is held weakly, so an open query does not
// keep its city alive.
class QueryBase : public com_object<QueryBase, NorvCore::IQuery, NorvCore::ICriteriaSet> {
public:
    QueryBase(std::weak_ptr<ObjectContext> context, NorvCore::ICriteriaSetPtr set)
        : context_(std::move(context)), set_(std::move(set)) {
        // AddCriterion and the ICriteriaSet methods use set_ without testing it, so a null one is
        // refused here; CreateDataQuery lets the throw through to its caller.
        if (!set_) throw std::runtime_error("no criteria set");
    }

    // IQuery
    HRESULT AddCriterion(BSTR name, VARIANT value) override {
        if (!name) return E_INVALIDARG;
        return com_guarded([&] {
            // Accept runs before the set is written, so a refused criterion is not recorded there.
            // QueryStreet depends on this order: while it judges a criterion, the set does not yet
            // hold it from this call.
            HRESULT hr = Accept(std::u16string(name, SysStringLen(name)), value);
            if (FAILED(hr)) return hr;
            return set_->put_Criterion(name, value);
        });
    }
    HRESULT Execute() override {
        return com_guarded([&]() -> HRESULT {
            // Unfetched rows of an earlier run are dropped even when this run then fails, so two
            // results never mix. The criteria stay in their fields and serve the next Execute too.
            results_.clear();
            auto c = context_.lock();
            if (!c) return E_FAIL;  // its city has closed
            HRESULT hr = Run(*c);
            if (FAILED(hr)) return hr;
            // A Run that finds its table absent returns S_OK without queueing anything, so that
            // case also ends as S_FALSE and not as an error.
            return results_.empty() ? S_FALSE : S_OK;
        });
    }
    HRESULT Fetch(NorvCore::IDataRow** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (results_.empty()) return S_FALSE;
        *out = results_.front().Detach();
        // Detach has already passed the row's reference to the caller, so the entry popped here is
        // an empty pointer and releases nothing. Each queued row is handed out once; seeing it
        // again takes another Execute.
        results_.pop_front();
        return S_OK;
    }

    // ICriteriaSet: the accepted criteria.  What is put here directly is
    // kept but does not steer the search.
    HRESULT get_Criterion(BSTR n, VARIANT* out) override { return set_->get_Criterion(n, out); }
    HRESULT put_Criterion(BSTR n, VARIANT v) override { return set_->put_Criterion(n, v); }
    HRESULT get_Empty(VARIANT_BOOL* out) override { return set_->get_Empty(out); }
    HRESULT get_Count(int32_t* out) override { return set_->get_Count(out); }
    HRESULT get_CriterionName(int32_t i, BSTR* out) override {
        return set_->get_CriterionName(i, out);
    }
    HRESULT get_CriterionValue(int32_t i, VARIANT* out) override {
        return set_->get_CriterionValue(i, out);
    }
    HRESULT get_Exists(BSTR n, VARIANT_BOOL* out) override { return set_->get_Exists(n, out); }

protected:
    // Stores an accepted value in the query's field; an error refuses it.
    virtual HRESULT Accept(const std::u16string& name, const VARIANT& value) = 0;
    // Runs the search, queueing rows; E_FAIL when a criterion is missing.
    virtual HRESULT Run(ObjectContext& context) = 0;

    // For Accept, which is not given the context as Run is. A closed city shows as a throw here,
    // so call it only from code that runs under com_guarded, as Accept does within AddCriterion.
    std::shared_ptr<ObjectContext> Context() const {
        auto c = context_.lock();
        if (!c) throw std::runtime_error("context is absent");
        return c;
    }
    void Queue(IDataRowPtr row) { results_.push_back(std::move(row)); }

    // A text criterion: BSTR only.
    static bool Text(const VARIANT& value, std::u16string& field) {
        if (value.vt != VT_BSTR) return false;
        field.assign(value.bstrVal, SysStringLen(value.bstrVal));
        return true;
    }
    // A whole number in 1 .. limit, of any type that converts to one.
    static bool Index(const VARIANT& value, uint32_t limit, int32_t& field) {
        // Converting into a separate variant leaves the caller's value alone, and the field
        // changes only on success. With a limit of 500, the text "12" is stored as 12, while 0, -3
        // and 501 are refused; a limit of 0 refuses everything. Zero therefore stays free to mean
        // "not given" in a query's field.
        VARIANT converted;
        VariantInit(&converted);
        if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4))) return false;
        int32_t n = converted.lVal;
        VariantClear(&converted);
        if (n < 1 || static_cast<uint32_t>(n) > limit) return false;
        field = n;
        return true;
    }
    // "any", "map" or "directory": 0, 1, 2.
    static bool Belong(const VARIANT& value, int& field) {
        std::u16string text;
        if (!Text(value, text)) return false;
        // The match is exact, so "Map" is refused, and a refused word leaves the field at its
        // former value.
        if (text == u"any") field = 0;
        else if (text == u"map") field = 1;
        else if (text == u"directory") field = 2;
        else return false;
        return true;
    }

    std::weak_ptr<ObjectContext> context_;

private:
    NorvCore::ICriteriaSetPtr set_;
    std::deque<IDataRowPtr> results_;
};

class QueryAddress : public QueryBase {
public:
    using QueryBase::QueryBase;

private:
    HRESULT Accept(const std::u16string& name, const VARIANT& value) override {
        if (name == u"number_part") return Text(value, number_) ? S_OK : E_INVALIDARG;
        if (name == u"belong") return Belong(value, belong_) ? S_OK : E_INVALIDARG;
        if (name == u"street_index") {
            uint32_t streets = Context()->Addresses().StreetCount();
            return Index(value, streets, street_) ? S_OK : E_INVALIDARG;
        }
        return E_INVALIDARG;
    }
    HRESULT Run(ObjectContext& c) override {
        // Index never stores 0, so a zero here means that no street_index was accepted. The other
        // two criteria may keep their defaults.
        if (!street_) return E_FAIL;
        auto* table = c.Table<NorvData::tbl_address_elem>();
        if (!table) return S_OK;
        auto& rows = c.Addresses();
        auto fill = [&](uint32_t id, const std::u16string& number) {
            Queue(rows.GetAddressRow(id, number));
            return true;
        };
        uint32_t street = static_cast<uint32_t>(street_);
        if (belong_ == 1)
            table->search_on_map(fill, street, number_);
        else if (belong_ == 2)
            table->search_in_directory(fill, street, number_);
        else
            table->search_all(fill, street, number_);
        return S_OK;
    }
    std::u16string number_;
    int32_t street_ = 0;
    int belong_ = 0;
};

class QueryCity : public QueryBase {
public:
    using QueryBase::QueryBase;

private:
    HRESULT Accept(const std::u16string& name, const VARIANT& value) override {
        if (name != u"city_name_part") return E_INVALIDARG;
        return Text(value, part_) ? S_OK : E_INVALIDARG;
    }
    HRESULT Run(ObjectContext& c) override {
        auto& rows = c.Addresses();
        // City 1 is the file's own city, whose name comes from the file header and not from
        // tbl_city. It is tested separately and queued ahead of the table's cities.
        if (unicore::text_find(c.File().header().name, part_) >= 0 && rows.CityCount() > 0)
            Queue(rows.GetCityRow(1));
        if (auto* cities = c.Table<NorvData::tbl_city>())
            cities->for_each(
                [&](uint32_t row, const std::u16string& name) {
                    // Number 1 is taken by the file's own city, so row 1 of the table is city 2,
                    // row 2 is city 3, and so on.
                    Queue(rows.GetCityRow(row + 1, name));
                    return true;
                },
                part_);
        return S_OK;
    }
    std::u16string part_;
};

class QueryStreet : public QueryBase {
public:
    using QueryBase::QueryBase;

private:
    HRESULT Accept(const std::u16string& name, const VARIANT& value) override {
        if (name == u"street_name_part") return Text(value, part_) ? S_OK : E_INVALIDARG;
        if (name == u"belong") return Belong(value, belong_) ? S_OK : E_INVALIDARG;
        if (name == u"city_name") {
            std::u16string text;
            if (!Text(value, text)) return E_INVALIDARG;
            // The city is given by name or by index, not both. Only the other criterion is looked
            // for, so a repeated city_name simply replaces the earlier one. The value is checked
            // first: a bad one gives E_INVALIDARG, a conflict E_FAIL.
            if (Exists(u"city_index")) return E_FAIL;
            city_name_ = std::move(text);
            return S_OK;
        }
        if (name == u"city_index") {
            int32_t index = 0;
            if (!Index(value, Context()->Addresses().CityCount(), index)) return E_INVALIDARG;
            if (Exists(u"city_name")) return E_FAIL;
            city_index_ = index;
            return S_OK;
        }
        return E_INVALIDARG;
    }
    // Asks the criteria set and not the fields, because an accepted but empty city_name leaves
    // city_name_ looking as if it had not been given. An error from the set counts as absent.
    bool Exists(const char16_t* name) {
        BSTR n = SysAllocString(name);
        VARIANT_BOOL exists = VARIANT_FALSE;
        HRESULT hr = get_Exists(n, &exists);
        SysFreeString(n);
        return SUCCEEDED(hr) && exists == VARIANT_TRUE;
    }
    HRESULT Run(ObjectContext& c) override {
        int32_t city_index = city_index_;
        if (!city_name_.empty()) {
            int32_t found = NorvData::city_index_by_name(c.File(), city_name_);
            if (found < 0) return S_OK;  // no such city: no rows
            // The lookup counts from 0 and city numbers from 1, so a result of 3 becomes city 4.
            // The local variable keeps the stored criterion unchanged for later runs.
            city_index = found + 1;
        }
        // City 4 is row 3 of tbl_city and filters by 3. Both 0 (no city given) and 1 (the file's
        // own city) search with any_city; own_city then tells them apart inside fill.
        uint32_t filter =
            city_index >= 2 ? uint32_t(city_index - 1) : NorvData::tbl_street::any_city;
        bool own_city = city_index == 1;
        auto* table = c.Table<NorvData::tbl_street>();
        if (!table) return S_OK;
        auto& rows = c.Addresses();
        auto fill = [&](const NorvData::tbl_street::street_full_name& r) {
            // For the file's own city, a record stays if it names no city, or if its city and
            // street names compare equal. Any other record that names a city is dropped.
            if (own_city && !r.city_name.empty() && unicore::text_compare(r.city_name, r.street_name) != 0)
                return true;  // a street of another settlement
            Queue(rows.GetStreetRowForRecord(r));
            return true;
        };
        if (belong_ == 1)
            table->search_on_map(fill, part_, filter);
        else if (belong_ == 2)
            table->search_in_directory(fill, part_, filter);
        else
            table->search_all(fill, part_, filter);
        return S_OK;
    }
    std::u16string part_, city_name_;
    int32_t city_index_ = 0;
    int belong_ = 0;
};

class QueryMapBuilding : public QueryBase {
public:
    using QueryBase::QueryBase;

private:
    HRESULT Accept(const std::u16string& name, const VARIANT& value) override {
        std::u16string* field = name == u"city"     ? &city_
                                : name == u"street" ? &street_
                                : name == u"number" ? &number_
                                                    : nullptr;
        if (!field || !Text(value, *field)) return E_INVALIDARG;
        return S_OK;
    }
    HRESULT Run(ObjectContext& c) override {
        // An empty text counts the same as a criterion that was not given: a number is required,
        // together with a street, a city or both.
        if (number_.empty() || (street_.empty() && city_.empty())) return E_FAIL;
        auto element = NorvData::find_address_elem(c.File(), city_, street_, number_);
        if (!element) return S_OK;
        if (!mapoid_) {
            auto* table = c.Table<NorvData::tbl_address_elem>();
            if (!table) return S_OK;
            mapoid_ = table->new_query_mapoid();
        }
        // This call selects the address that has_point, map_x and map_y then describe, so it must
        // come first. An address without a map object yields no row; one with an object but no
        // point yields a row with zero coordinates and has set to false.
        uint32_t oid = mapoid_->map_oid(element->address_id);
        if (oid == 0) return S_OK;
        bool has = mapoid_->has_point();
        Queue(MakeBuildingFeature(c, oid, has, has ? mapoid_->map_x() : 0,
                                  has ? mapoid_->map_y() : 0));
        return S_OK;
    }
    std::u16string city_, street_, number_;
    std::unique_ptr<NorvData::tbl_address_elem::i_query_mapoid> mapoid_;
};

template <class Q>
NorvCore::IQueryPtr Make(std::weak_ptr<ObjectContext> c, NorvCore::ICriteriaSetPtr set) {
    Q* q = new Q(std::move(c), std::move(set));
    // Q inherits from two COM interfaces, so the cast states which of them the returned pointer
    // holds.
    return NorvCore::IQueryPtr(static_cast<NorvCore::IQuery*>(q));
}

}  // namespace

NorvCore::IQueryPtr CreateDataQuery(ObjectContext& context, std::u16string_view type,
                                    NorvCore::ICriteriaSetPtr set) {
    if (type == u"map_building") return Make<QueryMapBuilding>(context.Weak(), std::move(set));
    if (type == u"city") return Make<QueryCity>(context.Weak(), std::move(set));
    if (type == u"street") return Make<QueryStreet>(context.Weak(), std::move(set));
    if (type == u"address") return Make<QueryAddress>(context.Weak(), std::move(set));
    return nullptr;
}

}  // namespace NorvObjects
