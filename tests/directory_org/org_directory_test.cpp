// The organisation directory on a small city: the three roads of its search
// and UsedAll, the cap of 2,000 cards, row filters, the cards in their four
// forms (golden files, through norv-inspect card as other programs read
// them), the escaping of data in the cards, and the card links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/std_directory.h"
#include "data/org_search.h"
#include "data/tbl_org.h"
#include "directory/criteria_set.h"
#include "directory/directory_context.h"
#include "directory/directory_org.h"
#include "directory/directory_page.h"
#include "directory/org_callout_tab.h"
#include "mapview/callouts/callout.h"
#include "mapview/objects/callout_object.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/com/variant_t.h"
#include "tests/directory_org/org_city.h"
#include "tests/support/inspect_tool.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/utf8.h"

namespace {

using NorvDirectory::CardMode;

// Stands in for the city window: requests from the directory and its cards are written to plain
// vectors and counters that a test compares afterwards. The message loop, directory collection and
// criteria view are null, so the code under test has to work without them.
struct org_context : NorvDirectory::DirectoryCityContext {
    NorvData::base_file* GetBaseFile() override { return file; }
    message_pump* GetMessageLoop() override { return nullptr; }
    NorvPaintManager& GetPaintManager() override { return theme; }
    bool HasRouterData() override { return false; }
    NorvDirectory::DirectoryCollection* GetDirectoryCollection() override { return nullptr; }
    NorvDirectory::NorvCriteriaView* GetCriteriaView() override { return nullptr; }
    void ShowRubricLayer(uint32_t r) override { rubric_layers.push_back(r); }
    // Each request becomes one string in call order, such as "map 101" or "article 1", so a single
    // comparison checks the kind, the argument and the sequence.
    void ShowBuildingOnMap(uint32_t b) override { actions.push_back(u"map " + num(b)); }
    void OpenWebSite(const std::u16string& s) override { actions.push_back(u"web " + s); }
    void OpenMailTo(const std::u16string& s) override { actions.push_back(u"mail " + s); }
    void OpenOrgArticle(uint32_t org) override { actions.push_back(u"article " + num(org)); }
    void SearchByRubric(uint32_t r, const std::u16string& d) override {
        actions.push_back(u"rubric " + num(r) + u" " + d);
    }
    // Blocks are kept in the order they are registered; tests pick them by index.
    void RegisterBuildingBlock(NorvCore::IMapInfoLayerBlock* block) override {
        blocks.emplace_back(block);
    }
    void RedrawMap() override { ++redraws; }
    // Written as "use:id", for example "0:502". The id is the one stored with the organisation
    // (502), not its row (2).
    void CountOrgUse(OrgUse use, uint32_t id) override {
        uses.push_back(std::to_string(int(use)) + ":" + std::to_string(id));
    }
    bool GetAdArticleAutoOpenMark() override { return mark; }
    void SetAdArticleAutoOpenMark(bool on) override { mark = on; }
    static std::u16string num(uint32_t n) { return unicore::from_utf8(std::to_string(n)); }

