// The object factory of a city view: one per view, the value objects it
// makes, its argument tests, and its queries through the city's database.
#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "platform/com/ole_font.h"

#include "api/criteria.h"
#include "api/device_values.h"
#include "api/raster_objects.h"
#include "mapview/objects/symbols.h"
#include "platform/com/com_object.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/toolkit/image_list.h"
#include "platform/win32/icon.h"
#include "directory/criteria_set.h"
#include "platform/com/bstr_t.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_t.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/object_factory.h"
#include "tests/shell/city/city_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/citywriter/org_generator.h"
#include "util/utf8.h"

namespace {

using NorvShell::BaseViewThreadContext;

// Fixture for the tests whose factory comes from a real city view. It builds on CityWorld's city
// files and adds a helper that opens one of them as a view context. The tests further down that
// pass a null view to CreateObjectFactory use plain TEST under other suite names, because gtest
// does not let one suite mix TEST with a fixture.
class ObjectFactory : public city_test::CityWorld {
protected:
    // Writes a city file named after the city, in UTF-8 for the path and UTF-16 for the city
    // itself, then opens a context on it. The caller holds the returned shared pointer, and how
    // long it is held decides how long the view has its city.
    std::shared_ptr<BaseViewThreadContext> make(const std::u16string& name) {
        std::string path = city("prog/" + unicore::to_utf8(name) + ".vldat", name, 4, 3, true);
        return std::make_shared<BaseViewThreadContext>(reference(path));
    }
};

TEST_F(ObjectFactory, MakesValuesCriteriaAndQueries) {
    // Declared outside the block below so that these three outlive the context c. The end of the
    // test depends on that: it calls the same factory again once the context has been let go.
    NorvCore::IBaseViewThreadPtr view;
    NorvCore::INorvObjectFactoryPtr factory;
    NorvCore::INorvObjectFactoryDeprecatedPtr old;
    {
        auto c = make(u"Азов");
        view = c->GetBaseViewThread();
        NorvCore::INorvObjectFactory* f = nullptr;
        ASSERT_EQ(view->get_Factory(&f), S_OK);
        // The false makes the smart pointer take over the reference that get_Factory handed out
        // instead of adding one. With true the count would stay one too high and the factory would
        // leak. The same pattern recurs throughout the tests.
        factory = NorvCore::INorvObjectFactoryPtr(f, false);
        NorvCore::INorvObjectFactory* again = nullptr;
        // The second call hands out a counted reference of its own, so it is released by hand
        // below even though it is the same object.
        ASSERT_EQ(view->get_Factory(&again), S_OK);
        EXPECT_EQ(again, f);  // one factory per view
        again->Release();
        // Building one smart pointer type from another asks the object for the other interface. A
        // null result would mean that the factory does not offer the deprecated interface, hence
        // the assertion before old is used.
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
        // The coordinates are good, so the missing out pointer alone must cause the error, and it
        // is reported rather than written through.
        EXPECT_EQ(factory->CreateDevPoint(1, 2, nullptr), E_POINTER);

        // Criteria sets: a new one, and a copy that keeps the lock.
        NorvCore::ICriteriaSet* set = nullptr;
        // A null source asks for a new set; a set passed here is copied, as the second call shows.
        ASSERT_EQ(factory->CreateCriteriaSet(nullptr, &set), S_OK);
        NorvCore::ICriteriaSetPtr fresh(set, false);
        ASSERT_EQ(fresh->put_Criterion(_bstr_t(u"name").raw(), _variant_t(u"Аптека")), S_OK);
        // The lock has to come after the criterion is stored, since a locked set refuses writes
        // with E_FAIL, as the copy shows below.
        NorvUtil::LockCriteriaSet(fresh);
        // The variable set can be reused as the out pointer because fresh already owns the first
        // reference.
        ASSERT_EQ(factory->CreateCriteriaSet(fresh, &set), S_OK);
        NorvCore::ICriteriaSetPtr copy(set, false);
        EXPECT_NE(copy.GetInterfacePtr(), fresh.GetInterfacePtr());
        int32_t n = 0;
        copy->get_Count(&n);
        EXPECT_EQ(n, 1);
        // The name is one the copy already holds, so even replacing a value counts as a write
        // under the lock.
        EXPECT_EQ(copy->put_Criterion(_bstr_t(u"name").raw(), _variant_t(u"x")), E_FAIL);
        NorvCore::IDirectoryCriteriaHelper* helper = nullptr;
        EXPECT_EQ(factory->CreateDirectoryCriteriaHelper(nullptr, &helper), E_INVALIDARG);
        ASSERT_EQ(factory->CreateDirectoryCriteriaHelper(copy, &helper), S_OK);
        helper->Release();

        // Symbols by type, and the argument tests of the creators.
        NorvCore::ISymbol* symbol = reinterpret_cast<NorvCore::ISymbol*>(1);
        // This type succeeds and yet gives no symbol, so a caller of CreateSymbol has to test the
        // pointer as well as the result before using it.
        EXPECT_EQ(factory->CreateSymbol(NorvCore::SymbolTypeSimpleText, &symbol), S_OK);
        EXPECT_EQ(symbol, nullptr);
        EXPECT_EQ(factory->CreateSymbol(NorvCore::SymbolType(4), &symbol), E_INVALIDARG);
        NorvCore::ISimpleLineSymbol* line = nullptr;
        // The width range is 0 to 40 with both ends allowed: 40.5 and -0.1 fail here, 40 is
        // accepted below and 0 in the next test.
        for (double bad : {40.5, -0.1})
            EXPECT_EQ(factory->CreateSimpleLineSymbol(NorvCore::SimpleLineStyleSolid, bad, 0, &line),
                      E_INVALIDARG);
        // The creators make the host's symbols with what they were given.
        const std::pair<NorvCore::SymbolType, IID> kinds[] = {
            {NorvCore::SymbolTypeRasterMarker, NorvCore::IRasterMarkerSymbol::iid},
            {NorvCore::SymbolTypeSimpleLine, NorvCore::ISimpleLineSymbol::iid},
            {NorvCore::SymbolTypeSimpleFill, NorvCore::ISimpleFillSymbol::iid}};
        // Each symbol is asked for the interface that belongs to its type. A successful
        // QueryInterface adds a reference, so a pass through the loop releases twice: once for
        // face and once for symbol.
        for (const auto& kind : kinds) {
            ASSERT_EQ(factory->CreateSymbol(kind.first, &symbol), S_OK) << int(kind.first);
            ASSERT_NE(symbol, nullptr);
            IUnknown* face = nullptr;
            EXPECT_EQ(symbol->QueryInterface(kind.second, reinterpret_cast<void**>(&face)), S_OK);
            if (face) face->Release();
            symbol->Release();
        }
        // Exactly 40 is the widest line allowed. RGB puts red in the low byte, so RGB(1, 2, 3) is
        // 0x030201, and the colour must come back as that same number.
        ASSERT_EQ(factory->CreateSimpleLineSymbol(NorvCore::SimpleLineStyleDash, 40, RGB(1, 2, 3), &line), S_OK);
        double line_width = 0;
        OLE_COLOR colour = 0;
        EXPECT_EQ(line->get_Width(&line_width), S_OK);
        EXPECT_EQ(line_width, 40);
        EXPECT_EQ(line->get_Color(&colour), S_OK);
        EXPECT_EQ(colour, OLE_COLOR(RGB(1, 2, 3)));
        NorvCore::ISimpleFillSymbol* fill = nullptr;
        ASSERT_EQ(factory->CreateSimpleFillSymbol(NorvCore::SimpleFillStyleHatchedCross, RGB(9, 8, 7),
                                                  RGB(1, 1, 1), line, &fill),
                  S_OK);
        NorvCore::ILineSymbol* outline = nullptr;
        EXPECT_EQ(fill->get_Outline(&outline), S_OK);
        // The fill must give back the very line object it was made with, not an equal one. The
        // cast brings both sides to the same interface type, so that the pointers can be compared.
        EXPECT_EQ(outline, static_cast<NorvCore::ILineSymbol*>(line));
        if (outline) outline->Release();
        OLE_COLOR fg = 0;
        EXPECT_EQ(fill->get_ColorFg(&fg), S_OK);
        EXPECT_EQ(fg, OLE_COLOR(RGB(9, 8, 7)));
        fill->Release();
        // Drops the test's reference and leaves the variable stale until CreateSimpleLineSymbol
        // fills it again in the inner block; nothing may use it in between.
        line->Release();
        NorvCore::IRasterMarkerSymbol* marker = nullptr;
        EXPECT_EQ(factory->CreateRasterMarkerSymbol(nullptr, 1, &marker), E_INVALIDARG);
        // A text symbol keeps the font object it was given.
        NorvCore::ITextSymbol* text = reinterpret_cast<NorvCore::ITextSymbol*>(1);
        EXPECT_EQ(factory->CreateTextSymbol(nullptr, 0, &text), E_INVALIDARG);
        EXPECT_EQ(text, nullptr);
        // Just the face name and size are given; the other fields take their defaults.
        FONTDESC desc{u"DejaVu Sans", 10};
        IFontDisp* font = nullptr;
        ASSERT_EQ(OleCreateFontIndirect(&desc, IFontDisp::iid, reinterpret_cast<void**>(&font)), S_OK);
        ASSERT_EQ(factory->CreateTextSymbol(font, RGB(4, 5, 6), &text), S_OK);
        IFontDisp* kept = nullptr;
        OLE_COLOR text_colour = 0;
        EXPECT_EQ(text->get_Font(&kept), S_OK);
        // Identity, not equality: changes a client later makes to its font object therefore reach
        // the symbol's font too, because they are one object.
        EXPECT_EQ(kept, font);
        if (kept) kept->Release();
        EXPECT_EQ(text->get_Color(&text_colour), S_OK);
        EXPECT_EQ(text_colour, OLE_COLOR(RGB(4, 5, 6)));
        text->Release();
        font->Release();
        NorvCore::IRaster* raster = nullptr;
        EXPECT_EQ(factory->CreateRasterFromFile(nullptr, &raster), E_INVALIDARG);
        EXPECT_EQ(factory->CreateRasterFromMemory(nullptr, &raster), E_INVALIDARG);
        // A valid one-dimensional array, but of 16-bit integers. The creator takes bytes, so the
        // element type alone gets it refused.
        SAFEARRAY* words = SafeArrayCreateVector(VT_I2, 0, 4);
        EXPECT_EQ(factory->CreateRasterFromMemory(words, &raster), E_INVALIDARG);
        SafeArrayDestroy(words);
        SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
        // The opposite case: the elements are bytes, but there are two dimensions. Both shapes are
        // argument errors, unlike a proper byte vector with bad contents, which gives E_FAIL
        // further down.
        SAFEARRAY* square = SafeArrayCreate(VT_UI1, 2, bounds);
        EXPECT_EQ(factory->CreateRasterFromMemory(square, &raster), E_INVALIDARG);
        SafeArrayDestroy(square);
        // A picture in memory becomes a raster; bytes that are none fail.
        citywriter::bytes bmp = citywriter::sample_bmp(8, 4, 1);
        // One array element per byte of the file image, with lower bound 0.
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, uint32_t(bmp.size()));
        void* data = nullptr;
        ASSERT_EQ(SafeArrayAccessData(bytes, &data), S_OK);
        std::copy(bmp.begin(), bmp.end(), static_cast<uint8_t*>(data));
        // Access locks the array and this call unlocks it. The two must be paired, because
        // SafeArrayDestroy fails on an array that is still locked.
        SafeArrayUnaccessData(bytes);
        ASSERT_EQ(factory->CreateRasterFromMemory(bytes, &raster), S_OK);
        NorvCore::IDevSize* size = nullptr;
        ASSERT_EQ(raster->get_Size(&size), S_OK);
        int32_t width = 0;
        size->get_Width(&width);
        EXPECT_EQ(width, 8);
        size->Release();
        {
            // The drawing styles plug-ins give their shapes, made with their values.
            NorvCore::IRasterMarkerSymbol* marker = nullptr;
            // The names in this block hide those of the outer one, so marker, fill, outline and
            // colour here are separate variables, while line and raster are still the outer ones.
            EXPECT_EQ(factory->CreateRasterMarkerSymbol(nullptr, 1.0, &marker), E_INVALIDARG);
            // With a good raster the zero is what gets refused; the next call differs just in that
            // number and succeeds.
            EXPECT_EQ(factory->CreateRasterMarkerSymbol(raster, 0.0, &marker), E_INVALIDARG);
            ASSERT_EQ(factory->CreateRasterMarkerSymbol(raster, 1.0, &marker), S_OK);
            double hot = 0;
            EXPECT_EQ(marker->SetHotSpot(0.5, 1.0), S_OK);
            marker->get_HotSpotY(&hot);
            EXPECT_EQ(hot, 1.0);
            marker->Release();
            // Refills the outer line variable, whose earlier object was released above. As a
            // COLORREF, 0x0000FF is pure red.
            ASSERT_EQ(factory->CreateSimpleLineSymbol(NorvCore::SimpleLineStyleDash, 0.5, 0x0000FF, &line), S_OK);
            double mm = 0;
            OLE_COLOR colour = 0;
            line->get_Width(&mm);
            line->get_Color(&colour);
            EXPECT_EQ(mm, 0.5);
            EXPECT_EQ(colour, 0x0000FFu);
            NorvCore::ISimpleLineSymbol* refused = nullptr;
            // The width of 0.5 is within range, so the style number 9 must be what causes the
            // refusal.
            EXPECT_EQ(factory->CreateSimpleLineSymbol(NorvCore::SimpleLineStyle(9), 0.5, 0, &refused), E_INVALIDARG);
            EXPECT_EQ(refused, nullptr);
            NorvCore::ISimpleFillSymbol* fill = nullptr;
            ASSERT_EQ(factory->CreateSimpleFillSymbol(NorvCore::SimpleFillStyleSolid, 0x00FF00, 0x00FF00, line, &fill),
                      S_OK);
            NorvCore::ILineSymbol* outline = nullptr;
            ASSERT_EQ(fill->get_Outline(&outline), S_OK);
            EXPECT_NE(outline, nullptr);
            if (outline) outline->Release();
            fill->get_ColorFg(&colour);
            EXPECT_EQ(colour, 0x00FF00u);
            fill->Release();
            line->Release();
            NorvCore::IMapRect* rect = nullptr;
            // The arguments run minimum x, minimum y, maximum x, maximum y, so the last one, 40,
            // is what get_MaxY returns.
            ASSERT_EQ(factory->CreateMapRect(1, 2, 30, 40, &rect), S_OK);
            double v = 0;
            rect->get_MaxY(&v);
            EXPECT_EQ(v, 40);
            rect->Release();
        }
        // Released before the failing call below, which takes the same variable as its out
        // pointer; overwriting it first would lose the reference.
        raster->Release();
        ASSERT_EQ(SafeArrayAccessData(bytes, &data), S_OK);
        // A BMP file begins with the letters BM, so changing the first byte spoils the signature.
        // The array keeps its type, shape and length and passes the argument tests; it is the
        // reading of the picture that fails, hence E_FAIL and not E_INVALIDARG.
        static_cast<uint8_t*>(data)[0] = 'X';
        SafeArrayUnaccessData(bytes);
        EXPECT_EQ(factory->CreateRasterFromMemory(bytes, &raster), E_FAIL);
        SafeArrayDestroy(bytes);

        // Queries through the city's database.
        NorvCore::IQuery* q = nullptr;
        // The temporary _bstr_t lives until the end of the full expression, so the raw string
        // stays valid for the whole call. Keeping the raw pointer beyond the statement would leave
        // it dangling.
        ASSERT_EQ(old->CreateQuery(_bstr_t(u"city").raw(), &q), S_OK);
        NorvCore::IQueryPtr cities(q, false);
        // The two letters stand in the middle of the city's name, so a match shows that the
        // criterion looks for a part of the name and not just its start.
        ASSERT_EQ(cities->AddCriterion(_bstr_t(u"city_name_part").raw(), _variant_t(u"зо")), S_OK);
        EXPECT_EQ(cities->Execute(), S_OK);  // the file's own city
        // S_FALSE passes the SUCCEEDED macro. A caller has to compare with S_OK to tell this
        // answer from that of a query that was made.
        EXPECT_EQ(old->CreateQuery(_bstr_t(u"org").raw(), &q), S_FALSE);
        EXPECT_EQ(old->CreateQuery(_bstr_t(u"").raw(), &q), E_INVALIDARG);
    }
    // The city has gone: no more queries, values still.
    NorvCore::IQuery* q = nullptr;
    // The same call with the same name gave S_OK inside the block. What changed is that c, the
    // test's shared pointer to the context, was destroyed at the closing brace; the factory object
    // itself is still alive through old and must answer with an error.
    EXPECT_EQ(old->CreateQuery(_bstr_t(u"city").raw(), &q), E_FAIL);
    NorvCore::IDevSize* size = nullptr;
    EXPECT_EQ(factory->CreateDevSize(2, 3, &size), S_OK);
    size->Release();
}

