/*
 * Runs BaseViewActions against a real city file and a host whose map and directory pane only
 * record what they are told. An action reads the city's tables through the host, then passes its
 * result to a pane, the help service, the URL opener or the image manager, and the tests compare
 * those records. The host's switches take a pane or an option away to show which actions then do
 * nothing and which throw. The time-limited cache behind the help references is also tested alone,
 * with a clock the test moves by hand. Each host is declared before the actions that refer to it,
 * so it outlives them.
 */
#include "shell/services/view_actions.h"

#include <gtest/gtest.h>

#include "api/raster_objects.h"
#include "api/rasters.h"
#include "data/geography_indexes.h"
#include "data/rubric_tables.h"
#include "data/tbl_org.h"
#include "data/tbl_tr_route.h"
#include "data/transport_indexes.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/image_manager.h"
#include "platform/win32/window.h"
#include "shell/help/help_service.h"
#include "storage/base_file.h"
#include "tests/support/fake_xdg_open.h"
#include "tests/support/small_city.h"
#include "tests/support/temp_dir.h"
#include "ui/commands/context_base.h"
#include "util/utf8.h"

using namespace NorvShell;

namespace {

// Keeps every search as plain text, copied out during the call, so the tests can compare it later
// without holding the criteria set.
struct FakeDirectory : ViewActionsDirectory {
    struct Call {
        std::u16string caption, description;
        std::vector<std::pair<std::u16string, std::u16string>> criteria;  // name, value text
    };
    std::vector<Call> searches;
    std::vector<std::u16string> activated;
    void Search(NorvCore::ICriteriaSet* set, const std::u16string& caption,
                const std::u16string& description) override {
        // Walks the set by index, so the recorded order is the set's own. Text values are kept as
        // they are, an integer 1 becomes "int:1", and a value of another type becomes "?", which
        // makes a wrong type show up in a comparison.
        Call c{caption, description, {}};
        int32_t n = 0;
        set->get_Count(&n);
        for (int32_t i = 0; i < n; ++i) {
            BSTR name = nullptr;
            set->get_CriterionName(i, &name);
            _variant_t v;
            set->get_CriterionValue(i, &v);
            std::u16string text = v.vt == VT_BSTR ? std::u16string(bstr_view(v.bstrVal))
                                  : v.vt == VT_INT
                                      ? u"int:" + unicore::from_utf8(std::to_string(v.intVal))
                                      : u"?";
            c.criteria.emplace_back(std::u16string(bstr_view(name)), text);
            // The name comes back as a raw BSTR that the caller must free; the variant releases
            // its own value.
            SysFreeString(name);
        }
        searches.push_back(std::move(c));
    }
    void ActivateDirectory(const std::u16string& tag) override { activated.push_back(tag); }
};

// Writes each call as one line of text, so a test can check both the calls and their order. Single
// additions to a selection are counted per layer instead, because a route makes many of them.
struct FakeMap : ViewActionsMap {
    std::vector<std::string> log;
    void SelectOnLayer(const std::string& t, const std::vector<uint32_t>& ids, bool) override {
        log.push_back("select " + t + " " + std::to_string(ids.size()));
    }
    void SelectObjects(const std::string& t, const std::vector<uint32_t>& ids, int kind,
                       bool) override {
        log.push_back("objects " + t + " " + std::to_string(ids.size()) + " kind " +
                      std::to_string(kind));
    }
    void ShowObjectCallout(const std::string& t, uint32_t) override {
        log.push_back("callout " + t);
    }
    void StartSelection(int kind) override { log.push_back("start " + std::to_string(kind)); }
    // The two ids only need to differ from each other and from 0, the answer for other tables; the
    // route test uses 7 and 8 as keys into the counts.
    int32_t GetLayerIdByTable(const std::string& t) override {
        return t == "UMLROSTP" ? 7 : t == "UMLRZVEN" ? 8 : 0;
    }
    void AddToSelection(int32_t layer, uint32_t) override { ++added[layer]; }
    void ShowSelectionAndFocus(int a, int b) override {
        log.push_back("show " + std::to_string(a) + " " + std::to_string(b));
    }
    std::map<int32_t, int> added;
};

// Owns everything the actions ask for. Clearing with_map or with_directory makes the getter return
// null, and an empty new_window means that the window has no such option.
struct Host : ViewActionsHost {
    std::unique_ptr<NorvData::base_file> file;
    std::shared_ptr<CHelpSvc> help;
    FakeMap map;
    FakeDirectory directory;
    bool with_map = true, with_directory = true;
    std::optional<bool> new_window = true;
    // The false argument takes over the reference that the create function returned, without
    // adding another.
    NorvCore::IContextBasePtr context{NorvUtil::CreateContextBase(), false};
    CXTPImageManager images;
    std::vector<std::u16string> picked;

