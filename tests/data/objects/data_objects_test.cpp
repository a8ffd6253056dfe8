// The database object of a generated city through the public interfaces:
// tables, rows of organisations and branches, rubrics, cities, streets and
// addresses, and what held objects answer once the city has closed.
#include <gtest/gtest.h>

#include <memory>

#include "api/database.h"
#include "data/objects/data_objects.h"
#include "directory/criteria_set.h"
#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant.h"
#include "platform/com/variant_t.h"
#include "storage/base_file.h"
#include "util/utf8.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/org_sections_writer.h"

using NorvCore::IDataRow;
using NorvCore::IDataRowPtr;
using NorvCore::ITablePtr;
using NorvObjects::NorvCOMDatabase;

namespace {

// Row indexes run from 1 to kOrgs, so the tests size their per-organisation arrays kOrgs + 1 and
// take kOrgs + 1 as the first index out of range.
constexpr uint32_t kOrgs = 30000;

// Writes a generated city to a temporary file and opens it, keeping the models geo and dir as the
// expected answers. Members go in reverse order of declaration, so base lets go of the file before
// file itself is destroyed.
struct City {
    City() {
        geo = citywriter::generate_city_model({.seed = 5, .addresses = 36000});
        // The organisations are generated from geo, so the geography has to be made first.
        dir = citywriter::generate_orgs(geo, {.seed = 5,
                                              .orgs = kOrgs,
                                              .branches = 48000,
                                              .phones = 1000,
                                              .rubrics = 300,
                                              .pictures = false});
        citywriter::block_directory_writer data;
        citywriter::add_sections(data, citywriter::geography_sections(geo));
        citywriter::add_sections(data, citywriter::transport_sections(geo));
        citywriter::add_sections(data, citywriter::org_sections(dir, geo));
        citywriter::city_file_writer w;
        w.header.name = u"Objectgrad";
        w.blocks.add("data", data.finish());
        // base opens the file by its path, so the file has to be written before the next line.
        file = std::make_unique<norv_test::temp_file>(w.finish());
        base = std::make_unique<NorvData::base_file>(file->wpath());
    }
    citywriter::city_model geo;
    citywriter::org_model dir;
    std::unique_ptr<norv_test::temp_file> file;
    std::unique_ptr<NorvData::base_file> base;
};

// Built once for the suite and shared by its tests, which read the models and must leave them
// unchanged. It is null outside the suite.
City* city = nullptr;

// Checks the result code without stopping the test. When the call stores nothing, the variant
// stays VT_EMPTY, which the tests of unknown names rely on. Callers that care about the code alone
// drop the return value.
_variant_t Value(IDataRow* row, const char16_t* name, HRESULT expect = S_OK) {
    _variant_t v;
    _bstr_t n(name);
    EXPECT_EQ(row->get_Value(n.raw(), &v), expect) ;
    return v;
}

// Takes the length from the BSTR rather than from a terminating zero. A value of another type is
// reported and comes back as empty text, so the caller can go on.
std::u16string Text(IDataRow* row, const char16_t* name) {
    _variant_t v = Value(row, name);
    EXPECT_EQ(v.vt, VT_BSTR);
    return v.vt == VT_BSTR ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"";
}

// A value of another type is reported and gives -1, so a loop from 1 to a count read this way does
// not run at all.
int32_t Int(IDataRow* row, const char16_t* name) {
    _variant_t v = Value(row, name);
    EXPECT_EQ(v.vt, VT_INT);
    return v.vt == VT_INT ? v.intVal : -1;
}

// The returned pointer needs a reference of its own, because v gives up its reference when the
// function returns.
IDataRowPtr Row(IDataRow* row, const char16_t* name) {
    _variant_t v = Value(row, name);
    EXPECT_EQ(v.vt, VT_UNKNOWN);
    return v.vt == VT_UNKNOWN ? IDataRowPtr(v.punkVal) : IDataRowPtr();
}

// Builds the name of a list item from its prefix and ordinal: "fil_" and 12 give "fil_12". The
// digits are ASCII, so a cast is enough to widen them.
std::u16string Numbered(const char16_t* prefix, uint32_t i) {
    std::u16string s(prefix);
    for (char c : std::to_string(i)) s += char16_t(c);
    return s;
}

// The generated city lives as long as the suite, but the database object is made anew for each
// test. A test may therefore close its database halfway without disturbing the others.
class DataObjects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { city = new City; }
    static void TearDownTestSuite() {
        delete city;
        city = nullptr;
    }
    void SetUp() override {
        // The null argument means that there is no map, which is why the building table cannot be
        // had from this database. The factory supplies the criteria sets for queries.
        database = std::make_unique<NorvCOMDatabase>(*city->base, nullptr,
                                                     [] { return NorvUtil::CreateCriteriaSet(); });
        db = database->GetDatabase();
        ASSERT_TRUE(db);
    }
    // The false makes the smart pointer adopt the reference that get_Table handed out. Adding
    // another one would leak the table, and with it the tests of released objects would lose their
    // meaning.
    ITablePtr Table(const char16_t* name) {
        NorvCore::ITable* t = nullptr;
        EXPECT_EQ(db->get_Table(_bstr_t(name).raw(), &t), S_OK);
        return ITablePtr(t, false);
    }
    // The index counts from 1. As in Table, the reference is adopted, so a result the caller
    // ignores is released at once.
    IDataRowPtr Record(const ITablePtr& table, int32_t index) {
        IDataRow* r = nullptr;
        EXPECT_EQ(table->GetRecord(index, &r), S_OK) << index;
        return IDataRowPtr(r, false);
    }
    NorvCore::IQueryPtr Query(const char16_t* type) {
        NorvCore::IQuery* q = nullptr;
        EXPECT_EQ(db->CreateQuery(_bstr_t(type).raw(), &q), S_OK);
        return NorvCore::IQueryPtr(q, false);
    }
    // Stops at the first answer other than S_OK, so an error ends the list just as S_FALSE does.
    // Tests compare the whole list with the model to notice a short one.
    std::vector<IDataRowPtr> FetchAll(NorvCore::IQuery* q) {
        std::vector<IDataRowPtr> rows;
        IDataRow* r = nullptr;
        while (q->Fetch(&r) == S_OK) rows.emplace_back(r, false);
        return rows;
    }
    static std::vector<int32_t> Indexes(const std::vector<IDataRowPtr>& rows) {
        std::vector<int32_t> out;
        for (const auto& r : rows) {
            int32_t i = 0;
            r->get_Index(&i);
            out.push_back(i);
        }
        return out;
    }
    // Declared before db, so db is released first at the end of a test. Tests that reset database
    // themselves leave db alive on purpose, to see what it answers without its owner.
    std::unique_ptr<NorvCOMDatabase> database;
    NorvCore::IDatabasePtr db;
};