// Goes over the symbol creators again and adds what the first test leaves out: a missing out
// pointer, a zero width, raster sets, rectangles given in reverse, and the two creators that
// depend on a city window. Here c lives to the end, so the view keeps its city throughout.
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
        // The second reference is taken through a void pointer; casting it to IUnknown for the
        // release is valid because COM interfaces begin with the methods of IUnknown.
        EXPECT_EQ(symbol->QueryInterface(k.iid, &face), S_OK) << int(k.type);
        if (face) static_cast<IUnknown*>(face)->Release();
        symbol->Release();
    }
    // The type is one that works, so the null out pointer alone decides the result.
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
    // Zero is the lower end of the width range and is allowed. The variable made is free for reuse
    // because line took over the first symbol.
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
    // Both sides go to IUnknown by way of ILineSymbol, so equal addresses mean the same line
    // object. Reaching IUnknown by different base paths could give unequal addresses for one
    // object.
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
    // The raster goes on to be used in a marker after its source array has gone, so it must not
    // rely on the array's memory.
    SafeArrayDestroy(bytes);
    NorvCore::IRasterPtr picture(raster, false);
    ASSERT_EQ(factory->CreateRasterMarkerSymbol(picture, 2.0, &marker), S_OK);
    // Nothing reads this pointer; it is there to release the marker when the test ends.
    NorvCore::IRasterMarkerSymbolPtr held_marker(marker, false);

    // A raster set to fill, and a read-write rectangle kept as given.
    NorvCore::IRasterSetEdit* set = nullptr;
    ASSERT_EQ(factory->CreateRasterSet(&set), S_OK);
    ASSERT_NE(set, nullptr);
    set->Release();
    NorvCore::IMapRect* rect = nullptr;
    // The minimum corner (5, 6) lies beyond the maximum (1, 2) on both axes. A rectangle that
    // sorted its corners would report a minimum x of 1 rather than 5.
    ASSERT_EQ(factory->CreateMapRect(5, 6, 1, 2, &rect), S_OK);
    NorvCore::IMapRectPtr r(rect, false);
    NorvCore::IMapPoint* corner = nullptr;
    ASSERT_EQ(r->get_Min(&corner), S_OK);
    double x = 0;
    corner->get_X(&x);
    EXPECT_EQ(x, 5);  // not reordered
    EXPECT_EQ(corner->put_X(7), S_OK);  // read-write
    corner->Release();

    // Without a city window there is no menu and no HTML cell to make.
    NorvCore::IPopupMenu* menu = reinterpret_cast<NorvCore::IPopupMenu*>(1);
    // Both out pointers start at the junk value 1, so the null checks prove that a failing creator
    // clears its result instead of leaving it untouched.
    EXPECT_EQ(factory->CreatePopupMenu(&menu), E_FAIL);
    EXPECT_EQ(menu, nullptr);
    NorvCore::IDirectoryViewCellFactory* cells = reinterpret_cast<NorvCore::IDirectoryViewCellFactory*>(1);
    EXPECT_EQ(factory->get_DirectoryHTMLViewCellFactory(&cells), E_FAIL);
    EXPECT_EQ(cells, nullptr);
}

