// The address lookup over the host's queries, on a database of the test's
// own: cities once each in the order first met (streets without a readable
// city left out), the streets of a city and the houses of a street with the
// criteria the host expects, and a database that makes no queries.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant_t.h"
#include "sketchlayer/plugin/sketch_address_query.h"

using namespace NorvCore;

namespace {

// A row kept in memory, with its index and columns fixed when it is made. A column missing from
// the map is reported as S_FALSE, so a test leaves a value out simply by not listing it.
class Row final : public com_object<Row, IDataRow> {
public:
    Row(int index, std::map<std::u16string, _variant_t> values) : index_(index), values_(std::move(values)) {}
    HRESULT get_Type(BSTR* out) override {
        *out = bstr_from(u"row");
        return S_OK;
    }
    HRESULT get_Index(int32_t* out) override {
        *out = index_;
        return S_OK;
    }
    HRESULT get_Value(BSTR name, VARIANT* out) override {
        auto it = values_.find(std::u16string(bstr_view(name)));
        // S_FALSE is a success code and out is not written here, so a caller that tests only for
        // failure would go on to read a value that was never given. Street 5 below, which has no
        // city column, takes this path.
        if (it == values_.end()) return S_FALSE;
        // VariantCopy clears the destination before it copies, so out must already be an
        // initialised VARIANT. The caller then owns the copy: a string is duplicated, an interface
        // gets one more reference.
        return VariantCopy(out, &it->second);
    }

private:
    int index_;
    std::map<std::u16string, _variant_t> values_;
};

// The false makes the pointer take over the reference that create returns; adding another would
// leave the row alive for good.
_com_ptr_t<IDataRow> row(int index, std::map<std::u16string, _variant_t> values) {
    return _com_ptr_t<IDataRow>(Row::create<IDataRow>(index, std::move(values)), false);
}

// A query whose rows depend on its criteria.
class Query final : public com_object<Query, IQuery> {
public:
    using Source = std::function<std::vector<_com_ptr_t<IDataRow>>(const std::map<std::u16string, _variant_t>&)>;
    explicit Query(Source source) : source_(std::move(source)) {}
    // A name given twice keeps the last value, and nothing here removes a criterion. Since
    // Database hands out the same Query each time, criteria pile up from one lookup to the next.
    HRESULT AddCriterion(BSTR name, VARIANT value) override {
        criteria[std::u16string(bstr_view(name))] = _variant_t(value);
        return S_OK;
    }
    // Runs the source on all the criteria gathered so far and puts the cursor back to the first
    // row, so the same query can be executed again with changed criteria.
    HRESULT Execute() override {
        rows_ = source_(criteria);
        next_ = 0;
        ++executions;
        return S_OK;
    }
    HRESULT Fetch(IDataRow** out) override {
        *out = nullptr;
        // The end of the rows is S_FALSE with a null row, and it stays so until the next Execute.
        // Each row handed out before that carries a reference the caller must release.
        if (next_ >= rows_.size()) return S_FALSE;
        *out = rows_[next_++].GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }
    std::map<std::u16string, _variant_t> criteria;
    int executions = 0;

private:
    Source source_;
    std::vector<_com_ptr_t<IDataRow>> rows_;
    size_t next_ = 0;
};

// Gives out the two queries the test has put in, not new ones, which lets the test read the
// criteria afterwards. Both pointers start null.
class Database final : public com_object<Database, IDatabase> {
public:
    HRESULT get_Table(BSTR, ITable**) override { return E_NOTIMPL; }
    HRESULT CreateQuery(BSTR type, IQuery** out) override {
        *out = nullptr;
        std::u16string t(bstr_view(type));
        // A query that was not set gives null just as an unknown type does, so both end in
        // E_INVALIDARG.
        IQuery* q = t == u"street" ? streets.GetInterfacePtr() : t == u"address" ? addresses.GetInterfacePtr() : nullptr;
        if (!q) return E_INVALIDARG;
        // The caller releases what it gets; without this reference its release would take away the
        // one the test holds.
        q->AddRef();
        *out = q;
        return S_OK;
    }
    _com_ptr_t<IQuery> streets, addresses;
};

// Any type other than VT_I4 becomes -1, an index no row here has, so a criterion passed with the
// wrong type fails the comparison.
int32_t int_of(const _variant_t& v) {
    return v.vt == VT_I4 ? v.lVal : -1;
}
// A missing criterion and one that isn't text both read as empty, so absence has to be checked
// with count instead.
std::u16string text_of(const std::map<std::u16string, _variant_t>& c, const char16_t* name) {
    auto it = c.find(name);
    return it != c.end() && it->second.vt == VT_BSTR ? std::u16string(bstr_view(it->second.bstrVal)) : u"";
}

TEST(SketchAddressQuery, cities_streets_and_houses_from_the_hosts_queries) {
    _com_ptr_t<IDataRow> odessa = row(3, {{u"name", _variant_t(u"Одесса")}});
    _com_ptr_t<IDataRow> ilichevsk = row(7, {{u"name", _variant_t(u"Ильичёвск")}});
    _com_ptr_t<IDataRow> nameless = row(9, {{u"name", _variant_t(u"")}});
    auto* streets = Query::create<Query>([&](const std::map<std::u16string, _variant_t>& c) {
        std::vector<_com_ptr_t<IDataRow>> out;
        auto city = c.find(u"city_index");
        if (city == c.end()) {  // the cities' walk over all streets
            out.push_back(row(1, {{u"name", _variant_t(u"Дерибасовская")}, {u"city", _variant_t(odessa.GetInterfacePtr())}}));
            out.push_back(row(2, {{u"name", _variant_t(u"Приморская")}, {u"city", _variant_t(ilichevsk.GetInterfacePtr())}}));
            // A second street of city 3: its city must not be listed again.
            out.push_back(row(4, {{u"name", _variant_t(u"Ришельевская")}, {u"city", _variant_t(odessa.GetInterfacePtr())}}));
            // Three streets whose city can't be read, each in its own way: 5 has no city value, 6
            // has a city row with an empty name, 8 has text where a row is expected.
            out.push_back(row(5, {{u"name", _variant_t(u"Без города")}}));
            out.push_back(row(6, {{u"name", _variant_t(u"Безымянная")}, {u"city", _variant_t(nameless.GetInterfacePtr())}}));
            out.push_back(row(8, {{u"name", _variant_t(u"Текст")}, {u"city", _variant_t(u"Одесса")}}));
        } else if (int_of(city->second) == 3) {
            out.push_back(row(1, {{u"name", _variant_t(u"Дерибасовская")}}));
            out.push_back(row(4, {{u"name", _variant_t(u"Ришельевская")}}));
            out.push_back(row(10, {{u"name", _variant_t(u"")}}));
        }
        return out;
    });
    auto* addresses = Query::create<Query>([&](const std::map<std::u16string, _variant_t>& c) {
        std::vector<_com_ptr_t<IDataRow>> out;
        auto street = c.find(u"street_index");
        if (street != c.end() && int_of(street->second) == 1) {
            out.push_back(row(100, {{u"number", _variant_t(u"1")}}));
            out.push_back(row(101, {{u"number", _variant_t(u"3а")}}));
        }
        return out;
    });
    // These take over the references from create, so the raw pointers streets and addresses stay
    // good for reading criteria to the end of the test.
    _com_ptr_t<IQuery> keep_s(streets, false), keep_a(addresses, false);
    _com_ptr_t<Database> db(Database::create<Database>(), false);
    db->streets = keep_s;
    db->addresses = keep_a;

    auto lookup = sketch_plugin::MakeAddressLookup(db.GetInterfacePtr());
    ASSERT_TRUE(lookup);
    // Cities has to come before Streets: once city_index is among the kept criteria, the source no
    // longer takes the branch that walks all streets.
    sketch_plugin::NamedRows cities = lookup->Cities();
    ASSERT_EQ(cities.size(), 2u);
    // The number is the index of the city's row, not of the street it was found through: street 1
    // leads to city 3.
    EXPECT_EQ(cities[0], (std::pair<std::u16string, int>{u"Одесса", 3}));
    EXPECT_EQ(cities[1], (std::pair<std::u16string, int>{u"Ильичёвск", 7}));
    EXPECT_EQ(text_of(streets->criteria, u"belong"), u"map");

    sketch_plugin::NamedRows s = lookup->Streets(3, u"");
    ASSERT_EQ(s.size(), 2u);  // an empty name is left out
    EXPECT_EQ(s[1], (std::pair<std::u16string, int>{u"Ришельевская", 4}));
    EXPECT_EQ(int_of(streets->criteria[u"city_index"]), 3);
    // This holds only before the lookup with a name part below, because the criterion would stay
    // in the map from then on.
    EXPECT_EQ(streets->criteria.count(u"street_name_part"), 0u);  // an empty part is not given
    EXPECT_TRUE(lookup->Streets(7, u"").empty());  // a city without streets
    lookup->Streets(3, u"Дер");
    EXPECT_EQ(text_of(streets->criteria, u"street_name_part"), u"Дер");

    sketch_plugin::NamedRows h = lookup->Houses(1, u"");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1], (std::pair<std::u16string, int>{u"3а", 101}));
    EXPECT_EQ(text_of(addresses->criteria, u"belong"), u"map");
    EXPECT_EQ(int_of(addresses->criteria[u"street_index"]), 1);
}

TEST(SketchAddressQuery, a_database_without_queries_gives_no_lookup) {
    _com_ptr_t<Database> db(Database::create<Database>(), false);
    // With neither query set, CreateQuery fails for both types.
    EXPECT_FALSE(sketch_plugin::MakeAddressLookup(db.GetInterfacePtr()));
    EXPECT_FALSE(sketch_plugin::MakeAddressLookup(nullptr));
}

}  // namespace