_variant_t Bstr(const char16_t* text) { return _variant_t(_bstr_t(text)); }

// Goes through the refusals first and then runs the same query object, so it also shows that
// refused criteria leave no trace.
TEST_F(DataObjects, AddressQuery) {
    NorvCore::IQueryPtr q = Query(u"address");
    const int32_t streets = int32_t(city->geo.streets.size());
    EXPECT_EQ(q->Execute(), E_FAIL);  // no street
    // The pointer starts as a bogus non-null value, so the null found afterwards must have been
    // written by Fetch.
    IDataRow* r = reinterpret_cast<IDataRow*>(1);
    EXPECT_EQ(q->Fetch(&r), S_FALSE);
    EXPECT_EQ(r, nullptr);
    // The valid range is 1 to streets; 0 and streets + 1 are its nearest neighbours on either
    // side.
    for (int32_t bad : {0, -1, streets + 1})
        EXPECT_EQ(q->AddCriterion(_bstr_t(u"street_index").raw(), _variant_t(bad)), E_INVALIDARG);
    EXPECT_EQ(q->AddCriterion(_bstr_t(u"street_index").raw(), Bstr(u"many")), E_INVALIDARG);
    EXPECT_EQ(q->AddCriterion(_bstr_t(u"belong").raw(), Bstr(u"Map")), E_INVALIDARG);
    EXPECT_EQ(q->AddCriterion(_bstr_t(u"number_part").raw(), _variant_t(int32_t(5))), E_INVALIDARG);
    EXPECT_EQ(q->AddCriterion(_bstr_t(u"house").raw(), Bstr(u"5")), E_INVALIDARG);
    EXPECT_EQ(q->AddCriterion(nullptr, Bstr(u"5")), E_INVALIDARG);

    // Lists the addresses of a street from the model. An address's index is its position plus 1,
    // and the list ascends, so comparing with it checks the order of the fetched rows too.
    auto houses_of = [&](uint32_t street) {
        std::vector<int32_t> ids;
        for (uint32_t a = 0; a < city->geo.addresses.size(); ++a)
            if (city->geo.addresses[a].street == street) ids.push_back(int32_t(a + 1));
        return ids;
    };
    // Digits as text are taken; the second street index replaces the first.
    ASSERT_EQ(q->AddCriterion(_bstr_t(u"street_index").raw(), Bstr(u"3")), S_OK);
    ASSERT_EQ(q->AddCriterion(_bstr_t(u"street_index").raw(), _variant_t(int32_t(4))), S_OK);
    // The query object itself also answers as a criteria set, which lets the test look at what it
    // has accepted.
    NorvCore::ICriteriaSetPtr set(q);
    ASSERT_TRUE(set);
    int32_t n = 0;
    set->get_Count(&n);
    // One entry shows both that the second street_index took the place of the first and that none
    // of the refused criteria was kept.
    EXPECT_EQ(n, 1);
    // Without this check two empty lists would match and the comparison below would prove nothing.
    ASSERT_FALSE(houses_of(4).empty());
    ASSERT_EQ(q->Execute(), S_OK);
    auto rows = FetchAll(q);
    EXPECT_EQ(Indexes(rows), houses_of(4));
    for (const auto& row : rows) {
        int32_t i = 0;
        row->get_Index(&i);
        EXPECT_EQ(Text(row, u"number"), city->geo.addresses[i - 1].building);
    }
    // A criterion put through the set is shown there but does not steer.
    ASSERT_EQ(set->put_Criterion(_bstr_t(u"street_index").raw(), _variant_t(int32_t(3))), S_OK);
    // A second run starts the results over: all houses of street 4 come again although the first
    // run was fetched to its end.
    q->Execute();
    EXPECT_EQ(Indexes(FetchAll(q)), houses_of(4));
}

TEST_F(DataObjects, CityAndStreetQueries) {
    NorvCore::IQueryPtr cities = Query(u"city");
    EXPECT_EQ(cities->AddCriterion(_bstr_t(u"city_name_part").raw(), _variant_t(int32_t(1))),
              E_INVALIDARG);
    ASSERT_EQ(cities->AddCriterion(_bstr_t(u"city_name_part").raw(), Bstr(u"")), S_OK);
    ASSERT_EQ(cities->Execute(), S_OK);
    std::vector<int32_t> expected;
    // Row 1 is the city of the file itself and geo.cities fill the rows after it. With 3
    // settlements the rows are 1 to 4, hence size() + 1.
    for (int32_t i = 1; i <= int32_t(city->geo.cities.size() + 1); ++i) expected.push_back(i);
    auto rows = FetchAll(cities);
    EXPECT_EQ(Indexes(rows), expected);
    EXPECT_EQ(Text(rows[0], u"name"), u"Objectgrad");

    NorvCore::IQueryPtr streets = Query(u"street");
    // An unknown city name is accepted here and shows up as S_FALSE when the query runs. Once a
    // city is given by name, giving one by index fails, and the query below checks the opposite
    // order.
    ASSERT_EQ(streets->AddCriterion(_bstr_t(u"city_name").raw(), Bstr(u"Nowhere at all")), S_OK);
    EXPECT_EQ(streets->AddCriterion(_bstr_t(u"city_index").raw(), _variant_t(int32_t(1))), E_FAIL);
    EXPECT_EQ(streets->Execute(), S_FALSE);

    // The own city's streets: those of city 0 (no other settlement's name).
    NorvCore::IQueryPtr own = Query(u"street");
    ASSERT_EQ(own->AddCriterion(_bstr_t(u"city_index").raw(), _variant_t(int32_t(1))), S_OK);
    EXPECT_EQ(own->AddCriterion(_bstr_t(u"city_name").raw(), Bstr(u"x")), E_FAIL);
    // The last city row is size() + 1, so size() + 2 is the first index past the end. It is
    // refused for its range, while the name above is refused because an index is already set.
    EXPECT_EQ(own->AddCriterion(_bstr_t(u"city_index").raw(),
                                _variant_t(int32_t(city->geo.cities.size() + 2))),
              E_INVALIDARG);
    ASSERT_EQ(own->Execute(), S_OK);
    for (const auto& row : FetchAll(own)) {
        int32_t i = 0;
        row->get_Index(&i);
        // The index counts from 1 and the model's vector from 0.
        const auto& m = city->geo.streets[i - 1];
        // City 0 is the file's own city. A street of another settlement may turn up here just when
        // it bears that settlement's name: for m.city 2 the name must be geo.cities[1].
        if (m.city != 0) {
            EXPECT_EQ(m.name, city->geo.cities[m.city - 1]) << i;
        }
    }
}

