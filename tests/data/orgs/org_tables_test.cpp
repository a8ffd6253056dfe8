// Organisations, branches and phones on the hand-made city: the card scans,
// the name search, the listing record and the indexes keyed to organisations.
#include <gtest/gtest.h>

#include "data/org_indexes.h"
#include "data/tbl_fil.h"
#include "data/tbl_org.h"
#include "org_city.h"
#include "org_fixture.h"
#include "org_search_oracle.h"

namespace {

using namespace NorvData;

// Runs the organisation, branch and phone tables of one city file and compares their answers with
// the model that file was built from. SetUp builds the geography, the directory model and the city
// again for each test, then takes raw table pointers out of city_, which stays alive for the whole
// test. Row numbers start at 1, so row r is dir_.orgs[r - 1], and 0 or a number past the end
// stands for no row. The listing test works out its expectations from the model and the oracle;
// the other tests use literal values of the fixture.
class OrgTables : public ::testing::Test {
protected:
    void SetUp() override {
        geo_ = org_fixture::geography();
        dir_ = org_fixture::directory();
        city_ = org_test::fixture_city();
        org_ = city_->tables().get<tbl_org>();
        fil_ = city_->tables().get<tbl_fil>();
        ASSERT_NE(org_, nullptr);
        ASSERT_NE(fil_, nullptr);
    }
    // Gathers what visit_row reports for one row. The name is held by pointer, so its text is
    // saved in names_ and the copied pointer is nulled, which keeps tests from reading it after
    // the callback has returned. names_ grows with each call and is not cleared here.
    std::vector<org_row_info> listing(uint32_t row) {
        std::vector<org_row_info> out;
        org_->visit_row(
            [&](const org_row_info& info) {
                out.push_back(info);
                out.back().name = nullptr;
                // The text comes from info, not from the copy whose pointer was just nulled. A
                // null name is stored as an empty string, so names_ gains one entry per record.
                names_.push_back(info.name ? info.name : u"");
                return true;
            },
            row);
        return out;
    }
    citywriter::city_model geo_;
    citywriter::org_model dir_;
    std::unique_ptr<data_test::city_file> city_;
    tbl_org* org_ = nullptr;
    tbl_fil* fil_ = nullptr;
    std::vector<std::u16string> names_;
};

TEST_F(OrgTables, ListingRecordOfEveryOrganisation) {
    ASSERT_EQ(org_->size(), dir_.orgs.size());
    for (uint32_t row = 1; row <= dir_.orgs.size(); ++row) {
        // Without this, names_[0] would still be the name of row 1 in later rounds.
        names_.clear();
        auto got = listing(row);
        ASSERT_EQ(got.size(), 1u) << row;
        const auto& o = dir_.orgs[row - 1];
        const org_row_info& info = got[0];
        EXPECT_EQ(info.row, row);
        EXPECT_EQ(names_[0], o.name);
        EXPECT_EQ(info.adv, o.adv ? 1 : 0);
        EXPECT_EQ(info.id, o.id);
        EXPECT_EQ(info.ad_level, o.ad_level);
        EXPECT_EQ(info.ad_banner, o.ad_banner);
        EXPECT_EQ(info.ad_content, org_oracle::ad_content_of(dir_, row)) << row;
        // Branch rows of this organisation, found by a full pass over the model. They come out
        // ascending, and the comparison by index below demands the same order from the table.
        std::vector<uint32_t> fils;
        for (uint32_t f = 1; f <= dir_.branches.size(); ++f)
            if (dir_.branches[f - 1].org == row) fils.push_back(f);
        // A differing count must end the test here, because the loop below indexes info.fils by
        // the length of the expected list.
        ASSERT_EQ(info.fils.size(), fils.size()) << row;
        for (std::size_t i = 0; i < fils.size(); ++i) {
            auto p = org_oracle::place_of(dir_, geo_, fils[i]);
            EXPECT_EQ(info.fils[i].row, fils[i]);
            EXPECT_EQ(info.fils[i].map_oid, p.map_oid) << fils[i];
            EXPECT_EQ(bool(info.fils[i].has_coords), p.has_coords) << fils[i];
            // Coordinates are compared only where the model has a place; otherwise has_coords
            // alone is checked.
            if (p.has_coords) {
                EXPECT_EQ(info.fils[i].x, p.x);
                EXPECT_EQ(info.fils[i].y, p.y);
            }
        }
    }
    // ad_content: 0 none, 1 article, 2 own comment, 2 a branch's comment only.
    EXPECT_EQ(listing(1)[0].ad_content, 0);
    // These literals check the rule apart from the oracle. Row 4 has the article shina.htm, row 3
    // its own comment, and row 6 a comment only on a branch, which gives the same 2 as an own
    // comment.
    EXPECT_EQ(listing(4)[0].ad_content, 1);
    EXPECT_EQ(listing(3)[0].ad_content, 2);
    EXPECT_EQ(listing(6)[0].ad_content, 2);
    // An organisation without branches has an empty branch vector.
    EXPECT_TRUE(listing(2)[0].fils.empty());
}

TEST_F(OrgTables, VisitRowOfNoRow) {
    int calls = 0;
    // The comma expression counts the call and then returns true, so the visit is never refused by
    // this callback.
    auto cb = [&](const org_row_info&) { return ++calls, true; };
    EXPECT_EQ(org_->visit_row(cb, 0), 0u);
    // The fixture has eight organisations, so 9 is the first row past the end. The next call uses
    // the largest uint32_t, where adding 1 would wrap to 0.
    EXPECT_EQ(org_->visit_row(cb, 9), 0u);
    EXPECT_EQ(org_->visit_row(cb, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(calls, 0);
    // The visited row counts even though the callback returns false. search_by_name differs: there
    // a refused row is left out of the count.
    EXPECT_EQ(org_->visit_row([](const org_row_info&) { return false; }, 1), 1u);
}

TEST_F(OrgTables, NameSearch) {
    std::vector<uint32_t> rows;
    auto collect = [&](uint32_t row, const std::u16string&) {
        rows.push_back(row);
        return true;
    };
    // Empty text matches all eight organisations, and the result equals the number of rows the
    // callback accepted.
    EXPECT_EQ(org_->search_by_name(collect, u""), 8u);
    EXPECT_EQ(rows, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    rows.clear();
    // Upper-case text finds names in other case. Row 3, Романов, shares РОМА but not the Ш, so it
    // stays out.
    EXPECT_EQ(org_->search_by_name(collect, u"РОМАШ"), 2u);
    EXPECT_EQ(rows, (std::vector<uint32_t>{1, 2}));
    // A callback that refuses the first row is not counted.
    EXPECT_EQ(org_->search_by_name([](uint32_t, const std::u16string&) { return false; }, u""), 0u);
    EXPECT_EQ(org_->search_by_name(collect, u"нет такого"), 0u);
}

TEST_F(OrgTables, CardScanNamesArticlesAndListPositions) {
    auto q = org_->new_query_cardscan();
    ASSERT_TRUE(q->seek(3));
    EXPECT_EQ(q->name(), u"Романов и сыновья");
    EXPECT_EQ(q->id(), 1003u);
    EXPECT_EQ(q->ad_comment(), u"Скидки");
    ASSERT_TRUE(q->seek(4));
    EXPECT_EQ(q->ad_level(), 3u);
    // Row 0 and the first row past the end both make seek fail, even on a scan that has just stood
    // on a valid row.
    EXPECT_FALSE(q->seek(0));
    EXPECT_FALSE(q->seek(9));
    EXPECT_EQ(org_->name_of(8), u"Pizza Napoli");
    // A row past the end gives an empty name, not an error.
    EXPECT_EQ(org_->name_of(9), u"");
    auto art = org_->article_of(4);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->ad_file, 2u);
    EXPECT_EQ(art->ad_article, u"shina.htm");
    // Null covers two cases: a row that exists but has no article, and a row that does not exist.
    EXPECT_EQ(org_->article_of(1), nullptr);
    EXPECT_EQ(org_->article_of(99), nullptr);
    auto lp = org_->new_org_listpos();
    EXPECT_EQ(lp->listpos(1), 5u);
    EXPECT_EQ(lp->listpos(8), 7u);
    // 0 means no list position, for the existing organisation 2 as well as for the absent 99, so a
    // caller cannot tell the two apart by this value.
    EXPECT_EQ(lp->listpos(2), 0u);
    EXPECT_EQ(lp->listpos(99), 0u);
}

// Three organisations cover the ways an article can be incomplete: the first has a topic but file
// 0, the second file 2 but an empty topic, the third both. Only the third yields an article.
TEST(OrgArticle, FileAndTopicAreBothNeeded) {
    auto geo = org_fixture::geography();
    citywriter::org_model m;
    m.orgs.resize(3);
    m.orgs[0].ad_file = 0;
    m.orgs[0].ad_article = u"set.htm";  // topic without a file
    m.orgs[1].ad_file = 2;              // file without a topic
    m.orgs[2].ad_file = 1;
    m.orgs[2].ad_article = u"a.htm";
    m.with_ad_level = false;
    auto city = org_test::org_city(geo, m);
    auto* org = city->tables().get<tbl_org>();
    ASSERT_NE(org, nullptr);
    EXPECT_EQ(org->article_of(1), nullptr);
    EXPECT_EQ(org->article_of(2), nullptr);
    EXPECT_NE(org->article_of(3), nullptr);
    // Without "ad_level" every organisation is listed with level 0.
    for (uint32_t r = 1; r <= 3; ++r)
        org->visit_row(
            [](const org_row_info& i) {
                EXPECT_EQ(i.ad_level, 0u);
                return true;
            },
            r);
    // This scan has not been placed on a row by seek, and it still answers 0 when the column is
    // absent.
    EXPECT_EQ(org->new_query_cardscan()->ad_level(), 0u);
}

TEST_F(OrgTables, BranchQueries) {
    auto q = fil_->new_query_org();
    EXPECT_EQ(q->org_of_row(4), 3u);
    // Branch rows run from 1 to 10, so 0 and 11 lie just outside and give organisation 0.
    EXPECT_EQ(q->org_of_row(0), 0u);
    EXPECT_EQ(q->org_of_row(11), 0u);
    EXPECT_EQ(q->first_of(3), 3u);
    // The length belongs to the run found by the first_of call before it, so the order of the two
    // calls matters. Organisation 3 owns branches 3 and 4: first 3, length 2.
    EXPECT_EQ(q->run_length(), 2u);
    EXPECT_EQ(q->first_of(2), 0u);  // no branches
    EXPECT_EQ(fil_->org_of(10), 8u);

    auto base = fil_->new_query_basecardscan();
    // The answer covers the branches of the organisation sought: 6 has a branch with a comment, 1
    // has none. Organisation 2 has no branches, so the seek itself fails.
    ASSERT_TRUE(base->seek_org(6));
    EXPECT_TRUE(base->has_ad_comment());
    ASSERT_TRUE(base->seek_org(1));
    EXPECT_FALSE(base->has_ad_comment());
    EXPECT_FALSE(base->seek_org(2));

    auto card = fil_->new_query_cardscan();
    // seek_org stands on the first branch of the organisation and next steps through the rest:
    // rows 1 and 2 here, then false.
    ASSERT_TRUE(card->seek_org(1));
    EXPECT_EQ(card->row(), 1u);
    EXPECT_EQ(card->http(), u"http://romashka.example");
    EXPECT_EQ(card->map_oid(), 101u);
    EXPECT_TRUE(card->has_coords());
    EXPECT_EQ(card->x(), 10);
    ASSERT_EQ(card->addresses().size(), 1u);
    ASSERT_TRUE(card->next());
    EXPECT_EQ(card->row(), 2u);
    EXPECT_EQ(card->mailto(), u"info@romashka.ru");
    // Branch 2 has two addresses, and the map object and coordinates of the card follow the first
    // one in the list.
    ASSERT_EQ(card->addresses().size(), 2u);
    EXPECT_EQ(card->addresses()[0].address_id, 3u);
    EXPECT_EQ(card->map_oid(), 0u);  // the first address has no map object
    EXPECT_FALSE(card->has_coords());
    EXPECT_FALSE(card->next());
    ASSERT_TRUE(card->seek_fil(5));
    EXPECT_EQ(card->ad_comment(), u"У входа");
    EXPECT_EQ(card->map_oid(), 104u);
    EXPECT_FALSE(card->next());  // after seek_fil there is no next
    EXPECT_FALSE(card->seek_fil(11));
    EXPECT_FALSE(card->seek_org(7));
}

TEST_F(OrgTables, PhonesAndFaxes) {
    auto* phones = city_->tables().get<tbl_fil_phone>();
    ASSERT_NE(phones, nullptr);
    auto q = phones->new_query_cardscan();
    // Telephones and faxes share one table and are told apart by type. Branch 1 has one of each,
    // and next ends with the branch.
    ASSERT_TRUE(q->seek_fil(1));
    EXPECT_EQ(q->phone(), u"9123456");
    EXPECT_EQ(q->type(), 0u);
    EXPECT_EQ(q->comment(), u"круглосуточно");
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->type(), 1u);  // a fax
    EXPECT_EQ(q->comment(), u"факс");
    EXPECT_FALSE(q->next());
    ASSERT_TRUE(q->seek_fil(7));
    EXPECT_EQ(q->type(), 2u);  // any other value is a telephone
    EXPECT_FALSE(q->seek_fil(5));
}

TEST_F(OrgTables, IndexesKeyedToOrganisations) {
    auto* ids = city_->tables().get<idx_id_to_org>();
    auto* maps = city_->tables().get<idx_map_to_org>();
    auto* rubs = city_->tables().get<idx_rub_to_org>();
    // Checked before use because the lines below dereference all three pointers.
    ASSERT_TRUE(ids && maps && rubs);
    // The key is the organisation's id, while the value is its row: id 1003 leads to row 3.
    EXPECT_EQ(*ids->find_all(1003), (std::vector<uint32_t>{3}));
    EXPECT_EQ(maps->count(101), 2u);  // Ромашка and Автоцентр
    EXPECT_EQ(maps->count(999), 0u);
    EXPECT_EQ(*rubs->find_all(1), (std::vector<uint32_t>{4, 5, 7}));
}

}  // namespace
