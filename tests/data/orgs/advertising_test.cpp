// Banners, splashes, the help store and the first page on the hand-made city.
#include <gtest/gtest.h>

#include <set>

#include "data/advertising_tables.h"
#include "data/org_search.h"
#include "org_city.h"
#include "org_fixture.h"

namespace {

using namespace NorvData;

// Each test gets its own model and its own city. Expected values are read from dir_ and answers
// from city_, whose tables are used through plain pointers, so city_ has to outlive them.
class Advertising : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = org_fixture::directory();
        city_ = org_test::fixture_city();
    }
    citywriter::org_model dir_;
    std::unique_ptr<data_test::city_file> city_;
};

TEST_F(Advertising, BannersGiveTheirOrganisationAndPicture) {
    auto* main = city_->tables().get<tbl_banner_main>();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->size(), 2u);
    auto q = main->new_query();
    // Rows count from 1 and the model's vectors from 0, so row 2 is compared with banner_main[1].
    for (uint32_t row = 1; row <= main->size(); ++row) {
        ASSERT_TRUE(q->seek(row));
        EXPECT_EQ(q->org(), dir_.banner_main[row - 1].org);
        EXPECT_EQ(q->pict(), dir_.banner_main[row - 1].pict);
        EXPECT_EQ(q->pict(), dir_.banner_main[row - 1].pict);  // read twice, same bytes
    }
    // With two rows, 3 is the first row past the end and 0 lies before the first; both are refused
    // without an error.
    EXPECT_FALSE(q->seek(3));
    EXPECT_FALSE(q->seek(0));
    auto* toolbar = city_->tables().get<tbl_banner_toolbar>();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->size(), 0u);
    // A table without rows is still there: get returns it, its size is 0 and even row 1 cannot be
    // reached.
    EXPECT_FALSE(toolbar->new_query()->seek(1));

    auto* org_banner = city_->tables().get<tbl_org_banner>();
    ASSERT_NE(org_banner, nullptr);
    auto b = org_banner->new_query();
    // Row 2 is read before row 1, so a query must be able to go backwards as well as forwards.
    ASSERT_TRUE(b->seek(2));
    EXPECT_EQ(b->pict(), dir_.org_banner[1]);
    ASSERT_TRUE(b->seek(1));
    EXPECT_EQ(b->pict(), dir_.org_banner[0]);
}

TEST_F(Advertising, TheBannerOfAnOrganisationIsItsAdBannerRow) {
    // Callers ask by organisation; organisation 6 names banner row 1.
    auto q = city_->tables().get<tbl_org_banner>()->new_query_org();
    ASSERT_TRUE(q->seek_org(6));
    EXPECT_EQ(q->pict(), dir_.org_banner[0]);
    // Having no banner and not existing give the same answer, so a caller cannot tell the two
    // apart by seek_org.
    EXPECT_FALSE(q->seek_org(1));  // no banner
    EXPECT_FALSE(q->seek_org(0));
    EXPECT_FALSE(q->seek_org(99));  // no such organisation
    // Three failed seeks must not spoil the query: the same object finds organisation 6 again.
    ASSERT_TRUE(q->seek_org(6));
    EXPECT_EQ(q->pict(), dir_.org_banner[0]);
    EXPECT_EQ(city_->tables().get<tbl_org>()->banner_of(6), 1u);
}

