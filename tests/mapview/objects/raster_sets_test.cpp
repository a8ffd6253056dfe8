// Named raster sets as plug-ins and the engine use them.
#include <gtest/gtest.h>

#include "api/raster_objects.h"
#include "mapview/objects/raster_sets.h"
#include "platform/com/bstr_t.h"
#include "tests/mapview/objects/fixtures.h"

using namespace NorvCore;
using namespace NorvUtil;

namespace {

IRasterPtr raster(int w, int h) {
    auto p = std::make_shared<imaging::picture>();
    p->width = w;
    p->height = h;
    p->pixels.assign(size_t(w) * h, 0xFF102030);
    return IRasterPtr(MakePictureRaster(p), false);
}

// A plug-in's own raster: answers IRaster only.
class ClientRaster final : public com_object<ClientRaster, IRaster> {
public:
    HRESULT get_Size(IDevSize** out) override { return *out = DevSizeFromXY(1, 1), S_OK; }
    HRESULT get_BitPerPixel(int32_t* out) override { return *out = 32, S_OK; }
    HRESULT Clone(IRaster** out) override { return *out = nullptr, E_NOTIMPL; }
};

TEST(RasterSets, EditLockLookUpAndTheEnginesMap) {
    IRasterSetEditPtr edit(MakeRasterSet(), false);
    IRasterSetPtr set(edit);
    ASSERT_TRUE(set);
    IRasterPtr small = raster(16, 16), big = raster(32, 32);
    EXPECT_EQ(edit->Add(_bstr_t(u"icon").raw(), small), S_OK);
    EXPECT_EQ(edit->Add(_bstr_t(u"icon").raw(), big), S_OK);  // the first image stays
    EXPECT_EQ(edit->Add(nullptr, small), E_INVALIDARG);
    IRasterPtr client(ClientRaster::create(), false);
    EXPECT_EQ(edit->Add(_bstr_t(u"client").raw(), client), E_INVALIDARG);

    IRasterPtr got;
    ASSERT_EQ(set->get_Raster(_bstr_t(u"icon").raw(), &got), S_OK);
    ASSERT_TRUE(got);
    EXPECT_EQ(RasterOfIRaster(got), RasterOfIRaster(small));  // shared, not copied
    EXPECT_EQ(set->get_Raster(_bstr_t(u"ICON").raw(), &got), S_OK);  // exact names
    EXPECT_FALSE(got);
    EXPECT_EQ(set->get_Raster(nullptr, &got), E_INVALIDARG);

    // Locked: no more edit face, but the one taken before still works.
    EXPECT_EQ(edit->LockEditItf(), S_OK);
    IRasterSetEditPtr again;
    EXPECT_EQ(set->QueryInterface(IRasterSetEdit::iid, reinterpret_cast<void**>(&again)), E_NOINTERFACE);
    EXPECT_EQ(edit->Add(_bstr_t(u"late").raw(), big), S_OK);
    auto map = ImageMapOfRasterSet(set);
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->Find(u"late"));
    EXPECT_EQ(edit->Remove(_bstr_t(u"late").raw()), S_OK);
    EXPECT_FALSE(map->Find(u"late"));
    EXPECT_EQ(edit->Remove(_bstr_t(u"never").raw()), S_OK);

    // A read-only set over the engine's map has no edit face.
    IRasterSetPtr ro(MakeRasterSetRO(map), false);
    EXPECT_EQ(ro->QueryInterface(IRasterSetEdit::iid, reinterpret_cast<void**>(&again)), E_NOINTERFACE);
    ASSERT_EQ(ro->get_Raster(_bstr_t(u"icon").raw(), &got), S_OK);
    EXPECT_TRUE(got);
    EXPECT_EQ(ImageMapOfRasterSet(ro), map);
    EXPECT_FALSE(ImageMapOfRasterSet(nullptr));
}

// A plug-in's own set: "own" gives one of the program's rasters, "client"
// one of the plug-in's.
class ClientSet final : public com_object<ClientSet, IRasterSet> {
public:
    HRESULT get_Raster(BSTR tag, IRaster** out) override {
        std::u16string name(tag ? tag : u"");
        *out = nullptr;
        if (name == u"own") *out = raster(4, 4).Detach();
        if (name == u"client") *out = ClientRaster::create();
        return S_OK;
    }
};

TEST(RasterSets, TheEnginesMapOfAClientsSetTakesOnlyTheProgramsRasters) {
    IRasterSetPtr set(ClientSet::create(), false);
    auto map = ImageMapOfRasterSet(set);
    ASSERT_TRUE(map);
    auto own = map->Find(u"own");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->width, 4);
    EXPECT_FALSE(map->Find(u"client"));
    EXPECT_FALSE(map->Find(u"none"));
}

}  // namespace