// Looks for a building by city, street and number, then checks the map feature found against the
// address row it was derived from. No map source is needed for this.
TEST_F(DataObjects, BuildingQueryFindsTheHouseAndItsFeature) {
    NorvCore::IQueryPtr q = Query(u"map_building");
    ASSERT_EQ(q->AddCriterion(_bstr_t(u"number").raw(), Bstr(u"1")), S_OK);
    EXPECT_EQ(q->Execute(), E_FAIL);  // a number alone
    // This query takes the street as text; an index, which the address query would accept, is
    // refused.
    EXPECT_EQ(q->AddCriterion(_bstr_t(u"street").raw(), _variant_t(int32_t(1))), E_INVALIDARG);

    // A house with a map object, in a street whose name is unique in its city.
    const auto& geo = city->geo;
    const citywriter::city_model::address_row* house = nullptr;
    for (const auto& a : geo.addresses) {
        if (!a.map_oid) continue;
        const auto& s = geo.streets[a.street - 1];
        // Both counts include the candidate itself, so 1 means unique. Had the street or house a
        // double, the query could rightly find more than one building and the single-result check
        // below would fail.
        int same_street = 0, same_house = 0;
        for (const auto& t : geo.streets) same_street += t.name == s.name && t.city == s.city;
        for (const auto& b : geo.addresses) same_house += b.street == a.street && b.building == a.building;
        if (same_street == 1 && same_house == 1) {
            house = &a;
            break;
        }
    }
    ASSERT_NE(house, nullptr);
    const auto& street = geo.streets[house->street - 1];
    // A street with city 0 lies in the file's own city, whose name comes from the file header and
    // is not in geo.cities.
    std::u16string city_name = street.city ? geo.cities[street.city - 1] : u"Objectgrad";
    ASSERT_EQ(q->AddCriterion(_bstr_t(u"city").raw(), _variant_t(_bstr_t(city_name.c_str()))), S_OK);
    ASSERT_EQ(q->AddCriterion(_bstr_t(u"street").raw(), _variant_t(_bstr_t(street.name.c_str()))), S_OK);
    // Replaces the number "1" set at the start, so the query runs with the chosen house.
    ASSERT_EQ(q->AddCriterion(_bstr_t(u"number").raw(),
                              _variant_t(_bstr_t(house->building.c_str()))),
              S_OK);
    ASSERT_EQ(q->Execute(), S_OK);
    IDataRow* r = nullptr;
    ASSERT_EQ(q->Fetch(&r), S_OK);
    IDataRowPtr feature(r, false);
    // The house was picked to be unique, so a second row would be an error. The first row is
    // already owned by feature, so reusing r loses nothing.
    EXPECT_EQ(q->Fetch(&r), S_FALSE);
    BSTR type = nullptr;
    ASSERT_EQ(feature->get_Type(&type), S_OK);
    EXPECT_EQ(std::u16string(type), u"norv_map_building");
    SysFreeString(type);
    int32_t oid = 0;
    feature->get_Index(&oid);
    // A feature's index is the id of its map object, not a position in the model's list of
    // buildings.
    EXPECT_EQ(oid, int32_t(house->map_oid));
    // One building may have several addresses. The number and the street have to match at the same
    // ordinal, since number_1 with street_2 would describe no real address.
    bool listed = false;
    for (int32_t i = 1, n = Int(feature, u"addr_count"); i <= n; ++i)
        listed |= Text(feature, Numbered(u"number_", i).c_str()) == house->building &&
                  Text(feature, Numbered(u"street_", i).c_str()) == street.name;
    EXPECT_TRUE(listed);
    NorvCore::IFeaturePtr f(feature);
    ASSERT_TRUE(f);
    NorvCore::IMapPoint* centre = nullptr;
    ASSERT_EQ(f->get_CenterPoint(&centre), S_OK);
    double x = 0, y = 0;
    centre->get_X(&x);
    centre->get_Y(&y);
    // Exact equality is intended: the coordinates have to come through the file unchanged.
    EXPECT_EQ(x, house->x);
    EXPECT_EQ(y, house->y);
    // get_CenterPoint hands out a reference, and a raw pointer does not give it back by itself.
    centre->Release();
}

