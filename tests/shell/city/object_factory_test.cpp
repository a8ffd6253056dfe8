// The object factory of a city view: one per view, the value objects it
// makes, its argument tests, and its queries through the city's database.
#include <gtest/gtest.h>

#include "api/criteria.h"
#include "directory/criteria_set.h"
#include "platform/com/bstr_t.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_t.h"
#include "shell/city/base_view_thread_context.h"
#include "tests/shell/city/city_fixture.h"
#include "tools/citywriter/org_generator.h"
#include "util/utf8.h"

namespace {

using NorvShell::BaseViewThreadContext;

class ObjectFactory : public city_test::CityWorld {
protected:
    std::shared_ptr<BaseViewThreadContext> make(const std::u16string& name) {
        std::string path = city("prog/" + unicore::to_utf8(name) + ".vldat", name, 4, 3, true);
        return std::make_shared<BaseViewThreadContext>(reference(path));
    }
};

TEST_F(ObjectFactory, MakesValuesCriteriaAndQueries) {
    NorvCore::IBaseViewThreadPtr view;
    NorvCore::INorvObjectFactoryPtr factory;
    NorvCore::INorvObjectFactoryDeprecatedPtr old;
    {
        auto c = make(u"Азов");
        view = c->GetBaseViewThread();
        NorvCore::INorvObjectFactory* f = nullptr;
        ASSERT_EQ(view->get_Factory(&f), S_OK);
        factory = NorvCore::INorvObjectFactoryPtr(f, false);
        NorvCore::INorvObjectFactory* again = nullptr;
        ASSERT_EQ(view->get_Factory(&again), S_OK);
        EXPECT_EQ(again, f);  // one factory per view
        again->Release();
        old = NorvCore::INorvObjectFactoryDeprecatedPtr(factory);
        ASSERT_TRUE(old);

        NorvCore::IDevPoint* p = nullptr;
        ASSERT_EQ(factory->CreateDevPoint(3, -4, &p), S_OK);
        int32_t x = 0;
        p->get_X(&x);
        EXPECT_EQ(x, 3);
        p->Release();
        NorvCore::IMapPoint* mp = nullptr;
        ASSERT_EQ(factory->CreateMapPoint(1.5, 2.5, &mp), S_OK);
        double y = 0;
        mp->get_Y(&y);
        EXPECT_EQ(y, 2.5);
        mp->Release();
        EXPECT_EQ(factory->CreateDevPoint(1, 2, nullptr), E_POINTER);

        // Criteria sets: a new one, and a copy that keeps the lock.
        NorvCore::ICriteriaSet* set = nullptr;
        ASSERT_EQ(factory->CreateCriteriaSet(nullptr, &set), S_OK);
        NorvCore::ICriteriaSetPtr fresh(set, false);
        ASSERT_EQ(fresh->put_Criterion(_bstr_t(u"name").raw(), _variant_t(u"Аптека")), S_OK);
        NorvUtil::LockCriteriaSet(fresh);
        ASSERT_EQ(factory->CreateCriteriaSet(fresh, &set), S_OK);
        NorvCore::ICriteriaSetPtr copy(set, false);
        EXPECT_NE(copy.GetInterfacePtr(), fresh.GetInterfacePtr());
        int32_t n = 0;
        copy->get_Count(&n);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(copy->put_Criterion(_bstr_t(u"name").raw(), _variant_t(u"x")), E_FAIL);
        NorvCore::IDirectoryCriteriaHelper* helper = nullptr;
        EXPECT_EQ(factory->CreateDirectoryCriteriaHelper(nullptr, &helper), E_INVALIDARG);
        ASSERT_EQ(factory->CreateDirectoryCriteriaHelper(copy, &helper), S_OK);
        helper->Release();

        // Symbols by type, and the argument tests of the creators.
        NorvCore::ISymbol* symbol = reinterpret_cast<NorvCore::ISymbol*>(1);
        EXPECT_EQ(factory->CreateSymbol(NorvCore::SymbolTypeSimpleText, &symbol), S_OK);
        EXPECT_EQ(symbol, nullptr);
        EXPECT_EQ(factory->CreateSymbol(NorvCore::SymbolType(4), &symbol), E_INVALIDARG);
        NorvCore::ISimpleLineSymbol* line = nullptr;
        for (double bad : {40.5, -0.1})
            EXPECT_EQ(factory->CreateSimpleLineSymbol(NorvCore::SimpleLineStyleSolid, bad, 0, &line),
                      E_INVALIDARG);
        NorvCore::IRaster* raster = nullptr;
        EXPECT_EQ(factory->CreateRasterFromFile(nullptr, &raster), E_INVALIDARG);
        EXPECT_EQ(factory->CreateRasterFromMemory(nullptr, &raster), E_INVALIDARG);
        SAFEARRAY* words = SafeArrayCreateVector(VT_I2, 0, 4);
        EXPECT_EQ(factory->CreateRasterFromMemory(words, &raster), E_INVALIDARG);
        SafeArrayDestroy(words);
        SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
        SAFEARRAY* square = SafeArrayCreate(VT_UI1, 2, bounds);
        EXPECT_EQ(factory->CreateRasterFromMemory(square, &raster), E_INVALIDARG);
        SafeArrayDestroy(square);
        // A picture in memory becomes a raster; bytes that are none fail.
        citywriter::bytes bmp = citywriter::sample_bmp(8, 4, 1);
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, uint32_t(bmp.size()));
        void* data = nullptr;
        ASSERT_EQ(SafeArrayAccessData(bytes, &data), S_OK);
        std::copy(bmp.begin(), bmp.end(), static_cast<uint8_t*>(data));
        SafeArrayUnaccessData(bytes);
        ASSERT_EQ(factory->CreateRasterFromMemory(bytes, &raster), S_OK);
        NorvCore::IDevSize* size = nullptr;
        ASSERT_EQ(raster->get_Size(&size), S_OK);
        int32_t width = 0;
        size->get_Width(&width);
        EXPECT_EQ(width, 8);
        size->Release();
        raster->Release();
        ASSERT_EQ(SafeArrayAccessData(bytes, &data), S_OK);
        static_cast<uint8_t*>(data)[0] = 'X';
        SafeArrayUnaccessData(bytes);
        EXPECT_EQ(factory->CreateRasterFromMemory(bytes, &raster), E_FAIL);
        SafeArrayDestroy(bytes);

        // Queries through the city's database.
        NorvCore::IQuery* q = nullptr;
        ASSERT_EQ(old->CreateQuery(_bstr_t(u"city").raw(), &q), S_OK);
        NorvCore::IQueryPtr cities(q, false);
        ASSERT_EQ(cities->AddCriterion(_bstr_t(u"city_name_part").raw(), _variant_t(u"зо")), S_OK);
        EXPECT_EQ(cities->Execute(), S_OK);  // the file's own city
        EXPECT_EQ(old->CreateQuery(_bstr_t(u"org").raw(), &q), S_FALSE);
        EXPECT_EQ(old->CreateQuery(_bstr_t(u"").raw(), &q), E_INVALIDARG);
    }
    // The city has gone: no more queries, values still.
    NorvCore::IQuery* q = nullptr;
    EXPECT_EQ(old->CreateQuery(_bstr_t(u"city").raw(), &q), E_FAIL);
    NorvCore::IDevSize* size = nullptr;
    EXPECT_EQ(factory->CreateDevSize(2, 3, &size), S_OK);
    size->Release();
}