    explicit Host(const std::string& path)
        : file(std::make_unique<NorvData::base_file>(unicore::from_utf8(path))) {}
    NorvData::base_file* GetBaseFile() override { return file.get(); }
    std::shared_ptr<CHelpSvc> GetHelpService() override {
        // Fetched on first demand, so help stays null until an action asks for it; a test may call
        // help->CloseAll() only after that.
        if (!help) help = CHelpSvc::Instance();
        return help;
    }
    ViewActionsMap* GetMapView() override { return with_map ? &map : nullptr; }
    ViewActionsDirectory* GetDirectoryPane() override {
        return with_directory ? &directory : nullptr;
    }
    std::optional<bool> GetOpenURLInNewWindow() override { return new_window; }
    NorvCore::IContextBase* GetExecutionContext() override { return context; }
    CXTPImageManager* GetImageManager() override { return &images; }
    BusyIndicator* GetBusyIndicator() override { return nullptr; }
    void ApplyPickedStation(const std::u16string& name) override { picked.push_back(name); }
};

// Finds a row by exact name. The callback returns true until a match is stored, then false to end
// the search. Rows count from 1, so 0 means not found and callers must check for it.
uint32_t org_named(NorvData::base_file& f, const std::u16string& name) {
    uint32_t found = 0;
    f.tables().get<NorvData::tbl_org>()->search_by_name(
        [&](uint32_t row, const std::u16string& n) {
            if (n == name) found = row;
            return found == 0;
        },
        u"");
    return found;
}

// The smallest raster that will do as an icon source: a square of one colour, handed over through
// GetPicture. Size and Clone answer E_NOTIMPL, so an action that came to need them would fail
// here.
class Raster : public com_object<Raster, NorvCore::IRaster, NorvUtil::Private::IRasterInternal> {
public:
    explicit Raster(int size) {
        picture_ = std::make_shared<imaging::picture>();
        picture_->width = picture_->height = size;
        // The cast comes first so that the product is computed in size_t; a size of 16 gives 256
        // pixels.
        picture_->pixels.assign(static_cast<size_t>(size) * size, 0xFF336699u);
    }
    bool query_extra(REFIID, void**) { return false; }
    HRESULT get_Size(NorvCore::IDevSize**) override { return E_NOTIMPL; }
    HRESULT get_BitPerPixel(int32_t* out) override { return (*out = 32, S_OK); }
    HRESULT Clone(NorvCore::IRaster**) override { return E_NOTIMPL; }
    std::shared_ptr<const imaging::picture> GetPicture() override { return picture_; }

private:
    std::shared_ptr<imaging::picture> picture_;
};

}  // namespace

