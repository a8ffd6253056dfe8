// The callout objects of the map object as a plug-in sees them: a callout
// made and not shown, shown, closed while held (OnClose once, still readable,
// shown again), its buttons and tabs, its sinks unadvising while an event
// runs, and E_FAIL after the window has gone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/device_values.h"
#include "mapview/objects/callout_object.h"
#include "mapview/objects/geo_values.h"
#include "mapview/objects/map_object.h"
#include "mapview/objects/raster_sets.h"
#include "api/map_info.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_sink.h"
#include "tests/mapview/map_window_fixture.h"

using namespace NorvCore;

namespace {

// The events one sink heard, with the argument of OnButtonAction.
struct event_log {
    std::vector<std::pair<DISPID, int32_t>> events;
    std::function<void()> during;  // runs inside each event
    // The sink's handler captures this log by address, so the log must outlive the connection. The
    // false hands over the reference that create returned instead of adding a second one, which
    // would never be released.
    _com_ptr_t<IUnknown> sink() {
        return _com_ptr_t<IUnknown>(
            dispatch_sink::create<IDispatch>(
                DIID__ICalloutEvents,
                [this](DISPID id, const std::vector<VARIANT*>& args, VARIANT*) -> HRESULT {
                    // Only the first argument is kept, read as a 32-bit integer. An event without
                    // arguments, such as OnClose, is logged with -1.
                    events.emplace_back(id, args.empty() ? -1 : args[0]->lVal);
                    // The hook runs after the event has been logged, so a sink that unadvises
                    // itself inside the hook still has the event on record.
                    if (during) during();
                    return S_OK;
                }),
            false);
    }
};

// Opens a 640 x 480 map and gets the map object the way a client would, keeping its graphics
// interface for the tests. The interfaces depend on the owner and the owner on the map, which
// fixes the order of release in TearDown.
class Callouts : public mapview_test::map_window_fixture {
protected:
    void SetUp() override {
        map_window_fixture::SetUp();
        open({}, 640, 480);
        owner = std::make_unique<NorvMap::MapObjectOwner>(*map);
        // Attach takes over the reference that GetMapObject returns, without counting another.
        object.Attach(owner->GetMapObject());
        // A fatal failure here returns from SetUp, and the framework then skips the test body but
        // still runs TearDown.
        ASSERT_TRUE(object);
        // This asks the same object for another interface; the pointer is null if it has none,
        // which the next line checks.
        graphics = IMapGraphicsPtr(object);
        ASSERT_TRUE(graphics);
        drain();
    }
    void TearDown() override {
        // Client references go first, then the owner, and the window last, because the owner was
        // built on a reference to the map.
        graphics = nullptr;
        object = nullptr;
        owner.reset();
        map_window_fixture::TearDown();
    }
    // Makes a callout anchored at the middle of the visible map but does not show it; a test does
    // that with AddGraphic. The box is 200 x 100 with an offset of (20, -120) from the anchor.
    ICalloutPtr make() {
        GeoRect r = map->GetVisibleRect();
        IMapPointPtr at(NorvUtil::MapPointFromGeoPoint(GeoPoint{r.minX / 2 + r.maxX / 2,
                                                                 r.minY / 2 + r.maxY / 2}),
                        false);
        IDevPointPtr v(NorvUtil::DevPointFromXY(20, -120), false);
        IDevSizePtr s(NorvUtil::DevSizeFromXY(200, 100), false);
        ICalloutPtr c;
        // A failed call is reported but does not stop the test, and the caller then gets a null
        // pointer.
        EXPECT_EQ(graphics->CreateCallout(at, VARIANT_FALSE, v, s, &c), S_OK);
        return c;
    }
    // The graphics on the map (a removed one leaves an empty slot until the
    // view compacts its list).
    int shown() {
        IVLMapView* v = map->GetEngineView();
        int n = 0;
        // Each occupied slot adds 1 and an empty one adds 0. Tests compare this count before and
        // after a step, since the map may hold graphics of its own.
        for (int i = 0; i < v->GetGraphicCount(); ++i) n += v->GetGraphic(i) != nullptr;
        return n;
    }
    static _bstr_t title_of(ICalloutTab* tab) {
        BSTR t = nullptr;
        EXPECT_EQ(tab->get_Title(&t), S_OK);
        // The caller owns the string that get_Title returns. The false makes the wrapper take it
        // over and free it, without making a copy.
        return _bstr_t(t, false);
    }
    std::unique_ptr<NorvMap::MapObjectOwner> owner;
    IMapPtr object;
    IMapGraphicsPtr graphics;
};

TEST_F(Callouts, MadeAnsweredShownOnce) {
    ICalloutPtr c = make();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->put_Title(_bstr_t(u"Дом 5").raw()), S_OK);
    EXPECT_EQ(c->put_Tag(_bstr_t(u"метка").raw()), S_OK);
    BSTR text = nullptr;
    EXPECT_EQ(c->get_Tag(&text), S_OK);
    // Wrapping the returned string also frees it, so the same variable can be reused for the next
    // call.
    EXPECT_EQ(_bstr_t(text, false).view(), u"метка");  // UTF-8 inside, the same text out
    EXPECT_EQ(c->get_Title(&text), S_OK);
    EXPECT_EQ(_bstr_t(text, false).view(), u"Дом 5");
    // A null tag is refused as an argument error; it is not a way to clear the tag.
    EXPECT_EQ(c->put_Tag(nullptr), E_INVALIDARG);
    // The variable starts with the opposite value, so the check below proves that the call wrote
    // to it. The callout was made with VARIANT_FALSE.
    VARIANT_BOOL on = VARIANT_TRUE;
    EXPECT_EQ(c->get_AutoClose(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    IDevSizePtr size;
    ASSERT_EQ(c->GetSize(&size), S_OK);
    int32_t w = 0;
    size->get_Width(&w);
    EXPECT_EQ(w, 200);

    int before = shown();
    EXPECT_EQ(graphics->RemoveGraphic(c), E_FAIL);  // not on the map
    EXPECT_EQ(graphics->AddGraphic(c), S_OK);
    EXPECT_EQ(shown(), before + 1);
    EXPECT_EQ(graphics->AddGraphic(c), E_FAIL);  // shown already
    EXPECT_EQ(graphics->RemoveGraphic(c), S_OK);
    // Queued messages are handled before counting, so that work left over from the removal is
    // done.
    drain();
    EXPECT_EQ(shown(), before);
}

TEST_F(Callouts, ClosedWhileHeldFiresOnCloseOnceAndStaysUsable) {
    ICalloutPtr c = make();
    c->put_Title(_bstr_t(u"Остановка").raw());
    ICalloutTabPtr tab;
    ASSERT_EQ(c->AddTab(_bstr_t(u"Первая").raw(), &tab), S_OK);
    VARIANT data;
    // A VARIANT on the stack holds garbage until it is initialised, and put_CustomData reads its
    // type first of all.
    VariantInit(&data);
    data.vt = VT_I4;
    data.lVal = 77;
    EXPECT_EQ(c->put_CustomData(data), S_OK);

    _com_ptr_t<IConnectionPointContainer> container(c);
    ASSERT_TRUE(container);
    _com_ptr_t<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__ICalloutEvents, &point), S_OK);
    // The logs are declared before the sinks are connected, and the sinks write into them through
    // their captured address.
    event_log first, second;
    uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(point->Advise(first.sink(), &c1), S_OK);
    ASSERT_EQ(point->Advise(second.sink(), &c2), S_OK);
    // The first sink unadvises both while the event runs: the event still
    // reaches the second (it was in the snapshot), no later one does.
    first.during = [&] {
        // The cookies are captured by reference, so the hook sees the values that Advise filled
        // in. It runs inside the first sink's OnClose, before the second sink has been called.
        point->Unadvise(c1);
        point->Unadvise(c2);
    };