// Reads the whole table once. Fatal checks are used inside the loops so that a shifted table stops
// at the first wrong row instead of reporting thousands.
TEST_F(DataObjects, WalksEveryOrganisationWithItsBranches) {
    ITablePtr orgs = Table(u"norv_org");
    int32_t count = 0;
    ASSERT_EQ(orgs->get_RecordCount(&count), S_OK);
    ASSERT_EQ(count, int32_t(kOrgs));
    // b.org counts from 1, so slot 0 stays unused and branches[i] belongs to organisation i.
    std::vector<uint32_t> branches(kOrgs + 1);
    for (const auto& b : city->dir.branches) ++branches[b.org];
    for (uint32_t i = 1; i <= kOrgs; ++i) {
        IDataRowPtr org = Record(orgs, int32_t(i));
        ASSERT_EQ(Text(org, u"name"), city->dir.orgs[i - 1].name) << i;
        ASSERT_EQ(Int(org, u"stable_id"), int32_t(city->dir.orgs[i - 1].id));
        int32_t fils = Int(org, u"fil_count");
        ASSERT_EQ(fils, int32_t(branches[i])) << i;
        for (int32_t f = 1; f <= fils; ++f) {
            IDataRowPtr fil = Row(org, Numbered(u"fil_", f).c_str());
            ASSERT_TRUE(fil);
            IDataRowPtr parent = Row(fil, u"parent");
            // Compares the objects and not just their indexes. org is still held here, so the
            // branch must lead back to that same row.
            ASSERT_EQ(parent.GetInterfacePtr(), org.GetInterfacePtr());
        }
    }
}

TEST_F(DataObjects, OrganisationRubricsAndBranchValues) {
    ITablePtr orgs = Table(u"norv_org");
    // Branches are numbered through the file in the order of their organisations. If organisation
    // 1 has 3 branches they are 1 to 3, and organisation 2 starts at 4. The outer loop therefore
    // has to start at 1 and skip none.
    uint32_t first_branch = 1;
    for (uint32_t i = 1; i <= 200; ++i) {
        IDataRowPtr org = Record(orgs, int32_t(i));
        const auto& m = city->dir.orgs[i - 1];
        ASSERT_EQ(Int(org, u"rub_count"), int32_t(m.rubrics.size()));
        for (size_t r = 0; r < m.rubrics.size(); ++r) {
            IDataRowPtr rub = Row(org, Numbered(u"rub_", uint32_t(r + 1)).c_str());
            int32_t index = 0;
            rub->get_Index(&index);
            EXPECT_EQ(index, int32_t(m.rubrics[r]));
            // The rubrics of an organisation are 1-based indexes into the third level, so index 7
            // is rub3[6].
            EXPECT_EQ(Text(rub, u"name"), city->dir.rub3[m.rubrics[r] - 1].name);
        }
        int32_t fils = Int(org, u"fil_count");
        for (int32_t f = 1; f <= fils; ++f, ++first_branch) {
            IDataRowPtr fil = Row(org, Numbered(u"fil_", f).c_str());
            const auto& b = city->dir.branches[first_branch - 1];
            int32_t index = 0;
            fil->get_Index(&index);
            ASSERT_EQ(index, int32_t(first_branch));
            // A branch without an office answers S_FALSE and no value, rather than an empty text.
            if (b.office.empty()) {
                Value(fil, u"addr_extinfo", S_FALSE);
            } else {
                EXPECT_EQ(Text(fil, u"addr_extinfo"), b.office);
            }
            EXPECT_EQ(Int(fil, u"rub_count"), int32_t(b.rubrics.size()));
        }
    }
    // The list prefixes alone, with 0 or with a letter, name no item.
    IDataRowPtr org = Record(orgs, 1);
    for (const char16_t* n : {u"fil_", u"fil_0", u"fil_x", u"rub_", u"rub_0"})
        EXPECT_EQ(Value(org, n, S_FALSE).vt, VT_EMPTY);
}

TEST_F(DataObjects, BranchRowsAreMadeWhenAskedForAndKeptOnTheirOrganisation) {
    ITablePtr orgs = Table(u"norv_org");
    std::vector<uint32_t> branches(kOrgs + 1);
    for (const auto& b : city->dir.branches) ++branches[b.org];
    // Two branches are needed so that one can be made before the city closes and the other left
    // unmade.
    uint32_t i = 1;
    while (i <= kOrgs && branches[i] < 2) ++i;
    ASSERT_LE(i, kOrgs) << "no organisation with two branches";
    // The expected fil_count, and with n + 1 also the first ordinal past the end. Among the other
    // refused names, fil_01 has a leading zero and 99999999999 does not fit in 32 bits.
    const int32_t n = int32_t(branches[i]);
    {
        // A branch before the count: the same row on the next question.
        IDataRowPtr org = Record(orgs, int32_t(i));
        // Asked before fil_count on purpose: a branch must be found without the client having read
        // the count first.
        IDataRowPtr second = Row(org, u"fil_2");
        ASSERT_TRUE(second);
        EXPECT_EQ(Row(org, u"fil_2").GetInterfacePtr(), second.GetInterfacePtr());
        EXPECT_EQ(Int(org, u"fil_count"), n);
        EXPECT_EQ(Row(second, u"parent").GetInterfacePtr(), org.GetInterfacePtr());
        // Names that are not a branch's ordinal.
        for (const std::u16string& bad :
             {Numbered(u"fil_", uint32_t(n + 1)), std::u16string(u"fil_01"),
              std::u16string(u"fil_-1"), std::u16string(u"fil_99999999999"),
              std::u16string(u"fil_2x")})
            EXPECT_EQ(Value(org, bad.c_str(), S_FALSE).vt, VT_EMPTY) << std::string(bad.begin(), bad.end());
    }
    // Once the city closed, a branch already made still answers, one not
    // yet made fails.
    IDataRowPtr org = Record(orgs, int32_t(i));
    IDataRowPtr first = Row(org, u"fil_1");
    database.reset();
    EXPECT_EQ(Row(org, u"fil_1").GetInterfacePtr(), first.GetInterfacePtr());
    // The branch exists in the file, so the answer is E_FAIL and not the S_FALSE of an unknown
    // name.
    Value(org, u"fil_2", E_FAIL);
}

