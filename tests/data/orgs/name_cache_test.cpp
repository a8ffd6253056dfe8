// The name searches answer from the table's case-folded copy of the names:
// on generated cities they must find the same rows, in the same order and
// with the same names, as a scan of the column with the substring filter,
// and the listing by name must hand out the same records as the plain
// reading of the models.
#include <gtest/gtest.h>

#include "data/directory_columns.h"
#include "data/folded_names.h"
#include "data/org_search.h"
#include "org_city.h"
#include "org_search_oracle.h"
#include "tools/citywriter/org_generator.h"
#include "util/text.h"

namespace {

using NorvData::org_row_info;
using NorvData::tbl_org;
using namespace NorvData::directory_columns;

struct hit {
    uint32_t row;
    std::u16string name;
    bool operator==(const hit&) const = default;
};

// The search as a filtered scan of the column does it, row by row.
std::vector<hit> scan_of_column(const tbl_org& org, const std::u16string& text) {
    NorvData::qit_table_filter scan;
    auto* name = scan.add_filter_column<text_sep, NorvData::srv_filter_substring>(
        org.cols().name, name_window, text);
    std::vector<hit> out;
    for (bool ok = scan.find_from(1); ok; ok = scan.next(1))
        out.push_back({scan.current_row(), name->value_ref()});
    return out;
}

std::vector<hit> search(const tbl_org& org, const std::u16string& text) {
    std::vector<hit> out;
    org.search_by_name(
        [&](uint32_t row, const std::u16string& name) {
            out.push_back({row, name});
            return true;
        },
        text);
    return out;
}

// Texts to look for: pieces of the names themselves in both cases, starting
// and ending anywhere (also across words and at the quotation marks), the
// letters whose case folding is special, and texts no name holds.
std::vector<std::u16string> texts_for(const citywriter::org_model& dir, uint32_t seed) {
    std::vector<std::u16string> texts = {u"ё", u"Ё",   u"«",    u"»",   u" №", u"o",
                                         u"о", u"ООО", u"zzzz", u"ЁЁЁ", u"1",  u"О «"};
    uint64_t state = seed;
    auto rnd = [&](uint32_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t((state >> 33) % n);
    };
    for (int i = 0; i < 120; ++i) {
        const std::u16string& name = dir.orgs[rnd(uint32_t(dir.orgs.size()))].name;
        if (name.empty()) continue;
        uint32_t at = rnd(uint32_t(name.size()));
        std::u16string piece = name.substr(at, 1 + rnd(9));
        if (i % 3 == 1) piece = unicore::to_upper_copy(piece);
        if (i % 3 == 2) piece = unicore::to_lower_copy(piece);
        texts.push_back(piece);
    }
    // Longer than any name.
    texts.push_back(std::u16string(200, u'а'));
    return texts;
}

TEST(NameCache, SearchFindsWhatTheColumnScanFinds) {
    int found = 0;
    for (uint32_t seed : {4u, 5u, 6u}) {
        auto geo = citywriter::generate_city_model({.seed = seed, .addresses = 400});
        auto dir = citywriter::generate_orgs(
            geo, {.seed = seed, .orgs = 600, .branches = 900, .phones = 100, .rubrics = 20});
        // A name of every length up to a few vector steps, and empty ones.
        dir.orgs[0].name.clear();
        for (uint32_t k = 1; k < 40 && k < dir.orgs.size(); ++k)
            dir.orgs[k].name = std::u16string(k, u'Ё') + u"ж";
        org_test::city_options o;
        o.sections.block_rows = 7;  // many blocks, runs cut short
        auto city = org_test::org_city(geo, dir, o);
        const tbl_org* org = city->tables().get<tbl_org>();
        ASSERT_NE(org, nullptr);
        ASSERT_NE(org->folded_name_cache(), nullptr);
        for (const std::u16string& text : texts_for(dir, seed)) {
            std::vector<hit> want = scan_of_column(*org, text);
            found += !want.empty();
            ASSERT_EQ(search(*org, text), want) << "seed " << seed << " text size " << text.size();
        }
        // A callback that stops: the same count as the scan up to that row.
        std::vector<hit> all = scan_of_column(*org, u"о");
        ASSERT_GT(all.size(), 3u);
        uint32_t calls = 0;
        EXPECT_EQ(
            org->search_by_name([&](uint32_t, const std::u16string&) { return ++calls < 3; }, u"о"),
            2u);
    }
    EXPECT_GT(found, 300);
}

TEST(NameCache, ListingByNameHandsOutTheRecordsOfThePlainReading) {
    auto geo = citywriter::generate_city_model({.seed = 8, .addresses = 500});
    auto dir = citywriter::generate_orgs(
        geo, {.seed = 8, .orgs = 1500, .branches = 2400, .phones = 100, .rubrics = 30});
    org_test::city_options o;
    o.sections.block_rows = 11;
    o.sections.index_block_groups = 5;
    auto city = org_test::org_city(geo, dir, o);
    const tbl_org* org = city->tables().get<tbl_org>();
    ASSERT_NE(org, nullptr);
    int records = 0;
    for (const std::u16string& text : texts_for(dir, 8)) {
        org_oracle::criteria c;
        c.name = text;
        std::vector<org_oracle::found> want = org_oracle::search(dir, geo, c);
        std::vector<org_oracle::found> got;
        auto q = org->new_list_by_params();
        q->set_name(text);
        uint32_t n = q->execute([&](const org_row_info& info) {
            org_oracle::found f{info.row, {}};
            EXPECT_EQ(std::u16string(info.name), dir.orgs[info.row - 1].name);
            for (const auto& b : info.fils) {
                f.fils.push_back(b.row);
                org_oracle::fil_place p = org_oracle::place_of(dir, geo, b.row);
                EXPECT_EQ(b.map_oid, p.map_oid) << "branch " << b.row;
                EXPECT_EQ(b.has_coords != 0, p.has_coords) << "branch " << b.row;
                if (p.has_coords) {
                    EXPECT_EQ(std::make_pair(b.x, b.y), std::make_pair(p.x, p.y));
                }
            }
            got.push_back(f);
            ++records;
            return true;
        });
        EXPECT_EQ(n, want.size());
        ASSERT_EQ(got, want) << "text size " << text.size();
    }
    // The read-ahead spans batches of organisations.
    EXPECT_GT(records, 3000);
}

}  // namespace
