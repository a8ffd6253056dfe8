// The rubric tree: walks, searches, keywords, logo layers and the links of
// organisations and branches, on the hand-made city.
#include <gtest/gtest.h>

#include "data/rubric_tables.h"
#include "org_city.h"
#include "org_fixture.h"

namespace {

using namespace NorvData;

// Checks the three-level rubric tree by walking it through callbacks, and the tables that link
// rubrics to keywords, logo layers, organisations and branches. The tree helper turns a callback
// walk into a vector of tree_hit, so a test compares a whole result at once, order included. Most
// tests share the fixture's city; two build a small model of their own for a level-2 rubric
// without children and for a missing logo column. Rubric numbers start at 1, and 0 stands for
// none.
struct tree_hit {
    uint32_t r1, r2, r3;
    std::vector<std::u16string> keywords;
    int32_t kind;
    // Compares the three numbers, the keyword list and the kind together, so a vector comparison
    // fails if one of them differs.
    bool operator==(const tree_hit&) const = default;
};

// Collects the hits in the order for_each_tree reports them. The three rubric names are dropped,
// since the numbers already identify the rubric, and the callback returns true throughout so that
// the walk runs to its end.
std::vector<tree_hit> tree(const tbl_rub3& t, const std::u16string& text, bool keywords) {
    std::vector<tree_hit> out;
    t.for_each_tree(
        [&](uint32_t r1, const std::u16string&, uint32_t r2, const std::u16string&, uint32_t r3,
            const std::u16string&, const std::vector<std::u16string>& k, rub_match kind) {
            out.push_back({r1, r2, r3, k, kind});
            return true;
        },
        text, keywords);
    return out;
}

citywriter::city_model org_test_geo() {
    return org_fixture::geography();
}

class Rubrics : public ::testing::Test {
protected:
    void SetUp() override {
        city_ = org_test::fixture_city();
        rub3_ = city_->tables().get<tbl_rub3>();
        // Stops the test before its body runs, which would dereference the pointer.
        ASSERT_NE(rub3_, nullptr);
    }
    std::unique_ptr<data_test::city_file> city_;
    tbl_rub3* rub3_ = nullptr;
};

TEST_F(Rubrics, TreeWithoutTextReportsEveryRubricOnce) {
    // With empty text nothing has been matched, so the kind is 0, and the keyword lists stay empty
    // because keywords are off.
    EXPECT_EQ(tree(*rub3_, u"", false),
              (std::vector<tree_hit>{
                  {1, 1, 1, {}, 0}, {1, 1, 2, {}, 0}, {1, 2, 3, {}, 0}, {2, 3, 4, {}, 0}}));
    // With keywords on, every rubric carries all its keywords.
    EXPECT_EQ(tree(*rub3_, u"", true), (std::vector<tree_hit>{{1, 1, 1, {u"шины", u"колёса"}, 0},
                                                              {1, 1, 2, {u"мойка"}, 0},
                                                              {1, 2, 3, {}, 0},
                                                              {2, 3, 4, {u"пицца", u"pizza"}, 0}}));
}

// The kind tells where the text was found: 2 in the level-2 name, 3 in the level-3 name, 4 in a
// keyword alone. A name match outranks a keyword match, and the list holds only the keywords that
// contain the text, so ПИЦЦ lists пицца but not pizza.
TEST_F(Rubrics, TreeMatchKinds) {
    // Only a level-2 name: every child with kind 2.
    EXPECT_EQ(tree(*rub3_, u"автосерв", true),
              (std::vector<tree_hit>{{1, 1, 1, {}, 2}, {1, 1, 2, {}, 2}}));
    // A level-3 name and one of its keywords: kind 3 with the keyword listed.
    EXPECT_EQ(tree(*rub3_, u"ПИЦЦ", true), (std::vector<tree_hit>{{2, 3, 4, {u"пицца"}, 3}}));
    // A keyword only.
    EXPECT_EQ(tree(*rub3_, u"колёс", true), (std::vector<tree_hit>{{1, 1, 1, {u"колёса"}, 4}}));
    // Keywords off: the keyword match is gone.
    EXPECT_TRUE(tree(*rub3_, u"колёс", false).empty());
    int calls = 0;
    // A refused rubric still counts, so stopping at the first one gives 1.
    EXPECT_EQ(rub3_->for_each_tree([&](auto...) { return ++calls, false; }, u"", false), 1u);
}

TEST_F(Rubrics, WalksOfLevelOneAndTwo) {
    std::vector<std::pair<uint32_t, uint32_t>> in1;
    // Level-1 rubric 1 holds level-2 rubrics 1 and 2, with children 1, 2 and 3. Rubric 4 lies
    // under level-1 rubric 2 and must not appear.
    uint32_t n = rub3_->for_each_in_rub1(
        [&](uint32_t r2, const std::u16string&, uint32_t r3, const std::u16string&) {
            in1.push_back({r2, r3});
            return true;
        },
        1);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(in1, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 2}, {2, 3}}));
    // An unknown level-1 number walks nothing and gives 0.
    EXPECT_EQ(rub3_->for_each_in_rub1([](auto...) { return true; }, 7), 0u);
    std::vector<uint32_t> of2;
    EXPECT_EQ(rub3_->for_each_of_rub2(
                  [&](uint32_t r3, const std::u16string&) {
                      of2.push_back(r3);
                      return true;
                  },
                  1),
              2u);
    EXPECT_EQ(of2, (std::vector<uint32_t>{1, 2}));
    // Rubric 1 has two children, but the callback refuses the first, which is counted, and the
    // walk ends.
    EXPECT_EQ(rub3_->for_each_of_rub2([](auto...) { return false; }, 1), 1u);
    EXPECT_EQ(rub3_->name(4), u" Пиццерии");  // a featured rubric keeps its leading space
}