TEST_F(DataObjects, TheRowCacheGivesTheSameRowWhileAClientHoldsIt) {
    ITablePtr orgs = Table(u"norv_org");
    // Rows far apart (other pages of the cache), held while thousands of
    // others come and go.
    std::vector<int32_t> held_at = {1, 1024, 1025, int32_t(kOrgs)};
    std::vector<IDataRowPtr> held;
    for (int32_t i : held_at) held.push_back(Record(orgs, i));
    // Record's result is dropped at once, so apart from the four held rows each one is made and
    // released again in turn. Three rounds go over the same places repeatedly.
    for (int32_t round = 0; round < 3; ++round)
        for (int32_t i = 1; i <= int32_t(kOrgs); ++i) Record(orgs, i);
    for (size_t k = 0; k < held_at.size(); ++k)
        EXPECT_EQ(Record(orgs, held_at[k]).GetInterfacePtr(), held[k].GetInterfacePtr()) << held_at[k];
    // A row no one holds any more is made anew, with the same values.
    const std::u16string name = Text(held[1], u"name");
    held[1] = nullptr;
    IDataRowPtr again = Record(orgs, 1024);
    // Compares values, not pointers: a new row may happen to get the address of the released one.
    EXPECT_EQ(Text(again, u"name"), name);
    IDataRow* r = nullptr;
    EXPECT_EQ(orgs->GetRecord(int32_t(kOrgs) + 1, &r), E_INVALIDARG);
    EXPECT_EQ(orgs->GetRecord(0, &r), E_INVALIDARG);
}

// Sets apart the result codes: S_FALSE for a name that is not known, E_INVALIDARG for a bad
// argument, E_POINTER for a missing place to store the result and E_FAIL for a table that cannot
// be made.
TEST_F(DataObjects, TablesAndTheirArguments) {
    NorvCore::ITable* t = reinterpret_cast<NorvCore::ITable*>(1);
    // Table names are matched with their case, so the capitals make this an unknown name. The
    // output is cleared even though the call does not fail.
    EXPECT_EQ(db->get_Table(_bstr_t(u"NORV_ORG").raw(), &t), S_FALSE);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(db->get_Table(_bstr_t(u"norv_trains").raw(), &t), S_FALSE);
    EXPECT_EQ(db->get_Table(_bstr_t(u"").raw(), &t), E_INVALIDARG);
    EXPECT_EQ(db->get_Table(nullptr, &t), E_INVALIDARG);
    EXPECT_EQ(db->get_Table(_bstr_t(u"norv_org").raw(), nullptr), E_POINTER);
    // Without a map there is no table of buildings, and it is tried again.
    EXPECT_EQ(db->get_Table(_bstr_t(u"norv_map_building").raw(), &t), E_FAIL);
    EXPECT_EQ(db->get_Table(_bstr_t(u"norv_map_building").raw(), &t), E_FAIL);

    ITablePtr rub2 = Table(u"norv_rub2");
    // The table is shared while rub2 holds it, so asking twice gives one object.
    EXPECT_EQ(Table(u"norv_rub2").GetInterfacePtr(), rub2.GetInterfacePtr());
    ITablePtr streets = Table(u"norv_street");
    NorvCore::IStableTablePtr stable_streets(streets);
    // Streets offer no lookup by stable id, which a client finds out by the interface being
    // absent.
    EXPECT_FALSE(stable_streets);
    NorvCore::IStableTablePtr stable(Table(u"norv_org"));
    ASSERT_TRUE(stable);

    int32_t count = 0;
    streets->get_RecordCount(&count);
    EXPECT_EQ(count, int32_t(city->geo.streets.size()));
    for (int32_t bad : {0, -1, count + 1, 1000000}) {
        IDataRow* r = reinterpret_cast<IDataRow*>(1);
        EXPECT_EQ(streets->GetRecord(bad, &r), E_INVALIDARG) << bad;
        EXPECT_EQ(r, nullptr);
    }
    // The same row while a client holds it, a new one after.
    IDataRowPtr a = Record(streets, 3);
    EXPECT_EQ(Record(streets, 3).GetInterfacePtr(), a.GetInterfacePtr());

    IDataRow* r = nullptr;
    // An id that no organisation has is a normal miss with S_FALSE, unlike an index out of range,
    // which is an invalid argument.
    EXPECT_EQ(stable->GetRecordByStableID(0x7FFFFFF0, &r), S_FALSE);
    EXPECT_EQ(r, nullptr);
    // Position 41 is row 42. The search goes by the organisation's id, which need not have
    // anything to do with its row.
    const auto& m = city->dir.orgs[41];
    ASSERT_EQ(stable->GetRecordByStableID(int32_t(m.id), &r), S_OK);
    IDataRowPtr found(r, false);
    EXPECT_EQ(Int(found, u"stable_id"), int32_t(m.id));

    NorvCore::IQuery* q = reinterpret_cast<NorvCore::IQuery*>(1);
    EXPECT_EQ(db->CreateQuery(_bstr_t(u"org").raw(), &q), S_FALSE);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(db->CreateQuery(_bstr_t(u"").raw(), &q), E_INVALIDARG);

    IDataRowPtr row = Record(streets, 1);
    _variant_t v;
    EXPECT_EQ(row->get_Value(nullptr, &v), E_INVALIDARG);
    // A row treats an empty value name as one it does not know, whereas get_Table and CreateQuery
    // refuse an empty name as an invalid argument.
    EXPECT_EQ(row->get_Value(_bstr_t(u"").raw(), &v), S_FALSE);
    EXPECT_EQ(row->get_Value(_bstr_t(u"name").raw(), nullptr), E_POINTER);
}