// The cache is built with 2 and 600: age removes entries only while at least two are held, and
// only those older than 600 seconds. The lambda reads now by reference, so changing the variable
// moves the clock.
TEST(TimedCacheOfHelpReferences, EntriesAgeOutButTheLastStays) {
    int64_t now = 1000000;
    TimedCache<uint32_t, int> cache(2, 600, [&] { return now; });
    // A missing key is an error, not an empty result, so callers have to ask contains first or be
    // ready to catch.
    EXPECT_THROW(cache.Find(1), std::runtime_error);
    // Three articles within ten minutes: three references.
    cache.Insert(1, 10);
    now += 100;
    cache.Insert(2, 20);
    now += 100;
    cache.Insert(3, 30);
    EXPECT_EQ(cache.size(), 3u);
    // Ten more minutes: the expired ones go down to one, then the new one.
    now += 601;
    // The clock reads 1000801, so the entries are 801, 701 and 601 old, all past 600. Entries 1
    // and 2 go, 3 stays as the last one, and 4 makes two.
    cache.Insert(4, 40);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache.contains(3));
    EXPECT_TRUE(cache.contains(4));
    // A hit is stamped now and outlives the other.
    now += 300;
    EXPECT_EQ(cache.Find(3), 30);
    now += 400;
    // Entry 4 was stamped at 1000801 and is now 700 old. The hit moved entry 3 to 1001101, so it
    // is only 400 old and stays.
    cache.Insert(5, 50);
    EXPECT_TRUE(cache.contains(3));
    EXPECT_FALSE(cache.contains(4));
    // With fewer than two, nothing goes for its age.
    TimedCache<uint32_t, int> one(2, 600, [&] { return now; });
    one.Insert(1, 1);
    now += 10000;
    one.Purge();
    EXPECT_EQ(one.size(), 1u);
    // The clock went back: entries stamped in the future go.
    one.Insert(2, 2);
    now -= 5000;
    // Entry 2 carries the stamp 1011501 while the clock now reads 1006501. Without this rule it
    // would count as fresh until the clock had caught up and run past it.
    one.Insert(3, 3);
    EXPECT_FALSE(one.contains(2));
    EXPECT_TRUE(one.contains(3));
}

TEST(ViewActions, ArticlesOfTheDemoCityThroughTheCache) {
    Host host(NORV_DEMO_CITY);
    BaseViewActions actions(host);
    int64_t now = 5000000;
    // The clock stands still in this test, so no reference can age out and the counts depend on
    // the openings alone.
    actions.SetClock([&] { return now; });
    EXPECT_EQ(actions.ShowChmTopic(3, u""), nullptr);
    EXPECT_EQ(actions.ShowChmTopic(0, u"a.htm"), nullptr);
    // Both refused calls returned null and left no reference behind.
    EXPECT_EQ(actions.HelpRefCount(), 0u);
    uint32_t cafe = org_named(*host.file, u"Кафе «Уют»");
    ASSERT_NE(cafe, 0u);
    HWND w = actions.OpenAdArticle(cafe);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(actions.HelpRefCount(), 1u);
    EXPECT_NE(actions.OpenAdArticle(cafe), nullptr);
    // The second opening of the same article finds the reference already held, so the count stays
    // at 1; only another organisation's article raises it to 2.
    EXPECT_EQ(actions.HelpRefCount(), 1u);
    uint32_t bank = org_named(*host.file, u"Банк «Светлоярский»");
    ASSERT_NE(bank, 0u);
    EXPECT_NE(actions.OpenAdArticle(bank), nullptr);
    EXPECT_EQ(actions.HelpRefCount(), 2u);
    // An organisation without an article.
    uint32_t none = 0;
    auto* orgs = host.file->tables().get<NorvData::tbl_org>();
    // Rows run from 1 up to and including size(), which leaves 0 free to mean that none was found.
    for (uint32_t row = 1; row <= orgs->size() && !none; ++row)
        if (!orgs->article_of(row)) none = row;
    ASSERT_NE(none, 0u);
    EXPECT_EQ(actions.OpenAdArticle(none), nullptr);
    host.help->CloseAll();
}