TEST_F(Advertising, Splashes) {
    auto* back = city_->tables().get<tbl_back_splash>();
    ASSERT_NE(back, nullptr);
    auto q = back->new_query();
    ASSERT_TRUE(q->seek(1));
    EXPECT_EQ(q->ad_file(), 2u);
    EXPECT_EQ(q->ad_article(), u"back.htm");
    EXPECT_EQ(q->pict(), dir_.back_splash[0].pict);
    EXPECT_FALSE(q->seek(2));

    auto* front = city_->tables().get<tbl_front_splash>();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->size(), 2u);
    auto f = front->new_query();
    // first and next walk the rows in order, and next answers false once row 2 has been passed.
    ASSERT_TRUE(f->first());
    EXPECT_EQ(f->row(), 1u);
    EXPECT_EQ(f->org(), 8u);
    EXPECT_EQ(f->ad_article(), u"front.htm");
    EXPECT_EQ(f->pict(), dir_.front_splash[0].pict);
    ASSERT_TRUE(f->next());
    EXPECT_EQ(f->row(), 2u);
    EXPECT_EQ(f->ad_file(), 0u);
    EXPECT_EQ(f->pict(), dir_.front_splash[1].pict);
    EXPECT_FALSE(f->next());
}

TEST_F(Advertising, HelpStore) {
    auto* chm = city_->tables().get<tbl_chm_store>();
    ASSERT_NE(chm, nullptr);
    auto q = chm->new_query();
    ASSERT_TRUE(q->seek(1));
    EXPECT_TRUE(q->data().empty());  // the program's own help file
    ASSERT_TRUE(q->seek(2));
    EXPECT_EQ(q->data(), dir_.chm_store[1]);
    EXPECT_FALSE(q->seek(3));
}

TEST_F(Advertising, FirstPageOrderAndListing) {
    auto* page = city_->tables().get<tbl_org_firstpage>();
    ASSERT_NE(page, nullptr);
    // Positions: org 1 -> 5, org 8 -> 7, org 4 -> 0.
    EXPECT_EQ(*page->order(), (std::vector<uint32_t>{8, 1, 4}));
    auto* org = city_->tables().get<tbl_org>();
    std::vector<uint32_t> rows;
    // The return value counts the calls made, including one that stops the listing: a callback
    // that refuses at once gives 1 below, not 0.
    EXPECT_EQ(org->visit_firstpage([&](const org_row_info& i) {
        rows.push_back(i.row);
        return true;
    }),
              3u);
    EXPECT_EQ(rows, (std::vector<uint32_t>{8, 1, 4}));
    EXPECT_EQ(org->visit_firstpage([](const org_row_info&) { return false; }), 1u);
}

TEST(FirstPage, EqualPositionsShuffleMissingRowsAndEmptyTable) {
    auto geo = org_fixture::geography();
    citywriter::org_model m;
    // The six organisations are left at their defaults and so share one position, which leaves
    // their order to the shuffle.
    m.orgs.resize(6);
    m.firstpage = {1, 2, 3, 4, 5, 6, 40};  // 40: no such organisation
    auto city = org_test::org_city(geo, m);
    auto* page = city->tables().get<tbl_org_firstpage>();
    auto* org = city->tables().get<tbl_org>();
    ASSERT_TRUE(page && org);
    std::set<std::vector<uint32_t>> orders;
    for (unsigned seed = 1; seed <= 10; ++seed) orders.insert(*page->order(seed));
    // Ten seeds must give at least four different orders; a shuffle that ignored its seed would
    // give one.
    EXPECT_GT(orders.size(), 3u);
    uint32_t listed = org->visit_firstpage([](const org_row_info&) { return true; });
    // Seven rows are listed on the first page, but row 40 has no organisation, so the callback
    // runs six times.
    EXPECT_EQ(listed, 6u);  // the missing organisation is skipped

    citywriter::org_model empty;
    empty.orgs.resize(2);
    auto none = org_test::org_city(geo, empty);
    auto* p = none->tables().get<tbl_org_firstpage>();
    ASSERT_NE(p, nullptr);
    // With nothing on the first page order gives a null pointer, not an empty vector, so it has to
    // be tested before it is dereferenced. visit_firstpage copes with this itself and reports 0.
    EXPECT_EQ(p->order(), nullptr);
    EXPECT_EQ(none->tables().get<tbl_org>()->visit_firstpage([](auto&) { return true; }), 0u);
}

}  // namespace