    ASSERT_EQ(graphics->AddGraphic(c), S_OK);
    int on_map = shown();
    ASSERT_EQ(graphics->RemoveGraphic(c), S_OK);
    drain();
    EXPECT_EQ(shown(), on_map - 1);
    using E = std::vector<std::pair<DISPID, int32_t>>;
    // The whole list is compared, so a repeated OnClose or any other event would fail the test
    // too.
    EXPECT_EQ(first.events, (E{{DISPID_OnClose, -1}}));
    EXPECT_EQ(second.events, (E{{DISPID_OnClose, -1}}));

    BSTR t = nullptr;
    // The callout has left the map, but the client's reference keeps its title, its tab and its
    // custom data readable.
    EXPECT_EQ(c->get_Title(&t), S_OK);
    EXPECT_EQ(_bstr_t(t, false).view(), u"Остановка");
    EXPECT_EQ(title_of(tab).view(), u"Первая");
    VARIANT back;
    VariantInit(&back);
    EXPECT_EQ(c->get_CustomData(&back), S_OK);
    EXPECT_EQ(back.vt, VT_I4);
    EXPECT_EQ(back.lVal, 77);
    EXPECT_EQ(graphics->AddGraphic(c), S_OK);  // shown again
    // The count returns to its value while the callout was first shown, so the same object can go
    // on the map again.
    EXPECT_EQ(shown(), on_map);
    EXPECT_EQ(graphics->RemoveGraphic(c), S_OK);
    EXPECT_EQ(first.events.size(), 1u);  // unadvised: no second OnClose
}

