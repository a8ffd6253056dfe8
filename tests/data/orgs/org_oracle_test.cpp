// The plain reading of the search agrees with the expectations written out
// for the hand-made city, so that it can stand in for them on generated ones.
#include <gtest/gtest.h>

#include "org_fixture.h"

namespace {

TEST(OrgOracle, AgreesWithTheHandMadeCity) {
    auto geo = org_fixture::geography();
    auto dir = org_fixture::directory();
    for (const auto& c : org_fixture::search_cases())
        EXPECT_EQ(org_oracle::search(dir, geo, c.criteria), c.expected) << c.what;
}

}  // namespace
