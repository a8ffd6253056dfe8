// The directory with tables or columns missing: the "can" operations, the
// criteria skipped silently, and tables whose required columns are absent.
#include <gtest/gtest.h>

#include "data/advertising_tables.h"
#include "data/org_indexes.h"
#include "data/org_search.h"
#include "org_city.h"
#include "org_fixture.h"

namespace {

using namespace NorvData;

std::unique_ptr<data_test::city_file> without(std::vector<std::string> sections,
                                              std::set<std::string> columns = {}) {
    org_test::city_options o;
    o.columns.omit_columns = std::move(columns);
    o.edit = [sections](citywriter::named_sections& s) {
        for (const auto& name : sections) data_test::drop(s, name);
    };
    return org_test::fixture_city(o);
}

std::vector<std::pair<uint32_t, std::vector<uint32_t>>> run(
    tbl_org& org, const std::function<void(tbl_org::i_list_by_params&)>& set) {
    auto q = org.new_list_by_params();
    set(*q);
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> out;
    q->execute([&](const org_row_info& i) {
        std::vector<uint32_t> fils;
        for (const auto& f : i.fils) fils.push_back(f.row);
        out.push_back({i.row, fils});
        return true;
    });
    return out;
}

using rows = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;

TEST(MissingTables, RubricWithoutTheLinkTablesUsesTheIndexAlone) {
    // Without "org_rub" (or "fil_rub", or "fil") no branch can be told apart:
    // the organisations of the rubric's index are listed with all branches.
    for (const char* gone : {"org_rub", "fil_rub"}) {
        auto city = without({gone});
        auto* org = city->tables().get<tbl_org>();
        ASSERT_NE(org, nullptr);
        EXPECT_EQ(run(*org, [](auto& q) { q.set_rubric(1); }),
                  (rows{{4, {5, 6}}, {5, {7, 8}}, {7, {}}}))
            << gone;
    }
    auto city = without({"fil"});
    auto* org = city->tables().get<tbl_org>();
    EXPECT_EQ(run(*org, [](auto& q) { q.set_rubric(1); }), (rows{{4, {}}, {5, {}}, {7, {}}}));
}

TEST(MissingTables, WithoutBranchesOnlyOrganisationCriteriaApply) {
    auto city = without({"fil"});
    auto* org = city->tables().get<tbl_org>();
    ASSERT_NE(org, nullptr);
    EXPECT_EQ(city->tables().get<tbl_fil>(), nullptr);
    EXPECT_EQ(city->tables().get<tbl_fil_phone>(), nullptr);  // needs "fil"
    auto q = org->new_list_by_params();
    EXPECT_FALSE(q->can_by_street());
    EXPECT_FALSE(q->can_by_address());
    EXPECT_FALSE(q->can_by_district());
    EXPECT_FALSE(q->can_by_phone());
    EXPECT_FALSE(q->can_by_web());
    EXPECT_FALSE(q->can_by_email());
    EXPECT_FALSE(q->can_by_eaddr());
    EXPECT_TRUE(q->can_by_name());
    EXPECT_FALSE(q->can_by_spatial());  // a branch criterion
    // Branch criteria are ignored; the name still applies.
    EXPECT_EQ(run(*org,
                  [](auto& q) {
                      q.set_name(u"ромаш");
                      q.set_street(1);
                      q.set_phone(u"2345");
                  }),
              (rows{{1, {}}, {2, {}}}));
}

TEST(MissingTables, CriteriaWhoseIndexesAreMissingAreSkipped) {
    auto city = without({"district_to_fil", "rub_to_org", "fil_phone", "addrelem_to_fil"});
    auto* org = city->tables().get<tbl_org>();
    auto q = org->new_list_by_params();
    EXPECT_FALSE(q->can_by_district());
    EXPECT_FALSE(q->can_by_rubric());
    EXPECT_FALSE(q->can_by_phone());
    EXPECT_FALSE(q->can_by_street());
    EXPECT_FALSE(q->can_by_address());
    // A district alone: the join runs with no branch filter, so every
    // organisation with a branch is listed.
    EXPECT_EQ(run(*org, [](auto& q) { q.set_district(2); }).size(), 6u);
    // The rubric's branch filter still holds without the index.
    EXPECT_EQ(run(*org, [](auto& q) { q.set_rubric(1); }), (rows{{4, {5, 6}}, {5, {8}}}));
    // The area needs "addrelem_to_fil": without it the area is not
    // available, and set anyway it lets no branch pass (it used to be
    // dropped, listing every organisation with a branch).
    EXPECT_FALSE(q->can_by_spatial());
    EXPECT_EQ(run(*org, [](auto& q) { q.set_spatial(make_circle_filter(0, 0, 100000)); }), rows{});
    EXPECT_EQ(run(*org,
                  [](auto& q) {
                      q.set_name(u"ромаш");
                      q.set_spatial(make_circle_filter(0, 0, 100000));
                  }),
              rows{});
}

TEST(MissingTables, WithoutCoordinates) {
    org_test::city_options o;
    o.edit = [](citywriter::named_sections& s) {
        auto geo = org_fixture::geography();
        data_test::put(s, "address_elem", citywriter::address_elem_section(geo, false, {3, 2}));
    };
    auto city = org_test::fixture_city(o);
    auto* org = city->tables().get<tbl_org>();
    ASSERT_NE(org, nullptr);
    auto q = org->new_list_by_params();
    EXPECT_FALSE(q->can_by_spatial());
    // The area finds nothing; an address inside any area fails.
    EXPECT_TRUE(
        run(*org, [](auto& q) { q.set_spatial(make_circle_filter(10, 10, 1000)); }).empty());
    // Without the coordinate columns every listed branch has no
    // coordinates and map object 0.
    org->visit_row(
        [](const org_row_info& i) {
            for (const auto& f : i.fils) {
                EXPECT_EQ(f.map_oid, 0u);
                EXPECT_FALSE(f.has_coords);
            }
            return true;
        },
        1);
}

TEST(MissingTables, RequiredColumnsMakeTheTableMissing) {
    const std::pair<const char*, const char*> cases[] = {
        {"org.name", "org"},
        {"org.adv", "org"},
        {"fil.org", "fil"},
        {"fil.mailto", "fil"},
        {"fil_phone.type", "fil_phone"},
        {"rub3.rub2", "rub3"},
        {"org_rub.rub", "org_rub"},
        {"banner_main.pict", "banner_main"},
        {"front_splash.org", "front_splash"},
        {"chm_store.data", "chm_store"},
    };
    for (auto [column, table] : cases) {
        auto city = without({}, {column});
        table_cache& t = city->tables();
        bool missing = false;
        std::string name = table;
        if (name == "org") missing = !t.get<tbl_org>();
        if (name == "fil") missing = !t.get<tbl_fil>();
        if (name == "fil_phone") missing = !t.get<tbl_fil_phone>();
        if (name == "rub3") missing = !t.get<tbl_rub3>();
        if (name == "org_rub") missing = !t.get<tbl_org_rub>();
        if (name == "banner_main") missing = !t.get<tbl_banner_main>();
        if (name == "front_splash") missing = !t.get<tbl_front_splash>();
        if (name == "chm_store") missing = !t.get<tbl_chm_store>();
        EXPECT_TRUE(missing) << column;
    }
    // The optional columns are not required.
    auto city = without({}, {"org.ad_level", "rub3.logo_layer"});
    EXPECT_NE(city->tables().get<tbl_org>(), nullptr);
    EXPECT_NE(city->tables().get<tbl_rub3>(), nullptr);
}

}  // namespace
