// Each list comes from a query of its own: a query reused would keep the
// criteria of the call before (the city of the last street list would narrow
// the next list of cities, a name part would outlive its call).  A failing
// host call ends the list there; nothing crosses into the host, and a query
// that yields rows without end is cut at a bound.
#include "sketch_address_query.h"

#include <algorithm>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/com/variant_t.h"

using namespace NorvCore;

namespace sketch_plugin {
namespace {

// More rows than a city has streets or a street has houses.
constexpr int kMaxRows = 1'000'000;

std::u16string text_of(const VARIANT& v) {
    if (v.vt == VT_BSTR && v.bstrVal) return std::u16string(bstr_view(v.bstrVal));
    return {};
}

HRESULT criterion(IQuery* q, const char16_t* name, const _variant_t& value) {
    BSTR n = bstr_from(name);
    HRESULT hr = n ? q->AddCriterion(n, value) : E_OUTOFMEMORY;
    SysFreeString(n);
    return hr;
}

// A value of a row; empty VARIANT when it cannot be read.
_variant_t value_of(IDataRow* row, const char16_t* name) {
    _variant_t v;
    BSTR n = bstr_from(name);
    if (!n || FAILED(row->get_Value(n, &v))) VariantClear(&v);
    SysFreeString(n);
    return v;
}

_com_ptr_t<IQuery> make_query(IDatabase* db, const char16_t* type) {
    _com_ptr_t<IQuery> q;
    BSTR t = bstr_from(type);
    if (!t || FAILED(db->CreateQuery(t, &q))) q = nullptr;
    SysFreeString(t);
    return q;
}

class QueryLookup final : public AddressLookup {
public:
    explicit QueryLookup(IDatabase* database) : database_(database) {}

    NamedRows Cities() override {
        NamedRows out;
        try {
            _com_ptr_t<IQuery> streets = make_query(database_, u"street");
            if (!streets || FAILED(criterion(streets, u"belong", _variant_t(u"map"))) ||
                FAILED(streets->Execute()))
                return out;
            each(streets, [&](IDataRow* row) {
                _variant_t city = value_of(row, u"city");
                IUnknown* unk = city.vt == VT_UNKNOWN || city.vt == VT_DISPATCH ? city.punkVal : nullptr;
                _com_ptr_t<IDataRow> city_row(unk);
                if (!city_row) return;  // no readable city: left out
                std::u16string name = text_of(value_of(city_row, u"name"));
                int32_t index = 0;
                if (name.empty() || FAILED(city_row->get_Index(&index))) return;
                if (std::none_of(out.begin(), out.end(), [&](const auto& c) { return c.first == name; }))
                    out.emplace_back(std::move(name), index);
            });
        } catch (...) {
        }
        return out;
    }

    NamedRows Streets(int city_index, const std::u16string& part) override {
        return list(make_query(database_, u"street"), u"city_index", city_index, u"street_name_part", part,
                    u"name");
    }
    NamedRows Houses(int street_index, const std::u16string& part) override {
        return list(make_query(database_, u"address"), u"street_index", street_index, u"number_part", part,
                    u"number");
    }

private:
    template <class F>
    static void each(IQuery* q, F&& f) {
        for (int n = 0; n < kMaxRows; ++n) {
            _com_ptr_t<IDataRow> row;
            if (q->Fetch(&row) != S_OK || !row) return;
            f(row.GetInterfacePtr());
        }
    }

    static NamedRows list(_com_ptr_t<IQuery> q, const char16_t* index_name, int index, const char16_t* part_name,
                          const std::u16string& part, const char16_t* value_name) {
        NamedRows out;
        try {
            if (!q || FAILED(criterion(q.GetInterfacePtr(), index_name, _variant_t(int32_t(index)))) ||
                (!part.empty() && FAILED(criterion(q, part_name, _variant_t(std::u16string_view(part))))) ||
                FAILED(criterion(q, u"belong", _variant_t(u"map"))) || FAILED(q->Execute()))
                return out;
            each(q.GetInterfacePtr(), [&](IDataRow* row) {
                std::u16string name = text_of(value_of(row, value_name));
                int32_t i = 0;
                if (!name.empty() && SUCCEEDED(row->get_Index(&i))) out.emplace_back(std::move(name), i);
            });
        } catch (...) {
        }
        return out;
    }

    _com_ptr_t<IDatabase> database_;
};

}  // namespace

std::shared_ptr<AddressLookup> MakeAddressLookup(IDatabase* database) {
    if (!database) return nullptr;
    try {
        // A database that makes neither query has no addresses to look up.
        if (!make_query(database, u"street") && !make_query(database, u"address")) return nullptr;
        return std::make_shared<QueryLookup>(database);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace sketch_plugin