// Needs no city: the factory is made with a null view, which is enough for rectangles, raster bags
// and rasters read from files.
TEST(ObjectFactoryValues, RectanglesBagsAndRastersFromFiles) {
    NorvCore::INorvObjectFactoryPtr factory = NorvShell::CreateObjectFactory(nullptr);
    NorvCore::IDevRect* rect = nullptr;
    // The minimum x of 9 exceeds the maximum of 1, the device-coordinate counterpart of the
    // reversed map rectangle above.
    ASSERT_EQ(factory->CreateDevRect(9, 8, 1, 2, &rect), S_OK);  // kept as given
    NorvCore::IDevRectPtr r(rect, false);
    int32_t v = 0;
    r->get_MinX(&v);
    EXPECT_EQ(v, 9);
    r->get_MaxY(&v);
    EXPECT_EQ(v, 2);
    NorvCore::IRasterBag* made = nullptr;
    ASSERT_EQ(factory->CreateRasterBag(&made), S_OK);
    NorvCore::IRasterBagPtr bag(made, false);
    // Starts at -1 so that a count of 0 must have been written by the call.
    int32_t count = -1;
    EXPECT_EQ(bag->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);

    norv_test::temp_dir dir;
    std::string path = dir.path() + "/picture.bmp";
    citywriter::bytes bmp = citywriter::sample_bmp(5, 3, 4);
    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file before the factory opens it; a named stream might still hold the bytes in its
    // buffer.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                std::streamsize(bmp.size()));
    std::string junk = dir.path() + "/junk.bmp";
    std::ofstream(junk, std::ios::binary) << "not a picture";
    // A path that leads to no readable picture gives E_FAIL, whether the file holds junk, is
    // missing, or is really a directory.
    struct Case {
        std::string path;
        HRESULT hr;
    } cases[] = {{path, S_OK}, {junk, E_FAIL}, {dir.path() + "/missing.bmp", E_FAIL},
                 {dir.path(), E_FAIL}, {"", E_INVALIDARG}};
    for (const Case& c : cases) {
        NorvCore::IRaster* raster = reinterpret_cast<NorvCore::IRaster*>(1);
        _bstr_t name(unicore::from_utf8(c.path));
        EXPECT_EQ(factory->CreateRasterFromFile(name.raw(), &raster), c.hr) << c.path;
        if (FAILED(c.hr)) {
            EXPECT_EQ(raster, nullptr);
            // On failure there is no raster to inspect or release, so the rest of the pass is
            // skipped.
            continue;
        }
        // Takes a copy of the picture, so p does not depend on the raster that is released below.
        imaging::picture p = *NorvUtil::RasterOfIRaster(raster);
        EXPECT_EQ(p.width, 5);
        EXPECT_EQ(p.height, 3);
        raster->Release();
    }
}