TEST_F(DataObjects, RubricTree) {
    ITablePtr rub1 = Table(u"norv_rub1");
    int32_t count = 0;
    rub1->get_RecordCount(&count);
    ASSERT_EQ(count, int32_t(city->dir.rub1.size()));
    IDataRowPtr top = Record(rub1, 1);
    EXPECT_EQ(Text(top, u"name"), city->dir.rub1[0]);
    int32_t children = 0;
    // top is row 1, so its children are the second-level rubrics whose rub1 is 1.
    for (const auto& r2 : city->dir.rub2) children += r2.rub1 == 1;
    EXPECT_EQ(Int(top, u"rub2_count"), children);
    for (const char16_t* n : {u"rub2_", u"rub2_0", u"rub2_x"})
        EXPECT_EQ(Value(top, n, S_FALSE).vt, VT_EMPTY);
    IDataRowPtr child = Row(top, u"rub2_1");
    // top is still held, so the parent must be the very same object.
    EXPECT_EQ(Row(child, u"parent").GetInterfacePtr(), top.GetInterfacePtr());
    Value(top, u"parent", S_FALSE);  // a first-level rubric has no parent

    // A third-level rubric finds its parent again after it was released.
    ITablePtr rub3 = Table(u"norv_rub3");
    IDataRowPtr leaf = Record(rub3, 5);
    int32_t parent_index = 0;
    {
        // parent is released at the end of this block, so the next question cannot be answered
        // from a row the client still holds. Row 5 is rub3[4] in the model.
        IDataRowPtr parent = Row(leaf, u"parent");
        parent->get_Index(&parent_index);
        EXPECT_EQ(parent_index, int32_t(city->dir.rub3[4].rub2));
    }
    IDataRowPtr again = Row(leaf, u"parent");
    int32_t index = 0;
    again->get_Index(&index);
    EXPECT_EQ(index, parent_index);
    EXPECT_EQ(Text(again, u"name"), city->dir.rub2[parent_index - 1].name);
}

// Follows the links between the tables, from street to city and from address to street and map
// feature, and compares both ends with the model.
TEST_F(DataObjects, CitiesStreetsAndAddresses) {
    ITablePtr cities = Table(u"norv_city");
    int32_t count = 0;
    cities->get_RecordCount(&count);
    EXPECT_EQ(count, int32_t(city->geo.cities.size() + 1));
    EXPECT_EQ(Text(Record(cities, 1), u"name"), u"Objectgrad");
    if (count > 1) {
        EXPECT_EQ(Text(Record(cities, 2), u"name"), city->geo.cities[0]);
    }

    ITablePtr streets = Table(u"norv_street");
    // Takes the first street, one further on and the last, so both ends of the table are covered.
    for (uint32_t s : {1u, 7u, uint32_t(city->geo.streets.size())}) {
        IDataRowPtr street = Record(streets, int32_t(s));
        const auto& m = city->geo.streets[s - 1];
        EXPECT_EQ(Text(street, u"name"), m.name);
        IDataRowPtr c = Row(street, u"city");
        int32_t index = 0;
        c->get_Index(&index);
        // The model numbers the file's own city 0 and the table numbers it 1: m.city 2 is row 3.
        EXPECT_EQ(index, int32_t(m.city + 1));
    }

    ITablePtr addresses = Table(u"norv_address");
    addresses->get_RecordCount(&count);
    ASSERT_EQ(count, int32_t(city->geo.addresses.size()));
    // Address indexes start at 1, so 0 can stand for none found.
    uint32_t with_map = 0;
    for (uint32_t a = 1; a <= city->geo.addresses.size(); ++a)
        if (city->geo.addresses[a - 1].map_oid) {
            with_map = a;
            break;
        }
    ASSERT_NE(with_map, 0u);
    const auto& m = city->geo.addresses[with_map - 1];
    IDataRowPtr address = Record(addresses, int32_t(with_map));
    EXPECT_EQ(Text(address, u"number"), m.building);
    IDataRowPtr street = Row(address, u"street");
    EXPECT_EQ(Text(street, u"name"), city->geo.streets[m.street - 1].name);
    IDataRowPtr feature = Row(address, u"feature");
    ASSERT_TRUE(feature);
    int32_t oid = 0;
    feature->get_Index(&oid);
    EXPECT_EQ(oid, int32_t(m.map_oid));
    int32_t n = Int(feature, u"addr_count");
    ASSERT_GE(n, 1);
    bool listed = false;
    for (int32_t i = 1; i <= n; ++i)
        listed |= Text(feature, Numbered(u"number_", i).c_str()) == m.building;
    EXPECT_TRUE(listed);
    // The lists of a feature count from 1 as well, so ordinal 0 names nothing.
    Value(feature, u"street_0", S_FALSE);
    NorvCore::IFeaturePtr f(feature);
    ASSERT_TRUE(f);
    NorvCore::IMapPoint* p1 = nullptr;
    NorvCore::IMapPoint* p2 = nullptr;
    EXPECT_EQ(f->get_CenterPoint(&p1), S_OK);
    EXPECT_EQ(f->get_CenterPoint(&p2), S_OK);
    // The feature gives the same point object each time, but both calls add a reference, so both
    // pointers are released. The null checks are needed because a failed EXPECT does not stop the
    // test.
    EXPECT_EQ(p1, p2);
    if (p1) p1->Release();
    if (p2) p2->Release();
}

// Clients may hold tables, rows and queries longer than the database. These must still answer
// calls, with an error wherever they would need the city's data.
TEST_F(DataObjects, EverythingFailsAfterTheCityClosed) {
    ITablePtr orgs = Table(u"norv_org");
    IDataRowPtr loaded = Record(orgs, 10);
    // Reading the name stores it in the row, and that is what sets loaded apart from fresh.
    // Without this line the name would fail after closing too.
    std::u16string name = Text(loaded, u"name");
    IDataRowPtr fresh = Record(orgs, 11);
    ITablePtr streets = Table(u"norv_street");
    IDataRowPtr street = Record(streets, 2);
    NorvCore::IQueryPtr query = Query(u"city");
    ASSERT_EQ(query->Execute(), S_OK);  // rows left unfetched go with the query

    database.reset();  // the city window closes

    // Stored values stay; everything else fails.
    EXPECT_EQ(Text(loaded, u"name"), name);
    // fil_count was not asked for earlier, so this row has no stored answer for it.
    Value(loaded, u"fil_count", E_FAIL);
    Value(fresh, u"name", E_FAIL);
    Value(street, u"city", E_FAIL);
    int32_t count = 7;
    EXPECT_EQ(orgs->get_RecordCount(&count), E_FAIL);
    IDataRow* r = nullptr;
    EXPECT_EQ(orgs->GetRecord(1, &r), E_FAIL);
    NorvCore::IStableTablePtr stable(orgs);
    // Asking for another interface needs no data of the city and still works; the lookup through
    // it fails.
    ASSERT_TRUE(stable);
    EXPECT_EQ(stable->GetRecordByStableID(1, &r), E_FAIL);
    NorvCore::ITable* t = nullptr;
    EXPECT_EQ(db->get_Table(_bstr_t(u"norv_org").raw(), &t), E_FAIL);
    NorvCore::IQuery* q = nullptr;
    EXPECT_EQ(db->CreateQuery(_bstr_t(u"city").raw(), &q), E_FAIL);
    EXPECT_EQ(query->Execute(), E_FAIL);
    IDataRow* fetched = nullptr;
    // The query found rows before the city closed. They are gone now, and Fetch reports the end of
    // the list rather than an error.
    EXPECT_EQ(query->Fetch(&fetched), S_FALSE);
    BSTR type = nullptr;
    EXPECT_EQ(streets->get_Type(&type), E_FAIL);
}

