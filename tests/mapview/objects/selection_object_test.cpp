// The map object's selections as a plug-in sees them: found by tag (UTF-8
// to the engine), their colour and members, features of this program and of
// another one, and E_FAIL after the window has gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "geometry/geo_object.h"

#include "api/database.h"
#include "map/layers/map_project.h"
#include "mapview/objects/map_object.h"
#include "platform/com/com_object.h"
#include "tests/mapview/map_window_fixture.h"

using namespace NorvCore;

namespace {

// A feature as a row of the program's data (with its layer id) or, without
// `own`, as another program's object that only answers IDataRow.
class TestFeature final : public com_object<TestFeature, NorvHidden::IFeaturePriv, IDataRow> {
public:
    TestFeature(int32_t layer, int32_t oid, bool own) : layer_(layer), oid_(oid), own_(own) {}
    // Foreign features hide one face only: asking for IFeaturePriv fails and clears *out, while
    // every other id goes to the base class. The C++ object still derives from IFeaturePriv, so a
    // caller can tell the two kinds apart only by querying, never by the pointer it was handed.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!own_ && iid == NorvHidden::IFeaturePriv::iid) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return com_object::QueryInterface(iid, out);
    }
    HRESULT get_LayerId(int32_t* out) override {
        *out = layer_;
        return S_OK;
    }
    HRESULT get_Layer(ILayer** out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT get_CenterPoint(IMapPoint** out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT get_BoundRect(IMapRect** out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT get_Type(BSTR* out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT get_Index(int32_t* out) override {
        *out = oid_;
        return S_OK;
    }
    HRESULT get_Value(BSTR, VARIANT*) override { return E_NOTIMPL; }

private:
    // layer_ and oid_ together name the row. The tests compare them with what the engine's
    // selection holds, so they are passed through unchanged.
    int32_t layer_, oid_;
    bool own_;
};

// Makes the feature through its most derived interface, then casts it up to IFeature. The false
// hands the creation reference to the smart pointer without adding another, so a feature passed as
// a temporary is released once the call's statement ends, unless the selection keeps its own
// reference.
IFeaturePtr feature(int32_t layer, int32_t oid, bool own = true) {
    NorvHidden::IFeaturePriv* made = TestFeature::create<NorvHidden::IFeaturePriv>(layer, oid, own);
    return IFeaturePtr(static_cast<IFeature*>(made), false);
}

// Gives each test two views of the same selections: `object` is what a plug-in calls, engine() is
// the project's own set, used to check that a call really reached it.
class Selections : public mapview_test::map_window_fixture {
protected:
    // The window must be open before the owner is made, because the owner is built over *map; the
    // object is then taken from the owner.
    void SetUp() override {
        map_window_fixture::SetUp();
        open({}, 640, 480);
        owner = std::make_unique<NorvMap::MapObjectOwner>(*map);
        object.Attach(owner->GetMapObject());
        ASSERT_TRUE(object);
        drain();
    }
    // Undoes SetUp in reverse: the plug-in's reference, then the owner, then the window the owner
    // was built over. A test may already have reset the owner; resetting an empty unique_ptr does
    // nothing.
    void TearDown() override {
        object = nullptr;
        owner.reset();
        map_window_fixture::TearDown();
    }
    ISelectionSet* engine() { return map->GetProject()->GetSelectionSet(); }
    // The buildings layer and its first three houses.
    void houses(int32_t* layer, int32_t oids[3]) {
        *layer = map->GetLayerIdByTable("UMLRHOUS");
        int n = 0;
        // Object ids may have gaps, so ids are tried upwards from 1 until three objects are found.
        // The limit ends the search when the layer holds too few, and unique_ptr frees each object
        // after its probe.
        for (int32_t oid = 1; oid < 100000 && n < 3; ++oid) {
            std::unique_ptr<GeoObject> o(map->GetProject()->GetObject(*layer, oid, true));
            if (o) oids[n++] = oid;
        }
        // A fatal assertion leaves only this helper, not the test that called it. That is why the
        // callers wrap it in ASSERT_NO_FATAL_FAILURE; otherwise they would go on with zero ids.
        ASSERT_EQ(n, 3);
    }
    std::unique_ptr<NorvMap::MapObjectOwner> owner;
    IMapPtr object;
};

TEST_F(Selections, FoundByTagAndMadeOnRequest) {
    ISelectionPtr first, again, missing;
    ASSERT_EQ(object->GetSelection(_bstr_t(u"").raw(), VARIANT_FALSE, &first), S_OK);
    ASSERT_TRUE(first);
    // A null tag means the same as an empty one: both find the default selection, which exists
    // without being requested.
    ASSERT_EQ(object->GetSelection(nullptr, VARIANT_FALSE, &again), S_OK);
    EXPECT_EQ(again.GetInterfacePtr(), first.GetInterfacePtr());  // one object per selection

    const char16_t* tag = u"Выбранные дома";
    // Looking up an unknown tag without the create flag is not an error: it gives S_FALSE and a
    // null pointer. The engine is asked as well, to show that the lookup left no selection behind.
    EXPECT_EQ(object->GetSelection(_bstr_t(tag).raw(), VARIANT_FALSE, &missing), S_FALSE);
    EXPECT_FALSE(missing);
    EXPECT_EQ(engine()->GetSelection("Выбранные дома"), nullptr);
    ISelectionPtr made;
    ASSERT_EQ(object->GetSelection(_bstr_t(tag).raw(), VARIANT_TRUE, &made), S_OK);
    ASSERT_TRUE(made);
    EXPECT_NE(made.GetInterfacePtr(), first.GetInterfacePtr());
    // The engine knows it by its name in UTF-8, not through a code page.
    IVLSelection* named = engine()->GetSelection("Выбранные дома");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetName(), "Выбранные дома");
    // The selection exists by now, so the null out pointer is the only reason for this failure.
    EXPECT_EQ(object->GetSelection(_bstr_t(tag).raw(), VARIANT_FALSE, nullptr), E_POINTER);
}

TEST_F(Selections, ColourAndMembers) {
    ISelectionPtr s;
    ASSERT_EQ(object->GetSelection(_bstr_t(u"plugin").raw(), VARIANT_TRUE, &s), S_OK);
    IVLSelection* e = engine()->GetSelection("plugin");
    ASSERT_NE(e, nullptr);
    // The colour is set through the plug-in's object and read back from both sides. Both use the
    // COLORREF layout with red in the low byte, so RGB(10, 200, 30) is 0x1EC80A.
    EXPECT_EQ(s->put_Color(RGB(10, 200, 30)), S_OK);
    OLE_COLOR c = 0;
    EXPECT_EQ(s->get_Color(&c), S_OK);
    EXPECT_EQ(c, static_cast<OLE_COLOR>(RGB(10, 200, 30)));
    EXPECT_EQ(e->GetColour(), RGB(10, 200, 30));

    int32_t L = 0, h[3] = {};
    ASSERT_NO_FATAL_FAILURE(houses(&L, h));
    EXPECT_EQ(s->AddFeature(feature(L, h[0])), S_OK);
    EXPECT_EQ(s->AddFeature(feature(L, h[1])), S_OK);
    // S_FALSE reports that nothing was added. The count below therefore stays at 2 after three
    // calls, and the engine does not hold h[2].
    EXPECT_EQ(s->AddFeature(feature(L, h[2], false)), S_FALSE);  // another program's feature
    EXPECT_TRUE(e->Contains(L, h[0]));
    EXPECT_FALSE(e->Contains(L, h[2]));
    int32_t n = 0;
    EXPECT_EQ(s->get_Count(&n), S_OK);
    EXPECT_EQ(n, 2);
    // The ids are those of a real member, but the feature does not answer IFeaturePriv, so h[0]
    // stays selected although the call returns S_OK. Only the same ids in one of the program's own
    // features remove it.
    EXPECT_EQ(s->RemoveFeature(feature(L, h[0], false)), S_OK);  // nothing happens
    EXPECT_TRUE(e->Contains(L, h[0]));
    EXPECT_EQ(s->RemoveFeature(feature(L, h[0])), S_OK);
    EXPECT_FALSE(e->Contains(L, h[0]));
    EXPECT_TRUE(e->Contains(L, h[1]));
    EXPECT_EQ(s->AddFeature(nullptr), E_INVALIDARG);
    EXPECT_EQ(s->RemoveFeature(nullptr), E_INVALIDARG);
    EXPECT_EQ(s->RemoveAllFeatures(), S_OK);
    EXPECT_TRUE(e->IsEmpty());
}

TEST_F(Selections, MembersAsFeatures) {
    ISelectionPtr s;
    ASSERT_EQ(object->GetSelection(_bstr_t(u"plugin").raw(), VARIANT_TRUE, &s), S_OK);
    int32_t L = 0, h[3] = {};
    ASSERT_NO_FATAL_FAILURE(houses(&L, h));
    EXPECT_EQ(s->AddFeature(feature(L, h[1])), S_OK);
    IFeaturePtr f;
    EXPECT_EQ(s->get_Feature(0, &f), S_OK);  // no maker yet: no feature
    EXPECT_FALSE(f);
    // Multiplying the layer by 100 marks features that came from this maker: layer 7 would come
    // back as 700. A feature built some other way would fail the check below.
    owner->SetFeatureMaker([](int32_t layer, uint32_t oid) {
        return IDataRowPtr(TestFeature::create<IDataRow>(layer * 100, int32_t(oid), true), false);
    });
    ASSERT_EQ(s->get_Feature(0, &f), S_OK);
    ASSERT_TRUE(f);
    NorvHidden::IFeaturePrivPtr priv;
    ASSERT_EQ(f->QueryInterface(NorvHidden::IFeaturePriv::iid, reinterpret_cast<void**>(&priv)), S_OK);
    int32_t layer = 0;
    priv->get_LayerId(&layer);
    EXPECT_EQ(layer, L * 100);
    int32_t oid = 0;
    IDataRowPtr(f)->get_Index(&oid);
    EXPECT_EQ(oid, h[1]);
    // With one member the only valid index is 0, so -1 and 1 are the nearest values on either
    // side.
    for (int32_t bad : {-1, 1}) EXPECT_EQ(s->get_Feature(bad, &f), E_INVALIDARG) << bad;
    EXPECT_EQ(s->get_Feature(0, nullptr), E_POINTER);
}

TEST_F(Selections, FailAfterTheWindowHasGone) {
    ISelectionPtr s;
    ASSERT_EQ(object->GetSelection(_bstr_t(u"").raw(), VARIANT_TRUE, &s), S_OK);
    // The test still holds `s` and `object` while the owner and then the window go. Both must stay
    // callable and answer E_FAIL instead of reaching into the closed window.
    owner.reset();
    close();
    OLE_COLOR c = 1;
    EXPECT_EQ(s->get_Color(&c), E_FAIL);
    EXPECT_EQ(s->put_Color(0), E_FAIL);
    // Starts at 1 so that the 0 read afterwards proves the failing call wrote its out value.
    int32_t n = 1;
    EXPECT_EQ(s->get_Count(&n), E_FAIL);
    EXPECT_EQ(n, 0);
    IFeaturePtr f;
    EXPECT_EQ(s->get_Feature(0, &f), E_FAIL);
    EXPECT_EQ(s->AddFeature(feature(1, 1)), E_FAIL);
    // With the window open a null feature gives E_INVALIDARG; here E_FAIL wins, so the check for
    // the window comes before the check of the argument.
    EXPECT_EQ(s->RemoveFeature(nullptr), E_FAIL);
    EXPECT_EQ(s->RemoveAllFeatures(), E_FAIL);
    ISelectionPtr later;
    EXPECT_EQ(object->GetSelection(_bstr_t(u"").raw(), VARIANT_TRUE, &later), E_FAIL);
}

}  // namespace