    NorvPaintManager theme;
    // Borrowed from the test's city; it has to be set before a directory is created on this
    // context.
    NorvData::base_file* file = nullptr;
    std::vector<uint32_t> rubric_layers;
    std::vector<std::u16string> actions;
    std::vector<NorvCore::IMapInfoLayerBlockPtr> blocks;
    bool mark = false;
    int redraws = 0;
    std::vector<std::string> uses;
};

// A filler that writes down what a block marks: "<block> +id" / "-id".
struct recording_filler : com_object<recording_filler, NorvCore::IMapInfoLayerFiller> {
    // The log is borrowed and may be shared by several fillers, so that the order of marks across
    // two blocks can be read from one list.
    recording_filler(std::vector<std::string>* log, std::string name)
        : log_(log), name_(std::move(name)) {}
    HRESULT AddByID(int32_t id) override { return note("+", id); }
    // Marks are expected by id. A call by feature is refused and leaves nothing in the log.
    HRESULT AddByFeature(NorvCore::IFeature*) override { return E_NOTIMPL; }
    HRESULT RemoveByID(int32_t id) override { return note("-", id); }
    HRESULT RemoveByFeature(NorvCore::IFeature*) override { return E_NOTIMPL; }
    HRESULT RemoveAll() override { return E_NOTIMPL; }
    // The entry is the filler's name, a space, the sign and the id, so filler "adv" adding 101
    // gives "adv +101".
    HRESULT note(const char* what, int32_t id) {
        log_->push_back(name_ + " " + what + std::to_string(id));
        return S_OK;
    }
    std::vector<std::string>* log_;
    std::string name_;
};

// The HTML cell a card is attached to, without a view.
struct bare_cell : com_object<bare_cell, NorvCore::IDirectoryViewCell,
                              NorvCore::IDirectoryHTMLViewCell> {
    HRESULT CalcHeight(HDC, int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT Draw(HDC, NorvCore::IDevRect*) override { return E_NOTIMPL; }
    HRESULT OnSetCursor(NorvCore::IDevPoint*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT OnClick(NorvCore::IDevPoint*) override { return E_NOTIMPL; }
    HRESULT FillContextMenu(NorvCore::IDevPoint*, NorvCore::IMenu*) override { return E_NOTIMPL; }
    HRESULT get_Controller(NorvCore::IDirectoryViewCellController**) override { return E_NOTIMPL; }
    HRESULT putref_Controller(NorvCore::IDirectoryViewCellController*) override {
        return E_NOTIMPL;
    }
    // Answers that there is no view, with a null pointer and S_FALSE rather than an error, so a
    // card can be attached to a cell that stands alone.
    HRESULT get_View(NorvCore::IDirectoryView** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT putref_View(NorvCore::IDirectoryView*) override { return E_NOTIMPL; }
    HRESULT HitTest(NorvCore::IDevPoint*, NorvCore::IHitTestFill*, VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT Update() override {
        ++updates;
        return S_OK;
    }
    HRESULT GetParentElementID(BSTR, BSTR*) override { return E_NOTIMPL; }
    int updates = 0;
};

using criteria_list = std::vector<std::pair<const char16_t*, _variant_t>>;

// Builds the set a search takes from key and value pairs. A criterion that is refused fails the
// test but does not stop it, and the remaining ones are still added.
NorvCore::ICriteriaSetPtr make_set(const criteria_list& items) {
    NorvCore::ICriteriaSetPtr set = NorvUtil::CreateCriteriaSet();
    for (const auto& [key, value] : items)
        EXPECT_TRUE(SUCCEEDED(set->put_Criterion(_bstr_t(key).raw(), value)));
    return set;
}

// Row numbers go into criteria as unsigned 32-bit variants. The cast only carries the bits to the
// constructor; the VT_UI4 tag decides how they are read.
_variant_t u(uint32_t v) { return _variant_t(int32_t(v), VT_UI4); }

// "null" for no cursor, else "card ORG BRANCH,BRANCH;" per card.
std::string search(NorvCore::IDirectory* directory, NorvCore::ICriteriaSet* set) {
    // Runs one search and turns its answer into a string, walking the cursor to its end. A card is
    // written as its organisation row, a colon and its branch rows, so organisation 2 with its
    // three branches reads "2:2,3,4;". A cursor that yields no card gives an empty string, which
    // is a different answer from "null".
    Private::IDirectoryInternalPtr internal(directory);
    NorvCore::IDirectorySearchCursorPtr cursor;
    HRESULT hr = internal->Search(set, &cursor);
    if (FAILED(hr)) return "error";
    if (!cursor) return "null";
    std::string out;
    for (;;) {
        NorvCore::IDirectoryViewCellControllerPtr card;
        // Either a result other than S_OK or an empty card ends the walk, so the loop does not
        // depend on which of the two the cursor uses.
        if (cursor->Next(&card) != S_OK || !card) break;
        out += std::to_string(NorvDirectory::OrgCardRow(card)) + ":";
        // Empty for the first branch and a comma afterwards, which leaves no trailing comma.
        std::string sep;
        for (uint32_t b : NorvDirectory::OrgCardBranches(card)) {
            out += sep + std::to_string(b);
            sep = ",";
        }
        out += ";";
    }
    return out;
}

// Gives each test its own freshly written city, a recording context and a directory over them.
// Tests can therefore add filters, attach cards and read the context's logs without affecting one
// another.
class OrgDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        // The context must know the file before the directory is created, since the directory
        // receives both.
        context.file = &city.base();
        directory = NorvDirectory::CreateDirectoryOrg(&context, &city.base());
    }
    // Returns the first card of a search and drops the rest. The card goes on being used after its
    // set and cursor are gone. A search without a cursor fails the test and returns an empty
    // pointer, as does one without cards, though without a failure of its own.
    NorvCore::IDirectoryViewCellControllerPtr first_card(const criteria_list& items) {
        Private::IDirectoryInternalPtr internal(directory);
        NorvCore::IDirectorySearchCursorPtr cursor;
        EXPECT_EQ(internal->Search(make_set(items), &cursor), S_OK);
        NorvCore::IDirectoryViewCellControllerPtr card;
        if (cursor) cursor->Next(&card);
        return card;
    }
    // Members are destroyed in reverse order, so the directory is released before the context and
    // the file it was created with. Keep this order when adding members.
    org_test::org_city city;
    org_context context;
    NorvCore::IDirectoryPtr directory;
};

// Runs a table of criteria sets through one directory and compares the cards as strings. The three
// roads are the start list, a single organisation and the query by name, rubric, address or mail;
// mixing the first two with a name gives no answer.
TEST_F(OrgDirectory, ThreeRoadsAndUsedAll) {
    struct row {
        const char* what;
        criteria_list criteria;
        const char* expected;
    };
    // An address search shows just the branches found there: address 3 holds branch 4, hence
    // "2:4;". A name search shows the organisation with its branches, hence "2:2,3,4;". The start
    // list follows the list positions, 20 before 10, which puts organisation 1 ahead of 3.
    const row table[] = {
        {"empty set", {}, "null"},
        {"start list", {{u"norv_initial", _variant_t(true)}}, "1:1;3:5;"},
        {"start list off", {{u"norv_initial", _variant_t(false)}}, "null"},
        {"start list and a name",
         {{u"norv_initial", _variant_t(true)}, {u"norv_name", _variant_t(u"Коф")}},
         "null"},
        {"one organisation", {{u"norv_org_idx", u(2)}}, "2:2,3,4;"},
        {"organisation 0", {{u"norv_org_idx", u(0)}}, "null"},
        {"organisation and a name",
         {{u"norv_org_idx", u(2)}, {u"norv_name", _variant_t(u"Коф")}},
         "null"},
        {"name of one character", {{u"norv_name", _variant_t(u"К")}}, "null"},
        {"name of two characters", {{u"norv_name", _variant_t(u"Ко")}}, "1:1;2:2,3,4;3:5;"},
        {"rubric", {{u"norv_rub:idx", u(1)}}, "1:1;"},
        {"rubric 0", {{u"norv_rub:idx", u(0)}}, "null"},
        {"address element", {{u"norv_addr:idx", u(3)}}, "2:4;"},
        {"address element wins over the street",
         {{u"norv_addr:idx", u(3)}, {u"norv_addr:street:idx", u(1)}},
         "2:4;"},
        {"street with an unread address key",
         {{u"norv_addr:street:idx", u(2)}, {u"norv_addr:mapidx", u(101)}},
         "null"},
        {"a key nobody reads", {{u"acme_key", _variant_t(u"x")}}, "null"},
        {"mail of two characters", {{u"norv_eaddr", _variant_t(u"cup")}}, "3:5;"},
    };
    for (const row& r : table)
        EXPECT_EQ(search(directory, make_set(r.criteria)), r.expected) << r.what;
    // Of the whole table just the search for rubric 1 asked for a layer on the map; the one for
    // rubric 0 did not.
    EXPECT_EQ(context.rubric_layers, std::vector<uint32_t>{1});
    // A value that cannot be unsigned fails the search, which reports it.
    EXPECT_EQ(search(directory, make_set({{u"norv_org_idx", _variant_t(int32_t(-1), VT_INT)}})),
              "error");
}

TEST_F(OrgDirectory, RowFiltersHideBranchesAndCards) {
    // Refuses organisation 1 as a whole, and branches 3 and 5 one by one. Branch 5 is the sole
    // branch of organisation 3, which is how a card can lose its last branch without its
    // organisation being refused.
    struct hide : NorvDirectory::OrgRowFilter {
        bool AcceptOrg(uint32_t org) override { return org != 1; }
        bool AcceptBranch(uint32_t fil) override { return fil != 3 && fil != 5; }
    };
    // Filters sit in the directory's shared state, so this one applies to both searches below
    // without being passed to them.
    NorvDirectory::GetOrgDirectoryState(directory)->filters.push_back(std::make_shared<hide>());
    // Branch 3 drops out from the middle of the list while the card itself stays.
    EXPECT_EQ(search(directory, make_set({{u"norv_org_idx", u(2)}})), "2:2,4;");
    // Organisation 1 is refused, organisation 3 keeps no branch: no cards.
    EXPECT_EQ(search(directory, make_set({{u"norv_initial", _variant_t(true)}})), "");
}

TEST(OrgDirectoryCap, AtMost2000CardsInQueryOrder) {
    // One hundred more than the cap. The search text "Кафе " with its space matches the added
    // organisations and none of the first three, so the results start at row 4.
    org_test::org_city city(2100);
    org_context context;
    context.file = &city.base();
    NorvCore::IDirectoryPtr directory = NorvDirectory::CreateDirectoryOrg(&context, &city.base());
    std::string found = search(directory, make_set({{u"norv_name", _variant_t(u"Кафе ")}}));
    // The query's own order, cut at 2000.
    auto query = city.base().tables().get<NorvData::tbl_org>()->new_list_by_params();
    // The same text as in the search above, run directly on the table; it shows which rows come
    // first when nothing limits them.
    query->set_name(u"Кафе ");
    std::string expected;
    size_t n = 0;
    query->execute([&](const NorvData::org_row_info& info) {
        // These organisations have one branch each, so the first is the whole list. at() throws if
        // a row came without any.
        expected += std::to_string(info.row) + ":" + std::to_string(info.fils.at(0).row) + ";";
        // The row is recorded before the count is checked: the 2000th is still added, and the
        // false returned with it ends the query.
        return ++n < 2000;
    });
    // Proves that the query itself had at least 2000 rows, so the equal strings below show the cap
    // at work and not a short result.
    EXPECT_EQ(n, 2000u);
    EXPECT_EQ(found, expected);
}

// ---- the cards ------------------------------------------------------------------------------

std::string golden(const std::string& name) {
    // The source directory comes from the environment because tests run elsewhere. If it is unset
    // the path starts at the root, the file is not found and the check below reports that path.
    const char* src = std::getenv("NORV_SOURCE_DIR");
    std::string path = std::string(src ? src : "") + "/tests/directory_org/golden/" + name;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // The content was read through the buffer, so the stream's own state still tells whether the
    // file was opened. A missing file has its fail bit set and fails here; the caller then gets an
    // empty string.
    EXPECT_TRUE(in.good() || in.eof()) << path;
    return s.str();
}

// Renders cards with the inspector and compares its whole output with the stored files.
// Organisation 1 goes through the four modes expanded, two modes collapsed and one with
// highlighting; the other two cover what it lacks, such as several branches and a comment.
TEST(OrgCardGolden, FourModesThroughTheInspector) {
    org_test::org_city city;
    struct row {
        int org;
        const char* args;
        const char* file;
    };
    // The number is the organisation's row. Mode 4 gives plain text, so its expected files end in
    // .txt.
    const row table[] = {
        {1, "--mode 1 --expanded", "org1_mode1.html"},
        {1, "--mode 2 --expanded", "org1_mode2.html"},
        {1, "--mode 3 --expanded", "org1_mode3.html"},
        {1, "--mode 4 --expanded", "org1_mode4.txt"},
        {1, "--mode 1", "org1_collapsed.html"},
        {1, "--mode 4", "org1_collapsed.txt"},
        {1, "--mode 2 --expanded --highlight", "org1_mode2_highlight.html"},
        {2, "--mode 1 --expanded", "org2_mode1.html"},
        {2, "--mode 2 --expanded", "org2_mode2.html"},
        {2, "--mode 3 --expanded", "org2_mode3.html"},
        {2, "--mode 4 --expanded", "org2_mode4.txt"},
        {3, "--mode 1 --expanded", "org3_mode1.html"},
        {3, "--mode 3 --expanded", "org3_mode3.html"},
    };
    for (const row& r : table) {
        // The tool is given the path of the city file and reads the data from there, while this
        // test still has the same file open.
        norv_test::tool_result t = norv_test::run_inspect(
            "card " + city.path() + " " + std::to_string(r.org) + " " + r.args);
        EXPECT_EQ(t.status, 0) << r.file << t.out;
        std::string expected = golden(r.file);
        // Compared byte for byte. The expected file is read in binary mode, so its line ends count
        // as well.
        EXPECT_EQ(t.out, expected) << r.file;
        if (t.out != expected) {
            // What the card gave, beside the other artefacts, to compare.
            std::filesystem::create_directories("test-artefacts/directory_org");
            // The directory is created first because opening a stream does not create one. The
            // path is relative, so the output lands below the working directory under the same
            // name as the expected file.
            std::ofstream("test-artefacts/directory_org/" + std::string(r.file), std::ios::binary)
                << t.out;
        }
    }
}

// Follows values with special characters from the stored data into the HTML of a card: a name, a
// site address used both as attribute and as text, and a rubric name inside a tool tip.
TEST_F(OrgDirectory, DataIsEscapedOnceInCards) {
    NorvCore::IDirectoryViewCellControllerPtr card = first_card({{u"norv_org_idx", u(1)}});
    ASSERT_TRUE(card);
    NorvCore::IDirectoryExpandableViewCellControllerPtr(card)->Expand();
    std::string html = unicore::to_utf8(NorvDirectory::OrgCardContent(card, CardMode::Screen));
    // The name as stored, escaped once.
    EXPECT_NE(html.find("Аптека &lt;Здоровье&gt; &amp; &quot;Ко&quot; 'Плюс'</div>"),
              std::string::npos);
    // The trace of escaping twice: "<" becomes "&lt;" the first time and "&amp;lt;" the second.
    EXPECT_EQ(html.find("&amp;lt;"), std::string::npos);
    // The site cannot leave its attribute nor the text.
    EXPECT_NE(html.find("href=\"norv_wb:a.ru/?q=&quot;x&quot;&gt;y\""), std::string::npos);
    // The same address as the visible text of the link, where it is escaped as well.
    EXPECT_NE(html.find("&nbsp;a.ru/?q=&quot;x&quot;&gt;y</nobr>"), std::string::npos);
    // An unescaped quote here would end the href attribute in the middle of the address.
    EXPECT_EQ(html.find("q=\"x"), std::string::npos);

    // A rubric name with an apostrophe in the single-quoted tool tip.
    card = first_card({{u"norv_org_idx", u(2)}});
    NorvCore::IDirectoryExpandableViewCellControllerPtr(card)->Expand();
    html = unicore::to_utf8(NorvDirectory::OrgCardContent(card, CardMode::Screen));
    // The tool tip stands in single quotes, so an apostrophe must become &#39; there, while double
    // quotes may stay as they are. In the link's text the apostrophe needs no change, and the
    // match covers both places.
    EXPECT_NE(html.find("tooltip_caption='Показать все организации рубрики \"Бар &#39;У "
                        "Ёлки&#39;\"'>Бар 'У Ёлки'</a>"),
              std::string::npos)
        << html;
}

TEST_F(OrgDirectory, StartPageCardShowsOnlyItsBannerUntilExpanded) {
    // The first card of the start list is organisation 1, the one with a banner.
    NorvCore::IDirectoryViewCellControllerPtr card =
        first_card({{u"norv_initial", _variant_t(true)}});
    ASSERT_TRUE(card);
    // The complete string is compared, not searched, so a title or text appearing beside the
    // banner would fail. The card has not been expanded at this point.
    EXPECT_EQ(NorvDirectory::OrgCardContent(card, CardMode::Screen),
              u"<div style=\"vertical-align:text-top; margin-left:5px; margin-right:5px; "
              u"margin-top:0px; margin-bottom:0px\"><img src=\"norv:banner\" "
              u"style=\"border:1px solid #c8c8c8;margin-left:5px;\"></div>");
    // In print the title stays.
    EXPECT_NE(NorvDirectory::OrgCardContent(card, CardMode::Print).find(u"Аптека"),
              std::u16string::npos);
}

// Sends link names to a card as a click in its HTML would, and checks both the result code and
// what reached the context. Malformed and unknown links come first, so that an empty action list
// proves they did nothing.
TEST_F(OrgDirectory, CardLinks) {
    NorvCore::IDirectoryViewCellControllerPtr card = first_card({{u"norv_addr:idx", u(3)}});
    ASSERT_TRUE(card);
    NorvCore::IDirectoryHTMLViewCellControllerPtr html(card);
    // Found through address 3, the card starts with just the branch located there, which leaves
    // something for the link below to add.
    EXPECT_EQ(NorvDirectory::OrgCardBranches(card), std::vector<uint32_t>{4});
    // All branches, merged as sets in ascending order (twice changes nothing).
    EXPECT_EQ(html->OnLink(_bstr_t(u"norv_allfils").raw()), S_OK);
    EXPECT_EQ(NorvDirectory::OrgCardBranches(card), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(html->OnLink(_bstr_t(u"norv_allfils").raw()), S_OK);
    EXPECT_EQ(NorvDirectory::OrgCardBranches(card), (std::vector<uint32_t>{2, 3, 4}));

    EXPECT_EQ(html->OnLink(_bstr_t(u"").raw()), E_INVALIDARG);
    // A known prefix needs a number after it. Neither nothing nor "12x" will do: the digits have
    // to reach the end of the name.
    EXPECT_EQ(html->OnLink(_bstr_t(u"norv_ar:").raw()), E_FAIL);
    EXPECT_EQ(html->OnLink(_bstr_t(u"norv_ar:12x").raw()), E_FAIL);
    // The colon belongs to the prefix, so this is an unknown link and gives S_FALSE, not the error
    // of a bad number.
    EXPECT_EQ(html->OnLink(_bstr_t(u"norv_rbx3").raw()), S_FALSE);
    EXPECT_TRUE(context.actions.empty());
    // The number in the link decides, not the card: this card belongs to organisation 2, yet the
    // article of organisation 1 is opened.
    EXPECT_EQ(html->OnLink(_bstr_t(u"norv_ar:1").raw()), S_OK);
    // 101 is the map object's number, not an address row.
    EXPECT_EQ(html->OnLink(_bstr_t(u"norv_oh:101").raw()), S_OK);
    // The link name arrives here already unescaped, and the site must be passed on with its quote
    // and angle bracket intact.
    EXPECT_EQ(html->OnLink(_bstr_t(u"norv_wb:a.ru/?q=\"x\">y").raw()), S_OK);
    EXPECT_EQ(html->OnLink(_bstr_t(u"norv_ml:info@a.ru").raw()), S_OK);
    // Only the number is in the link. The directory looks up the rubric's name and builds the
    // description with it, the apostrophe left as stored.
    EXPECT_EQ(html->OnLink(_bstr_t(u"norv_rb:3").raw()), S_OK);
    const std::vector<std::u16string> expected = {
        u"article 1",
        u"map 101",
        u"web a.ru/?q=\"x\">y",
        u"mail info@a.ru",
        u"rubric 3 <description>Показать</description><criterion>рубрику Бар 'У "
        u"Ёлки'</criterion>",
    };
    EXPECT_EQ(context.actions, expected);
}

// An empty link name stands for a click on the card itself. Organisation 1 has an article, so
// expanding it by a click has a visible second effect.
TEST_F(OrgDirectory, ClickExpandsAndOpensTheArticleOnce) {
    NorvCore::IDirectoryViewCellControllerPtr card = first_card({{u"norv_org_idx", u(1)}});
    NorvCore::IDirectoryHTMLViewCellControllerPtr html(card);
    EXPECT_EQ(html->OnClick(_bstr_t(u"").raw()), S_OK);
    // Starts as false, so a getter that wrote nothing would not pass.
    VARIANT_BOOL can = VARIANT_FALSE;
    // A card that can collapse is an expanded one; this is how the state is read from outside.
    NorvCore::IDirectoryExpandableViewCellControllerPtr(card)->get_CanCollapse(&can);
    EXPECT_EQ(can, VARIANT_TRUE);
    EXPECT_EQ(context.actions, std::vector<std::u16string>{u"article 1"});
    EXPECT_FALSE(context.mark);
    EXPECT_EQ(html->OnClick(_bstr_t(u"").raw()), S_OK);  // collapses, opens nothing
    EXPECT_EQ(context.actions.size(), 1u);
}

// The buildings of attached cards on the two blocks: a building moves to
// the advertisers' block while an advertiser's branch in it is attached,
// and leaves the map with its last branch.
TEST_F(OrgDirectory, AttachedCardsMarkTheirBuildings) {
    EXPECT_TRUE(context.blocks.empty());  // registered with the first building marked
    auto state = NorvDirectory::GetOrgDirectoryState(directory);
    // Called by hand so that the fillers can be set before the first card is attached; marks made
    // earlier would be missing from the log.
    state->RegisterBlocks();
    ASSERT_EQ(context.blocks.size(), 2u);  // the advertisers' first, then the common one
    // Both fillers write to this one list, which makes the order of a move from one block to the
    // other visible.
    std::vector<std::string> log;
    NorvCore::IMapInfoLayerFillerPtr adv(recording_filler::create<NorvCore::IMapInfoLayerFiller>(&log, "adv"), false);
    NorvCore::IMapInfoLayerFillerPtr common(
        recording_filler::create<NorvCore::IMapInfoLayerFiller>(&log, "common"), false);
    ASSERT_EQ(context.blocks[0]->SetFiller(adv), S_OK);
    ASSERT_EQ(context.blocks[1]->SetFiller(common), S_OK);
    // A block that already has a filler refuses another, even the same one.
    EXPECT_EQ(context.blocks[1]->SetFiller(common), E_INVALIDARG);

    NorvCore::IDirectoryViewCellControllerPtr coffee = first_card({{u"norv_org_idx", u(2)}});
    NorvCore::IDirectoryViewCellControllerPtr pharmacy = first_card({{u"norv_org_idx", u(1)}});
    NorvCore::IDirectoryViewCellPtr cell1(bare_cell::create<NorvCore::IDirectoryViewCell>(), false);
    NorvCore::IDirectoryViewCellPtr cell2(bare_cell::create<NorvCore::IDirectoryViewCell>(), false);
    EXPECT_EQ(coffee->OnAttach(nullptr), E_INVALIDARG);
    ASSERT_EQ(coffee->OnAttach(cell1), S_OK);  // branch 2 in 101; 3 and 4 have no building
    // An attached card refuses a second cell, the same one included, until it has been detached.
    EXPECT_EQ(coffee->OnAttach(cell1), E_FAIL);
    ASSERT_EQ(pharmacy->OnAttach(cell2), S_OK);  // the advertiser's branch 1 in 101
    // The branches come back in ascending order although branch 2 was attached first.
    EXPECT_EQ(state->GetBranchesInBuilding(101), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(state->GetBranchesInBuilding(102).empty());
    // The popup command takes the marks off until a building is marked again.
    NorvCore::ICommandStatePtr hide(state->hide_command);
    ASSERT_TRUE(hide);
    VARIANT_BOOL enabled = VARIANT_FALSE;
    hide->get_Enabled(&enabled);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    // Takes the mark for 101 off the map and redraws once. The cards stay attached; just the marks
    // go.
    EXPECT_EQ(state->hide_command->OnCommand(), S_OK);
    EXPECT_EQ(context.redraws, 1);
    hide->get_Enabled(&enabled);
    EXPECT_EQ(enabled, VARIANT_FALSE);
    // With no mark left the command still succeeds but has nothing to do, so the redraw count
    // stays at 1.
    EXPECT_EQ(state->hide_command->OnCommand(), S_OK);
    EXPECT_EQ(context.redraws, 1);
    // The advertiser goes first and leaves branch 2 in the building. That changes which block 101
    // belongs to and marks it again, even though the command had hidden it.
    pharmacy->OnDetach();
    coffee->OnDetach();
    // Read in pairs: the coffee house marks 101 and the pharmacy's arrival takes it back; the
    // advertisers' block gets it and the command removes it; the pharmacy's detaching marks it as
    // common again and the coffee house's detaching clears it. A removal comes before the matching
    // addition, so 101 is not in both blocks at once.
    EXPECT_EQ(log, (std::vector<std::string>{"common +101", "common -101", "adv +101", "adv -101",
                                             "common +101", "common -101"}));
    EXPECT_EQ(state->MarkedBuildingCount(), 0u);
    // Marked again: the command is enabled; with nothing marked it is not.
    ASSERT_EQ(coffee->OnAttach(cell1), S_OK);
    hide->get_Enabled(&enabled);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    coffee->OnDetach();
    hide->get_Enabled(&enabled);
    EXPECT_EQ(enabled, VARIANT_FALSE);
}

// Hostile data: a card says what it can, within bounds.
TEST(OrgDirectoryBadInput, HugeNamesMissingAddressesAndLongChains) {
    // Without extra organisations the hostile ones have fixed rows: 4 is the long name with branch
    // 6, and 5 is the chain with branches 7 to 10006.
    org_test::org_city city(0, true);
    org_context context;
    context.file = &city.base();
    NorvCore::IDirectoryPtr directory = NorvDirectory::CreateDirectoryOrg(&context, &city.base());
    Private::IDirectoryInternalPtr internal(directory);
    // Finds the card of one organisation row and expands it before returning it, so the checks
    // below see the long form. It returns an empty pointer when there is no card.
    auto card_of = [&](uint32_t row) {
        NorvCore::IDirectorySearchCursorPtr cursor;
        EXPECT_EQ(internal->Search(make_set({{u"norv_org_idx", u(row)}}), &cursor), S_OK);
        NorvCore::IDirectoryViewCellControllerPtr card;
        if (cursor) cursor->Next(&card);
        if (card) NorvCore::IDirectoryExpandableViewCellControllerPtr(card)->Expand();
        return card;
    };
    // A name of 64K characters is cut; the branch on a missing address and
    // rubric shows neither.
    NorvCore::IDirectoryViewCellControllerPtr big = card_of(4);
    ASSERT_TRUE(big);
    std::u16string html = NorvDirectory::OrgCardContent(big, CardMode::Screen);
    // The stored name has 65,539 characters. The bound is tied to the reader's own limit, so it
    // follows if that constant changes.
    EXPECT_LT(html.size(), 2 * NorvDirectory::OrgRowReader::kMaxText);
    // The name ends in a tag. Whether it is cut off or escaped, it must not appear as markup.
    EXPECT_EQ(html.find(u"<b>"), std::u16string::npos);
    // A missing address gives no building, so there is no link to the map; the line after it
    // checks the same for the missing rubric.
    EXPECT_EQ(html.find(u"norv_oh:"), std::u16string::npos);
    EXPECT_EQ(html.find(u"norv_rb:"), std::u16string::npos);
    EXPECT_EQ(NorvDirectory::OrgCardBranches(big), std::vector<uint32_t>{6});
    // 10,000 branches: every one listed, each one block.
    NorvCore::IDirectoryViewCellControllerPtr chain = card_of(5);
    ASSERT_TRUE(chain);
    EXPECT_EQ(NorvDirectory::OrgCardBranches(chain).size(), 10000u);
    std::u16string text = NorvDirectory::OrgCardContent(chain, CardMode::Text);
    size_t blocks = 0;
    // The pattern includes the line break, so a line of dashes is counted once although the search
    // resumes just one character further on.
    for (size_t at = text.find(u"---------------\r\n"); at != std::u16string::npos;
         at = text.find(u"---------------\r\n", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 10000u);
}

// Each card counts its organisation once shown, once opened (drawn) and
// once expanded; two cards of one organisation count it once each.
TEST_F(OrgDirectory, UsageCountsOncePerCard) {
    for (int i = 0; i < 2; ++i) {
        // A new card in each round for the same organisation. The second round counts again
        // because the count is remembered by the card and not by the organisation.
        NorvCore::IDirectoryViewCellControllerPtr card = first_card({{u"norv_org_idx", u(2)}});
        NorvCore::IDirectoryHTMLViewCellControllerPtr html(card);
        NorvCore::Private::IDirectoryViewCellControllerInternalPtr draw(card);
        ASSERT_TRUE(draw);
        // Making the content and drawing it twice stands for repeated painting, which must not add
        // to the counts.
        for (int k = 0; k < 2; ++k) {
            _bstr_t text;
            EXPECT_EQ(html->MakeContent(text.GetAddress()), S_OK);
            draw->OnBeforeDraw();
        }
        NorvCore::IDirectoryExpandableViewCellControllerPtr e(card);
        // The second Expand follows a Collapse, so it really expands the card again, and still it
        // is not counted.
        e->Expand();
        e->Collapse();
        e->Expand();
    }
    // The three uses in the order they happen: shown, drawn, expanded, with the stored id 502 of
    // organisation 2.
    const std::vector<std::string> once = {"0:502", "1:502", "2:502"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(context.uses, twice);
}

// Plug-in controllers: a filter controller reads its own criterion and adds
// a quick filter (organisation 3 skipped in the query) and a row filter
// (branch 3 hidden); a cell controller adds to every branch part.
struct plugin : com_object<plugin, NorvCore::IStdDirectoryCustomFilterController,
                           NorvCore::IStdDirectoryQuickFilter, NorvCore::IStdDirectoryDataRowFilter,
                           NorvCore::IStdDirectoryCustomController,
                           NorvCore::IStdDirectoryCellCustomController> {
    // Counts the calls to CustomizeQuery, which lets the test tell "not asked" from "asked and
    // added nothing".
    int asked = 0;
    HRESULT CustomizeQuery(NorvCore::IDirectoryCriteriaHelper* criteria,
                           NorvCore::IStdDirectoryQueryCustomize* query) override {
        ++asked;
        VARIANT_BOOL has = VARIANT_FALSE;
        criteria->get_Exists(_bstr_t(u"acme:mine").raw(), &has);
        // Without its own criterion the plug-in leaves the query alone and still reports success.
        if (!has) return S_OK;
        _variant_t v;
        criteria->get_Criterion(_bstr_t(u"acme:mine").raw(), &v);
        // The object hands itself over as the quick filter. The cast is needed to pick one
        // interface, because the class has several; the row filter is another interface of the
        // same object.
        EXPECT_EQ(query->AddFilter(static_cast<NorvCore::IStdDirectoryQuickFilter*>(this)), S_OK);
        return S_OK;
    }
    // A count of 1 skips the row and 0 lets it through. The index is the organisation's row.
    HRESULT SkipCount(int32_t index, int32_t* out) override {
        *out = index == 3 ? 1 : 0;
        return S_OK;
    }
    // Called with a data row, which may be an organisation or a branch. Both the type and the
    // index are compared, because row number 3 exists in either table and just the branch is to be
    // hidden.
    HRESULT Check(NorvCore::IDataRow* row, VARIANT_BOOL* out) override {
        _bstr_t type;
        int32_t index = 0;
        row->get_Type(type.GetAddress());
        row->get_Index(&index);
        *out = type.view() == std::u16string_view(u"norv_fil") && index == 3 ? VARIANT_FALSE
                                                                             : VARIANT_TRUE;
        return S_OK;
    }
    // Returns itself instead of creating a controller for the cell. The extra reference belongs to
    // the caller, who will release it.
    HRESULT MakeCellController(NorvCore::IStdDirectoryCellInfo*,
                               NorvCore::IStdDirectoryCellCustomController** out) override {
        *out = this;
        AddRef();
        return S_OK;
    }
    HRESULT OnAttachToView(NorvCore::IStdDirectoryCellInfo*) override { return S_OK; }
    HRESULT OnDetachFromView(NorvCore::IStdDirectoryCellInfo*) override { return S_OK; }
    HRESULT GetImages(NorvCore::CellAdditionalContentType, NorvCore::IStdDirectoryCellInfo*,
                      NorvCore::IRasterSet** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    // Adds a marker to branch rows for content kind 1 and null otherwise, with S_OK in both cases.
    // Detach hands the string over to the caller, who has to free it. The marker is counted later
    // to see how often it was asked for.
    HRESULT MakeAdditionalContent(NorvCore::CellAdditionalContentType kind,
                                  NorvCore::IStdDirectoryCellInfo*, NorvCore::IDataRow* row,
                                  BSTR* out) override {
        _bstr_t type;
        row->get_Type(type.GetAddress());
        *out = type.view() == std::u16string_view(u"norv_fil") && kind == 1
                   ? _bstr_t(u"<i>acme</i>").Detach()
                   : nullptr;
        return S_OK;
    }
    HRESULT OnSetCursor(NorvCore::IStdDirectoryCellInfo*, BSTR, VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        return S_OK;
    }
    // Reports in the out value whether the link was its own; the card turns that into S_OK or
    // S_FALSE.
    HRESULT OnLink(NorvCore::IStdDirectoryCellInfo*, BSTR id, VARIANT_BOOL* out) override {
        *out = bstr_view(id) == std::u16string_view(u"acme:go") ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT OnClick(NorvCore::IStdDirectoryCellInfo*, BSTR, VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT FillContextMenu(NorvCore::IStdDirectoryCellInfo*, BSTR, NorvCore::IMenu*) override {
        return S_OK;
    }
    HRESULT HitTest(NorvCore::IStdDirectoryCellInfo*, BSTR, NorvCore::IHitTestFill*,
                    VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        return S_OK;
    }
};

// Takes one plug-in through registration, searches, a card and removal. The same criteria are
// searched with and without it, so the difference between the answers is the plug-in's doing.
TEST_F(OrgDirectory, PluginControllersFilterAndExtendCards) {
    NorvCore::IStdDirectoryCustomControllerContainerPtr container(directory);
    ASSERT_TRUE(container);
    // The class inherits IUnknown several times, so the pointer has to be taken through one named
    // interface. The false takes over the reference from create without adding another.
    _com_ptr_t<IUnknown> p(static_cast<NorvCore::IStdDirectoryCustomFilterController*>(
        plugin::create<NorvCore::IStdDirectoryCustomFilterController>()), false);
    // Gets back to the object itself in order to read its counter: first the interface is queried,
    // then it is cast down to the class.
    auto* impl = static_cast<plugin*>(static_cast<NorvCore::IStdDirectoryCustomFilterController*>(
        NorvCore::IStdDirectoryCustomFilterControllerPtr(p).GetInterfacePtr()));
    EXPECT_EQ(container->RegisterController(nullptr), S_FALSE);
    ASSERT_EQ(container->RegisterController(p), S_OK);
    // Twice: refused, and the first registration undone.
    EXPECT_EQ(container->RegisterController(p), E_FAIL);
    // With nobody registered, "acme:mine" is a key that no one reads, so the search has no answer
    // although the name alone would find three cards.
    EXPECT_EQ(search(directory, make_set({{u"acme:mine", _variant_t(u"x")}, {u"norv_name", _variant_t(u"Ко")}})),
              "null");
    EXPECT_EQ(impl->asked, 0);
    // Succeeds again because the refused second call had left the plug-in unregistered.
    ASSERT_EQ(container->RegisterController(p), S_OK);

    // Criteria the directory reads alone: the plug-in is not asked.
    EXPECT_EQ(search(directory, make_set({{u"norv_name", _variant_t(u"Ко")}})),
              "1:1;2:2,3,4;3:5;");
    EXPECT_EQ(impl->asked, 0);
    // Its own criterion: the quick filter skips organisation 3, the row
    // filter hides branch 3.
    EXPECT_EQ(search(directory, make_set({{u"acme:mine", _variant_t(u"x")},
                                          {u"norv_name", _variant_t(u"Ко")}})),
              "1:1;2:2,4;");
    EXPECT_EQ(impl->asked, 1);
    // A criterion nobody reads still leaves the page without an answer.
    EXPECT_EQ(search(directory, make_set({{u"other:key", _variant_t(u"x")},
                                          {u"norv_name", _variant_t(u"Ко")}})),
              "null");

    // The personal controller's content in every branch part, its link.
    NorvCore::IDirectoryViewCellControllerPtr card = first_card({{u"norv_org_idx", u(2)}});
    // Expanded, because the parts for the branches are to be counted. This search lacks the
    // plug-in's criterion, so branch 3 is not hidden here.
    NorvCore::IDirectoryExpandableViewCellControllerPtr(card)->Expand();
    std::u16string html = NorvDirectory::OrgCardContent(card, CardMode::Screen);
    size_t n = 0;
    for (size_t at = html.find(u"<i>acme</i>"); at != std::u16string::npos;
         at = html.find(u"<i>acme</i>", at + 1))
        ++n;
    // One marker for each of branches 2, 3 and 4.
    EXPECT_EQ(n, 3u);
    NorvCore::IDirectoryHTMLViewCellControllerPtr links(card);
    EXPECT_EQ(links->OnLink(_bstr_t(u"acme:go").raw()), S_OK);
    EXPECT_EQ(links->OnLink(_bstr_t(u"acme:stay").raw()), S_FALSE);

    EXPECT_EQ(container->UnregisterController(p), S_OK);
    EXPECT_EQ(search(directory, make_set({{u"norv_org_idx", u(2)}})), "2:2,3,4;");
}

// Fixes the inspector's text output and exit codes. The output is "cards N", then a line per card
// with its organisation row and branch rows.
TEST(OrgDirectoryInspector, DirectoryContract) {
    org_test::org_city city;
    // Without criteria the tool lists the first page, the same cards as the "start list" search.
    norv_test::tool_result r = norv_test::run_inspect("directory " + city.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "cards 2\ncard 1 1\ncard 3 5\n");
    r = norv_test::run_inspect("directory " + city.path() + " norv_name=Ко");
    EXPECT_EQ(r.out, "cards 3\ncard 1 1\ncard 2 2,3,4\ncard 3 5\n");
    r = norv_test::run_inspect("directory " + city.path() + " norv_addr:idx=3");
    EXPECT_EQ(r.out, "cards 1\ncard 2 4\n");
    // A one-character name gives no cursor inside the program; the tool prints that as zero cards.
    r = norv_test::run_inspect("directory " + city.path() + " norv_name=К");
    EXPECT_EQ(r.out, "cards 0\n");
    // There is no organisation 99, and the call below asks for a mode past the last one, 4. Both
    // must end with a non-zero status.
    r = norv_test::run_inspect("card " + city.path() + " 99");
    EXPECT_NE(r.status, 0);
    r = norv_test::run_inspect("card " + city.path() + " 1 --mode 5");
    EXPECT_NE(r.status, 0);
}

}  // namespace

// ---- the organisation tab of a building's callout ----------------------------------------

namespace {

// A map feature as the map information sees it: a data row of a type and
// an index.
struct test_feature : com_object<test_feature, NorvCore::IFeature, NorvCore::IDataRow> {
    // The index stands for the map object's number when the type is a building.
    test_feature(std::u16string type, int32_t index) : type_(std::move(type)), index_(index) {}
    HRESULT get_Layer(NorvCore::ILayer** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_CenterPoint(NorvCore::IMapPoint** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_BoundRect(NorvCore::IMapRect** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    // Hands out a new string with each call; the caller owns it.
    HRESULT get_Type(BSTR* out) override {
        *out = _bstr_t(std::u16string_view(type_)).Detach();
        return S_OK;
    }
    HRESULT get_Index(int32_t* out) override {
        *out = index_;
        return S_OK;
    }
    HRESULT get_Value(BSTR, VARIANT*) override { return E_NOTIMPL; }
    std::u16string type_;
    int32_t index_;
};

// Wraps a feature with its number and, by default, the building type. Another type lets a test use
// a number that exists but does not belong to a building. The false again takes over the reference
// from create.
NorvCore::IFeaturePtr building(int32_t oid, const char16_t* type = u"norv_map_building") {
    return NorvCore::IFeaturePtr(test_feature::create<NorvCore::IFeature>(type, oid), false);
}

// A callout of the map window's kind (not on a map) for the tab objects.
class OrgCalloutTab : public OrgDirectory {
protected:
    // Runs the base set-up first because the state comes from its directory, then fetches the
    // controller behind the tab and creates an empty callout. The assertions stop the set-up early
    // where a null pointer would be used next.
    void SetUp() override {
        OrgDirectory::SetUp();
        state = NorvDirectory::GetOrgDirectoryState(directory);
        ASSERT_TRUE(state && state->common_block);
        ASSERT_EQ(state->common_block->get_MapInfoController(&controller_raw), S_OK);
        // Takes over the reference the getter returned. The raw pointer is kept merely to compare
        // addresses.
        controller.Attach(controller_raw);
        // Both blocks share the one controller.
        NorvCore::IMapInfoController* other = nullptr;
        ASSERT_EQ(state->advertiser_block->get_MapInfoController(&other), S_OK);
        EXPECT_EQ(other, controller_raw);
        // This pointer is not wrapped, so its reference has to be given back by hand.
        other->Release();
        auto c = std::make_unique<VLCallout>();
        callout.Attach(NorvMap::MakeCalloutObject(std::move(c), alive));
        ASSERT_TRUE(callout);
    }
    // The first tab added to the callout is the active one, and later ones stay in the background.
    // Tests about the idle pass depend on that order.
    NorvCore::ICalloutTabPtr add_tab(const char16_t* title) {
        NorvCore::ICalloutTabPtr tab;
        EXPECT_EQ(callout->AddTab(_bstr_t(title).raw(), &tab), S_OK);
        return tab;
    }
    // The wrapper is made with false so that it takes over the returned string and frees it.
    static std::u16string text(NorvCore::ICalloutTab* tab) {
        BSTR t = nullptr;
        EXPECT_EQ(tab->get_Text(&t), S_OK);
        return std::u16string(_bstr_t(t, false).view());
    }
    static std::u16string attr(NorvCore::ICalloutTab* tab, const std::u16string& id,
                               const char16_t* name) {
        BSTR v = nullptr;
        if (tab->get_Attribute(_bstr_t(std::u16string_view(id)).raw(), _bstr_t(name).raw(), &v) != S_OK)
            return u"<none>";
        return std::u16string(_bstr_t(v, false).view());
    }
    // The same for a single style property, such as the "display" that shows or hides a block.
    static std::u16string style(NorvCore::ICalloutTab* tab, const std::u16string& id,
                                const char16_t* name) {
        BSTR v = nullptr;
        if (tab->get_StyleAttribute(_bstr_t(std::u16string_view(id)).raw(), _bstr_t(name).raw(),
                                    &v) != S_OK)
            return u"<none>";
        return std::u16string(_bstr_t(v, false).view());
    }
    // Passes a link name to the controller the way a click in the tab does.
    HRESULT act(NorvCore::ICalloutTab* tab, const char16_t* action) {
        return controller->OnTabAction(tab, _bstr_t(action).raw());
    }
    // Attaches the card of one organisation (its branches are then marked).
    NorvCore::IDirectoryViewCellControllerPtr attach(uint32_t org) {
        // The cell is also stored in the fixture, so it lives on after this call while the card is
        // attached to it.
        NorvCore::IDirectoryViewCellControllerPtr card = first_card({{u"norv_org_idx", u(org)}});
        NorvCore::IDirectoryViewCellPtr cell(bare_cell::create<NorvCore::IDirectoryViewCell>(), false);
        EXPECT_EQ(card->OnAttach(cell), S_OK);
        cells.push_back(cell);
        return card;
    }
    std::shared_ptr<NorvDirectory::OrgDirectoryState> state;
    NorvCore::IMapInfoController* controller_raw = nullptr;
    NorvCore::IMapInfoControllerPtr controller;
    // Passed to the callout object when it is made; the flag is kept as a member so that it lasts
    // as long as the callout.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    NorvCore::ICalloutPtr callout;
    std::vector<NorvCore::IDirectoryViewCellPtr> cells;
};

// Moves on by one character after a match, so overlapping matches count too. An empty pattern
// should not be passed.
size_t count_of(const std::u16string& text, std::u16string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(OrgCalloutTab, ChecksBuildingsOfTheDirectoryOnly) {
    struct row {
        NorvCore::IFeaturePtr feature;
        VARIANT_BOOL want;
    } rows[] = {
        {building(101), VARIANT_TRUE},
        {building(102), VARIANT_TRUE},
        {building(103), VARIANT_FALSE},  // its address is not in the directory
        {building(555), VARIANT_FALSE},  // no address at all
        {building(101, u"norv_map_street"), VARIANT_FALSE},
        {building(101), VARIANT_TRUE},  // the cache follows the building
    };
    // The rows run in order on one controller. 101 comes first and last with other buildings
    // between, so a stale remembered answer would show in the last row.
    for (const row& r : rows) {
        VARIANT_BOOL got = VARIANT_FALSE;
        EXPECT_EQ(controller->Check(r.feature, &got), S_OK);
        EXPECT_EQ(got, r.want);
    }
    VARIANT_BOOL got;
    EXPECT_EQ(controller->Check(nullptr, &got), E_INVALIDARG);
    EXPECT_EQ(controller->Check(building(101), nullptr), E_POINTER);
    BSTR title = nullptr;
    ASSERT_EQ(controller->get_Title(&title), S_OK);
    EXPECT_EQ(_bstr_t(title, false).view(), u"Организации");
    // A building the tab does not apply to leaves the tab as it was.
    NorvCore::ICalloutTabPtr tab = add_tab(u"Организации");
    // A marker element: if it can still be read after the refused fills, they did not touch the
    // content.
    ASSERT_EQ(tab->put_Text(_bstr_t(u"<p id=\"was\">before</p>").raw()), S_OK);
    EXPECT_EQ(controller->Fill(building(103), tab), E_FAIL);
    EXPECT_EQ(controller->Fill(building(555), tab), E_FAIL);
    EXPECT_EQ(attr(tab, u"was", u"id"), u"was");
    // Missing arguments get a different code from a building that does not fit: E_INVALIDARG, not
    // E_FAIL.
    EXPECT_EQ(controller->Fill(nullptr, tab), E_INVALIDARG);
    EXPECT_EQ(controller->Fill(building(101), nullptr), E_INVALIDARG);
}

// No card is attached, so nothing counts as found. The tab then has just the section for the
// building, already open, with its rows collapsed.
TEST_F(OrgCalloutTab, WithoutFoundOrganisationsTheBuildingSectionIsOpen) {
    NorvCore::ICalloutTabPtr tab = add_tab(u"Организации");
    ASSERT_EQ(controller->Fill(building(101), tab), S_OK);
    const std::u16string html = text(tab);
    EXPECT_EQ(html.find(u"Найденные организации"), std::u16string::npos);
    // Two organisations have a branch on address 1, the one with map object 101: the pharmacy and
    // the coffee house.
    EXPECT_NE(html.find(u"Организации (2)"), std::u16string::npos) << unicore::to_utf8(html);
    // The ids are made of a prefix and a key. "othrs" is the section of the building, and a row's
    // key is building and organisation, such as "101:1".
    EXPECT_EQ(attr(tab, u"norv_mic_expanddataimg:othrs", u"src"), u"norv:markexpand");
    EXPECT_EQ(style(tab, u"norv_mic_expdatablock:othrs", u"display"), u"block");
    // The advertiser's row has the yellow balloon, the other the red one;
    // names come escaped once.
    EXPECT_EQ(count_of(html, u"norv:mapinfo_a"), 1u);
    EXPECT_EQ(count_of(html, u"norv:mapinfo_n"), 1u);
    EXPECT_NE(html.find(u"Аптека &lt;Здоровье&gt; &amp;"), std::u16string::npos);
    EXPECT_EQ(html.find(u"&amp;lt;"), std::u16string::npos);
    EXPECT_EQ(html.find(u"<Здоровье>"), std::u16string::npos);
    EXPECT_NE(html.find(u"Кофейня"), std::u16string::npos);
    // A building row's details span the icon and name columns (the section
    // is indented by one column already).
    EXPECT_NE(html.find(u"<tr><td></td><td colspan=\"2\"><div id=\"norv_mic_expdatablock:101:1\""),
              std::u16string::npos)
        << unicore::to_utf8(html);
    // The footer lists the whole building.
    EXPECT_NE(html.find(u"norv_addrshowall:101"), std::u16string::npos);
    EXPECT_NE(html.find(u"Показать все организации здания в справочнике</a> (2)"),
              std::u16string::npos);
    // Nothing expanded: the idle pass shows no card and counts nothing.
    EXPECT_EQ(attr(tab, u"norv_mic_expanddataimg:101:1", u"src"), u"norv:collapsed");
    // The idle pass does what a fill has put off. Here no row was expanded, so it must do nothing.
    NorvDirectory::RunOrgCalloutIdle(controller);
    EXPECT_TRUE(context.uses.empty());
}

// With a card attached the tab has two sections. The found organisation comes first with its
// details open, and the rest of the building is collapsed below.
TEST_F(OrgCalloutTab, FoundOrganisationsFirstAndTheFirstExpanded) {
    // The coffee house's card is in the result (branch 2 in building 101).
    NorvCore::IDirectoryViewCellControllerPtr coffee = attach(2);
    NorvCore::ICalloutTabPtr tab = add_tab(u"Организации");
    ASSERT_EQ(controller->Fill(building(101), tab), S_OK);
    const std::u16string html = text(tab);
    const size_t found = html.find(u"Найденные организации (1)");
    const size_t others = html.find(u"Остальные организации здания (1)");
    ASSERT_NE(found, std::u16string::npos) << unicore::to_utf8(html);
    ASSERT_NE(others, std::u16string::npos);
    EXPECT_LT(found, others);
    // The found organisation is not repeated below; the other one is paled.
    EXPECT_EQ(count_of(html, u"href=\"norv_mic_expdata:101:2\""), 2u);  // icon and name
    // The pharmacy is listed too, in the second section, with the same pair of links.
    EXPECT_EQ(count_of(html, u"href=\"norv_mic_expdata:101:1\""), 2u);
    EXPECT_NE(html.find(u"#83b183"), std::u16string::npos);
    EXPECT_EQ(attr(tab, u"norv_mic_expanddataimg:othrs", u"src"), u"norv:collapsed");
    EXPECT_EQ(style(tab, u"norv_mic_expdatablock:othrs", u"display"), u"none");
    // The footer counts the building and not a section: one found and one other make 2.
    EXPECT_NE(html.find(u"Показать все организации здания в справочнике</a> (2)"),
              std::u16string::npos);
    // The first found organisation is expanded with its details in this building.
    EXPECT_EQ(attr(tab, u"norv_mic_expanddataimg:101:2", u"src"), u"norv:markexpand");
    EXPECT_EQ(attr(tab, u"norv_mic_expdatablock:101:2", u"norv_expand_data_exists"), u"true");
    EXPECT_EQ(style(tab, u"norv_mic_expdatablock:101:2", u"display"), u"block");
    // Read after the attribute checks, so it covers the details that the fill wrote into the open
    // row.
    const std::u16string details = text(tab);
    EXPECT_NE(details.find(u"norv_rb:2"), std::u16string::npos);  // the organisation's rubric
    EXPECT_NE(details.find(u"<nobr>11−11−11</nobr>"), std::u16string::npos);  // branch 2's phone
    // That site belongs to branch 4, whose address has no map object. The details are limited to
    // the branches in this building.
    EXPECT_EQ(details.find(u"coffee.ru"), std::u16string::npos);    // branch 4 is elsewhere
    // The tab is the active one at the idle pass: the card is shown and the
    // found organisation counted as opened (its statistics id).
    context.uses.clear();
    NorvDirectory::RunOrgCalloutIdle(controller);
    // The card expanded (2), then the found organisation opened (1).
    EXPECT_EQ(context.uses, (std::vector<std::string>{"2:502", "1:502"}));
    VARIANT_BOOL can = VARIANT_TRUE;
    NorvCore::IDirectoryExpandableViewCellControllerPtr expandable(coffee);
    ASSERT_EQ(expandable->get_CanCollapse(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    // A second pass has nothing pending.
    context.uses.clear();
    // The pass clears its pending work, so running it again, as an idle loop does, counts nothing
    // more.
    NorvDirectory::RunOrgCalloutIdle(controller);
    EXPECT_TRUE(context.uses.empty());
    coffee->OnDetach();
}

TEST_F(OrgCalloutTab, AnotherActiveTabCollapsesWhatTheFillExpanded) {
    NorvCore::IDirectoryViewCellControllerPtr coffee = attach(2);
    NorvCore::ICalloutTabPtr info = add_tab(u"Инфо");  // the first tab stays active
    NorvCore::ICalloutTabPtr tab = add_tab(u"Организации");
    // The fill expands the first found row without regard to which tab is active; that is sorted
    // out in the idle pass.
    ASSERT_EQ(controller->Fill(building(101), tab), S_OK);
    EXPECT_EQ(attr(tab, u"norv_mic_expanddataimg:101:2", u"src"), u"norv:markexpand");
    context.uses.clear();
    // The tab is not the active one, so the pass folds the row back. Nobody has seen the details,
    // and neither the card nor the organisation is counted.
    NorvDirectory::RunOrgCalloutIdle(controller);
    EXPECT_EQ(attr(tab, u"norv_mic_expanddataimg:101:2", u"src"), u"norv:collapsed");
    EXPECT_EQ(style(tab, u"norv_mic_expdatablock:101:2", u"display"), u"none");
    EXPECT_TRUE(context.uses.empty());
    coffee->OnDetach();
}

TEST_F(OrgCalloutTab, RowsExpandInPlaceAndLinksGoToTheDirectory) {
    NorvCore::ICalloutTabPtr tab = add_tab(u"Организации");
    ASSERT_EQ(controller->Fill(building(101), tab), S_OK);
    // Finishes what the fill left pending, so that later changes come from the clicks alone.
    NorvDirectory::RunOrgCalloutIdle(controller);
    // The first click fills and expands the pharmacy's details; the site
    // and mail address are escaped for the attribute and for the text.
    ASSERT_EQ(act(tab, u"norv_mic_expdata:101:1"), S_OK);
    EXPECT_EQ(attr(tab, u"norv_mic_expanddataimg:101:1", u"src"), u"norv:markexpand");
    EXPECT_EQ(style(tab, u"norv_mic_expdatablock:101:1", u"display"), u"block");
    std::u16string html = text(tab);
    EXPECT_NE(html.find(u"norv:phone"), std::u16string::npos);
    EXPECT_NE(html.find(u"norv:fax"), std::u16string::npos);
    EXPECT_NE(html.find(u"href=\"norv_ml:info@a.ru\""), std::u16string::npos);
    // (The document as the engine parsed it: the attribute kept whole.)
    EXPECT_NE(html.find(u"href=\"norv_wb:a.ru/?q=&quot;x&quot;>y\">a.ru/?q=\"x\"&gt;y</a>"),
              std::u16string::npos)
        << unicore::to_utf8(html);
    // The number 234567 is printed in pairs. The fax follows after a line break with its own icon,
    // because the second number of this branch has kind 1.
    EXPECT_NE(html.find(u"<nobr>23−45−67</nobr><br><img align=\"middle\" src=\"norv:fax\">"),
              std::u16string::npos);
    // The site arrives whole at the directory's link handling.
    context.actions.clear();
    EXPECT_EQ(act(tab, u"norv_wb:a.ru/?q=\"x\">y"), S_OK);
    // Links other than the expanding ones take the same way as those in a card and end in the
    // context's list.
    EXPECT_EQ(act(tab, u"norv_ml:info@a.ru"), S_OK);
    EXPECT_EQ(act(tab, u"norv_rb:1"), S_OK);
    // An unknown link gives S_FALSE and must not add an action; the count of 3 below confirms it.
    EXPECT_EQ(act(tab, u"norv_unknown:1"), S_FALSE);
    ASSERT_EQ(context.actions.size(), 3u);
    EXPECT_EQ(context.actions[0], u"web a.ru/?q=\"x\">y");
    EXPECT_EQ(context.actions[1], u"mail info@a.ru");
    // A match at position 0 means the string starts with this. The rest is the description, which
    // is checked elsewhere.
    EXPECT_EQ(context.actions[2].rfind(u"rubric 1 ", 0), 0u);
    // The second click collapses without filling again.
    const std::u16string before = text(tab);
    ASSERT_EQ(act(tab, u"norv_mic_expdata:101:1"), S_OK);
    EXPECT_EQ(attr(tab, u"norv_mic_expanddataimg:101:1", u"src"), u"norv:collapsed");
    EXPECT_EQ(style(tab, u"norv_mic_expdatablock:101:1", u"display"), u"none");
    // The building section toggles and shows no card.
    ASSERT_EQ(act(tab, u"norv_mic_expdata:othrs"), S_OK);
    // The section was open after the fill, so the first click closes it and the second opens it
    // again.
    EXPECT_EQ(attr(tab, u"norv_mic_expanddataimg:othrs", u"src"), u"norv:collapsed");
    ASSERT_EQ(act(tab, u"norv_mic_expdata:othrs"), S_OK);
    EXPECT_EQ(attr(tab, u"norv_mic_expanddataimg:othrs", u"src"), u"norv:markexpand");
    // Bad numbers in an expand link change nothing and do not fail.
    for (const char16_t* bad : {u"norv_mic_expdata:x:1", u"norv_mic_expdata:101:99999999999",
                                u"norv_mic_expdata:", u"norv_mic_expdata::"})
        EXPECT_EQ(act(tab, bad), S_OK) << unicore::to_utf8(bad);
    EXPECT_EQ(controller->OnTabAction(nullptr, _bstr_t(u"x").raw()), E_INVALIDARG);
    EXPECT_EQ(controller->OnTabAction(tab, nullptr), E_INVALIDARG);
}

TEST_F(OrgCalloutTab, OrganisationsOfRepeatedBranchesAreListedOnce) {
    // The pharmacy's card and the coffee house's: branches 1 and 2 in 101,
    // so two found rows; the footer counts distinct organisations.
    auto pharmacy = attach(1);
    auto coffee = attach(2);
    NorvCore::ICalloutTabPtr tab = add_tab(u"Организации");
    ASSERT_EQ(controller->Fill(building(101), tab), S_OK);
    const std::u16string html = text(tab);
    EXPECT_NE(html.find(u"Найденные организации (2)"), std::u16string::npos);
    // Both organisations of the building are found, so no one is left for the second section and
    // its heading is missing.
    EXPECT_EQ(html.find(u"Остальные организации здания"), std::u16string::npos);
    EXPECT_NE(html.find(u"Показать все организации здания в справочнике</a> (2)"),
              std::u16string::npos);
    context.uses.clear();
    // Two rows are found but just the first is expanded. The list also holds the entry for the
    // expanded card, which is why the checks count single values instead of comparing the whole
    // list.
    NorvDirectory::RunOrgCalloutIdle(controller);
    // Opened: both found organisations; expanded: the first one's card.
    EXPECT_EQ(std::count(context.uses.begin(), context.uses.end(), "1:501"), 1);
    EXPECT_EQ(std::count(context.uses.begin(), context.uses.end(), "1:502"), 1);
    pharmacy->OnDetach();
    coffee->OnDetach();
}

// A chain of 10,000 branches in one building: one found row and one found
// entry (its branches come one after another), its details in bounds.
TEST(OrgCalloutTabBadInput, AChainOf10000BranchesInOneBuilding) {
    // Uses the hostile city, where the chain is organisation 5 and its 10,000 branches all stand
    // on address 1, which is building 101.
    org_test::org_city city(0, true);
    org_context context;
    context.file = &city.base();
    NorvCore::IDirectoryPtr directory = NorvDirectory::CreateDirectoryOrg(&context, &city.base());
    auto state = NorvDirectory::GetOrgDirectoryState(directory);
    NorvCore::IMapInfoController* raw = nullptr;
    ASSERT_EQ(state->common_block->get_MapInfoController(&raw), S_OK);
    // Takes over the reference from the getter above, without adding another.
    NorvCore::IMapInfoControllerPtr controller(raw, false);
    Private::IDirectoryInternalPtr internal(directory);
    NorvCore::IDirectorySearchCursorPtr cursor;
    ASSERT_EQ(internal->Search(make_set({{u"norv_org_idx", u(5)}}), &cursor), S_OK);
    NorvCore::IDirectoryViewCellControllerPtr chain;
    ASSERT_TRUE(cursor && cursor->Next(&chain) == S_OK && chain);
    NorvCore::IDirectoryViewCellPtr cell(bare_cell::create<NorvCore::IDirectoryViewCell>(), false);
    ASSERT_EQ(chain->OnAttach(cell), S_OK);
    // Makes sure that the branches really are marked in the building; otherwise the small output
    // below would prove nothing.
    ASSERT_EQ(state->GetBranchesInBuilding(101).size(), 10000u);

    auto alive = std::make_shared<bool>(true);
    NorvCore::ICalloutPtr callout(NorvMap::MakeCalloutObject(std::make_unique<VLCallout>(), alive),
                                  false);
    NorvCore::ICalloutTabPtr tab;
    ASSERT_EQ(callout->AddTab(_bstr_t(u"Организации").raw(), &tab), S_OK);
    ASSERT_EQ(controller->Fill(building(101), tab), S_OK);
    BSTR t = nullptr;
    ASSERT_EQ(tab->get_Text(&t), S_OK);
    const std::u16string html(_bstr_t(t, false).view());
    EXPECT_NE(html.find(u"Найденные организации (1)"), std::u16string::npos);
    // The pharmacy and the coffee house are the other two. Together with the chain they make the 3
    // in the footer, so organisations are counted and not branches.
    EXPECT_NE(html.find(u"Остальные организации здания (2)"), std::u16string::npos);
    EXPECT_NE(html.find(u"Показать все организации здания в справочнике</a> (3)"),
              std::u16string::npos);
    // Two links, icon and name, make one row for the whole chain.
    EXPECT_EQ(count_of(html, u"href=\"norv_mic_expdata:101:5\""), 2u);
    // Ten thousand branches would need far more than 20,000 characters, so the details must stop
    // early.
    EXPECT_LT(html.size(), 20000u);
    context.uses.clear();
    NorvDirectory::RunOrgCalloutIdle(controller);
    // Opened once under its stored id 9002, not once per branch.
    EXPECT_EQ(std::count(context.uses.begin(), context.uses.end(), "1:9002"), 1);
    chain->OnDetach();
}
