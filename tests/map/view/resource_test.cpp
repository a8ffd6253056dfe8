// The resource manager and the engine factory: cursors and images by id,
// each looked up once and shared, missing and undecodable resources, and
// the program's own resources.
#include <gtest/gtest.h>

#include "map/view/engine_factory.h"
#include "map/view/map_view.h"
#include "map/view/resource_manager.h"
#include "map/view/resource_module.h"
#include "platform/image/picture.h"
#include "platform/win32/input.h"
#include "tools/citywriter/bmp_writer.h"
#include "util/exception.h"

namespace {

using vlres::resource;
using vlres::resource_kind;

std::vector<uint8_t> png_of(int w, int h, uint32_t argb) {
    imaging::picture p;
    p.width = w, p.height = h;
    p.pixels.assign(static_cast<std::size_t>(w) * h, argb);
    return imaging::encode_png(p);
}

// The registered table points into these vectors, so they have to keep their buffers while the
// module is registered. The destructor's body runs before the members are destroyed, so the module
// is unregistered while the bytes still exist.
struct test_module {
    test_module() {
        cursor = png_of(8, 8, 0xFF102030);
        image = png_of(4, 3, 0xFF00FF00);
        bad_signature = image;
        // A PNG begins with 0x89 'P' 'N' 'G', so changing byte 1 spoils the signature and leaves
        // the rest decodable.
        bad_signature[1] = 'X';
        broken = image;
        // Twenty bytes hold the 8-byte signature, the 8-byte header of the first chunk and the
        // width, but not the height.
        broken.resize(20);  // the signature, then too little
        // Only the cursor row gives a hot spot, (3, 4). Id 11 is registered as a bitmap although
        // its bytes are the same PNG as id 8, so the two differ only in kind.
        std::vector<resource> table = {
            {7, resource_kind::cursor, cursor.data(), cursor.size(), 3, 4},
            {8, resource_kind::png, image.data(), image.size()},
            {9, resource_kind::png, bad_signature.data(), bad_signature.size()},
            {10, resource_kind::png, broken.data(), broken.size()},
            {11, resource_kind::bitmap, image.data(), image.size()},
        };
        module = vlres::register_module(table);
    }
    ~test_module() { vlres::unregister_module(module); }
    std::vector<uint8_t> cursor, image, bad_signature, broken;
    HINSTANCE module;
};

TEST(ResourceManager, ACursorIsLoadedOnceAndSharedWithItsHotSpot) {
    test_module m;
    VLResourceManager r;
    r.SetModule(m.module);
    EXPECT_EQ(r.GetModule(), m.module);
    std::shared_ptr<IVLCursor> a = r.GetCursor(7);
    ASSERT_NE(a, nullptr);
    // Counted after the first load, so the second GetCursor must be answered without another
    // lookup in the module.
    std::size_t lookups = vlres::lookup_count(m.module);
    EXPECT_EQ(r.GetCursor(7), a);
    EXPECT_EQ(vlres::lookup_count(m.module), lookups);
    int w, h, hx, hy;
    std::vector<uint32_t> px;
    ASSERT_TRUE(cursor_pixels(a->GetHandle(), &w, &h, &hx, &hy, &px));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(hx, 3);
    EXPECT_EQ(hy, 4);
    // Holders keep it after the manager lets go.
    r.Clear();
    EXPECT_TRUE(cursor_pixels(a->GetHandle(), &w, &h, &hx, &hy, &px));
}

TEST(ResourceManager, MissingResourcesAreEmptyAndLookedUpOnce) {
    test_module m;
    VLResourceManager r;
    r.SetModule(m.module);
    std::size_t before = vlres::lookup_count(m.module);
    EXPECT_EQ(r.GetImage(99), nullptr);
    std::size_t after = vlres::lookup_count(m.module);
    // Only growth is asked for, which leaves open how many lookups a first image request makes.
    EXPECT_GT(after, before);
    EXPECT_EQ(r.GetImage(99), nullptr);
    EXPECT_EQ(r.GetCursor(99), nullptr);
    EXPECT_EQ(r.GetCursor(99), nullptr);
    EXPECT_EQ(vlres::lookup_count(m.module), after + 1);  // the cursor's first look only
    // A "PNG" resource without the PNG signature is no image either.
    EXPECT_EQ(r.GetImage(9), nullptr);
}

TEST(ResourceManager, ImagesComeFromBitmapOrPngResources) {
    test_module m;
    VLResourceManager r;
    r.SetModule(m.module);
    std::shared_ptr<IVLRaster> png = r.GetImage(8);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->GetImage()->width, 4);
    // The pointers are compared, not the pixels: a second decoded copy would fail here.
    EXPECT_EQ(r.GetImage(8), png);
    std::shared_ptr<IVLRaster> bitmap = r.GetImage(11);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetImage()->height, 3);
    // The mask drops the alpha byte, so 0xFF00FF00 compares as 0x00FF00.
    EXPECT_EQ(bitmap->GetImage()->at(1, 1) & 0xFFFFFF, 0x00FF00u);
}

// A missing id is remembered as empty, but a failed decode is not: the second request throws too
// and the lookup count rises again.
TEST(ResourceManager, AnUndecodableImageThrowsAndIsTriedAgain) {
    test_module m;
    VLResourceManager r;
    r.SetModule(m.module);
    EXPECT_ANY_THROW(r.GetImage(10));
    std::size_t lookups = vlres::lookup_count(m.module);
    EXPECT_ANY_THROW(r.GetImage(10));
    EXPECT_GT(vlres::lookup_count(m.module), lookups);
}

TEST(ResourceManager, TheProgramHasTheToolCursorsAndTheCalloutButtons) {
    VLResourceManager r;
    r.SetModule(vlres::program_module());
    // These six are the cursors of the standard tools that have no step; the edge tools use other
    // ids.
    for (UINT id : {2001u, 2009u, 2011u, 2012u, 2016u, 2017u}) {
        std::shared_ptr<IVLCursor> c = r.GetCursor(id);
        ASSERT_NE(c, nullptr) << id;
        int w, h, hx, hy;
        std::vector<uint32_t> px;
        ASSERT_TRUE(cursor_pixels(c->GetHandle(), &w, &h, &hx, &hy, &px));
        EXPECT_EQ(w, 32);
        EXPECT_LT(hx, w);
        EXPECT_LT(hy, h);
    }
    for (UINT id : {2018u, 2019u, 2020u}) EXPECT_NE(r.GetImage(id), nullptr) << id;
    // An unknown module has nothing.
    r.SetModule(reinterpret_cast<HINSTANCE>(0x1234));
    // The loop above loaded 2001 from the program, so null here also shows that a cursor of the
    // previous module is not handed out after SetModule.
    EXPECT_EQ(r.GetCursor(2001), nullptr);
}

TEST(EngineFactory, MakesAndReleasesProjectsAndViewsAndIgnoresNull) {
    DestroyMapView(nullptr);
    DestroyMapProject(nullptr);
    IVLMapProject* p = CreateMapProject();
    IVLMapView* v = CreateMapView();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->IsCreated());
    v->Create(vlres::program_module(), u"v", true, 20);
    v->SetProject(p);
    EXPECT_NE(v->GetScreen(), nullptr);
    // The view goes first because it was given the project and must not outlive it.
    DestroyMapView(v);
    DestroyMapProject(p);
}

}  // namespace