TEST_F(Callouts, Buttons) {
    ICalloutPtr c = make();
    // The value 5 is there to be overwritten: a refused button type must still set the index to 0.
    int32_t index = 5;
    EXPECT_EQ(c->AddStandardButton(CalloutStandardButtonType(3), &index), E_INVALIDARG);
    EXPECT_EQ(index, 0);
    int32_t count = 0;
    // Indices are tried from 0 until one is refused, which gives the number of buttons. The bound
    // of 64 keeps the loop finite if none is refused.
    for (int32_t i = 0; i < 64; ++i) {  // the buttons the callout has of itself
        VARIANT_BOOL b;
        if (c->get_ButtonChecked(i, &b) != S_OK) break;
        ++count;
    }
    ASSERT_EQ(c->AddStandardButton(CalloutStandardButtonTypeLock, &index), S_OK);
    // Indices start at 0, so the new button's index equals the number of buttons there were before
    // it.
    EXPECT_EQ(index, count);
    VARIANT_BOOL checked = VARIANT_FALSE;
    EXPECT_EQ(c->get_ButtonChecked(index, &checked), S_OK);
    EXPECT_EQ(checked, VARIANT_TRUE);  // AutoClose is off
    EXPECT_EQ(c->put_ButtonChecked(index, VARIANT_FALSE), S_OK);
    EXPECT_EQ(c->get_ButtonChecked(index, &checked), S_OK);
    EXPECT_EQ(checked, VARIANT_FALSE);
    // The new button is the last one, so valid indices run from 0 to index. Both neighbours of
    // that range are tried.
    for (int32_t bad : {-1, index + 1})
        EXPECT_EQ(c->get_ButtonChecked(bad, &checked), E_INVALIDARG) << bad;
    EXPECT_EQ(c->put_ButtonChecked(index + 1, VARIANT_TRUE), E_INVALIDARG);
}

TEST_F(Callouts, TabsInTheirOrder) {
    ICalloutPtr c = make(), other = make();
    ICalloutTabPtr a, b, first, after_a, foreign, none;
    ASSERT_EQ(c->AddTab(_bstr_t(u"A").raw(), &a), S_OK);
    ASSERT_EQ(c->AddTab(_bstr_t(u"B").raw(), &b), S_OK);
    // A null predecessor puts the tab in front. The next call names a tab and inserts directly
    // behind it, so the order becomes 0, A, A2, B.
    ASSERT_EQ(c->InsertTab(nullptr, _bstr_t(u"0").raw(), &first), S_OK);
    ASSERT_EQ(c->InsertTab(a, _bstr_t(u"A2").raw(), &after_a), S_OK);
    ASSERT_EQ(other->AddTab(_bstr_t(u"X").raw(), &foreign), S_OK);
    EXPECT_EQ(c->AddTab(nullptr, &none), E_INVALIDARG);
    EXPECT_EQ(c->InsertTab(foreign, _bstr_t(u"Y").raw(), &none), E_FAIL);  // same id, other callout
    ICalloutPtr parent;
    ASSERT_EQ(after_a->get_Callout(&parent), S_OK);
    // The raw pointers are compared, so the tab must lead back to the very object the client holds
    // and not to a second wrapper for it.
    EXPECT_EQ(parent.GetInterfacePtr(), c.GetInterfacePtr());

    // The callout's own order of its tabs.
    NorvMap::Private::ICalloutInternalPtr in(c);
    // The callout has to be on the map before GetShownCallout is asked for the one that is drawn.
    ASSERT_EQ(graphics->AddGraphic(c), S_OK);
    VLCallout* shown_callout = in->GetShownCallout();
    ASSERT_NE(shown_callout, nullptr);
    std::vector<std::u16string> order;
    // An id of 0 ends the walk, so no tab can have the id 0.
    for (int id = shown_callout->GetFirstTabId(); id; id = shown_callout->GetNextTabId(id))
        order.push_back(shown_callout->GetTab(id)->GetTitle());
    // The enumeration is closed explicitly once the walk is over.
    shown_callout->EndTabEnumeration();
    EXPECT_EQ(order, (std::vector<std::u16string>{u"0", u"A", u"A2", u"B"}));

    EXPECT_EQ(c->putref_ActiveTab(b), S_OK);
    ICalloutTabPtr active;
    ASSERT_EQ(c->get_ActiveTab(&active), S_OK);
    EXPECT_EQ(active.GetInterfacePtr(), b.GetInterfacePtr());
    // A tab of another callout is refused for activation, and for removal below, just as it was as
    // a predecessor.
    EXPECT_EQ(c->putref_ActiveTab(foreign), E_FAIL);
    VARIANT_BOOL removed = VARIANT_FALSE;
    EXPECT_EQ(c->RemoveTab(foreign, &removed), E_FAIL);
    EXPECT_EQ(c->RemoveTab(after_a, &removed), S_OK);
    EXPECT_EQ(removed, VARIANT_TRUE);
    BSTR t = nullptr;
    // The client's tab object outlives the tab it stood for. It answers E_FAIL from then on, and
    // removing it again fails too.
    EXPECT_EQ(after_a->get_Title(&t), E_FAIL);  // its tab is gone
    EXPECT_EQ(c->RemoveTab(after_a, &removed), E_FAIL);
    EXPECT_EQ(graphics->RemoveGraphic(c), S_OK);
}