// A map of five layers of the program's tables and one of a plug-in.
class FakeMap : public NorvObjects::MapSource {
public:
    // The number of objects in layer 1 is set by the test, because the building table takes its
    // record count from it.
    explicit FakeMap(int32_t buildings) : buildings_(buildings) {}
    int32_t LayerIdByTable(const char* tag) override {
        // Compares the text of the tags, not their addresses. The id is the position plus 1, and 0
        // is left to mean that no layer has this table.
        for (int32_t i = 0; i < 5; ++i)
            if (kTags[i] == std::string(tag)) return i + 1;
        return 0;
    }
    int32_t ObjectCount(int32_t layer) override {
        // Layer 1 has the given count, layers 2 to 6 have 1000 and any other id gives -1. Layer 6
        // thus exists in the map although none of kTags names it.
        return layer == 1 ? buildings_ : layer >= 2 && layer <= 6 ? 1000 : -1;
    }
    std::string LayerTable(int32_t layer) override {
        if (layer >= 1 && layer <= 5) return kTags[layer - 1];
        return layer == 6 ? "PLUGIN" : "";
    }

private:
    // The order fixes the layer ids: the tag at position 3 is layer 4. The tests below use these
    // ids directly, so moving an entry changes which kind of feature they ask for.
    static constexpr const char* kTags[5] = {"UMLRHOUS", "UMLRULIC", "UMLRADM0", "UMLRJDST",
                                             "UMLROSTP"};
    int32_t buildings_;
};

TEST_F(DataObjects, MapFeaturesOfEveryKind) {
    const auto& geo = city->geo;
    // Buildings are fetched by map object id, so the count has to reach beyond the ids in use and
    // not just match the number of buildings.
    int32_t buildings = int32_t(geo.next_oid);
    // Held by a pointer so that the test can close it midway. The fixture's own database, which
    // has no map, stays open beside it for comparison.
    auto owner = std::make_unique<NorvCOMDatabase>(*city->base, std::make_shared<FakeMap>(buildings));
    NorvCOMDatabase& mapped = *owner;
    NorvCore::IDatabasePtr mdb = mapped.GetDatabase();
    NorvCore::ITable* t = nullptr;
    ASSERT_EQ(mdb->get_Table(_bstr_t(u"norv_map_building").raw(), &t), S_OK);
    ITablePtr table(t, false);
    int32_t count = 0;
    table->get_RecordCount(&count);
    EXPECT_EQ(count, buildings);

    // A building: the same object while held, from the table and the factory.
    const auto& b = geo.buildings.front();
    IDataRowPtr house = Record(table, int32_t(b.map_oid));
    EXPECT_EQ(Record(table, int32_t(b.map_oid)).GetInterfacePtr(), house.GetInterfacePtr());
    EXPECT_EQ(mapped.CreateMapFeature(1, b.map_oid).GetInterfacePtr(), house.GetInterfacePtr());
    EXPECT_EQ(Text(house, u"post_index"), b.post_index);
    // A name of 0 means that the building has none; otherwise it is a 1-based index into
    // bld_names.
    if (b.name) {
        EXPECT_EQ(Text(house, u"name"), geo.bld_names[b.name - 1]);
    }
    NorvHidden::IFeaturePrivPtr priv(house);
    ASSERT_TRUE(priv);
    int32_t layer = 0;
    priv->get_LayerId(&layer);
    EXPECT_EQ(layer, 1);

    // A street takes the layer id of its table, not the one it was asked with.
    const citywriter::city_model::street_row* street = nullptr;
    for (const auto& s : geo.streets)
        if (!s.map_oids.empty()) {
            street = &s;
            break;
        }
    ASSERT_NE(street, nullptr);
    IDataRowPtr drawn = mapped.CreateMapFeature(2, street->map_oids.front());
    ASSERT_TRUE(drawn);
    std::u16string name = Text(drawn, u"name");
    // The feature's name may hold more than the bare name of the street, so the test looks for
    // that name inside it.
    EXPECT_NE(name.find(street->name), std::u16string::npos);
    NorvHidden::IFeaturePrivPtr(drawn)->get_LayerId(&layer);
    EXPECT_EQ(layer, 2);

    // Districts and railway stations by their map objects.
    struct Case {
        int32_t layer;
        const std::vector<citywriter::city_model::map_entry>* entries;
        const char16_t* type;
    };
    // The layers follow the order of kTags in FakeMap: 3 and 4 are the third and fourth entries.
    for (const Case& c : {Case{3, &geo.districts, u"norv_map_district"},
                          Case{4, &geo.jdstans, u"norv_map_rwstation"}}) {
        ASSERT_FALSE(c.entries->empty());
        const auto& e = c.entries->front();
        IDataRowPtr f = mapped.CreateMapFeature(c.layer, e.map_oid);
        ASSERT_TRUE(f);
        BSTR type = nullptr;
        f->get_Type(&type);
        EXPECT_EQ(std::u16string(type), c.type);
        // get_Type passes ownership of the string to the caller, which has to free it.
        SysFreeString(type);
        EXPECT_EQ(Text(f, u"name"), e.name);
        // f is still held, yet a second object is made. Buildings behave differently: they are
        // shared while someone holds them.
        EXPECT_NE(mapped.CreateMapFeature(c.layer, e.map_oid).GetInterfacePtr(),
                  f.GetInterfacePtr());  // made anew every time
    }
    // A stop of a station.
    const citywriter::city_model::station_row* station = nullptr;
    for (const auto& s : geo.stations)
        if (!s.bays.empty()) {
            station = &s;
            break;
        }
    ASSERT_NE(station, nullptr);
    IDataRowPtr bay = mapped.CreateMapFeature(5, station->bays.front());
    ASSERT_TRUE(bay);
    // A stop goes by the name of the station it belongs to.
    EXPECT_EQ(Text(bay, u"name"), station->name);

    // Other layers have no features.
    EXPECT_FALSE(mapped.CreateMapFeature(6, 1));
    EXPECT_FALSE(mapped.CreateMapFeature(9, 1));
    EXPECT_FALSE(database->CreateMapFeature(1, b.map_oid));  // no map

    // After the city closed, stored values stay and the rest fails.
    IDataRowPtr kept = mapped.CreateMapFeature(3, geo.districts.front().map_oid);
    owner.reset();
    // post_index was read while the city was open and is answered from the row. addr_count was
    // not, so the next line expects a failure.
    EXPECT_EQ(Text(house, u"post_index"), b.post_index);
    Value(house, u"addr_count", E_FAIL);
    Value(kept, u"name", E_FAIL);
    EXPECT_EQ(mdb->get_Table(_bstr_t(u"norv_org").raw(), &t), E_FAIL);
    IDataRow* r = nullptr;
    EXPECT_EQ(table->GetRecord(1, &r), E_FAIL);
    EXPECT_EQ(r, nullptr);
}