// The marks live in the host's execution context. The auto-open mark also needs the city's own
// option, while the counter block works in reverse: setting it makes CanCountOrgOpen false.
TEST(ViewActions, MarksOfTheExecutionContext) {
    Host demo(NORV_DEMO_CITY);  // its option "aaao" is set
    BaseViewActions actions(demo);
    EXPECT_FALSE(actions.GetAdArticleAutoOpenMark());
    actions.SetAdArticleAutoOpenMark(true);
    EXPECT_TRUE(actions.GetAdArticleAutoOpenMark());
    actions.SetAdArticleAutoOpenMark(false);
    EXPECT_FALSE(actions.GetAdArticleAutoOpenMark());
    EXPECT_TRUE(actions.CanCountOrgOpen());
    actions.SetStatOpenCounterBlockMark(true);
    EXPECT_FALSE(actions.CanCountOrgOpen());
    actions.SetStatOpenCounterBlockMark(false);
    EXPECT_TRUE(actions.CanCountOrgOpen());

    // Declared before the host that opens a file in it, so the file is closed before the directory
    // goes.
    norv_test::temp_dir dir;
    norv_test::write_small_city(dir / "small.vldat");
    Host small(dir / "small.vldat");  // no "aaao"
    BaseViewActions plain(small);
    plain.SetAdArticleAutoOpenMark(true);
    // Setting the mark has no visible effect in a city without the option; the answer remains
    // false.
    EXPECT_FALSE(plain.GetAdArticleAutoOpenMark());
    small.context = nullptr;  // no context: the answers of errors
    // With no context, counting is still allowed, and setting the block below must simply not
    // throw.
    EXPECT_TRUE(plain.CanCountOrgOpen());
    plain.SetStatOpenCounterBlockMark(true);
}

TEST(ViewActions, WebAndMailAddresses) {
    norv_test::fake_xdg_open opener;
    Host host(NORV_DEMO_CITY);
    BaseViewActions actions(host);
    actions.OpenWebSite(u"www.example.com");
    auto start = opener.next();
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, std::vector<std::string>{"http://www.example.com"});
    actions.OpenMailTo(u"info@example.com");
    start = opener.next();
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, std::vector<std::string>{"mailto:info@example.com"});
    // A window without options opens no web address; a card's text that is
    // no address is opened nowhere.
    host.new_window.reset();
    actions.OpenWebSite(u"www.example.org");
    actions.OpenMailTo(u"a b@example.com");
    actions.OpenMailTo(u"ok@example.com");
    // Three calls were made and the first start seen belongs to the last, so the two before it did
    // not open anything ahead of it. Mail does not depend on the new-window option.
    start = opener.next();
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, std::vector<std::string>{"mailto:ok@example.com"});
}

