// The program's own map-information controller on a generated city: the
// description HTML of districts, stops, streets and buildings, the links
// of its tabs, and what it answers once the city has closed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/objects/data_objects.h"
#include "data/objects/map_info_default_controller.h"
#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"
#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/org_sections_writer.h"
#include "util/markup.h"

using NorvCore::IDataRowPtr;
using NorvObjects::MapInfoDefaultController;

namespace {

struct InfoCity {
    // Builds the city in dependency order: the organisations refer to the geography, the sections
    // are made from both models, and the finished file is then opened again by its path. The tests
    // compare the HTML with geo and dir, the models the file was written from.
    InfoCity() {
        geo = citywriter::generate_city_model({.seed = 11, .addresses = 3000});
        dir = citywriter::generate_orgs(geo, {.seed = 11,
                                              .orgs = 800,
                                              .branches = 1200,
                                              .phones = 100,
                                              .rubrics = 40,
                                              .pictures = false});
        citywriter::block_directory_writer data;
        citywriter::add_sections(data, citywriter::geography_sections(geo));
        citywriter::add_sections(data, citywriter::transport_sections(geo));
        citywriter::add_sections(data, citywriter::org_sections(dir, geo));
        citywriter::city_file_writer w;
        w.header.name = u"Infograd";
        w.blocks.add("data", data.finish());
        file = std::make_unique<norv_test::temp_file>(w.finish());
        base = std::make_unique<NorvData::base_file>(file->wpath());
    }
    citywriter::city_model geo;
    citywriter::org_model dir;
    std::unique_ptr<norv_test::temp_file> file;
    // Declared after file, so it is destroyed first and the database is closed before the
    // temporary file object goes away.
    std::unique_ptr<NorvData::base_file> base;
};

class FakeMap : public NorvObjects::MapSource {
public:
    // Layer ids are the position in kTags plus one, so UMLRADM0 at index 2 is layer 3. Zero means
    // that the tag is unknown.
    int32_t LayerIdByTable(const char* tag) override {
        for (int32_t i = 0; i < 5; ++i)
            if (kTags[i] == std::string(tag)) return i + 1;
        return 0;
    }
    int32_t ObjectCount(int32_t) override { return -1; }
    std::string LayerTable(int32_t layer) override {
        // The reverse of LayerIdByTable. The range check comes before the subtraction is used as
        // an index, so layer 0 or 6 gives an empty name and no read outside the array.
        return layer >= 1 && layer <= 5 ? kTags[layer - 1] : "";
    }

private:
    // The order fixes the layer numbers the tests pass to FillFor: 1 buildings, 2 streets, 3
    // districts, 4 railway stations, 5 stops. Moving an entry changes them all.
    static constexpr const char* kTags[5] = {"UMLRHOUS", "UMLRULIC", "UMLRADM0", "UMLRJDST",
                                             "UMLROSTP"};
};

// The city window as the controller sees it: it records what the links do.
class Actions : public NorvObjects::MapInfoActions {
public:
    explicit Actions(NorvData::base_file& file) : file_(&file) {}
    NorvData::table_cache* Tables() override { return file_ ? &file_->tables() : nullptr; }
    // Ignores the street and returns the switch below, so a test can turn the link to the houses
    // on and off without needing a different street.
    bool StreetHasBuildings(uint32_t street) override { return street_has_buildings; }
    void ShowBuildingsOnMap(uint32_t street) override { calls.push_back(u"houses"); ids.push_back(street); }
    void SearchByStation(uint32_t bay, const std::u16string& caption) override {
        calls.push_back(u"bay:" + caption);
        ids.push_back(bay);
    }
    void SearchByStop(uint32_t station, const std::u16string& caption) override {
        calls.push_back(u"stop:" + caption);
        ids.push_back(station);
    }
    void SearchAtAddress(uint32_t oid, const std::u16string& caption) override {
        calls.push_back(u"addr:" + caption);
        ids.push_back(oid);
    }
    // Start and finish share this one call and are told apart by the prefix of the recorded text.
    // No id is recorded, because only the name arrives here.
    bool SetRouteStop(bool start, const std::u16string& name) override {
        calls.push_back((start ? u"start:" : u"finish:") + name);
        return true;
    }
    void ClearRouteHighlight() override { calls.push_back(u"unhighlight"); }
    // The clock moves only when a test changes now, so the timing of the highlight is checked
    // exactly and without waiting.
    uint32_t TickCount() override { return now; }