// A file of the transport network alone: no table of organisations,
// cities, streets or addresses.  Tables answer that they are not there,
// queries fail when run, and nothing is read that the file lacks.
TEST(DataObjectsOfAPartialFile, TablesAndQueriesTheFileLacks) {
    citywriter::city_model geo = citywriter::generate_city_model({.seed = 2, .addresses = 200});
    citywriter::block_directory_writer data;
    citywriter::add_sections(data, citywriter::transport_sections(geo));
    citywriter::city_file_writer w;
    w.header.name = u"Partial";
    w.blocks.add("data", data.finish());
    // The file, base and database are declared in the order they depend on each other and are
    // destroyed in reverse, so the database goes before the data it reads.
    norv_test::temp_file file(w.finish());
    NorvData::base_file base(file.wpath());
    NorvCOMDatabase database(base, nullptr, [] { return NorvUtil::CreateCriteriaSet(); });
    NorvCore::IDatabasePtr db = database.GetDatabase();
    ASSERT_TRUE(db);
    for (const char16_t* name : {u"norv_org", u"norv_rub1", u"norv_city", u"norv_street",
                                 u"norv_address"}) {
        SCOPED_TRACE(unicore::to_utf8(name));
        ITablePtr table;
        // A missing table is still handed out with S_OK and simply has no records. Clients can
        // walk it without a special case.
        ASSERT_EQ(db->get_Table(_bstr_t(name).raw(), &table), S_OK);
        int32_t count = -1;
        EXPECT_EQ(table->get_RecordCount(&count), S_OK);
        EXPECT_EQ(count, 0);
        // With no records even index 1 is out of range, so all three are refused alike.
        for (int32_t index : {1, 0, 1000000}) {
            IDataRow* r = reinterpret_cast<IDataRow*>(1);
            EXPECT_EQ(table->GetRecord(index, &r), E_INVALIDARG) << index;
            EXPECT_EQ(r, nullptr);
        }
    }
    // Each query with criteria it takes: nothing is found, or a criterion
    // the file cannot satisfy is refused (no street has index 1).
    struct Case {
        const char16_t* type;
        std::vector<std::pair<const char16_t*, _variant_t>> criteria;
        // added is the code expected from a refused criterion, or S_OK when all are taken; run is
        // the code expected from Execute afterwards.
        HRESULT added, run;
    } cases[] = {
        {u"city", {{u"city_name_part", Bstr(u"а")}}, S_OK, S_FALSE},
        {u"street", {{u"street_name_part", Bstr(u"а")}}, S_OK, S_FALSE},
        {u"street", {{u"city_index", _variant_t(int32_t(1))}}, E_INVALIDARG, S_FALSE},
        {u"address", {{u"street_index", _variant_t(int32_t(1))}}, E_INVALIDARG, E_FAIL},
        {u"map_building", {{u"street", Bstr(u"Ленина")}, {u"number", Bstr(u"1")}}, S_OK, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(unicore::to_utf8(c.type));
        NorvCore::IQuery* made = nullptr;
        ASSERT_EQ(db->CreateQuery(_bstr_t(c.type).raw(), &made), S_OK);
        NorvCore::IQueryPtr q(made, false);
        HRESULT added = S_OK;
        for (const auto& [name, value] : c.criteria) {
            // Successes do not overwrite an earlier failure, so one refused criterion among
            // several is still seen.
            HRESULT hr = q->AddCriterion(_bstr_t(name).raw(), value);
            if (FAILED(hr)) added = hr;
        }
        EXPECT_EQ(added, c.added);
        // Runs even after a refusal. The address query is then left without a street and fails, as
        // in AddressQuery, while the street query runs without criteria and just finds nothing.
        EXPECT_EQ(q->Execute(), c.run);
        IDataRow* r = reinterpret_cast<IDataRow*>(1);
        // Whether the run failed or found nothing, Fetch reports the end of the list and clears
        // the bogus pointer.
        EXPECT_EQ(q->Fetch(&r), S_FALSE);
        EXPECT_EQ(r, nullptr);
    }
}

}  // namespace