// Rasters, highlights and samples are values: a factory made without a city
// view makes them as the view's does.
NorvCore::INorvObjectFactoryPtr value_factory() { return NorvShell::CreateObjectFactory(nullptr); }

// The creators that take bitmap, icon and image list handles are called through the deprecated
// interface, so this asks the value factory for it. The returned pointer keeps the object alive
// after the first one has gone.
NorvCore::INorvObjectFactoryDeprecatedPtr handle_factory() {
    return NorvCore::INorvObjectFactoryDeprecatedPtr(value_factory());
}

// The picture behind one of the program's rasters (fails the test when the
// raster is not one).
imaging::picture picture_of(NorvCore::IRaster* raster) {
    // A null here means the raster is not one of the program's own. The failure is recorded and an
    // empty picture returned, so the helper itself does not dereference null and the caller
    // carries on with its checks.
    auto p = NorvUtil::RasterOfIRaster(raster);
    EXPECT_TRUE(p);
    return p ? *p : imaging::picture{};
}

// Wraps a copy of the picture, so later changes to the argument do not reach the raster. The smart
// pointer takes over the new raster's reference.
NorvCore::IRasterPtr raster_of(const imaging::picture& p) {
    return NorvCore::IRasterPtr(
        NorvUtil::MakePictureRaster(std::make_shared<const imaging::picture>(p)), false);
}

// The vector must hold w times h values, row by row; the size is not checked here.
imaging::picture picture_of_pixels(int w, int h, std::vector<uint32_t> argb) {
    imaging::picture p;
    p.width = w, p.height = h;
    p.pixels = std::move(argb);
    // The alpha flag follows from the pixels: one top byte other than 0xFF sets it. For 0x80FF0000
    // the shift leaves 0x80, so the picture has alpha; with 0xFF values alone it stays false.
    for (uint32_t v : p.pixels) p.has_alpha |= (v >> 24) != 0xFF;
    return p;
}

// A bitmap of w x h with the given opaque colours (0xRRGGBB, top row first).
HBITMAP bitmap_of(int w, int h, const std::vector<uint32_t>& rgb) {
    // The colours arrive with a top byte of 0, so the intermediate picture is flagged as having
    // alpha. The bitmap case further down reads such pixels back as opaque: 0xFF0000 returns as
    // 0xFFFF0000.
    HBITMAP b = gdi::bitmap_from_picture(picture_of_pixels(w, h, rgb));
    EXPECT_NE(b, nullptr);
    return b;
}

