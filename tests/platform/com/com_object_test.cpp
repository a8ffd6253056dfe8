/*
 * Checks the base that gives a class its reference count and interface lookup, the smart pointer
 * on top of it, and the text form of GUIDs. A test class with two separate interface branches lets
 * the lookup cross from one to the other. Its constructor and destructor keep a shared count of
 * living objects, which the tests expect to be back at zero when they finish, so a leaked
 * reference in one would also upset the next.
 */
#include <gtest/gtest.h>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"

namespace {

struct IShape : IUnknown {
    static constexpr IID iid = make_guid("{11111111-2222-3333-4444-555555555555}");
    using base = IUnknown;
    virtual HRESULT Area(double* out) = 0;
};
// Derived from IShape, so an object that lists only ISquare must answer for IShape too.
struct ISquare : IShape {
    static constexpr IID iid = make_guid("{11111111-2222-3333-4444-666666666666}");
    using base = IShape;
    virtual HRESULT Side(double* out) = 0;
};
// Unrelated to the shape interfaces: getting here from an ISquare pointer takes a QueryInterface.
struct INamed : IUnknown {
    static constexpr IID iid = make_guid("{11111111-2222-3333-4444-777777777777}");
    using base = IUnknown;
    virtual int Id() = 0;
};

int alive = 0;

// ISquare and INamed each bring their own IUnknown base, so the object contains more than one
// IUnknown address. QueryInterface has to settle on one of them for the identity check to hold.
class square final : public com_object<square, ISquare, INamed> {
public:
    explicit square(double s) : side_(s) { ++alive; }
    ~square() override { --alive; }
    HRESULT Area(double* out) override {
        *out = side_ * side_;
        return S_OK;
    }
    HRESULT Side(double* out) override {
        *out = side_;
        return S_OK;
    }
    int Id() override { return 7; }

private:
    double side_;
};

TEST(ComObject, ReferenceCountingFreesAtZero) {
    // create() returns the object with a count of one, which the caller must release: 1, 2, 1, 0
    // in this test.
    ISquare* s = square::create(3.0);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(s->AddRef(), 2u);
    EXPECT_EQ(s->Release(), 1u);
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(alive, 0);
}

TEST(ComObject, QueryInterfaceAnswersListedInterfacesAndBases) {
    ISquare* s = square::create(2.0);
    void* p = nullptr;
    struct row {
        IID iid;
        HRESULT expected;
    } rows[] = {
        {IUnknown::iid, S_OK},
        {IShape::iid, S_OK},
        {ISquare::iid, S_OK},
        {INamed::iid, S_OK},
        {make_guid("{99999999-2222-3333-4444-555555555555}"), E_NOINTERFACE},
    };
    for (const auto& r : rows) {
        // A non-null start value shows that a refused request clears the out pointer instead of
        // leaving it as it was.
        p = reinterpret_cast<void*>(1);
        EXPECT_EQ(s->QueryInterface(r.iid, &p), r.expected) << guid_to_string(r.iid);
        if (r.expected == S_OK) {
            ASSERT_NE(p, nullptr);
            // Each successful query added a reference. The cast holds for every row because each
            // interface begins with the IUnknown methods.
            static_cast<IUnknown*>(p)->Release();
        } else {
            EXPECT_EQ(p, nullptr);
        }
    }
    EXPECT_EQ(s->QueryInterface(IUnknown::iid, nullptr), E_POINTER);
    INamed* n = nullptr;
    ASSERT_EQ(query_interface(s, &n), S_OK);
    EXPECT_EQ(n->Id(), 7);
    // Identity: IUnknown is the same pointer from every interface.
    void* u1 = nullptr;
    void* u2 = nullptr;
    s->QueryInterface(IUnknown::iid, &u1);
    n->QueryInterface(IUnknown::iid, &u2);
    EXPECT_EQ(u1, u2);
    static_cast<IUnknown*>(u1)->Release();
    static_cast<IUnknown*>(u2)->Release();
    n->Release();
    // Zero here proves that every reference taken above was returned.
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(alive, 0);
}

TEST(ComPtr, CopiesAddRefAndQueriesAcrossTypes) {
    {
        _com_ptr_t<ISquare> s(square::create(4.0), false);
        {
            _com_ptr_t<ISquare> copy = s;
            // s and copy hold one reference each; the inner block's end drops the second.
            EXPECT_EQ(static_cast<square*>(copy.GetInterfacePtr())->ref_count(), 2u);
        }
        // Building from a pointer of another interface type goes through QueryInterface rather
        // than a cast.
        _com_ptr_t<INamed> named(s);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->Id(), 7);
        double a = 0;
        s->Area(&a);
        EXPECT_EQ(a, 16.0);
    }
    EXPECT_EQ(alive, 0);
    _com_ptr_t<ISquare> empty;
    // An empty pointer throws on use, so Area is never entered with a null object.
    EXPECT_THROW(empty->Area(nullptr), _com_error);
}

TEST(Guid, TextRoundTrip) {
    constexpr GUID g = make_guid("{ED1C8860-8165-4DEA-B2F5-A22A1A047ECD}");
    EXPECT_EQ(guid_to_string(g), "{ED1C8860-8165-4DEA-B2F5-A22A1A047ECD}");
    EXPECT_EQ(g.Data1, 0xED1C8860u);
    EXPECT_EQ(g.Data4[0], 0xB2);
    // This parser accepts lower case and missing braces, while IIDFromString below insists on the
    // braces.
    EXPECT_EQ(guid_from_string("ed1c8860-8165-4dea-b2f5-a22a1a047ecd"), g);
    char16_t buf[39];
    // The text has 38 characters and the terminator makes 39, which is also the return value. With
    // room for 38 the call returns 0 and must leave buf intact, because it is parsed next.
    EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
    EXPECT_EQ(std::u16string(buf), u"{ED1C8860-8165-4DEA-B2F5-A22A1A047ECD}");
    EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);
    IID parsed;
    EXPECT_EQ(IIDFromString(buf, &parsed), S_OK);
    EXPECT_EQ(parsed, g);
    // In turn: one digit short, a plus for a dash, a letter that is not hexadecimal, nothing at
    // all, and no braces.
    for (const char16_t* bad :
         {u"{ED1C8860-8165-4DEA-B2F5-A22A1A047EC}", u"{ED1C8860+8165-4DEA-B2F5-A22A1A047ECD}",
          u"{ED1C8860-8165-4DEA-B2F5-A22A1A047ECG}", u"", u"ED1C8860-8165-4DEA-B2F5-A22A1A047ECD"})
        EXPECT_EQ(IIDFromString(bad, &parsed), E_INVALIDARG);
}

}  // namespace