TEST(RubricWalk, LevelTwoWithoutChildrenIsPassedOver) {
    citywriter::org_model m;
    m.rub1 = {u"A", u"B", u"C"};  // "C" has no level-2 rubric
    // Level 1 "A": rub2 1 (no children), 2 (child 1), 3 (no children), 4 (child 2).
    m.rub2 = {{u"a1", 1}, {u"a2", 1}, {u"a3", 1}, {u"a4", 1}, {u"b1", 2}};
    // The first number is the level-2 parent. Level-2 rows are numbered across the whole table, so
    // b1 is row 5 although it is the first one under B.
    m.rub3 = {{u"x", 2, 0, {}}, {u"y", 4, 0, {}}, {u"z", 5, 0, {}}};
    auto city = org_test::org_city(org_test_geo(), m);
    const tbl_rub3* t = city->tables().get<tbl_rub3>();
    ASSERT_NE(t, nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    t->for_each_in_rub1(
        [&](uint32_t r2, const std::u16string&, uint32_t r3, const std::u16string&) {
            got.push_back({r2, r3});
            return true;
        },
        1);
    // An empty level-2 rubric must be skipped without ending the walk: 1 gives nothing, 2 gives
    // child 1, 3 gives nothing, 4 gives child 2.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 1}, {4, 2}}));
    EXPECT_EQ(t->for_each_in_rub1([](auto...) { return true; }, 3), 0u);
    // B starts at level-2 row 5, so the walk must find z without picking up children of A.
    EXPECT_EQ(t->for_each_in_rub1([](auto...) { return true; }, 2), 1u);
}

TEST_F(Rubrics, ParentQueriesAndLinks) {
    auto q2 = rub3_->new_query_rub2();
    EXPECT_EQ(q2->parent_of_row(3), 2u);
    EXPECT_EQ(q2->parent_of_row(9), 0u);
    EXPECT_EQ(q2->first_of(1), 1u);
    // Refers to the preceding first_of: level-2 rubric 1 owns rows 1 and 2. After first_of(3) the
    // same call gives 1, for row 4 alone.
    EXPECT_EQ(q2->run_length(), 2u);
    EXPECT_EQ(q2->first_of(3), 4u);
    EXPECT_EQ(q2->run_length(), 1u);
    EXPECT_EQ(q2->first_of(9), 0u);
    EXPECT_EQ(rub3_->logo_layer_of(2), 3u);
    EXPECT_EQ(rub3_->logo_layer_of(4), 7u);
    // 0 is the answer both for a rubric without a layer and for a rubric that does not exist.
    EXPECT_EQ(rub3_->logo_layer_of(1), 0u);
    EXPECT_EQ(rub3_->logo_layer_of(99), 0u);
    const auto* org_rub = city_->tables().get<tbl_org_rub>();
    ASSERT_NE(org_rub, nullptr);
    auto q = org_rub->new_query();
    ASSERT_TRUE(q->seek(5));  // Автоцентр: rubric 3
    EXPECT_EQ(q->rub(), 3u);
    // The organisation has a single rubric link, so next ends at once instead of running on into
    // the links of another organisation.
    EXPECT_FALSE(q->next());
    EXPECT_FALSE(q->seek(1));  // no rubric
    const auto* fil_rub = city_->tables().get<tbl_fil_rub>();
    ASSERT_NE(fil_rub, nullptr);
    auto f = fil_rub->new_query();
    ASSERT_TRUE(f->seek(8));
    EXPECT_EQ(f->rub(), 1u);
    EXPECT_FALSE(f->seek(7));
}

TEST_F(Rubrics, KeywordSearch) {
    const auto* kw = city_->tables().get<tbl_rub3_keyword>();
    ASSERT_NE(kw, nullptr);
    // The callback receives the level-3 rubric that owns the keyword. PIZ finds pizza regardless
    // of case, while пицца of the same rubric does not match.
    std::vector<std::pair<uint32_t, std::u16string>> got;
    kw->search(
        [&](uint32_t r, const std::u16string& k) {
            got.push_back({r, k});
            return true;
        },
        u"PIZ");
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, std::u16string>>{{4, u"pizza"}}));
    // Empty text matches, and the refused first keyword is counted before the search stops.
    EXPECT_EQ(kw->search([](auto...) { return false; }, u""), 1u);
}

TEST(RubricTables, WithoutLogoLayerColumn) {
    citywriter::org_model m;
    m.rub1 = {u"A"};
    m.rub2 = {{u"a", 1}};
    // The layers 5 and 6 are deliberately not zero, so the zeros expected below can come only from
    // the absent column.
    m.rub3 = {{u"x", 1, 5, {}}, {u"y", 1, 6, {}}};
    m.with_logo_layer = false;
    auto city = org_test::org_city(org_test_geo(), m);
    const tbl_rub3* t = city->tables().get<tbl_rub3>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->logo_layer_of(1), 0u);
    EXPECT_EQ(t->logo_layer_of(2), 0u);
}

}  // namespace
