// The map window's registry of map-information controllers on a scripted
// callout: which controllers get tabs, in which order, which tab is shown
// first, where the links of a tab go, and that the routing objects of
// destroyed tabs do not pile up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/objects/map_info_controllers.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"

using NorvObjects::MapInfoControllersCOMObject;

namespace {

// A null BSTR becomes an empty string. The length comes from the string itself, so text after an
// embedded zero character is kept too.
std::u16string text_of(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : u""; }

// A tab that keeps its caption and text and fires its events on demand.
class FakeTab : public com_object<FakeTab, NorvCore::ICalloutTab, IConnectionPointContainer> {
public:
    // The event interface is registered here, before a sink can look for it. sinks, Click and
    // Destroy all fetch this same entry, so another id here would break all three.
    explicit FakeTab(std::u16string title) : title(std::move(title)), points_(this) {
        points_.add(NorvCore::DIID__ICalloutTabEvents);
    }
    HRESULT get_Callout(NorvCore::ICallout** out) override { return E_NOTIMPL; }
    HRESULT get_Text(BSTR* out) override { *out = bstr_from(text); return S_OK; }
    HRESULT put_Text(BSTR value) override { text = text_of(value); return S_OK; }
    HRESULT get_Title(BSTR* out) override { *out = bstr_from(title); return S_OK; }
    HRESULT put_Title(BSTR value) override { title = text_of(value); return S_OK; }
    HRESULT get_Attribute(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Attribute(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT get_TitleIcon(IUnknown**) override { return E_NOTIMPL; }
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

    // Counts the sinks currently connected to the tab events. The tests read it to see whether the
    // registry has really disconnected, which a missing reaction to a click alone would not prove.
    std::size_t sinks() const { return points_.get(NorvCore::DIID__ICalloutTabEvents)->size(); }
    // Fires event 1 with the action as its single argument. The string belongs to this method and
    // is freed when firing ends, so a receiver that wants to keep it must copy it.
    void Click(const std::u16string& action) {
        VARIANT arg{};
        arg.vt = VT_BSTR;
        arg.bstrVal = bstr_from(action);
        // Positional arguments only: one value, no named arguments. The VARIANT lives on the
        // stack, so params must not be used after this call.
        DISPPARAMS params{&arg, nullptr, 1, 0};
        points_.get(NorvCore::DIID__ICalloutTabEvents)->fire<IDispatch>([&](IDispatch* d) {
            d->Invoke(1, GUID{}, 0, 0, &params, nullptr, nullptr, nullptr);
        });
        SysFreeString(arg.bstrVal);
    }
    // Fires event 2 without arguments, the notice that the tab goes away. The object itself stays
    // alive, so a test can still ask it for sinks() and see that the receiver disconnected in
    // response.
    void Destroy() {
        DISPPARAMS params{nullptr, nullptr, 0, 0};
        points_.get(NorvCore::DIID__ICalloutTabEvents)->fire<IDispatch>([&](IDispatch* d) {
            d->Invoke(2, GUID{}, 0, 0, &params, nullptr, nullptr, nullptr);
        });
    }

    std::u16string title;
    std::u16string text;

private:
    connection_point_set points_;
};

class FakeCallout : public com_object<FakeCallout, NorvCore::ICallout> {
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
        // create hands over one reference, which goes on to the caller through out. The smart
        // pointer in the list takes another of its own, so the tab outlives the caller's release
        // and lives until it leaves the list.
        FakeTab* tab = static_cast<FakeTab*>(FakeTab::create<NorvCore::ICalloutTab>(text_of(title)));
        tabs.emplace_back(tab);  // the list's reference
        *out = tab;              // the caller's reference
        return S_OK;
    }
    // Finds the tab by pointer identity and drops the list's reference to it. A tab that is not in
    // the list gives E_INVALIDARG and leaves out untouched.
    HRESULT RemoveTab(NorvCore::ICalloutTab* tab, VARIANT_BOOL* out) override {
        for (auto it = tabs.begin(); it != tabs.end(); ++it) {
            if (it->GetInterfacePtr() == tab) {
                // Erasing invalidates the iterator, so the method has to return from inside the
                // loop.
                tabs.erase(it);
                if (out) *out = VARIANT_TRUE;
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    HRESULT InsertTab(NorvCore::ICalloutTab*, BSTR, NorvCore::ICalloutTab**) override {
        return E_NOTIMPL;
    }
    HRESULT get_ActiveTab(NorvCore::ICalloutTab**) override { return E_NOTIMPL; }
    HRESULT putref_ActiveTab(NorvCore::ICalloutTab* tab) override {
        // Only the address is kept, without a reference. It serves for comparison and dangles once
        // the tab has left the list, unless somebody else still holds that tab.
        active = tab;
        return S_OK;
    }
    HRESULT get_CustomData(VARIANT*) override { return E_NOTIMPL; }
    HRESULT put_CustomData(VARIANT) override { return E_NOTIMPL; }

    // at() throws when there are fewer tabs than expected. The downcast holds because AddTab
    // creates every tab in the list as a FakeTab.
    FakeTab* tab(std::size_t i) { return static_cast<FakeTab*>(tabs.at(i).GetInterfacePtr()); }
    std::vector<std::u16string> titles() {
        std::vector<std::u16string> out;
        for (auto& t : tabs) out.push_back(static_cast<FakeTab*>(t.GetInterfacePtr())->title);
        return out;
    }

    std::vector<NorvCore::ICalloutTabPtr> tabs;
    NorvCore::ICalloutTab* active = nullptr;
};

class FakeFeature : public com_object<FakeFeature, NorvCore::IFeature> {
public:
    HRESULT get_Layer(NorvCore::ILayer**) override { return E_NOTIMPL; }
    HRESULT get_CenterPoint(NorvCore::IMapPoint**) override { return E_NOTIMPL; }
    HRESULT get_BoundRect(NorvCore::IMapRect**) override { return E_NOTIMPL; }
};

// A controller scripted per test: what Check answers, whether Fill fails,
// and the link actions it received.
class FakeController : public com_object<FakeController, NorvCore::IMapInfoController> {
public:
    explicit FakeController(std::u16string title) : title(std::move(title)) {}
    HRESULT Check(NorvCore::IFeature*, VARIANT_BOOL* out) override {
        *out = accept ? VARIANT_TRUE : VARIANT_FALSE;
        // The answer is written even when the result is a failure. A controller with accept true
        // and a failing check_result therefore shows whether the registry looks at the HRESULT and
        // not just at the flag.
        return check_result;
    }
    HRESULT get_Title(BSTR* out) override { *out = bstr_from(title); return S_OK; }
    // The scripted failure comes before the tab is touched. Otherwise the tab gets the title in
    // bold, so title D gives <b>D</b>, and the text tells which controller filled it.
    HRESULT Fill(NorvCore::IFeature*, NorvCore::ICalloutTab* tab) override {
        if (fail_fill) return E_FAIL;
        BSTR html = bstr_from(u"<b>" + title + u"</b>");
        HRESULT hr = tab->put_Text(html);
        SysFreeString(html);
        return hr;
    }
    HRESULT OnTabAction(NorvCore::ICalloutTab*, BSTR action) override {
        actions.push_back(text_of(action));
        return S_OK;
    }

    std::u16string title;
    bool accept = true;
    HRESULT check_result = S_OK;
    bool fail_fill = false;
    std::vector<std::u16string> actions;
};

struct Registry : ::testing::Test {
    Registry() : registry(MapInfoControllersCOMObject::Create()) {}
    // The body runs before the members are destroyed, so the registry gives up its reference while
    // the controllers, the feature and the callout still exist.
    ~Registry() override { registry->Release(); }

    FakeController* Controller(const std::u16string& title) {
        auto* c = static_cast<FakeController*>(
            FakeController::create<NorvCore::IMapInfoController>(title));
        // The false makes the smart pointer adopt the reference from create instead of adding one.
        // The raw pointer returned stays valid until the fixture ends, even after the registry has
        // dropped the controller.
        owned.emplace_back(static_cast<NorvCore::IMapInfoController*>(c), false);
        return c;
    }
    NorvCore::IMapInfoControllers* pub() {
        return static_cast<NorvCore::IMapInfoControllers*>(registry);
    }
    // The registry is one object with two interfaces: controllers are added and removed through
    // pub(), while filling callouts and setting the preference go through this one.
    Private::IMapInfoControllersInternal* internal() {
        return static_cast<Private::IMapInfoControllersInternal*>(registry);
    }

    MapInfoControllersCOMObject* registry;
    std::vector<NorvCore::IMapInfoControllerPtr> owned;
    NorvCore::IFeaturePtr feature{FakeFeature::create<NorvCore::IFeature>(), false};
    _com_ptr_t<NorvCore::ICallout> callout_ptr{FakeCallout::create<NorvCore::ICallout>(), false};
    // Must stay below callout_ptr, because members are initialised in the order of their
    // declaration and this one reads the pointer. It holds no reference of its own.
    FakeCallout* callout = static_cast<FakeCallout*>(callout_ptr.GetInterfacePtr());
};

// Registration runs D, A, B, C, D. B loses its tab because Fill fails, C is passed over because
// Check fails, and the second D adds nothing, which leaves D, A.
TEST_F(Registry, TabsFollowTheOrderOfFirstRegistrationAndSkipRefusingControllers) {
    FakeController* a = Controller(u"A");
    FakeController* b = Controller(u"B");
    FakeController* c = Controller(u"C");
    FakeController* d = Controller(u"D");
    b->fail_fill = true;           // its tab is taken away again
    c->check_result = E_NOTIMPL;   // skipped without a word
    d->accept = true;
    ASSERT_EQ(pub()->AddController(d), S_OK);
    ASSERT_EQ(pub()->AddController(a), S_OK);
    ASSERT_EQ(pub()->AddController(b), S_OK);
    ASSERT_EQ(pub()->AddController(c), S_OK);
    ASSERT_EQ(pub()->AddController(d), S_OK);  // a second use keeps its place

    EXPECT_FALSE(internal()->FillCallout(feature, callout));  // nothing preferred
    EXPECT_EQ(callout->titles(), (std::vector<std::u16string>{u"D", u"A"}));
    EXPECT_EQ(callout->tab(0)->text, u"<b>D</b>");
    EXPECT_EQ(callout->active, nullptr);
}

TEST_F(Registry, BadArgumentsAreRefused) {
    FakeController* a = Controller(u"A");
    EXPECT_EQ(pub()->AddController(nullptr), E_INVALIDARG);
    EXPECT_EQ(pub()->RemoveController(nullptr), E_INVALIDARG);
    EXPECT_EQ(pub()->RemoveController(a), E_INVALIDARG);  // never added
    ASSERT_EQ(pub()->AddController(a), S_OK);
    // An accepting controller is registered at this point, so the missing tab can only come from
    // the null feature.
    EXPECT_FALSE(internal()->FillCallout(nullptr, callout));
    EXPECT_TRUE(callout->tabs.empty());
    ASSERT_EQ(pub()->RemoveController(a), S_OK);
    EXPECT_EQ(pub()->RemoveController(a), E_INVALIDARG);  // gone now
}

TEST_F(Registry, ThePreferredControllersTabIsShownOnceThenThePreferenceIsGone) {
    FakeController* a = Controller(u"A");
    FakeController* b = Controller(u"B");
    pub()->AddController(a);
    pub()->AddController(b);
    // B was registered second, so its tab has index 1. Preferring it changes which tab is active
    // but not the order of the tabs.
    internal()->SetPreferredController(b);
    EXPECT_TRUE(internal()->FillCallout(feature, callout));
    ASSERT_EQ(callout->tabs.size(), 2u);
    EXPECT_EQ(callout->active, callout->tab(1));

    callout->tabs.clear();
    // Has to be reset together with the list: the old address would outlive its tab, and the check
    // below needs null to show that the second fill activated nothing.
    callout->active = nullptr;
    EXPECT_FALSE(internal()->FillCallout(feature, callout));
    EXPECT_EQ(callout->active, nullptr);
}

TEST_F(Registry, LinksReachTheFillingControllerUntilItIsRemoved) {
    FakeController* a = Controller(u"A");
    FakeController* b = Controller(u"B");
    pub()->AddController(a);
    // The second registration of A adds no tab, hence two tabs below, but it is counted: one
    // RemoveController later A is still registered.
    pub()->AddController(a);
    pub()->AddController(b);
    internal()->FillCallout(feature, callout);
    ASSERT_EQ(callout->tabs.size(), 2u);
    callout->tab(0)->Click(u"show_houses_by_street:7");
    callout->tab(1)->Click(u"other");
    EXPECT_EQ(a->actions, std::vector<std::u16string>{u"show_houses_by_street:7"});
    EXPECT_EQ(b->actions, std::vector<std::u16string>{u"other"});

    // Removed once of twice: still registered, but its old tabs no longer reach it.
    ASSERT_EQ(pub()->RemoveController(a), S_OK);
    EXPECT_EQ(callout->tab(0)->sinks(), 0u);
    callout->tab(0)->Click(u"again");
    EXPECT_EQ(a->actions.size(), 1u);
    callout->tabs.clear();
    internal()->FillCallout(feature, callout);
    EXPECT_EQ(callout->titles(), (std::vector<std::u16string>{u"A", u"B"}));
    // The new fill has connected the new tab afresh, so this click arrives although the one on the
    // old tab did not.
    callout->tab(0)->Click(u"new");
    EXPECT_EQ(a->actions.back(), u"new");
}

TEST_F(Registry, RoutingObjectsOfDestroyedTabsDoNotPileUp) {
    FakeController* a = Controller(u"A");
    pub()->AddController(a);
    for (int i = 0; i < 50; ++i) {
        // Dropping the list's reference releases the previous round's tab, so each round starts
        // with an empty callout and ends with exactly one tab.
        callout->tabs.clear();
        internal()->FillCallout(feature, callout);
        ASSERT_EQ(callout->tabs.size(), 1u);
        callout->tab(0)->Destroy();  // the callout closed
        EXPECT_EQ(callout->tab(0)->sinks(), 0u);
    }
    // Only the routing object of the last fill may be left.
    EXPECT_EQ(registry->RouteCount(a), 1u);
    callout->tabs.clear();
    internal()->FillCallout(feature, callout);
    EXPECT_EQ(registry->RouteCount(a), 1u);  // the live tab keeps its route
}

// RemoveController runs here while the tab is still firing the event that led to it, so the
// registry drops the controller and its route in the middle of their own call.
TEST_F(Registry, AControllerRemovingItselfFromItsOwnLinkIsSafe) {
    class SelfRemoving : public com_object<SelfRemoving, NorvCore::IMapInfoController> {
    public:
        explicit SelfRemoving(NorvCore::IMapInfoControllers* r) : registry(r) {}
        HRESULT Check(NorvCore::IFeature*, VARIANT_BOOL* out) override {
            *out = VARIANT_TRUE;
            return S_OK;
        }
        HRESULT get_Title(BSTR* out) override { *out = bstr_from(u"S"); return S_OK; }
        HRESULT Fill(NorvCore::IFeature*, NorvCore::ICalloutTab*) override { return S_OK; }
        HRESULT OnTabAction(NorvCore::ICalloutTab*, BSTR) override {
            ++clicks;
            // The registry may give up its reference to this object during the call; the smart
            // pointer named watch in the test keeps the object alive until the method has
            // returned.
            return registry->RemoveController(this);
        }
        // Borrowed without a reference. The registry holds its controllers, so a counted pointer
        // back would make a cycle.
        NorvCore::IMapInfoControllers* registry;
        int clicks = 0;
    };
    auto* s = static_cast<SelfRemoving*>(SelfRemoving::create<NorvCore::IMapInfoController>(pub()));
    // Adopts the reference from create, so clicks can still be read after the registry has let go
    // of the controller.
    NorvCore::IMapInfoControllerPtr watch(static_cast<NorvCore::IMapInfoController*>(s), false);
    pub()->AddController(s);
    internal()->FillCallout(feature, callout);
    ASSERT_EQ(callout->tabs.size(), 1u);
    callout->tab(0)->Click(u"x");
    EXPECT_EQ(s->clicks, 1);
    // The tab is still in the callout and fires again, but its route went with the removal, so the
    // count stays at 1.
    callout->tab(0)->Click(u"x");
    EXPECT_EQ(s->clicks, 1);
}

}  // namespace