TEST_F(ObjectFactory, MakesSymbolsRasterSetsAndRectangles) {
    auto c = make(u"Ейск");
    NorvCore::IBaseViewThreadPtr view = c->GetBaseViewThread();
    NorvCore::INorvObjectFactory* f = nullptr;
    ASSERT_EQ(view->get_Factory(&f), S_OK);
    NorvCore::INorvObjectFactoryPtr factory(f, false);

    // Each symbol type gives a symbol of its own interface.
    struct Kind {
        NorvCore::SymbolType type;
        IID iid;
    } kinds[] = {{NorvCore::SymbolTypeRasterMarker, NorvCore::IRasterMarkerSymbol::iid},
                 {NorvCore::SymbolTypeSimpleLine, NorvCore::ISimpleLineSymbol::iid},
                 {NorvCore::SymbolTypeSimpleFill, NorvCore::ISimpleFillSymbol::iid}};
    for (const Kind& k : kinds) {
        NorvCore::ISymbol* symbol = nullptr;
        ASSERT_EQ(factory->CreateSymbol(k.type, &symbol), S_OK) << int(k.type);
        ASSERT_NE(symbol, nullptr);
        void* face = nullptr;
        EXPECT_EQ(symbol->QueryInterface(k.iid, &face), S_OK) << int(k.type);
        if (face) static_cast<IUnknown*>(face)->Release();
        symbol->Release();
    }
    EXPECT_EQ(factory->CreateSymbol(NorvCore::SymbolTypeSimpleLine, nullptr), E_POINTER);

    // A line of the widest width, and its width and colour.
    NorvCore::ISimpleLineSymbol* made = nullptr;
    ASSERT_EQ(factory->CreateSimpleLineSymbol(NorvCore::SimpleLineStyleDash, 40, RGB(1, 2, 3), &made),
              S_OK);
    NorvCore::ISimpleLineSymbolPtr line(made, false);
    double width = 0;
    ASSERT_EQ(line->get_Width(&width), S_OK);
    EXPECT_EQ(width, 40);
    OLE_COLOR colour = 0;
    ASSERT_EQ(line->get_Color(&colour), S_OK);
    EXPECT_EQ(colour, OLE_COLOR(RGB(1, 2, 3)));
    ASSERT_EQ(factory->CreateSimpleLineSymbol(NorvCore::SimpleLineStyleSolid, 0, 0, &made), S_OK);
    made->Release();

    // A fill with that line as its border.
    NorvCore::ISimpleFillSymbol* fill_made = nullptr;
    ASSERT_EQ(factory->CreateSimpleFillSymbol(NorvCore::SimpleFillStyleSolid, RGB(9, 9, 9),
                                              RGB(255, 255, 255), line, &fill_made),
              S_OK);
    NorvCore::ISimpleFillSymbolPtr fill(fill_made, false);
    NorvCore::ILineSymbol* outline = nullptr;
    ASSERT_EQ(fill->get_Outline(&outline), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(outline), static_cast<IUnknown*>(static_cast<NorvCore::ILineSymbol*>(line.GetInterfacePtr())));
    if (outline) outline->Release();

    // A marker needs its raster.
    NorvCore::IRasterMarkerSymbol* marker = nullptr;
    EXPECT_EQ(factory->CreateRasterMarkerSymbol(nullptr, 1.0, &marker), E_INVALIDARG);
    citywriter::bytes bmp = citywriter::sample_bmp(6, 6, 2);
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, uint32_t(bmp.size()));
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bytes, &data), S_OK);
    std::copy(bmp.begin(), bmp.end(), static_cast<uint8_t*>(data));
    SafeArrayUnaccessData(bytes);
    NorvCore::IRaster* raster = nullptr;
    ASSERT_EQ(factory->CreateRasterFromMemory(bytes, &raster), S_OK);
    SafeArrayDestroy(bytes);
    NorvCore::IRasterPtr picture(raster, false);
    ASSERT_EQ(factory->CreateRasterMarkerSymbol(picture, 2.0, &marker), S_OK);
    NorvCore::IRasterMarkerSymbolPtr held_marker(marker, false);

    // A raster set to fill, and a read-write rectangle kept as given.
    NorvCore::IRasterSetEdit* set = nullptr;
    ASSERT_EQ(factory->CreateRasterSet(&set), S_OK);
    ASSERT_NE(set, nullptr);
    set->Release();
    NorvCore::IMapRect* rect = nullptr;
    ASSERT_EQ(factory->CreateMapRect(5, 6, 1, 2, &rect), S_OK);
    NorvCore::IMapRectPtr r(rect, false);
    NorvCore::IMapPoint* corner = nullptr;
    ASSERT_EQ(r->get_Min(&corner), S_OK);
    double x = 0;
    corner->get_X(&x);
    EXPECT_EQ(x, 5);  // not reordered
    EXPECT_EQ(corner->put_X(7), S_OK);  // read-write
    corner->Release();

    // Without a city window there is no menu to make.
    NorvCore::IPopupMenu* menu = reinterpret_cast<NorvCore::IPopupMenu*>(1);
    EXPECT_EQ(factory->CreatePopupMenu(&menu), E_FAIL);
    EXPECT_EQ(menu, nullptr);
}

}  // namespace