TEST_F(Callouts, FailAfterTheWindowHasGone) {
    // One callout is never shown and the other is on the map when the window goes, as the two
    // states could be handled differently.
    ICalloutPtr made = make(), on_map = make();
    ICalloutTabPtr tab;
    ASSERT_EQ(on_map->AddTab(_bstr_t(u"T").raw(), &tab), S_OK);
    ASSERT_EQ(graphics->AddGraphic(on_map), S_OK);
    // The owner goes before the map window it refers to, in the same order as in TearDown.
    owner.reset();
    close();
    for (ICallout* c : {made.GetInterfacePtr(), on_map.GetInterfacePtr()}) {
        BSTR t = nullptr;
        EXPECT_EQ(c->get_Title(&t), E_FAIL);
        EXPECT_EQ(c->put_Title(_bstr_t(u"x").raw()), E_FAIL);
        EXPECT_EQ(c->get_Tag(&t), E_FAIL);
        VARIANT_BOOL b;
        EXPECT_EQ(c->get_AutoClose(&b), E_FAIL);
        IMapPointPtr p;
        EXPECT_EQ(c->GetAnchor(&p), E_FAIL);
        int32_t i = 0;
        EXPECT_EQ(c->AddStandardButton(CalloutStandardButtonTypeClose, &i), E_FAIL);
        ICalloutTabPtr more;
        EXPECT_EQ(c->AddTab(_bstr_t(u"y").raw(), &more), E_FAIL);
    }
    BSTR t = nullptr;
    EXPECT_EQ(tab->get_Title(&t), E_FAIL);
    // The map's graphics interface is still held by the fixture, and it too must fail instead of
    // reaching for the closed window.
    EXPECT_EQ(graphics->AddGraphic(made), E_FAIL);
    // The callout object goes first; the tab a client keeps answers E_FAIL.
    on_map = nullptr;
    ICalloutPtr parent;
    // With its callout released, the tab reports failure rather than success with a null parent.
    EXPECT_EQ(tab->get_Callout(&parent), E_FAIL);
    EXPECT_EQ(tab->put_Title(_bstr_t(u"z").raw()), E_FAIL);
}

}  // namespace

