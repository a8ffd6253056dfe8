// The organisation generator: sizes, grouping invariants the readers rely
// on, and that every branch sits at a real directory address.
#include "tools/citywriter/org_generator.h"

#include <gtest/gtest.h>

namespace {

using namespace citywriter;

TEST(OrgGenerator, SizesAndInvariants) {
    city_model geo = generate_city_model({.seed = 3, .addresses = 400});
    org_model m =
        generate_orgs(geo, {.seed = 3, .orgs = 150, .branches = 260, .phones = 500, .rubrics = 40});
    ASSERT_EQ(m.orgs.size(), 150u);
    ASSERT_EQ(m.branches.size(), 260u);
    ASSERT_EQ(m.rub3.size(), 40u);
    std::size_t phones = 0;
    bool none = false, many = false, multi_address = false, fax = false, featured = false;
    std::vector<uint32_t> per_org(m.orgs.size() + 1, 0);
    for (std::size_t i = 0; i < m.branches.size(); ++i) {
        const auto& b = m.branches[i];
        ASSERT_GE(b.org, 1u);
        if (i > 0) {
            ASSERT_LE(m.branches[i - 1].org, b.org) << "branches grouped by org";
        }
        ++per_org[b.org];
        phones += b.phones.size();
        multi_address |= b.addresses.size() > 1;
        for (uint32_t a : b.addresses) {
            ASSERT_GE(a, 1u);
            ASSERT_LE(a, geo.addresses.size());
            EXPECT_TRUE(geo.addresses[a - 1].is_dir);
        }
        for (const auto& p : b.phones) fax |= p.type == 1;
    }
    for (uint32_t o = 1; o <= m.orgs.size(); ++o) {
        none |= per_org[o] == 0;
        many |= per_org[o] > 2;
    }
    for (std::size_t i = 1; i < m.rub2.size(); ++i) ASSERT_LE(m.rub2[i - 1].rub1, m.rub2[i].rub1);
    for (std::size_t i = 1; i < m.rub3.size(); ++i) ASSERT_LE(m.rub3[i - 1].rub2, m.rub3[i].rub2);
    for (const auto& r : m.rub3) featured |= !r.name.empty() && r.name[0] == u' ';
    EXPECT_EQ(phones, 500u);
    EXPECT_TRUE(none);
    EXPECT_TRUE(many);
    EXPECT_TRUE(multi_address);
    EXPECT_TRUE(fax);
    EXPECT_TRUE(featured);
    EXPECT_FALSE(m.firstpage.empty());
    EXPECT_FALSE(m.org_banner.empty());
    EXPECT_EQ(m.chm_store.size(), 3u);
}

// A branch's addresses are those of one building: a radius search matches
// a branch by any of its addresses while its card and the map show it at
// its first one, so an address in another part of the town (or in a
// satellite town a million units away) made found branches look far
// outside the circle.
TEST(OrgGenerator, TheAddressesOfABranchAreThoseOfOneBuilding) {
    struct case_ {
        uint32_t seed, addresses;
    };
    for (case_ c : {case_{7, 2000}, case_{3, 400}, case_{11, 1200}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", " << c.addresses);
        city_model geo = generate_city_model({.seed = c.seed, .addresses = c.addresses});
        org_model m = generate_orgs(geo, org_params_for(geo, c.seed));
        std::size_t several = 0;
        for (std::size_t i = 0; i < m.branches.size(); ++i) {
            const auto& b = m.branches[i];
            if (b.addresses.size() < 2) continue;
            ++several;
            const auto& first = geo.addresses[b.addresses[0] - 1];
            EXPECT_NE(first.map_oid, 0u) << "branch " << i + 1;
            for (uint32_t a : b.addresses) {
                const auto& other = geo.addresses[a - 1];
                EXPECT_EQ(other.map_oid, first.map_oid) << "branch " << i + 1 << ", address " << a;
                EXPECT_EQ(other.y, first.y) << "branch " << i + 1;  // on the same street
            }
        }
        EXPECT_GT(several, 0u);
    }
}

TEST(OrgGenerator, SameSeedSameModel) {
    city_model geo = generate_city_model({.seed = 5, .addresses = 100});
    org_model a = generate_orgs(geo, {.seed = 9, .orgs = 30, .branches = 40});
    org_model b = generate_orgs(geo, {.seed = 9, .orgs = 30, .branches = 40});
    ASSERT_EQ(a.orgs.size(), b.orgs.size());
    for (std::size_t i = 0; i < a.orgs.size(); ++i) EXPECT_EQ(a.orgs[i].name, b.orgs[i].name);
    for (std::size_t i = 0; i < a.branches.size(); ++i)
        EXPECT_EQ(a.branches[i].addresses, b.branches[i].addresses);
}

}  // namespace