// An automation-side IRaster of a client: its clone is itself, or the clone
// fails.
struct ClientRaster : com_object<ClientRaster, NorvCore::IRaster> {
    // The result given here is what Clone answers with, so one type serves both as the raster that
    // clones and as the one that fails to.
    explicit ClientRaster(HRESULT clone) : clone_(clone) {}
    HRESULT get_Size(NorvCore::IDevSize** out) override {
        *out = NorvUtil::DevSizeFromXY(2, 2);
        return S_OK;
    }
    HRESULT get_BitPerPixel(int32_t* out) override {
        *out = 32;
        return S_OK;
    }
    HRESULT Clone(NorvCore::IRaster** out) override {
        *out = nullptr;
        if (FAILED(clone_)) return clone_;
        // The caller will release the clone as an object of its own, so returning this needs an
        // extra reference. Without it that release would take away the original owner's.
        AddRef();
        *out = this;
        return S_OK;
    }
    HRESULT clone_;
};

// A client's symbol whose sample fills a rectangle, or fails to draw.
struct ClientSymbol : com_object<ClientSymbol, NorvCore::ISymbol> {
    explicit ClientSymbol(HRESULT answer) : answer_(answer) {}
    HRESULT Draw(NorvCore::IMapDevice*, VARIANT, VARIANT, VARIANT) override { return E_NOTIMPL; }
    // Paints the same small rectangle whatever rectangle it is given, so the expected pixels are
    // known in advance.
    HRESULT DrawSample(HDC dc, NorvCore::IDevRect*) override {
        // Counted before the failure check, so a failing call counts as a draw too.
        ++draws;
        if (FAILED(answer_)) return answer_;
        // Left 1, top 2, right 4, bottom 3. FillRect leaves out the right and bottom edges, so it
        // paints the three pixels with x from 1 to 3 in row 2.
        RECT r{1, 2, 4, 3};
        HBRUSH b = CreateSolidBrush(RGB(10, 20, 30));
        FillRect(dc, &r, b);
        DeleteObject(b);
        return S_OK;
    }
    HRESULT CloneHighlighted(OLE_COLOR, NorvCore::ISymbol** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT IsPointInside(NorvCore::IMapDevice*, NorvCore::IMapPoint*, VARIANT, VARIANT, VARIANT,
                          VARIANT_BOOL* out) override {
        *out = 0;
        return E_NOTIMPL;
    }
    HRESULT answer_;
    int draws = 0;
};

// Makes one object of each handle kind, runs the three creators over good, wrong and unknown
// handles, then destroys the objects one by one to see what the handles and the rasters made from
// them still do. That order matters, as the table needs all the objects alive.
TEST(ObjectFactoryRasters, BitmapsIconsAndImageListsByHandle) {
    NorvCore::INorvObjectFactoryDeprecatedPtr factory = handle_factory();
    ASSERT_TRUE(factory);

    HBITMAP bitmap = bitmap_of(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x010203, 0xFFFFFF, 0});
    // A bitmap is passed to the factory by a number that the gdi layer gives it and can turn back
    // into the bitmap. Icons and image lists below are passed as their own handle value instead.
    const uint32_t bitmap_handle = gdi::bitmap_number(bitmap);
    ASSERT_NE(bitmap_handle, 0u);
    EXPECT_EQ(gdi::bitmap_number(bitmap), bitmap_handle);  // a bitmap keeps its number
    EXPECT_EQ(gdi::bitmap_of_number(bitmap_handle), bitmap);

    const uint32_t half_red = 0x80FF0000u, clear = 0x00000000u;
    // The vector is a temporary that lasts until the call returns, so its data pointer is valid
    // for the call and no longer.
    HICON icon = create_icon(2, 1, std::vector<uint32_t>{half_red, 0xFF00FF00u}.data());
    ASSERT_NE(icon, nullptr);
    const auto icon_handle = OLE_HANDLE(reinterpret_cast<uintptr_t>(icon));

    // An icon from a colour bitmap and a mask: white in the mask is transparent.
    HBITMAP colour = bitmap_of(2, 1, {0x112233, 0x445566});
    HBITMAP mask = bitmap_of(2, 1, {0xFFFFFF, 0x000000});
    ICONINFO info{TRUE, 0, 0, mask, colour};
    // The first mask pixel is white, so that pixel ends up clear; the second is black and keeps
    // its colour as opaque 0xFF445566. The table checks both values.
    HICON masked_icon = CreateIconIndirect(&info);
    ASSERT_NE(masked_icon, nullptr);
    // Shows that the mask is required: the same description without it makes no icon.
    info.hbmMask = nullptr;
    EXPECT_EQ(CreateIconIndirect(&info), nullptr);

    // A strip of three 2 x 1 images (and a column left over), its first
    // pixel masked out.
    HIMAGELIST list = ImageList_Create(2, 1, ILC_COLOR32 | ILC_MASK, 4, 4);
    ASSERT_NE(list, nullptr);
    // Seven columns hold three whole images of width 2, and the seventh column is dropped. With
    // colours 1 to 7 an image is easy to recognise: index 2 covers the fifth and sixth columns,
    // hence 5 and 6 in the table.
    HBITMAP strip = bitmap_of(7, 1, {1, 2, 3, 4, 5, 6, 7});
    HBITMAP strip_mask = bitmap_of(7, 1, {0xFFFFFF, 0, 0, 0, 0, 0, 0});
    // The result is the index of the first image added. The icon added next gets index 3, which
    // confirms that the strip gave three images.
    EXPECT_EQ(ImageList_Add(list, strip, strip_mask), 0);
    EXPECT_EQ(ImageList_AddIcon(list, icon), 3);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    const auto list_handle = OLE_HANDLE(reinterpret_cast<uintptr_t>(list));