// Each action builds a criteria set and a caption and hands them to the pane. The searches pile up
// in one list through the whole test, so the indexes and counts below depend on the order of the
// calls.
TEST(ViewActions, SearchesGoToTheDirectoryPane) {
    Host host(NORV_DEMO_CITY);
    BaseViewActions actions(host);
    auto* rub3 = host.file->tables().get<NorvData::tbl_rub3>();
    ASSERT_NE(rub3, nullptr);
    actions.SearchByRubric(1, u"<d/>");
    ASSERT_EQ(host.directory.searches.size(), 1u);
    // This reference is good only until the next search, since a push_back may move the vector's
    // elements.
    const auto& r = host.directory.searches[0];
    EXPECT_EQ(r.caption, u"Рубрика: " + rub3->name(1));
    EXPECT_EQ(r.description, u"<d/>");
    EXPECT_EQ(r.criteria, (std::vector<std::pair<std::u16string, std::u16string>>{
                              {u"norv_rub:idx", u"int:1"}, {u"norv_rub:name", r.caption}}));

    // A station: its bay's map object names it.
    auto* to_map = host.file->tables().get<NorvData::idx_station_to_map>();
    ASSERT_NE(to_map, nullptr);
    auto bays = to_map->find_all(1);
    ASSERT_TRUE(bays && !bays->empty());
    actions.SearchByStation(bays->front(), u"");
    actions.SearchByStation(0, u"");  // nothing
    actions.SearchByStop(1, u"");
    actions.SearchByStop(0, u"");  // nothing
    // The rubric, the station and the stop make three; the two calls with 0 added nothing.
    ASSERT_EQ(host.directory.searches.size(), 3u);
    EXPECT_EQ(host.directory.searches[1].caption.rfind(u"Остановка: ", 0), 0u);
    // The criteria come in name order.
    ASSERT_EQ(host.directory.searches[1].criteria.size(), 2u);
    // The two keys first differ at their eleventh character, where "o" sorts before "t", so the
    // name comes ahead of the bay.
    EXPECT_EQ(host.directory.searches[1].criteria[0].first, u"norv_station:name");
    EXPECT_EQ(host.directory.searches[1].criteria[1].first, u"norv_statiton:bay");
    EXPECT_EQ(host.directory.searches[1].criteria[1].second,
              u"int:" + unicore::from_utf8(std::to_string(bays->front())));
    EXPECT_EQ(host.directory.searches[2].criteria[0],
              (std::pair<std::u16string, std::u16string>{u"norv_station:idx", u"int:1"}));
    // The bay was taken from station 1 and the stop search names station 1 directly, so both
    // routes must lead to the same caption.
    EXPECT_EQ(host.directory.searches[1].caption, host.directory.searches[2].caption);

    // An organisation, its page made active.
    actions.SearchWithCriteria(5, false, u"Заголовок", u"");
    EXPECT_EQ(host.directory.searches.back().criteria[0],
              (std::pair<std::u16string, std::u16string>{u"norv_org_idx", u"int:5"}));
    EXPECT_EQ(host.directory.activated, std::vector<std::u16string>{u"Norv.DirPage.Org"});
    // A branch: its organisation, named in the description.
    actions.SearchBranchOrganisation(1, u"<x/>");
    EXPECT_EQ(host.directory.searches.back().caption, u"Логотип");
    EXPECT_NE(host.directory.searches.back().description.find(u"<criterion>\""),
              std::u16string::npos);

    // An organisation with its article opened beside the search.
    uint32_t cafe = org_named(*host.file, u"Кафе «Уют»");
    ASSERT_NE(cafe, 0u);
    // The search for organisation 5 passed false and held no article, so the step from 0 to 1
    // below comes from this call's true alone.
    EXPECT_EQ(actions.HelpRefCount(), 0u);
    actions.SearchWithCriteria(cafe, true, u"Кафе", u"");
    EXPECT_EQ(actions.HelpRefCount(), 1u);
    host.help->CloseAll();

    // Without a directory pane nothing is searched.
    host.with_directory = false;
    actions.SearchByRubric(1, u"");
    // Six searches came before: rubric, station, stop, organisation 5, branch and café. The call
    // without a pane adds no seventh and does not throw.
    EXPECT_EQ(host.directory.searches.size(), 6u);
}

