// Damaged directory sections: what is broken and the exact error text, or
// the table that is then missing.  Nothing crashes.
#include <gtest/gtest.h>

#include "data/org_indexes.h"
#include "data/org_search.h"
#include "data/rubric_tables.h"
#include "org_city.h"
#include "org_fixture.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/column_writer.h"
#include "tools/citywriter/index_writer.h"

namespace {

using namespace NorvData;
using citywriter::bytes;
using citywriter::column;

// Gives an empty string when nothing is thrown, so a reader that accepts the damage fails the
// comparison with the expected text.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A column section from its parts, after damage.
bytes column_from(const column& c, const std::function<void(citywriter::column_parts&)>& damage) {
    // The column is taken apart, damaged and packed again, so the enclosing block directory stays
    // well formed and the fault lies only inside the column.
    citywriter::column_parts p = citywriter::column_files(c);
    damage(p);
    citywriter::block_directory_writer w;
    w.add("dir", p.dir).add("data", p.data);
    // An emptied idir is left out altogether, which is how a test turns an indexed column into one
    // without its index.
    if (!p.idir.empty()) w.add("idir", p.idir);
    return w.finish();
}

std::vector<std::u16string> names() {
    std::vector<std::u16string> out;
    for (const auto& o : org_fixture::directory().orgs) out.push_back(o.name);
    return out;
}

// Replaces the single column named by key, as in "org.name", and leaves the rest of the city as it
// was.
std::unique_ptr<data_test::city_file> with_column(const std::string& key, bytes section) {
    org_test::city_options o;
    o.columns.raw_columns[key] = std::move(section);
    return org_test::fixture_city(o);
}

TEST(DamagedFile, ErrorsOfTheReaders) {
    // The empty text matches every name, so the scan goes on until it meets the damage, even when
    // that sits in the last bytes.
    auto all_orgs = [](tbl_org& org) {
        org.search_by_name([](uint32_t, const std::u16string&) { return true; }, u"");
    };
    // A district is a property of branches, so this search has to read the organisation column of
    // the branch table.
    auto search_all = [](tbl_org& org) {
        auto q = org.new_list_by_params();
        q->set_district(1);
        q->execute([](const org_row_info&) { return true; });
    };
    struct row {
        const char* what;
        std::string column;
        bytes section;
        std::function<void(tbl_org&)> run;
        std::string error;
    };
    const row rows[] = {
        {"names cut short", "org.name",
         column_from(column::text("name", names(), 3),
                     [](auto& p) { p.data.erase(p.data.end() - 3, p.data.end()); }),
         all_orgs, "read beyond EOF"},
        {"a name whose length is not a packed integer", "org.name",
         // 0xFC after the scramble (key 0x3C) starts no packed integer.
         column_from(column::text("name", names(), 3), [](auto& p) { p.data[0] = 0xFC ^ 0x3C; }),
         all_orgs, "invalid compressed integral format"},
        {"branch rows whose organisation column is cut short", "fil.org",
         column_from(column::indexed("org", {1, 1, 3, 3, 4, 4, 5, 5, 6, 8}, 3),
                     [](auto& p) { p.data.erase(p.data.end() - 2, p.data.end()); }),
         search_all, "read beyond EOF"},
    };
    // The table must load in spite of the damage: these faults are in the data bytes and show only
    // when a search reads them.
    for (const auto& r : rows) {
        auto city = with_column(r.column, r.section);
        auto* org = city->tables().get<tbl_org>();
        ASSERT_NE(org, nullptr) << r.what;
        EXPECT_EQ(error_of([&] { r.run(*org); }), r.error) << r.what;
    }
}

TEST(DamagedFile, BrokenDirectoriesMakeTheTableMissing) {
    const std::pair<const char*, const char*> cases[] = {
        {"org.name", "org"}, {"fil.org", "fil"}, {"rub3.rub2", "rub3"}};
    for (auto [key, table] : cases) {
        // Twelve bytes make one whole entry of 8 and half of another. This is noticed when the
        // table is opened, so get returns null and no search is needed to bring it out.
        bytes bad = column_from(column::unsigned_values("x", {1, 2, 3}, 2),
                                [](auto& p) { p.dir.resize(12); });  // not a multiple of 8
        auto city = with_column(key, bad);
        table_cache& t = city->tables();
        std::string name = table;
        // The table is a template argument, so the name from the list has to be turned into a type
        // by hand. A new entry in cases needs its own branch here, or it would be tested as rub3.
        bool missing = name == "org"   ? !t.get<tbl_org>()
                       : name == "fil" ? !t.get<tbl_fil>()
                                       : !t.get<tbl_rub3>();
        EXPECT_TRUE(missing) << key;
    }
    // A foreign key without its "idir" is not an indexed column.
    auto city = with_column("fil.org", column_from(column::indexed("org", {1, 1, 3}, 2),
                                                   [](auto& p) { p.idir.clear(); }));
    EXPECT_EQ(city->tables().get<tbl_fil>(), nullptr);
}

TEST(DamagedFile, IndexGroupRunningPastItsLength) {
    org_test::city_options o;
    o.edit = [](citywriter::named_sections& s) {
        // key 1003, G = 1, then a row id whose packed form (81 2C) is one
        // byte longer than the group.
        bytes data = citywriter::packed_uint(1003);
        data.push_back(1);
        // The top bits of 0x81 announce a two-byte integer, here 0x12C or 300, while the group
        // length just written allows one byte. The reader must notice that it has left the group
        // instead of returning 300.
        data.push_back(0x81);
        data.push_back(0x2C);
        // The directory comes from an intact index with the same key, so the lookup still arrives
        // at the group; only the data is exchanged.
        citywriter::index_writer::parts p = citywriter::index_writer().add(1003, 3).files();
        citywriter::block_directory_writer w;
        w.add("xdir", p.xdir).add("data", data);
        data_test::put(s, "id_to_org", w.finish());
    };
    auto city = org_test::fixture_city(o);
    auto* ids = city->tables().get<idx_id_to_org>();
    ASSERT_NE(ids, nullptr);
    // The index opens normally and the fault appears on lookup, as an exception and not as an
    // empty result.
    EXPECT_EQ(error_of([&] { ids->find_all(1003); }), "data corrupted");
}

}  // namespace