    // What each creator makes of its handle: the pixels, or the error.
    enum Kind { Bitmap, Icon, List };
    // A null handle is E_INVALIDARG for all three creators. Another handle that names no object of
    // the right kind is E_FAIL for bitmaps and icons but E_INVALIDARG for lists, and so is an
    // index outside 0 to 3. The index matters for lists alone.
    struct Case {
        const char* what;
        Kind kind;
        OLE_HANDLE handle;
        int32_t index;
        HRESULT hr;
        std::vector<uint32_t> pixels;  // expected, 0xAARRGGBB
    } cases[] = {
        {"bitmap", Bitmap, bitmap_handle, 0, S_OK,
         {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF010203u, 0xFFFFFFFFu, 0xFF000000u}},
        {"icon with alpha", Icon, icon_handle, 0, S_OK, {half_red, 0xFF00FF00u}},
        {"icon with a mask", Icon, OLE_HANDLE(reinterpret_cast<uintptr_t>(masked_icon)), 0, S_OK,
         {clear, 0xFF445566u}},
        {"masked first image", List, list_handle, 0, S_OK, {clear, 0xFF000002u}},
        {"third image", List, list_handle, 2, S_OK, {0xFF000005u, 0xFF000006u}},
        {"icon in the list", List, list_handle, 3, S_OK, {half_red, 0xFF00FF00u}},
        {"null bitmap", Bitmap, 0, 0, E_INVALIDARG, {}},
        {"null icon", Icon, 0, 0, E_INVALIDARG, {}},
        {"null list", List, 0, 0, E_INVALIDARG, {}},
        {"unknown bitmap", Bitmap, 0x7FFFFFFFu, 0, E_FAIL, {}},
        {"icon as bitmap", Bitmap, icon_handle, 0, E_FAIL, {}},
        {"list as bitmap", Bitmap, list_handle, 0, E_FAIL, {}},
        {"unknown icon", Icon, 0xFFFFFFFFu, 0, E_FAIL, {}},
        {"bitmap as icon", Icon, bitmap_handle, 0, E_FAIL, {}},
        {"list as icon", Icon, list_handle, 0, E_FAIL, {}},
        {"index past the images", List, list_handle, 4, E_INVALIDARG, {}},
        {"negative index", List, list_handle, -1, E_INVALIDARG, {}},
        {"icon as list", List, icon_handle, 0, E_INVALIDARG, {}},
        {"bitmap as list", List, bitmap_handle, 0, E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NorvCore::IRaster* raster = reinterpret_cast<NorvCore::IRaster*>(1);
        HRESULT hr = c.kind == Bitmap ? factory->CreateRasterFromHandle(c.handle, &raster)
                     : c.kind == Icon ? factory->CreateRasterFromIcon(c.handle, &raster)
                                      : factory->CreateRasterFromImageList(c.handle, c.index, &raster);
        EXPECT_EQ(hr, c.hr);
        if (FAILED(c.hr)) {
            EXPECT_EQ(raster, nullptr);
            continue;
        }
        ASSERT_NE(raster, nullptr);
        // Takes ownership before the assertions below, which leave the test at once when they fail
        // and would otherwise leak the raster.
        NorvCore::IRasterPtr held(raster, false);
        NorvCore::IDevSize* size = nullptr;
        ASSERT_EQ(raster->get_Size(&size), S_OK);
        int32_t w = 0, h = 0;
        size->get_Width(&w);
        size->get_Height(&h);
        size->Release();
        // Compares the product of the sides with the number of expected pixels, so a case needs no
        // separate width and height.
        EXPECT_EQ(size_t(w) * h, c.pixels.size());
        imaging::picture p = picture_of(raster);
        EXPECT_EQ(p.pixels, c.pixels);
        bool transparent = false;
        // Works out from the expected pixels whether the picture should report alpha, by the same
        // rule as picture_of_pixels.
        for (uint32_t v : c.pixels) transparent |= (v >> 24) != 0xFF;
        EXPECT_EQ(p.has_alpha, transparent);
    }
    // A typed variable holding null. The handles passed with it are still good, so the missing out
    // pointer is the one thing wrong.
    NorvCore::IRaster** nowhere = nullptr;
    EXPECT_EQ(factory->CreateRasterFromHandle(bitmap_handle, nowhere), E_POINTER);
    EXPECT_EQ(factory->CreateRasterFromIcon(icon_handle, nowhere), E_POINTER);
    EXPECT_EQ(factory->CreateRasterFromImageList(list_handle, 0, nowhere), E_POINTER);

    // The raster keeps its pixels after the handle has gone; the handle of
    // the gone object names nothing any more.
    NorvCore::IRaster* kept = nullptr;
    ASSERT_EQ(factory->CreateRasterFromHandle(bitmap_handle, &kept), S_OK);
    NorvCore::IRasterPtr kept_raster(kept, false);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(gdi::bitmap_of_number(bitmap_handle), nullptr);
    // The second pixel is still green although the bitmap was deleted, so the raster does not read
    // from the bitmap.
    EXPECT_EQ(picture_of(kept_raster).pixels[1], 0xFF00FF00u);
    NorvCore::IRaster* raster = nullptr;
    EXPECT_EQ(factory->CreateRasterFromHandle(bitmap_handle, &raster), E_FAIL);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(factory->CreateRasterFromIcon(icon_handle, &raster), E_FAIL);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);  // the list copied the icon
    // Image 3 came from the icon just destroyed, and a raster can still be made from it.
    EXPECT_EQ(factory->CreateRasterFromImageList(list_handle, 3, &raster), S_OK);
    if (raster) raster->Release();
    EXPECT_TRUE(ImageList_Destroy(list));
    // A destroyed list is treated like a handle of the wrong kind. The variable still holds the
    // address of the raster released above, so the null check also shows that it was overwritten.
    EXPECT_EQ(factory->CreateRasterFromImageList(list_handle, 0, &raster), E_INVALIDARG);
    EXPECT_EQ(raster, nullptr);
    DestroyIcon(masked_icon);
    for (HBITMAP b : {colour, mask, strip, strip_mask}) DeleteObject(b);
}

