// tbl_org::list_by_params on the hand-made city (every criterion with a hit
// and a near miss, expectations written out in org_fixture.cpp) and on
// generated cities, compared with the plain reading of org_search_oracle.
#include <gtest/gtest.h>

#include "data/org_search.h"
#include "org_city.h"
#include "org_fixture.h"
#include "org_search_oracle.h"
#include "tools/citywriter/org_generator.h"

namespace {

using NorvData::org_row_info;
using NorvData::tbl_org;
using org_oracle::found;

// An external filter that accepts the rows the predicate accepts and
// rejects the others one at a time.
class predicate_filter : public tbl_org::i_external_index_filter {
public:
    explicit predicate_filter(std::function<bool(uint32_t)> p) : p_(std::move(p)) {}
    // 0 accepts the row and a positive value rejects just this one. A negative value would end the
    // whole scan, so a predicate must not produce it.
    int32_t test(uint32_t row) override { return p_(row) ? 0 : 1; }

private:
    std::function<bool(uint32_t)> p_;
};

// The rectangle filter takes both x limits and then both y limits, unlike area, which stores minx,
// miny, maxx, maxy; mixing up the orders would still compile.
std::unique_ptr<NorvData::i_filter_spatial> spatial_of(const org_oracle::area& a) {
    if (a.circle) return NorvData::make_circle_filter(a.cx, a.cy, a.r);
    return std::make_unique<NorvData::rect_filter>(a.minx, a.maxx, a.miny, a.maxy);
}

// Passes on only the criteria that are set and clears nothing, so q should be a fresh query;
// otherwise values from an earlier use stay in force.
void apply(tbl_org::i_list_by_params& q, const org_oracle::criteria& c) {
    if (c.street) q.set_street(c.street);
    if (c.address) q.set_address_elem(c.address);
    if (c.rubric) q.set_rubric(c.rubric);
    if (c.district) q.set_district(c.district);
    if (!c.name.empty()) q.set_name(c.name);
    if (!c.phone.empty()) q.set_phone(c.phone);
    if (!c.web.empty()) q.set_web(c.web);
    if (!c.email.empty()) q.set_email(c.email);
    if (!c.eaddr.empty()) q.set_eaddr(c.eaddr);
    if (c.spatial) q.set_spatial(spatial_of(*c.spatial));
    for (const auto& f : c.org_filters) q.add_org_filter(std::make_shared<predicate_filter>(f));
    for (const auto& f : c.fil_filters) q.add_fil_filter(std::make_shared<predicate_filter>(f));
}

// Runs the query and keeps only row numbers, in the order of the callbacks, so that the result
// compares directly with the oracle's. The callback returns true each time to see every record.
// The optional count receives what execute returned, which callers can check against the number of
// records seen.
std::vector<found> run(tbl_org::i_list_by_params& q, uint32_t* count = nullptr) {
    std::vector<found> out;
    uint32_t n = q.execute([&](const org_row_info& info) {
        found f{info.row, {}};
        for (const auto& b : info.fils) f.fils.push_back(b.row);
        out.push_back(f);
        return true;
    });
    if (count) *count = n;
    return out;
}

// Writes {4, {5, 6}}, {5, {8}} as "4:[5,6] 5:[8] ", so a failed comparison prints readable rows.
// Order is part of the text, and so of the comparison.
std::string show(const std::vector<found>& v) {
    std::string s;
    for (const auto& f : v) {
        s += std::to_string(f.org) + ":[";
        for (std::size_t i = 0; i < f.fils.size(); ++i)
            s += (i ? "," : "") + std::to_string(f.fils[i]);
        s += "] ";
    }
    return s;
}

// Each test gets its own copy of the hand-made city. org_ is a plain pointer obtained from the
// tables of city_, so city_ has to stay alive for as long as org_ is used.
class OrgSearch : public ::testing::Test {
protected:
    void SetUp() override {
        city_ = org_test::fixture_city();
        org_ = city_->tables().get<tbl_org>();
        // A fatal failure in SetUp keeps the test body from running with a null table.
        ASSERT_NE(org_, nullptr);
    }
    std::unique_ptr<data_test::city_file> city_;
    tbl_org* org_ = nullptr;
};

TEST_F(OrgSearch, EveryCriterionHitsAndMisses) {
    for (const auto& c : org_fixture::search_cases()) {
        // A new query for each case, so that no criterion carries over from the one before.
        auto q = org_->new_list_by_params();
        apply(*q, c.criteria);
        uint32_t count = 0;
        auto got = run(*q, &count);
        EXPECT_EQ(show(got), show(c.expected)) << c.what;
        EXPECT_EQ(count, got.size()) << c.what;
    }
}

TEST_F(OrgSearch, CallbackFalseOnFirstRecordCountsOne) {
    auto q = org_->new_list_by_params();
    q->set_name(u"ром");
    int calls = 0;
    // The record for which the callback returns false has been delivered, so it counts: the result
    // is 1 and not 0, though three organisations match "ром".
    EXPECT_EQ(q->execute([&](const org_row_info&) { return ++calls, false; }), 1u);
    EXPECT_EQ(calls, 1);
    auto joined = org_->new_list_by_params();
    // The same rule with a criterion on branches instead of the name.
    joined->set_district(1);
    EXPECT_EQ(joined->execute([](const org_row_info&) { return false; }), 1u);
}

// One query object is run several times: a run must not use up the criteria, and a later change to
// them must show in the next run.
TEST_F(OrgSearch, RunningAgainSeesTheCriteriaAsTheyAreNow) {
    auto q = org_->new_list_by_params();
    q->set_rubric(1);
    EXPECT_EQ(show(run(*q)), show({{4, {5, 6}}, {5, {8}}}));
    EXPECT_EQ(show(run(*q)), show({{4, {5, 6}}, {5, {8}}}));
    // With the rubric cleared, no rubric filter is left over from the runs
    // before: every organisation again, with all its branches.
    q->set_rubric(0);
    auto all = run(*q);
    ASSERT_EQ(all.size(), 8u);
    // Index 1 is organisation 2, which has no branches and appears only when no branch criterion
    // is left. Index 4 is organisation 5, where rubric 1 had hidden branch 7.
    EXPECT_EQ(all[1], (found{2, {}}));
    EXPECT_EQ(all[4], (found{5, {7, 8}}));
}

TEST_F(OrgSearch, AliasesOfLaterCallers) {
    auto q = org_->new_list_by_params();
    // The filter applies to organisation rows: organisation 3 has branch 4 at (100,100). Applied
    // to branch rows it would leave branch 3 at (20,10), outside the circle, and nothing would be
    // found.
    q->add_external_filter(std::make_shared<predicate_filter>([](uint32_t r) { return r == 3; }));
    q->set_spatial_filter(NorvData::make_circle_filter(100, 100, 1));
    EXPECT_EQ(show(run(*q)), show({{3, {4}}}));
}

TEST_F(OrgSearch, ExternalFilterEndingTheScan) {
    struct stop_after_two : tbl_org::i_external_index_filter {
        // Rows 1 and 2 are accepted and row 3 returns -1, which ends the scan, so organisations 4
        // to 8 do not appear although nothing else excludes them.
        int32_t test(uint32_t row) override { return row <= 2 ? 0 : -1; }
    };
    auto q = org_->new_list_by_params();
    q->add_org_filter(std::make_shared<stop_after_two>());
    EXPECT_EQ(show(run(*q)), show({{1, {1, 2}}, {2, {}}}));
}

TEST_F(OrgSearch, ExternalFiltersThatNeverEndTheScanStopAtTheLastRow) {
    struct refuse_all : tbl_org::i_external_index_filter {
        uint32_t calls = 0;
        // Counts its calls and rejects each row without ever asking to stop, so the scan has to
        // find its own end.
        int32_t test(uint32_t) override { return ++calls, 1; }
    };
    auto orgs = std::make_shared<refuse_all>();
    auto fils = std::make_shared<refuse_all>();
    auto q = org_->new_list_by_params();
    q->add_org_filter(orgs);
    EXPECT_TRUE(run(*q).empty());
    EXPECT_EQ(orgs->calls, 8u);  // one per organisation, not one per possible row id
    auto b = org_->new_list_by_params();
    b->add_fil_filter(fils);
    EXPECT_TRUE(run(*b).empty());
    // Ten branches exist, so ten calls are the upper limit.
    EXPECT_LE(fils->calls, 10u);
}

TEST_F(OrgSearch, ListingFieldsOfFoundBranches) {
    auto q = org_->new_list_by_params();
    q->set_email(u"romashka");
    std::vector<NorvData::fil_row_info> fils;
    std::u16string name;
    q->execute([&](const org_row_info& info) {
        // Copied out so that the fields can be checked after execute has returned.
        fils = info.fils;
        name = info.name;
        return true;
    });
    EXPECT_EQ(name, u"ООО «Ромашка»");
    ASSERT_EQ(fils.size(), 1u);
    // Branch 2 has a second address with a map object, but the listing must not fall back on it.
    EXPECT_EQ(fils[0].row, 2u);
    EXPECT_EQ(fils[0].map_oid, 0u);  // its first address has no map object
    EXPECT_FALSE(fils[0].has_coords);
}

TEST_F(OrgSearch, CanOperationsOnAFullFile) {
    auto q = org_->new_list_by_params();
    EXPECT_TRUE(q->can_by_name());
    EXPECT_TRUE(q->can_by_street());
    EXPECT_TRUE(q->can_by_address());
    EXPECT_TRUE(q->can_by_rubric());
    EXPECT_TRUE(q->can_by_district());
    EXPECT_TRUE(q->can_by_phone());
    EXPECT_TRUE(q->can_by_web());
    EXPECT_TRUE(q->can_by_email());
    EXPECT_TRUE(q->can_by_eaddr());
    EXPECT_TRUE(q->can_by_spatial());
}

// Random combinations of criteria on generated cities, against the oracle.
TEST(OrgSearchGenerated, AgreesWithThePlainReading) {
    // Counts the searches with a non-empty answer among the 3 * 150 = 450 that are run. The check
    // at the end requires more than 150, since agreement on empty lists alone would prove little.
    int hits = 0;
    for (uint32_t seed : {1u, 2u, 3u}) {
        auto geo = citywriter::generate_city_model({.seed = seed, .addresses = 300});
        auto dir = citywriter::generate_orgs(
            geo, {.seed = seed, .orgs = 120, .branches = 200, .phones = 400, .rubrics = 20});
        org_test::city_options o;
        // Blocks this small make the 120 organisations and 200 branches span many of them.
        o.sections.block_rows = 7;
        o.sections.index_block_groups = 5;
        auto city = org_test::org_city(geo, dir, o);
        auto* org = city->tables().get<tbl_org>();
        ASSERT_NE(org, nullptr);
        uint64_t state = seed;
        auto rnd = [&](uint32_t n) {
            // A linear congruential step, with unsigned overflow as its modulus. The result uses
            // the high bits, because the low bits of such a generator repeat after short periods.
            // The same seed gives the same cases on each run, so a reported seed and case number
            // can be reproduced.
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return uint32_t((state >> 33) % n);
        };
        // The extremes start reversed so that the first address with a map object sets all four.
        // Addresses without one are skipped, as their coordinates would distort the range.
        int32_t minx = INT32_MAX, maxx = INT32_MIN, miny = INT32_MAX, maxy = INT32_MIN;
        for (const auto& a : geo.addresses)
            if (a.map_oid) {
                minx = std::min(minx, a.x), maxx = std::max(maxx, a.x);
                miny = std::min(miny, a.y), maxy = std::max(maxy, a.y);
            }
        // Shared by the name, phone, web and eaddr criteria, so texts of the wrong kind, such as
        // letters in a phone search, are tried as well.
        const std::vector<std::u16string> texts = {u"ро", u"ма", u"ООО", u"info", u"ru",
                                                   u"23", u"5-", u"sib", u"зен"};
        for (int i = 0; i < 150; ++i) {
            org_oracle::criteria c;
            // Each criterion with a chance of one in four.
            uint32_t pick = 0;
            for (int bit = 0; bit < 10; ++bit)
                if (rnd(4) == 0) pick |= 1u << bit;
            if (pick & 1) c.name = texts[rnd(uint32_t(texts.size()))];
            if (pick & 2) c.rubric = 1 + rnd(uint32_t(dir.rub3.size()));
            if (pick & 4) c.street = 1 + rnd(uint32_t(geo.streets.size()));
            // The range goes one past the last district, so a district that does not exist is
            // searched for now and then.
            if (pick & 8) c.district = 1 + rnd(uint32_t(geo.districts.size() + 1));
            if (pick & 16) c.phone = texts[rnd(uint32_t(texts.size()))];
            if (pick & 32) c.web = texts[rnd(uint32_t(texts.size()))];
            if (pick & 64) c.eaddr = texts[rnd(uint32_t(texts.size()))];
            if (pick & 128) c.address = 1 + rnd(uint32_t(geo.addresses.size()));
            if (pick & 256) {
                // A third of the extent, but at least 1. The centre is drawn within the extent, so
                // a rectangle of width 2 * w covers up to about two thirds of it.
                int32_t w = std::max(1, (maxx - minx) / 3), h = std::max(1, (maxy - miny) / 3);
                int32_t x = minx + int32_t(rnd(uint32_t(maxx - minx + 1)));
                int32_t y = miny + int32_t(rnd(uint32_t(maxy - miny + 1)));
                if (rnd(2))
                    c.spatial = org_oracle::area{false, x - w, y - h, x + w, y + h};
                else
                    c.spatial = org_oracle::area{true, 0, 0, 0, 0, x, y, w};
            }
            if (pick & 512) {
                // m is 2, 3 or 4; with 3 the filter refuses branches 3, 6, 9 and so on.
                uint32_t m = 2 + rnd(3);
                c.fil_filters.push_back([m](uint32_t r) { return r % m != 0; });
            }
            auto q = org->new_list_by_params();
            apply(*q, c);
            auto want = org_oracle::search(dir, geo, c);
            hits += !want.empty();
            EXPECT_EQ(show(run(*q)), show(want))
                << "seed " << seed << " case " << i << " pick " << pick;
        }
    }
    // The combinations are not all empty-handed.
    EXPECT_GT(hits, 150) << hits;
}

}  // namespace