    bool street_has_buildings = true;
    uint32_t now = 1000;
    std::vector<std::u16string> calls;
    // Filled by the search and building calls only. Route stops and the clearing of the highlight
    // add to calls alone, so equal indices in the two lists belong together only when neither of
    // those occurred.
    std::vector<uint32_t> ids;

private:
    // Borrowed from the city of the suite, which is deleted only after the last test.
    NorvData::base_file* file_;
};

// The expected wrapper, compared character by character with the controller's output, so the
// blanks around the equals sign and inside rgb() count as well.
std::u16string Emphasis(const std::u16string& s) {
    return u"<span style = \"font-weight:bold; color:rgb(0, 110, 0);\">" + s + u"</span>";
}

std::u16string Num(uint64_t n) {
    std::u16string out;
    // Decimal digits are plain ASCII, so widening each char gives the right UTF-16 text.
    for (char c : std::to_string(n)) out.push_back(char16_t(c));
    return out;
}

// A tab that only keeps its text.
class TextTab : public com_object<TextTab, NorvCore::ICalloutTab> {
public:
    HRESULT get_Callout(NorvCore::ICallout**) override { return E_NOTIMPL; }
    HRESULT get_Text(BSTR* out) override { *out = bstr_from(text); return S_OK; }
    HRESULT put_Text(BSTR v) override { text.assign(v, SysStringLen(v)); return S_OK; }
    HRESULT get_Title(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Title(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Attribute(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Attribute(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT get_TitleIcon(IUnknown**) override { return E_NOTIMPL; }
    HRESULT putref_TitleIcon(IUnknown*) override { return S_OK; }
    HRESULT get_Images(NorvCore::IRasterSet**) override { return E_NOTIMPL; }
    HRESULT putref_Images(NorvCore::IRasterSet*) override { return E_NOTIMPL; }
    HRESULT get_StyleAttribute(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT put_StyleAttribute(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT EnsureVisible(BSTR) override { return E_NOTIMPL; }
    std::u16string text;
};

// Implements IFeature and no other interface of the program, so a query for IDataRow finds
// nothing.
class PlainFeature : public com_object<PlainFeature, NorvCore::IFeature> {
public:
    HRESULT get_Layer(NorvCore::ILayer**) override { return E_NOTIMPL; }
    HRESULT get_CenterPoint(NorvCore::IMapPoint**) override { return E_NOTIMPL; }
    HRESULT get_BoundRect(NorvCore::IMapRect**) override { return E_NOTIMPL; }
};

class DefaultController : public ::testing::Test {
protected:
    // The city is built once and shared by all tests of the suite, which only read it. The
    // database, the recorder, the controller and the tab are new for each test, so recorded calls
    // and the clock never carry over.
    static void SetUpTestSuite() { city = new InfoCity; }
    static void TearDownTestSuite() {
        delete city;
        city = nullptr;
    }
    // The members are set up in the order of their declaration: actions has to exist before the
    // controller is created from it, and tab_ptr before tab is read from it. The false again
    // adopts the reference from create.
    DefaultController()
        : database(std::make_unique<NorvObjects::NorvCOMDatabase>(*city->base,
                                                                   std::make_shared<FakeMap>())),
          actions(std::make_shared<Actions>(*city->base)),
          controller(MapInfoDefaultController::Create(actions), false),
          tab_ptr(TextTab::create<NorvCore::ICalloutTab>(), false),
          tab(static_cast<TextTab*>(tab_ptr.GetInterfacePtr())) {}

    // Fills the tab for the object; the HRESULT of Fill.
    HRESULT FillFor(int32_t layer, uint32_t oid) {
        IDataRowPtr row = database->CreateMapFeature(layer, oid);
        EXPECT_TRUE(row);
        NorvCore::IFeaturePtr feature(row);
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(controller->Check(feature, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        return controller->Fill(feature, tab_ptr);
    }
    // Calls the controller directly, with no event or registry between. The temporary string is
    // freed on return.
    HRESULT Click(const std::u16string& action) {
        _bstr_t a(action.c_str());
        return controller->OnTabAction(tab_ptr, a.raw());
    }

    static InfoCity* city;
    std::unique_ptr<NorvObjects::NorvCOMDatabase> database;
    std::shared_ptr<Actions> actions;
    NorvCore::IMapInfoControllerPtr controller;
    NorvCore::ICalloutTabPtr tab_ptr;
    TextTab* tab;
};

InfoCity* DefaultController::city = nullptr;

TEST_F(DefaultController, TitleAndKindsItAccepts) {
    BSTR title = nullptr;
    ASSERT_EQ(controller->get_Title(&title), S_OK);
    EXPECT_EQ(std::u16string(title), u"Информация");
    SysFreeString(title);
    EXPECT_EQ(controller->get_Title(nullptr), E_POINTER);

    // Starts as true so that the false expected below for the plain feature must have been written
    // by a Check call.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(controller->Check(nullptr, &ok), E_INVALIDARG);
    // A feature without IDataRow: accepted as a call, refused as an object.
    NorvCore::IFeaturePtr plain(PlainFeature::create<NorvCore::IFeature>(), false);
    EXPECT_EQ(controller->Check(plain, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(controller->Fill(plain, tab_ptr), E_INVALIDARG);
    IDataRowPtr district = database->CreateMapFeature(3, city->geo.districts.front().map_oid);
    NorvCore::IFeaturePtr feature(district);
    EXPECT_EQ(controller->Check(feature, nullptr), E_POINTER);
    // The two null cases differ: a missing result pointer is E_POINTER, a missing tab is
    // E_INVALIDARG.
    EXPECT_EQ(controller->Fill(feature, nullptr), E_INVALIDARG);
}

TEST_F(DefaultController, DistrictAndRailwayStationAreTheirNamesInEmphasis) {
    const auto& d = city->geo.districts.front();
    ASSERT_EQ(FillFor(3, d.map_oid), S_OK);
    // The whole text is compared, so nothing may follow the name. The name is escaped, while the
    // label around it is real markup.
    EXPECT_EQ(tab->text, Emphasis(u"<b>Район:</b>&nbsp;" + unicore::html_escape(d.name)));
    // front() on an empty list is undefined, so the test has to stop here if the generator made no
    // stations.
    ASSERT_FALSE(city->geo.jdstans.empty());
    const auto& j = city->geo.jdstans.front();
    ASSERT_EQ(FillFor(4, j.map_oid), S_OK);
    EXPECT_EQ(tab->text, Emphasis(u"<b>Станция:</b>&nbsp;" + unicore::html_escape(j.name)));
}

TEST_F(DefaultController, StopCarriesRouteSearchLinksOfItsStation) {
    const citywriter::city_model::station_row* station = nullptr;
    uint32_t station_id = 0;
    for (std::size_t i = 0; i < city->geo.stations.size(); ++i)
        if (!city->geo.stations[i].bays.empty()) {
            station = &city->geo.stations[i];
            // Station ids count from 1 while the list counts from 0, so the station at index 0 has
            // id 1. The map object is one of its bays, but the links carry this station id.
            station_id = uint32_t(i + 1);
            break;
        }
    ASSERT_NE(station, nullptr);
    const uint32_t bay = station->bays.front();
    ASSERT_EQ(FillFor(5, bay), S_OK);
    const std::u16string st = Num(station_id);
    // rfind with position 0 can match only at the start, so this is a prefix check that does not
    // search the rest of the text.
    EXPECT_EQ(tab->text.rfind(Emphasis(u"<b>Остановка:</b>&nbsp;" +
                                       unicore::html_escape(station->name)), 0), 0u)
        << std::string(tab->text.begin(), tab->text.end());
    EXPECT_NE(tab->text.find(u"<br><br><hr color=\"rgb(197, 217, 208)\" size=\"1px\">"
                             u"Проезд: <a href=\"start_st:" + st + u"\">"),
              std::u16string::npos);
    EXPECT_NE(tab->text.find(u"<a href=\"finish_st:" + st + u"\">до этой остановки</a>"),
              std::u16string::npos);

    // The links: the route search gets the name, searches get a caption.
    ASSERT_EQ(Click(u"start_st:" + st), S_OK);
    ASSERT_EQ(Click(u"finish_st:" + st), S_OK);
    ASSERT_EQ(Click(u"show_tr_by_st:" + st), S_OK);
    const std::u16string caption = u"<description>Показать маршруты остановки</description>"
                                   u"<criterion>" + unicore::html_escape(station->name) +
                                   u"</criterion>";
    // The route search receives the bare name, the stop search the escaped name inside a caption.
    // The ids in the links were turned back into names by the controller.
    EXPECT_EQ(actions->calls, (std::vector<std::u16string>{u"start:" + station->name,
                                                          u"finish:" + station->name,
                                                          u"stop:" + caption}));
    EXPECT_EQ(Click(u"show_tr_by_st:abc"), E_FAIL);
    EXPECT_EQ(Click(u"show_tr_by_st:"), E_FAIL);
    // The largest 32-bit value is 4294967295, so this id must be refused and not cut down to some
    // other station.
    EXPECT_EQ(Click(u"show_tr_by_st:99999999999"), E_FAIL);  // beyond 32 bits

    // The highlight of the route search goes after 1200 ms of the last link.
    actions->calls.clear();
    // The links were clicked at 1000 and the clock now shows 2000. Only 1000 ms have passed, so
    // the highlight stays.
    actions->now += 1000;
    static_cast<MapInfoDefaultController*>(controller.GetInterfacePtr())->OnIdle();
    EXPECT_TRUE(actions->calls.empty());
    ASSERT_EQ(Click(u"start_st:" + st), S_OK);  // moves the highlight on
    // The clock shows 3000: 2000 ms after the first links but 1000 ms after the latest one. Still
    // no clearing, which shows that the newer click restarted the wait; the one recorded call is
    // that click.
    actions->now += 1000;
    static_cast<MapInfoDefaultController*>(controller.GetInterfacePtr())->OnIdle();
    EXPECT_EQ(actions->calls.size(), 1u);
    // 3201 minus 2000 is 1201 ms, just past the limit, so this OnIdle clears the highlight.
    actions->now += 201;
    static_cast<MapInfoDefaultController*>(controller.GetInterfacePtr())->OnIdle();
    EXPECT_EQ(actions->calls.back(), u"unhighlight");
}

TEST_F(DefaultController, BuildingWithOrganisationsShowsTheFrameAndTheLink) {
    const citywriter::index_map orgs = city->dir.map_to_org(city->geo);
    const citywriter::city_model::building_row* building = nullptr;
    // The building needs both organisations and a name. The name is an index into bld_names
    // counted from 1, with 0 for none, which is why 1 is subtracted below.
    for (const auto& b : city->geo.buildings)
        if (auto it = orgs.find(b.map_oid); it != orgs.end() && !it->second.empty() && b.name) {
            building = &b;
            break;
        }
    ASSERT_NE(building, nullptr);
    const std::size_t count = orgs.at(building->map_oid).size();
    ASSERT_EQ(FillFor(1, building->map_oid), S_OK);
    const std::u16string& html = tab->text;
    EXPECT_EQ(html.rfind(u"<table width=\"100%\" height=\"100%\"><tr><td>"
                         u"<div style=\"width:100%; height:100%; overflow: auto;\">"
                         u"<b>" + unicore::html_escape(city->geo.bld_names[building->name - 1]) +
                         u"</b>", 0), 0u);
    const std::u16string link = u"<a style=\"color:#0066cc;\" href=\"show_org_in_dir:" +
                                Num(building->map_oid) +
                                u"\">Показать все организации здания в справочнике</a> (" +
                                Num(count) + u")</td></tr></table>";
    // Without this check a shorter text would make the unsigned subtraction wrap round, and substr
    // would throw instead of giving a readable failure.
    ASSERT_GE(html.size(), link.size());
    // The link has to be the very end of the HTML. It carries the number of organisations in
    // brackets and closes the table opened in the prefix checked above.
    EXPECT_EQ(html.substr(html.size() - link.size()), link);

    ASSERT_EQ(Click(u"show_org_in_dir:" + Num(building->map_oid)), S_OK);
    ASSERT_EQ(actions->calls.size(), 1u);
    EXPECT_EQ(actions->calls[0].rfind(u"addr:<description>Показать карточки в здании</description>"
                                      u"<criterion>", 0), 0u);
    // The caption is built from address text, and the non-breaking blanks used in the HTML must
    // not get into it.
    EXPECT_EQ(actions->calls[0].find(u"&nbsp;"), std::u16string::npos);
    EXPECT_EQ(actions->ids[0], building->map_oid);
}

TEST_F(DefaultController, StreetLinksToItsHousesOnlyWhenItHasSome) {
    const citywriter::city_model::street_row* street = nullptr;
    for (const auto& s : city->geo.streets)
        if (!s.map_oids.empty() && !s.name.empty()) {
            street = &s;
            break;
        }
    ASSERT_NE(street, nullptr);
    // A street can consist of several map objects; any of its ids leads to the street, and the
    // first is used here.
    ASSERT_EQ(FillFor(2, street->map_oids.front()), S_OK);
    EXPECT_NE(tab->text.find(u"<a href='show_houses_by_street:"), std::u16string::npos);
    actions->street_has_buildings = false;
    // The second fill replaces the text of the same tab, so the link from the first one cannot
    // remain.
    ASSERT_EQ(FillFor(2, street->map_oids.front()), S_OK);
    EXPECT_EQ(tab->text.find(u"show_houses_by_street:"), std::u16string::npos);
    // The action is carried out although the switch says that the street has no buildings: that
    // answer decides whether the link is shown, not whether it works. The digits after the colon
    // arrive as the number 17.
    EXPECT_EQ(Click(u"show_houses_by_street:17"), S_OK);
    EXPECT_EQ(actions->ids, std::vector<uint32_t>{17});
}

TEST_F(DefaultController, EverythingFailsOnceTheCityWindowIsGone) {
    IDataRowPtr district = database->CreateMapFeature(3, city->geo.districts.front().map_oid);
    NorvCore::IFeaturePtr feature(district);
    // Drops the fixture's reference. The failures below are possible only if the controller does
    // not keep the object alive itself, so it must not hold a strong reference to it.
    actions.reset();
    EXPECT_EQ(controller->Fill(feature, tab_ptr), E_FAIL);
    EXPECT_EQ(Click(u"show_houses_by_street:1"), E_FAIL);
    // A failed Fill must leave the tab as it was, with no half-written description.
    EXPECT_TRUE(tab->text.empty());
}

}  // namespace