TEST(ObjectFactoryRasters, ImageListsRefuseWhatTheyCannotHold) {
    // An image side of 0 is refused, and so is one of 257 on the next line.
    EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Create(16, 257, ILC_COLOR32, 1, 1), nullptr);
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32, 1, 1);
    ASSERT_NE(list, nullptr);
    HBITMAP narrow = bitmap_of(3, 4, std::vector<uint32_t>(12, 0));
    HBITMAP strip = bitmap_of(8, 4, std::vector<uint32_t>(32, 0x123456));
    HBITMAP odd_mask = bitmap_of(4, 4, std::vector<uint32_t>(16, 0));
    EXPECT_EQ(ImageList_Add(list, narrow, nullptr), -1);  // narrower than one image
    // The list is made with a mask so that a mask bitmap counts when images are added. The strip
    // is 8 x 4 and the mask 4 x 4, and the mismatch makes the add fail.
    HIMAGELIST masked = ImageList_Create(4, 4, ILC_MASK, 1, 1);
    EXPECT_EQ(ImageList_Add(masked, strip, odd_mask), -1);  // a mask of another size
    // Eight columns at four per image make two images, which is why the count is 2 and the valid
    // indexes below are 0 and 1.
    EXPECT_EQ(ImageList_Add(list, strip, nullptr), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 5, nullptr), -1);
    // A 1 x 2 icon replacing image 1 is stretched to the list's 4 x 4.
    HICON icon = create_icon(1, 2, std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u}.data());
    // Index 2 is one past the last image. Replacing does not append, so this fails, while index 1
    // succeeds and returns the index it replaced.
    EXPECT_EQ(ImageList_ReplaceIcon(list, 2, icon), -1);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 1, icon), 1);
    // The icon returned belongs to the caller, which destroys it below separately from the icon
    // that was put in.
    HICON out = ImageList_GetIcon(list, 1, ILD_NORMAL);
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(icon_pixels(out, &w, &h, &pixels));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    // The source has a blue pixel above a red one. Stretched to 4 x 4, pixel 0 lies in the top row
    // and is blue, and pixel 15 ends the bottom row and is red.
    EXPECT_EQ(pixels[0], 0xFF0000FFu);
    EXPECT_EQ(pixels[15], 0xFFFF0000u);
    DestroyIcon(out);
    DestroyIcon(icon);
    // The width must be refused before the pixels are read, since the buffer holds just the 16
    // values of the 4 x 4 icon.
    EXPECT_EQ(create_icon(257, 1, pixels.data()), nullptr);
    EXPECT_EQ(create_icon(1, 1, nullptr), nullptr);
    ImageList_Destroy(masked);
    ImageList_Destroy(list);
    // Destroying a list twice reports failure, and adding to a destroyed list gives -1, so a stale
    // list handle is recognised.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_Add(list, strip, nullptr), -1);
    for (HBITMAP b : {narrow, strip, odd_mask}) DeleteObject(b);
}

// Highlighting adds the colour to each pixel channel by channel, holds the sum at 255 and leaves
// alpha alone. The test checks that on plain and palette pictures, then the rasters that are
// refused.
TEST(ObjectFactoryRasters, HighlightedRastersAreNewRasters) {
    NorvCore::INorvObjectFactoryPtr factory = value_factory();
    const imaging::picture source =
        picture_of_pixels(3, 1, {0xFF102030u, 0x80F0F0F0u, 0x00000000u});
    NorvCore::IRasterPtr raster = raster_of(source);

    struct Case {
        const char* what;
        OLE_COLOR colour;  // a COLORREF: red in the low byte
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"white", RGB(255, 255, 255), {0xFFFFFFFFu, 0x80FFFFFFu, 0x00FFFFFFu}},
        {"black", RGB(0, 0, 0), source.pixels},
        {"a little red, held at 255", RGB(0x20, 0, 0), {0xFF302030u, 0x80FFF0F0u, 0x00200000u}},
        {"blue and green", RGB(0, 1, 2), {0xFF102132u, 0x80F0F1F2u, 0x00000102u}},
    };
    // For RGB(0x20, 0, 0), red 0x10 becomes 0x30; red 0xF0 would pass 255 and stops at 0xFF; the
    // fully transparent pixel turns into 0x00200000, changed in colour but still clear.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NorvCore::IRaster* lit = nullptr;
        ASSERT_EQ(factory->MakeHighlightedRaster(raster, c.colour, &lit), S_OK);
        NorvCore::IRasterPtr held(lit, false);
        // Holds for black as well, which changes no pixel: the result is still a separate raster.
        EXPECT_NE(lit, raster.GetInterfacePtr());
        EXPECT_EQ(picture_of(lit).pixels, c.pixels);
    }
    EXPECT_EQ(picture_of(raster).pixels, source.pixels);  // the source is left as it was

    // A palette picture: the entries change and the pixels follow them.
    imaging::picture indexed = picture_of_pixels(2, 1, {0xFF000010u, 0xFF100000u});
    indexed.bits_per_pixel = 8;
    indexed.palette = {0xFF000010u, 0xFF100000u};
    indexed.indices = {0, 1};
    NorvCore::IRaster* lit = nullptr;
    ASSERT_EQ(factory->MakeHighlightedRaster(raster_of(indexed), RGB(0, 0, 0xF8), &lit), S_OK);
    imaging::picture lit_indexed = picture_of(lit);
    lit->Release();
    // Blue 0x10 plus 0xF8 is 0x108, held at 0xFF; the second entry has no blue and gets 0xF8,
    // giving 0xFF1000F8.
    EXPECT_EQ(lit_indexed.palette, (std::vector<uint32_t>{0xFF0000FFu, 0xFF1000F8u}));
    EXPECT_EQ(lit_indexed.indices, indexed.indices);
    EXPECT_EQ(lit_indexed.pixels, lit_indexed.palette);

    // Rasters the factory cannot highlight.
    NorvCore::IRasterPtr client(ClientRaster::create<NorvCore::IRaster>(S_OK), false);
    NorvCore::IRasterPtr failing(ClientRaster::create<NorvCore::IRaster>(E_UNEXPECTED), false);
    NorvCore::IRasterPtr empty(NorvUtil::MakePictureRaster(nullptr), false);
    const std::pair<NorvCore::IRaster*, HRESULT> refused[] = {
        {nullptr, E_INVALIDARG}, {client, E_INVALIDARG}, {failing, E_FAIL}, {empty, E_FAIL}};
    for (const auto& r : refused) {
        lit = reinterpret_cast<NorvCore::IRaster*>(1);
        EXPECT_EQ(factory->MakeHighlightedRaster(r.first, 0, &lit), r.second);
        EXPECT_EQ(lit, nullptr);
    }
    EXPECT_EQ(factory->MakeHighlightedRaster(raster, 0, nullptr), E_POINTER);
}