// What a controller does to its tab's document: attributes and style
// declarations read and written by element id, HTML put at an element, an
// element scrolled to, the tab's images, and the tab's link clicks heard as
// OnAction by its sinks.
TEST_F(Callouts, TabDocumentAndItsLinks) {
    ICalloutPtr c = make();
    ICalloutTabPtr tab;
    ASSERT_EQ(c->AddTab(_bstr_t(u"Док").raw(), &tab), S_OK);
    // Three elements are used below: "blk" with two style declarations, the image "ic" inside it,
    // and "rep", which is replaced later.
    ASSERT_EQ(tab->put_Text(_bstr_t(u"<div id=\"blk\" style=\"display:none; color:#282828;\">"
                                    u"<img id=\"ic\" src=\"norv:collapsed\"></div>"
                                    u"<div id=\"rep\">old</div>")
                                .raw()),
              S_OK);
    // A null string becomes an empty one. The text is copied out, because the temporary wrapper
    // passed in frees its string at the end of the statement.
    auto text = [](BSTR b) { return std::u16string(b ? std::u16string_view(b) : u""); };
    BSTR v = nullptr;
    ASSERT_EQ(tab->get_Attribute(_bstr_t(u"ic").raw(), _bstr_t(u"src").raw(), &v), S_OK);
    EXPECT_EQ(text(_bstr_t(v, false).raw()), u"norv:collapsed");
    EXPECT_EQ(tab->put_Attribute(_bstr_t(u"ic").raw(), _bstr_t(u"src").raw(),
                                 _bstr_t(u"norv:markexpand").raw()),
              S_OK);
    ASSERT_EQ(tab->get_Attribute(_bstr_t(u"ic").raw(), _bstr_t(u"src").raw(), &v), S_OK);
    EXPECT_EQ(text(_bstr_t(v, false).raw()), u"norv:markexpand");
    // An unknown id is not an error: the answer is S_FALSE with a null string. SUCCEEDED would
    // accept that, so a caller must compare with S_OK to know that the element was found.
    EXPECT_EQ(tab->get_Attribute(_bstr_t(u"nope").raw(), _bstr_t(u"src").raw(), &v), S_FALSE);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(tab->put_Attribute(_bstr_t(u"nope").raw(), _bstr_t(u"src").raw(),
                                 _bstr_t(u"x").raw()),
              S_FALSE);
    EXPECT_EQ(tab->put_StyleAttribute(_bstr_t(u"blk").raw(), _bstr_t(u"display").raw(),
                                      _bstr_t(u"block").raw()),
              S_OK);
    ASSERT_EQ(tab->get_StyleAttribute(_bstr_t(u"blk").raw(), _bstr_t(u"display").raw(), &v), S_OK);
    EXPECT_EQ(text(_bstr_t(v, false).raw()), u"block");
    // Setting one declaration must leave the others alone: the colour is still there after display
    // was changed.
    ASSERT_EQ(tab->get_StyleAttribute(_bstr_t(u"blk").raw(), _bstr_t(u"color").raw(), &v), S_OK);
    EXPECT_EQ(text(_bstr_t(v, false).raw()), u"#282828");
    EXPECT_EQ(tab->EnsureVisible(_bstr_t(u"blk").raw()), S_OK);

    // Bad arguments, whatever the document holds.
    _bstr_t empty(u"");
    // Null and empty names are refused alike, for element ids and for attribute names. The cast
    // gives the list a single element type.
    for (BSTR bad : {static_cast<BSTR>(nullptr), empty.raw()}) {
        EXPECT_EQ(tab->get_Attribute(bad, _bstr_t(u"src").raw(), &v), E_INVALIDARG);
        EXPECT_EQ(tab->get_Attribute(_bstr_t(u"ic").raw(), bad, &v), E_INVALIDARG);
        EXPECT_EQ(tab->put_StyleAttribute(bad, _bstr_t(u"display").raw(), _bstr_t(u"x").raw()),
                  E_INVALIDARG);
        EXPECT_EQ(tab->EnsureVisible(bad), E_INVALIDARG);
    }
    EXPECT_EQ(tab->put_Attribute(_bstr_t(u"ic").raw(), _bstr_t(u"src").raw(), nullptr),
              E_INVALIDARG);
    // A missing place for the result is E_POINTER, unlike the bad input strings above, which are
    // E_INVALIDARG.
    EXPECT_EQ(tab->get_Attribute(_bstr_t(u"ic").raw(), _bstr_t(u"src").raw(), nullptr), E_POINTER);

    // The element itself replaced (placement 3); placements outside 0..5 refused.
    NorvHidden::ICalloutTabPrivPtr priv(tab);
    ASSERT_TRUE(priv);
    EXPECT_EQ(priv->SetElementHTML(_bstr_t(u"rep").raw(), 3,
                                   _bstr_t(u"<div id=\"rep\" norv_expand_data_exists = \"true\">new</div>").raw()),
              S_OK);
    // The new markup repeats the id "rep", so the element can still be found after it was
    // replaced. The attribute was written with spaces around the equals sign and must be read all
    // the same.
    ASSERT_EQ(tab->get_Attribute(_bstr_t(u"rep").raw(), _bstr_t(u"norv_expand_data_exists").raw(),
                                 &v),
              S_OK);
    EXPECT_EQ(text(_bstr_t(v, false).raw()), u"true");
    EXPECT_EQ(priv->SetElementHTML(_bstr_t(u"absent").raw(), 3, _bstr_t(u"<b>x</b>").raw()), S_FALSE);
    // These are the nearest values on either side of the range 0 to 5.
    for (int32_t bad : {-1, 6})
        EXPECT_EQ(priv->SetElementHTML(_bstr_t(u"rep").raw(), bad, _bstr_t(u"x").raw()),
                  E_INVALIDARG)
            << bad;
    EXPECT_EQ(priv->SetElementHTML(nullptr, 0, _bstr_t(u"x").raw()), E_INVALIDARG);

    // Images: stored and given back; null clears them.
    IRasterSetEditPtr edit(NorvUtil::MakeRasterSet(), false);
    IRasterSetPtr images(edit);
    ASSERT_TRUE(images);
    EXPECT_EQ(tab->putref_Images(images), S_OK);
    IRasterSetPtr back;
    ASSERT_EQ(tab->get_Images(&back), S_OK);
    // The set comes back as the same object, not as a copy.
    EXPECT_EQ(back.GetInterfacePtr(), images.GetInterfacePtr());
    EXPECT_EQ(tab->putref_Images(nullptr), S_OK);
    ASSERT_EQ(tab->get_Images(&back), S_OK);
    // The pointer held the old set before the call, so an empty one shows that null was really
    // returned.
    EXPECT_FALSE(back);

    // A link clicked in the tab reaches the tab's sinks with its URL.
    std::vector<std::u16string> actions;
    int destroyed = 0;
    _com_ptr_t<IUnknown> sink(
        dispatch_sink::create<IDispatch>(
            DIID__ICalloutTabEvents,
            [&](DISPID id, const std::vector<VARIANT*>& args, VARIANT*) -> HRESULT {
                // Event 1 carries the link's URL as a string; its type is checked before the
                // string is read. Event 2 is counted as the notice that the tab goes.
                if (id == 1 && !args.empty() && args[0]->vt == VT_BSTR)
                    actions.emplace_back(std::u16string_view(args[0]->bstrVal));
                if (id == 2) ++destroyed;
                return S_OK;
            }),
        false);
    _com_ptr_t<IConnectionPointContainer> container(tab);
    ASSERT_TRUE(container);
    IConnectionPoint* raw = nullptr;
    ASSERT_EQ(container->FindConnectionPoint(DIID__ICalloutTabEvents, &raw), S_OK);
    // FindConnectionPoint returned a counted reference, and the false takes it over without adding
    // another.
    _com_ptr_t<IConnectionPoint> point(raw, false);
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
    NorvMap::Private::ICalloutInternalPtr in(c);
    ASSERT_EQ(graphics->AddGraphic(c), S_OK);
    VLCallout* shown_callout = in->GetShownCallout();
    ASSERT_NE(shown_callout, nullptr);
    // The shared pointer keeps the HTML side of the tab alive, so it can still be used after the
    // callout object has been released.
    std::shared_ptr<ICalloutHTMLTab> inner = shown_callout->GetTab(shown_callout->GetActiveTabId());
    ASSERT_TRUE(inner && inner->GetElement() && inner->GetElement()->GetEventHandler());
    // The link is passed straight to the element's event handler, so no mouse position on the link
    // has to be worked out.
    inner->GetElement()->GetEventHandler()->OnLink(u"norv_mic_expdata:7:3");
    EXPECT_EQ(actions, (std::vector<std::u16string>{u"norv_mic_expdata:7:3"}));
    // The callout object goes: its tabs tell their sinks, and a click in
    // the tab still on the map no longer reaches them.
    EXPECT_EQ(destroyed, 0);
    in = nullptr;
    // Both references must go before the callout object can: "in" is a second interface on the
    // same object. The tab pointer is still held, and it does not keep the callout alive.
    c = nullptr;
    EXPECT_EQ(destroyed, 1);
    // The handler is still there and must cope with a click that has no callout object behind it;
    // the list of actions stays at one.
    inner->GetElement()->GetEventHandler()->OnLink(u"norv_mic_expdata:7:4");
    EXPECT_EQ(actions.size(), 1u);
    point->Unadvise(cookie);
}