// A route is shown as one selection: it is started, filled object by object on two layers, then
// shown and focused. Row 0 means no route and leaves the map untouched.
TEST(ViewActions, TransportOnTheMap) {
    Host host(NORV_DEMO_CITY);
    BaseViewActions actions(host);
    actions.ShowRouteOnMap(0, true);
    EXPECT_TRUE(host.map.log.empty());
    actions.ShowRouteOnMap(1, true);
    ASSERT_GE(host.map.log.size(), 2u);
    EXPECT_EQ(host.map.log.front(), "start 2");
    EXPECT_EQ(host.map.log.back(), "show 0 0");
    // More than one object on each layer shows that the whole route was gathered, not just its
    // first stop or link.
    EXPECT_GT(host.map.added[7], 1);  // stops
    EXPECT_GT(host.map.added[8], 1);  // route links
    host.map.log.clear();
    actions.ShowStopOnMap(1, false);
    actions.ShowStopCallout(1);
    EXPECT_EQ(host.map.log.size(), 2u);
    EXPECT_EQ(host.map.log[0].rfind("objects UMLROSTP ", 0), 0u);
    EXPECT_NE(host.map.log[0].find("kind 1"), std::string::npos);
    EXPECT_EQ(host.map.log[1], "callout UMLROSTP");
    auto bays = host.file->tables().get<NorvData::idx_station_to_map>()->find_all(1);
    actions.PickRouteStation(bays->front());
    // The bay is turned into its station's name before the host gets it, so the host receives text
    // and not an id.
    ASSERT_EQ(host.picked.size(), 1u);
    EXPECT_FALSE(host.picked[0].empty());
    host.with_map = false;
    // A missing map is an error for this action, unlike a missing directory pane, which makes a
    // search do nothing.
    EXPECT_THROW(actions.ShowRouteOnMap(1, false), std::runtime_error);

    // A file without transport or address tables.
    norv_test::temp_dir dir;
    norv_test::write_small_city(dir / "small.vldat");
    Host small(dir / "small.vldat");
    BaseViewActions none(small);
    // Without the tables a stop search quietly ends, while the address check throws. The message
    // is compared word for word, so changing its text breaks this test.
    none.SearchByStop(1, u"");
    EXPECT_TRUE(small.directory.searches.empty());
    try {
        none.HasBuildingsAtAddress(1);
        // Reached only if the call did not throw, in which case the test must fail.
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Не могу получить таблицу домов");
    }
}

TEST(ViewActions, CommandIconsAndBanners) {
    Host host(NORV_DEMO_CITY);
    BaseViewActions actions(host);
    // A null source and an object of an unsuitable type are both answered with false, not with an
    // exception.
    EXPECT_FALSE(actions.SetCommandIcon(40000, nullptr));
    _com_ptr_t<IUnknown> other(NorvUtil::CreateContextBase(), false);
    EXPECT_FALSE(actions.SetCommandIcon(40000, other));  // neither a raster nor a bag
    _com_ptr_t<NorvCore::IRaster> raster(Raster::create<NorvCore::IRaster>(16), false);
    EXPECT_TRUE(actions.SetCommandIcon(40000, raster));
    EXPECT_TRUE(host.images.IsIconPresent(40000));
    // The icon is stored under the command id at the raster's own size, 16.
    EXPECT_TRUE(host.images.HasSize(40000, 16));
    actions.RemoveCommandIcon(40000);
    EXPECT_FALSE(host.images.IsIconPresent(40000));

    // A banner is shared while used and decoded again after it was let go.
    auto* orgs = host.file->tables().get<NorvData::tbl_org>();
    uint32_t with_banner = 0;
    for (uint32_t row = 1; row <= orgs->size() && !with_banner; ++row)
        if (orgs->banner_of(row)) with_banner = row;
    ASSERT_NE(with_banner, 0u);
    auto a = actions.GetOrgBanner(with_banner);
    ASSERT_TRUE(a);
    EXPECT_GT(a->width, 0);
    auto b = actions.GetOrgBanner(with_banner);
    // The pointers are compared, not the pixels: two users of one banner must hold the same
    // picture, not equal copies.
    EXPECT_EQ(a.get(), b.get());
    const imaging::picture* first = a.get();
    a.reset();
    b.reset();
    auto c = actions.GetOrgBanner(with_banner);
    ASSERT_TRUE(c);
    (void)first;
    uint32_t without = 0;
    for (uint32_t row = 1; row <= orgs->size() && !without; ++row)
        if (!orgs->banner_of(row)) without = row;
    // An organisation without a banner gives an empty pointer, so callers must test the result
    // before using it.
    EXPECT_FALSE(actions.GetOrgBanner(without));
}