// A sample is found by drawing the symbol on a black page and on a white one: pixels that agree
// are opaque, the others are left clear. The cases go from a fill that covers everything to a
// line, a half-transparent marker and a client's own symbol.
TEST(ObjectFactoryRasters, SamplesOfSymbolsAreOpaqueWhereTheSymbolDraws) {
    NorvCore::INorvObjectFactoryPtr factory = value_factory();
    auto size = [](int w, int h) { return NorvCore::IDevSizePtr(NorvUtil::DevSizeFromXY(w, h), false); };
    // Runs the creator and hands back an owned raster, or null on failure, with the result code in
    // hr. The junk start value lets it check on each failing call that the out pointer was
    // cleared.
    auto sample = [&](NorvCore::ISymbol* symbol, int w, int h, HRESULT* hr) {
        NorvCore::IRaster* raster = reinterpret_cast<NorvCore::IRaster*>(1);
        *hr = factory->CreateRasterSampleOfSymbol(size(w, h), symbol, &raster);
        if (FAILED(*hr)) {
            EXPECT_EQ(raster, nullptr);
        }
        return NorvCore::IRasterPtr(FAILED(*hr) ? nullptr : raster, false);
    };
    HRESULT hr = S_OK;

    // A solid fill covers every pixel of a 16 x 16 sample (its ring drawn
    // with the page's pen on the top and left edges, green inside).
    NorvCore::ISymbolPtr fill(NorvUtil::MakeSimpleFillSymbol(NorvCore::SimpleFillStyleSolid,
                                                             RGB(0, 128, 0)),
                              false);
    NorvCore::IRasterPtr filled = sample(fill, 16, 16, &hr);
    ASSERT_EQ(hr, S_OK);
    imaging::picture p = picture_of(filled);
    ASSERT_EQ(p.width, 16);
    ASSERT_EQ(p.height, 16);
    EXPECT_EQ(p.bits_per_pixel, 32);
    EXPECT_FALSE(p.has_alpha);
    int green = 0;
    for (uint32_t v : p.pixels) {
        EXPECT_EQ(v >> 24, 0xFFu);
        green += v == 0xFF008000u;
    }
    // The ring takes the top row and the left column, 16 + 15 = 31 of the 256 pixels, which leaves
    // 225 green ones.
    EXPECT_EQ(green, 15 * 15);
    EXPECT_EQ(p.at(1, 1), 0xFF008000u);
    EXPECT_EQ(p.at(15, 15), 0xFF008000u);

    // A line is opaque exactly where it draws on a white page; the rest is
    // white and transparent.
    NorvCore::ISymbolPtr line(
        NorvUtil::MakeSimpleLineSymbol(NorvCore::SimpleLineStyleSolid, 0.1, RGB(255, 0, 0)), false);
    NorvCore::IRasterPtr lined = sample(line, 20, 9, &hr);
    ASSERT_EQ(hr, S_OK);
    p = picture_of(lined);
    ASSERT_EQ(p.width, 20);
    ASSERT_EQ(p.height, 9);
    EXPECT_TRUE(p.has_alpha);
    // Draws the same line directly on a white page of the sample's size, as the reference for the
    // comparison below.
    HDC page = CreateCompatibleDC(nullptr);
    HBITMAP page_bitmap = bitmap_of(20, 9, std::vector<uint32_t>(180, 0xFFFFFF));
    SelectObject(page, page_bitmap);
    NorvCore::IDevRectPtr rect(NorvUtil::DevRectFromXY(0, 0, 20, 9), false);
    ASSERT_EQ(line->DrawSample(page, rect), S_OK);
    int opaque = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x) {
            // The line is red, so a pixel that is no longer white was drawn on. Such a pixel must
            // be opaque red in the sample, and the others white with alpha 0.
            bool drawn = GetPixel(page, x, y) != RGB(255, 255, 255);
            EXPECT_EQ(p.at(x, y), drawn ? 0xFFFF0000u : 0x00FFFFFFu) << x << "," << y;
            opaque += drawn;
        }
    EXPECT_EQ(opaque, 20);  // the middle row
    // The context goes first, because a bitmap should not be deleted while it is still selected
    // into a device context.
    DeleteDC(page);
    DeleteObject(page_bitmap);

    // A marker's half-transparent pixels differ over black and white: they
    // are left out; its opaque pixels stay.
    imaging::picture half = picture_of_pixels(2, 1, {0x80FF0000u, 0xFF0000FFu});
    NorvCore::IRasterPtr marker_picture = raster_of(half);
    NorvCore::ISymbolPtr marker(NorvUtil::MakeRasterMarkerSymbol(marker_picture), false);
    NorvCore::IRasterPtr marked = sample(marker, 2, 1, &hr);
    ASSERT_EQ(hr, S_OK);
    p = picture_of(marked);
    EXPECT_EQ(p.pixels[0] >> 24, 0u);
    EXPECT_EQ(p.pixels[1], 0xFF0000FFu);

    // A client's symbol is drawn twice, once on each page.
    ClientSymbol* own = ClientSymbol::create<ClientSymbol>(S_OK);
    NorvCore::ISymbolPtr own_symbol(static_cast<NorvCore::ISymbol*>(own), false);
    NorvCore::IRasterPtr drawn = sample(own_symbol, 5, 4, &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(own->draws, 2);
    p = picture_of(drawn);
    // The expected colour is RGB(10, 20, 30) in hex, 0A 14 1E, at the three pixels that the
    // client's rectangle covers.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(p.at(x, y), x >= 1 && x < 4 && y == 2 ? 0xFF0A141Eu : 0x00FFFFFFu);

    // Sizes from 1 to 1024 on each side; failing symbols; missing arguments.
    NorvCore::ISymbolPtr failing(ClientSymbol::create<NorvCore::ISymbol>(E_UNEXPECTED), false);
    // A side of 1024 is still accepted and 1025 is not. Bad sizes and symbols that fail to draw
    // give E_FAIL, while a null symbol is an argument error, as is the null size tested after the
    // loop.
    struct Case {
        int w, h;
        NorvCore::ISymbol* symbol;
        HRESULT hr;
    } cases[] = {{1024, 1, fill, S_OK},      {1, 1024, fill, S_OK},      {1025, 10, fill, E_FAIL},
                 {10, 1025, fill, E_FAIL},   {0, 5, fill, E_FAIL},       {5, -1, fill, E_FAIL},
                 {4, 4, failing, E_FAIL},    {4, 4, nullptr, E_INVALIDARG}};
    for (const Case& c : cases) {
        NorvCore::IRasterPtr r = sample(c.symbol, c.w, c.h, &hr);
        EXPECT_EQ(hr, c.hr) << c.w << " x " << c.h;
        if (SUCCEEDED(c.hr)) {
            imaging::picture q = picture_of(r);
            EXPECT_EQ(q.width, c.w);
            EXPECT_EQ(q.height, c.h);
        }
    }
    NorvCore::IRaster* raster = reinterpret_cast<NorvCore::IRaster*>(1);
    EXPECT_EQ(factory->CreateRasterSampleOfSymbol(nullptr, fill, &raster), E_INVALIDARG);
    EXPECT_EQ(raster, nullptr);
    EXPECT_EQ(factory->CreateRasterSampleOfSymbol(size(4, 4), fill, nullptr), E_POINTER);
}

}  // namespace
