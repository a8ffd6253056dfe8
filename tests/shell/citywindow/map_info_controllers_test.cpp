// The callout controllers of a city window: the program's own controller
// comes first, fills a tab for a map object, its stop links reach the route
// search of the ribbon; a plug-in adds its controller through the map
// object and gets its tab in the callouts the map opens; the collection
// goes with the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/map_info.h"
#include "data/org_indexes.h"
#include "storage/base_file.h"
#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/win32/clock.h"
#include "map/layers/map_project.h"
#include "map/view/map_view.h"
#include "mapview/callouts/callout.h"
#include "mapview/callouts/callout_tab.h"
#include "mapview/map_view.h"
#include "search/transport_search_groups.h"
#include "shell/city/base_view.h"
#include "shell/city/city_window_context.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"

using namespace citywindow_test;

namespace {

// Takes the length from SysStringLen rather than from a terminating zero, so embedded zeros
// survive, and turns a null BSTR into an empty string. The argument is only read; whoever passed
// it still has to free it.
std::u16string text_of(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : u""; }

// A map feature with no layer and no geometry. It answers only its type, its index and one named
// value. Feature and data row are one object, so code that is handed the IFeature can query it for
// IDataRow, as PluginController::Fill does.
class District : public com_object<District, NorvCore::IFeature, NorvCore::IDataRow> {
public:
    HRESULT get_Layer(NorvCore::ILayer**) override { return E_NOTIMPL; }
    HRESULT get_CenterPoint(NorvCore::IMapPoint**) override { return E_NOTIMPL; }
    HRESULT get_BoundRect(NorvCore::IMapRect**) override { return E_NOTIMPL; }
    HRESULT get_Type(BSTR* out) override { *out = bstr_from(u"norv_map_district"); return S_OK; }
    HRESULT get_Index(int32_t* out) override { *out = 1; return S_OK; }
    HRESULT get_Value(BSTR name, VARIANT* out) override {
        // Any other column name is refused and the VARIANT is left untouched.
        if (text_of(name) != u"name") return E_INVALIDARG;
        out->vt = VT_BSTR;
        // The ampersand is deliberate: the first test expects it as &amp; in the tab's HTML, so
        // text put there unescaped would fail the comparison.
        out->bstrVal = bstr_from(u"Центральный & Co");
        return S_OK;
    }
};

// A callout tab that remembers the title and text put into it, for the tests to read back. It is
// also a connection point container, so that a controller can listen for clicks on the tab's links
// and Click can play the user.
class Tab : public com_object<Tab, NorvCore::ICalloutTab, IConnectionPointContainer> {
public:
    explicit Tab(std::u16string t) : title(std::move(t)), points_(this) {
        // The event point has to exist before a listener asks for it through FindConnectionPoint;
        // Click later fetches it by the same interface id.
        points_.add(NorvCore::DIID__ICalloutTabEvents);
    }
    HRESULT get_Callout(NorvCore::ICallout**) override { return E_NOTIMPL; }
    HRESULT get_Text(BSTR* out) override { *out = bstr_from(text); return S_OK; }
    HRESULT put_Text(BSTR v) override { text = text_of(v); return S_OK; }
    HRESULT get_Title(BSTR* out) override { *out = bstr_from(title); return S_OK; }
    HRESULT put_Title(BSTR v) override { title = text_of(v); return S_OK; }
    HRESULT get_Attribute(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Attribute(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT get_TitleIcon(IUnknown**) override { return E_NOTIMPL; }
    // Setting an icon reports success although the icon is not kept, so a controller that checks
    // this result can go on filling the tab.
    HRESULT putref_TitleIcon(IUnknown*) override { return S_OK; }
    HRESULT get_Images(NorvCore::IRasterSet**) override { return E_NOTIMPL; }
    HRESULT putref_Images(NorvCore::IRasterSet*) override { return E_NOTIMPL; }
    HRESULT get_StyleAttribute(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT put_StyleAttribute(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT EnsureVisible(BSTR) override { return E_NOTIMPL; }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** p) override {
        return points_.EnumConnectionPoints(p);
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** p) override {
        return points_.FindConnectionPoint(iid, p);
    }
    // Plays a click on a link by calling Invoke with dispatch id 1 on the sinks connected to the
    // tab's event point, with the action text as the argument.
    void Click(const std::u16string& action) {
        VARIANT arg{};
        arg.vt = VT_BSTR;
        arg.bstrVal = bstr_from(action);
        // One positional argument and no named ones: the fields are the argument array, the named
        // ids, the argument count and the named count.
        DISPPARAMS params{&arg, nullptr, 1, 0};
        points_.get(NorvCore::DIID__ICalloutTabEvents)->fire<IDispatch>([&](IDispatch* d) {
            d->Invoke(1, GUID{}, 0, 0, &params, nullptr, nullptr, nullptr);
        });
        // The string belongs to this method and is freed once the sinks have returned, so a sink
        // that needs the action later has to copy it.
        SysFreeString(arg.bstrVal);
    }
    std::u16string title, text;

private:
    connection_point_set points_;
};

// A callout that collects the tabs added to it. AddTab does the real work and putref_ActiveTab
// merely agrees; the other methods answer E_NOTIMPL, so a controller tested with it can depend on
// nothing else of a callout.
class Callout : public com_object<Callout, NorvCore::ICallout> {
public:
    HRESULT get_Tag(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Tag(BSTR) override { return E_NOTIMPL; }
    HRESULT get_AutoClose(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_AutoClose(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT GetAnchor(NorvCore::IMapPoint**) override { return E_NOTIMPL; }
    HRESULT GetVector(NorvCore::IDevPoint**) override { return E_NOTIMPL; }
    HRESULT GetSize(NorvCore::IDevSize**) override { return E_NOTIMPL; }
    HRESULT IsMapPointInside(NorvCore::IMapPoint*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT AddStandardButton(NorvCore::CalloutStandardButtonType, int32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT AddButton(NorvCore::IRaster*, int32_t*) override { return E_NOTIMPL; }
    HRESULT AddCheckButton(NorvCore::IRaster*, NorvCore::IRaster*, VARIANT_BOOL,
                           int32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT get_ButtonChecked(int32_t, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_ButtonChecked(int32_t, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_Title(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Title(BSTR) override { return E_NOTIMPL; }
    HRESULT AddTab(BSTR title, NorvCore::ICalloutTab** out) override {
        NorvCore::ICalloutTab* tab = Tab::create<NorvCore::ICalloutTab>(text_of(title));
        // The vector's smart pointer takes a reference of its own. The one that came from create
        // goes to the caller through the out parameter, so the tab stays readable here after the
        // caller releases it.
        tabs.emplace_back(tab);
        *out = tab;
        return S_OK;
    }
    HRESULT RemoveTab(NorvCore::ICalloutTab*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT InsertTab(NorvCore::ICalloutTab*, BSTR, NorvCore::ICalloutTab**) override {
        return E_NOTIMPL;
    }
    HRESULT get_ActiveTab(NorvCore::ICalloutTab**) override { return E_NOTIMPL; }
    HRESULT putref_ActiveTab(NorvCore::ICalloutTab*) override { return S_OK; }
    HRESULT get_CustomData(VARIANT*) override { return E_NOTIMPL; }
    HRESULT put_CustomData(VARIANT) override { return E_NOTIMPL; }
    // The downcast holds because AddTab puts nothing but Tab objects into the vector. An index
    // past the end throws std::out_of_range instead of reading beyond it.
    Tab* tab(std::size_t i) { return static_cast<Tab*>(tabs.at(i).GetInterfacePtr()); }
    std::vector<NorvCore::ICalloutTabPtr> tabs;
};

class MapInfoControllers : public city_window_fixture {};

TEST_F(MapInfoControllers, TheProgramsOwnControllerFillsATabAndItsStopLinksReachTheRibbon) {
    open();
    NorvCore::IMapInfoControllers* controllers = window_context()->GetMapInfoControllers();
    ASSERT_NE(controllers, nullptr);
    EXPECT_EQ(window_context()->GetMapInfoControllers(), controllers);  // one per window
    // FillCallout is on the internal interface, which is queried from the same collection object
    // that plug-ins see.
    Private::IMapInfoControllersInternalPtr internal(controllers);
    ASSERT_TRUE(internal);

    // Passing false makes the smart pointer take over the reference create returned; with the
    // default it would add a second one and the object would never be freed.
    NorvCore::IFeaturePtr district(District::create<NorvCore::IFeature>(), false);
    _com_ptr_t<NorvCore::ICallout> callout_ptr(Callout::create<NorvCore::ICallout>(), false);
    auto* callout = static_cast<Callout*>(callout_ptr.GetInterfacePtr());
    internal->FillCallout(district, callout_ptr);
    // Only a minimum is asked for, since just the first tab matters here and further tabs do no
    // harm.
    ASSERT_GE(callout->tabs.size(), 1u);
    EXPECT_EQ(callout->tab(0)->title, u"Информация");
    EXPECT_EQ(callout->tab(0)->text,
              u"<span style = \"font-weight:bold; color:rgb(0, 110, 0);\">"
              u"<b>Район:</b>&nbsp;Центральный &amp; Co</span>");

    // A stop link puts the stop into the route search and highlights it a while.
    NorvRibbonTab* search = ribbon()->FindTab(u"Norv.SearchTab");
    ASSERT_NE(search, nullptr);
    auto* group = dynamic_cast<NorvSearch::NorvRouteSearchRibbonGroup*>(
        search->FindGroup(u"Norv.Search.Route"));
    ASSERT_NE(group, nullptr);
    // The action travels through the tab's connection point, so the listener must have connected
    // while FillCallout ran; with no sink connected, this call would do nothing and the checks
    // below would fail.
    callout->tab(0)->Click(u"start_st:1");
    pump();
    EXPECT_EQ(ribbon()->GetSelectedTab(), search);
    EXPECT_TRUE(group->IsHighlighted());
    // The test moves the clock itself instead of waiting, and the pump after it lets the window
    // act on the elapsed time. The highlight is checked on both sides of the step.
    win32_clock::advance(1300);
    pump();
    EXPECT_FALSE(group->IsHighlighted());
}

// A plug-in's controller: it takes every feature and writes its kind and id.
class PluginController : public com_object<PluginController, NorvCore::IMapInfoController> {
public:
    // A null feature is declined through the out value; the call itself still succeeds.
    HRESULT Check(NorvCore::IFeature* feature, VARIANT_BOOL* out) override {
        *out = feature ? VARIANT_TRUE : VARIANT_FALSE;
        ++checks;
        return S_OK;
    }
    HRESULT get_Title(BSTR* out) override {
        *out = bstr_from(u"Плагин");
        return S_OK;
    }
    HRESULT Fill(NorvCore::IFeature* feature, NorvCore::ICalloutTab* tab) override {
        // The row is queried from the feature, and a feature that does not offer one is refused
        // before the tab is touched.
        NorvCore::IDataRowPtr row(feature);
        if (!row) return E_INVALIDARG;
        BSTR type = nullptr;
        int32_t index = 0;
        if (FAILED(row->get_Type(&type)) || FAILED(row->get_Index(&index))) return E_FAIL;
        // Only the last decimal digit of the index is written: type norv_map_building with index
        // 57 gives "<p>norv_map_building 7</p>". The second test builds its expected text by the
        // same rule, so the two must change together.
        std::u16string html = u"<p>" + text_of(type) + u" " +
                              std::u16string(1, char16_t(u'0' + index % 10)) + u"</p>";
        SysFreeString(type);
        BSTR b = bstr_from(html);
        const HRESULT hr = tab->put_Text(b);
        // An input BSTR stays the caller's, so it is freed here whether put_Text succeeded or not;
        // the result is saved first for that reason.
        SysFreeString(b);
        return hr;
    }
    HRESULT OnTabAction(NorvCore::ICalloutTab*, BSTR) override { return S_OK; }
    int checks = 0;
};

struct shown_tab {
    // Held by value, so a list stays usable after the callout it was read from has been replaced.
    std::u16string title, text;
};

// The tabs of the map's callout with that tag, in strip order; none when
// the map shows no such callout.
std::vector<shown_tab> callout_tabs(NorvMap::MapView* map, const std::string& tag,
                                    std::u16string* title = nullptr) {
    std::vector<shown_tab> out;
    // The cast gives null both when no graphic has that name and when the graphic is not a
    // callout, so one check covers the two cases.
    auto* callout = dynamic_cast<VLCallout*>(map->GetEngineView()->FindGraphicByName(tag));
    if (!callout) return out;
    // Written only when the callout was found; otherwise the caller's string keeps its value,
    // which the search loop in the second test relies on to go on.
    if (title) *title = callout->GetTitle();
    // Tab ids are never 0 here: a 0 from either call ends the walk.
    for (int id = callout->GetFirstTabId(); id; id = callout->GetNextTabId(id)) {
        auto* tab = dynamic_cast<CalloutTab*>(callout->GetTab(id).get());
        if (tab) out.push_back({tab->GetTitle(), tab->GetText()});
    }
    // Closes the enumeration begun by GetFirstTabId. The loop has no early exit, so a found
    // callout always gets here.
    callout->EndTabEnumeration();
    return out;
}

// The first object of the layer of that table with an id above `after`;
// 0 when there is none up to the bound.
int32_t next_object(NorvMap::MapView* map, const std::string& table, int32_t after = 0) {
    const int32_t layer = map->GetLayerIdByTable(table);
    // A layer id of 0 stops the loop before its first step, so an unknown table gives 0 as well.
    // Passing the last result as `after` continues the search: after 17 it tries 18, 19 and so on
    // up to 99999.
    for (int32_t oid = after + 1; layer && oid < 100000; ++oid)
        if (map->GetProject()->GetObject(layer, oid, false)) return oid;
    return 0;
}

TEST_F(MapInfoControllers, MapCalloutsAreFilledByTheProgramsControllerThenByAPluginsOne) {
    open();
    NorvMap::MapView* m = map();
    ASSERT_NE(m, nullptr);

    // A building with an address and without organisations (they would
    // add the organisation directory's tab): the program's own tab only,
    // the callout titled with the address the tab shows too.
    const auto* orgs = window_context()->GetBaseFile()->tables().get<NorvData::idx_map_to_org>();
    int32_t oid = 0;
    std::string tag;
    std::u16string title;
    std::vector<shown_tab> tabs;
    // Looks at up to 100 buildings until one has a callout with a title. A skipped building uses
    // up a try too, and oid keeps its value, so the next try starts behind it. The object, tag and
    // tabs found are used again after the loop.
    for (int tries = 0; tries < 100 && title.empty(); ++tries) {
        oid = next_object(m, "UMLRHOUS", oid);
        ASSERT_NE(oid, 0) << "no building with an address among the first objects";
        // Without the index this test skips nothing, and a building with organisations would then
        // show up as a second tab below.
        if (orgs && orgs->count(uint32_t(oid)) > 0) continue;
        if (!m->ShowObjectCallout("UMLRHOUS", oid)) continue;
        pump();
        // Has to equal the name the map gives the callout's graphic, or callout_tabs finds
        // nothing: building 57 has "i_57Norv_Map_UMLRHOUS".
        tag = "i_" + std::to_string(oid) + "Norv_Map_UMLRHOUS";
        tabs = callout_tabs(m, tag, &title);
    }
    ASSERT_FALSE(title.empty());
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].title, u"Информация");
    // Cuts the title at its last comma and space, so "Street, 5" leaves "Street". A title without
    // that separator is kept whole, as rfind then returns npos.
    const std::u16string street = title.substr(0, title.rfind(u", "));
    EXPECT_NE(tabs[0].text.find(street), std::u16string::npos) << "building " << oid;

    // A plug-in registers its controller through the map object.
    NorvCore::IMapPtr map_object;
    // Attach adds no reference and takes over the one that comes with the returned pointer.
    map_object.Attach(view()->GetMapObject());
    ASSERT_TRUE(map_object);
    NorvCore::IMapInfoControllersPtr controllers;
    ASSERT_EQ(map_object->get_MapInfoControllers(&controllers), S_OK);
    ASSERT_TRUE(controllers);
    NorvCore::IMapInfoControllerPtr plugin(PluginController::create<NorvCore::IMapInfoController>(),
                                           false);
    ASSERT_EQ(controllers->AddController(plugin), S_OK);

    // A new callout of the building (the old one closes with it): both
    // tabs, the program's first.
    ASSERT_TRUE(m->ShowObjectCallout("UMLRHOUS", oid));
    pump();
    tabs = callout_tabs(m, tag);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].title, u"Информация");
    EXPECT_EQ(tabs[1].title, u"Плагин");
    // The feature's index is the building's object id, of which the plug-in shows the last digit.
    EXPECT_EQ(tabs[1].text, u"<p>norv_map_building " +
                                std::u16string(1, char16_t(u'0' + oid % 10)) + u"</p>");

    // The plug-in keeps the collection after the window closed: the
    // program's controllers are no longer in it, and the map object fails.
    Private::IMapInfoControllersInternalPtr internal(controllers);
    ASSERT_TRUE(internal);
    // The test holds its own references to the map object, the collection and the plug-in, so the
    // calls below still reach live objects once the window is gone. The internal interface was
    // queried beforehand for the same use.
    close();
    NorvCore::IMapInfoControllersPtr after;
    EXPECT_EQ(map_object->get_MapInfoControllers(&after), E_FAIL);
    NorvCore::IFeaturePtr district(District::create<NorvCore::IFeature>(), false);
    // With the window closed there is no map to open a callout, so the collection fills one made
    // by the test. Exactly one tab shows both that the program's controller has left and that the
    // plug-in's still works.
    _com_ptr_t<NorvCore::ICallout> callout_ptr(Callout::create<NorvCore::ICallout>(), false);
    auto* callout = static_cast<Callout*>(callout_ptr.GetInterfacePtr());
    internal->FillCallout(district, callout_ptr);
    ASSERT_EQ(callout->tabs.size(), 1u);
    EXPECT_EQ(callout->tab(0)->title, u"Плагин");
    // Removal succeeds only if the plug-in is still registered, so closing the window must not
    // have emptied the whole collection.
    EXPECT_EQ(controllers->RemoveController(plugin), S_OK);
}

}  // namespace
