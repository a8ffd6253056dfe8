/*
 * Tests VARIANT conversion, copying and clearing, and the _variant_t wrapper over them. The make_
 * helpers build source values, a table pairs each with a target type and an expected result, and
 * show() turns the outcome into text, so that type and value are compared together. The later
 * tests follow ownership: reference counts for objects, separate buffers for strings, and who must
 * clear a value after it is copied or detached.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/com/variant_t.h"

namespace {

VARIANT make_i4(int32_t v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}
VARIANT make_r8(double v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_R8;
    r.dblVal = v;
    return r;
}
VARIANT make_bool(bool v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BOOL;
    // VARIANT_TRUE is -1, with all bits set, which is why the table expects -1 when true becomes a
    // number or a string.
    r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}
VARIANT make_bstr(const char16_t* s) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BSTR;
    // The new string belongs to the returned variant, so the caller has to release it with
    // VariantClear.
    r.bstrVal = SysAllocString(s);
    return r;
}
VARIANT make_ui1(uint8_t v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_UI1;
    r.bVal = v;
    return r;
}
VARIANT make_empty() {
    VARIANT r;
    VariantInit(&r);
    return r;
}
VARIANT make_null() {
    VARIANT r;
    VariantInit(&r);
    // Null is a type of its own, apart from empty: in the table empty converts to 0, an empty
    // string or false, while null to a number or a string is a type mismatch.
    r.vt = VT_NULL;
    return r;
}

// The converted value as text, for one table of expectations.
std::string show(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY:
            return "empty";
        case VT_NULL:
            return "null";
        case VT_I2:
            return "i2:" + std::to_string(v.iVal);
        case VT_I4:
            return "i4:" + std::to_string(v.lVal);
        case VT_INT:
            return "int:" + std::to_string(v.intVal);
        case VT_UINT:
            return "uint:" + std::to_string(v.uintVal);
        case VT_UI1:
            return "ui1:" + std::to_string(v.bVal);
        case VT_R8: {
            char b[32];
            // %g drops trailing zeros, so -7.0 is shown as r8:-7.
            std::snprintf(b, sizeof b, "r8:%g", v.dblVal);
            return b;
        }
        case VT_BOOL:
            // A true value stored as anything but VARIANT_TRUE, such as 1, shows as bool:bad and
            // fails the comparison.
            return v.boolVal == VARIANT_TRUE ? "bool:true" : v.boolVal ? "bool:bad" : "bool:false";
        case VT_BSTR: {
            std::string s = "bstr:";
            // Keeps only the low byte of each character, which is enough for the ASCII results in
            // the table; other text would come out garbled.
            for (char16_t c : bstr_view(v.bstrVal)) s.push_back(static_cast<char>(c));
            return s;
        }
        case VT_DATE:
            // std::to_string prints six decimals, hence date:2.000000 in the table.
            return "date:" + std::to_string(v.date);
        default:
            return "vt" + std::to_string(v.vt);
    }
}

// One row of the conversion table. The source is made by a function, so strings are allocated when
// the row runs and each run clears its own. A null result means the conversion must fail and leave
// the destination alone.
struct conversion {
    const char* name;
    VARIANT (*make)();
    VARTYPE to;
    HRESULT hr;
    const char* result;
};

// Halves round to the even neighbour: 2.5 gives 2, while 3.5 gives 4 and the text 7.5 gives 8. A
// number that does not fit the target type is an overflow, and so is NaN to an integer. Text that
// is not a plain decimal number, such as 0x10 or inf, is a type mismatch, although C's strtod
// would accept both.
const conversion conversions[] = {
    {"i4 to r8", [] { return make_i4(-7); }, VT_R8, S_OK, "r8:-7"},
    {"i4 to bstr", [] { return make_i4(-7); }, VT_BSTR, S_OK, "bstr:-7"},
    {"i4 to i2 overflow", [] { return make_i4(40000); }, VT_I2, DISP_E_OVERFLOW, nullptr},
    {"i4 to ui1", [] { return make_i4(255); }, VT_UI1, S_OK, "ui1:255"},
    {"i4 to ui1 negative", [] { return make_i4(-1); }, VT_UI1, DISP_E_OVERFLOW, nullptr},
    {"i4 to bool", [] { return make_i4(5); }, VT_BOOL, S_OK, "bool:true"},
    {"i4 to int", [] { return make_i4(12); }, VT_INT, S_OK, "int:12"},
    {"i4 to uint negative", [] { return make_i4(-12); }, VT_UINT, DISP_E_OVERFLOW, nullptr},
    {"r8 2.5 rounds to even", [] { return make_r8(2.5); }, VT_I4, S_OK, "i4:2"},
    {"r8 3.5 rounds to even", [] { return make_r8(3.5); }, VT_I4, S_OK, "i4:4"},
    {"r8 -2.5 rounds to even", [] { return make_r8(-2.5); }, VT_I4, S_OK, "i4:-2"},
    {"r8 2.6 rounds", [] { return make_r8(2.6); }, VT_INT, S_OK, "int:3"},
    {"r8 huge to i4", [] { return make_r8(3e10); }, VT_I4, DISP_E_OVERFLOW, nullptr},
    {"r8 nan to i4", [] { return make_r8(std::nan("")); }, VT_I4, DISP_E_OVERFLOW, nullptr},
    {"r8 to bstr", [] { return make_r8(0.1); }, VT_BSTR, S_OK, "bstr:0.1"},
    {"bool true to i4", [] { return make_bool(true); }, VT_I4, S_OK, "i4:-1"},
    {"bool true to bstr", [] { return make_bool(true); }, VT_BSTR, S_OK, "bstr:-1"},
    {"bool false to r8", [] { return make_bool(false); }, VT_R8, S_OK, "r8:0"},
    {"bstr number to i4", [] { return make_bstr(u" 42 "); }, VT_I4, S_OK, "i4:42"},
    {"bstr decimal to r8", [] { return make_bstr(u"-1.5e2"); }, VT_R8, S_OK, "r8:-150"},
    {"bstr decimal to int", [] { return make_bstr(u"7.5"); }, VT_INT, S_OK, "int:8"},
    {"bstr text to i4", [] { return make_bstr(u"abc"); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"bstr empty to i4", [] { return make_bstr(u""); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"bstr hex to i4", [] { return make_bstr(u"0x10"); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"bstr inf to r8", [] { return make_bstr(u"inf"); }, VT_R8, DISP_E_TYPEMISMATCH, nullptr},
    {"bstr True to bool", [] { return make_bstr(u"True"); }, VT_BOOL, S_OK, "bool:true"},
    {"bstr false to bool", [] { return make_bstr(u"false"); }, VT_BOOL, S_OK, "bool:false"},
    {"bstr 0 to bool", [] { return make_bstr(u"0"); }, VT_BOOL, S_OK, "bool:false"},
    {"bstr too big for ui1", [] { return make_bstr(u"256"); }, VT_UI1, DISP_E_OVERFLOW, nullptr},
    {"ui1 to i2", [] { return make_ui1(200); }, VT_I2, S_OK, "i2:200"},
    {"empty to i4", make_empty, VT_I4, S_OK, "i4:0"},
    {"empty to bstr", make_empty, VT_BSTR, S_OK, "bstr:"},
    {"empty to bool", make_empty, VT_BOOL, S_OK, "bool:false"},
    {"empty to null", make_empty, VT_NULL, S_OK, "null"},
    {"null to i4", make_null, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"null to bstr", make_null, VT_BSTR, DISP_E_TYPEMISMATCH, nullptr},
    {"i4 to empty", [] { return make_i4(3); }, VT_EMPTY, S_OK, "empty"},
    {"i4 to unknown", [] { return make_i4(3); }, VT_UNKNOWN, DISP_E_TYPEMISMATCH, nullptr},
    {"i4 to a bad type", [] { return make_i4(3); }, 0x7F, DISP_E_BADVARTYPE, nullptr},
    {"i4 to date", [] { return make_i4(2); }, VT_DATE, S_OK, "date:2.000000"},
};

TEST(Variant, ChangeTypeTable) {
    for (const auto& c : conversions) {
        VARIANT src = c.make();
        VARIANT dst = make_i4(99);  // unchanged on failure
        HRESULT hr = VariantChangeType(&dst, &src, 0, c.to);
        EXPECT_EQ(hr, c.hr) << c.name;
        if (c.result)
            EXPECT_EQ(show(dst), c.result) << c.name;
        else
            EXPECT_EQ(show(dst), "i4:99") << c.name;
        VariantClear(&src);
        VariantClear(&dst);
    }
}

TEST(Variant, ChangeTypeInPlaceAndAlphaBool) {
    VARIANT v = make_bstr(u"12");
    // Source and destination are the same variant, so the string has to be read before it is
    // released. The result is a plain integer and needs no clearing.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(show(v), "i4:12");
    VARIANT b = make_bool(true);
    // The flag asks for the word; without it true becomes -1, as in the table.
    ASSERT_EQ(VariantChangeType(&b, &b, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(show(b), "bstr:True");
    VariantClear(&b);
}

// A dispatch object that does nothing but be counted: the ownership test below needs its
// references, not its methods.
struct counted final : com_object<counted, IDispatch> {
    HRESULT GetTypeInfoCount(uint32_t* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        return E_NOTIMPL;
    }
};

TEST(Variant, CopyAndClearOwnTheirValues) {
    IDispatch* d = counted::create();
    // Plain pointer to the concrete type, used to read ref_count(). It holds no reference, so it
    // is valid only while some variant keeps the object alive.
    auto* obj = static_cast<counted*>(d);
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_DISPATCH;
    a.pdispVal = d;  // a takes the creator's reference
    VARIANT b;
    VariantInit(&b);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(obj->ref_count(), 2u);
    VARIANT u;
    VariantInit(&u);
    // Converting to VT_UNKNOWN takes a reference of its own and leaves b as it was: a, b and u now
    // hold one each, so the count is 3. Clearing u and b brings it back to 1.
    ASSERT_EQ(VariantChangeType(&u, &b, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(u.vt, VT_UNKNOWN);
    EXPECT_EQ(obj->ref_count(), 3u);
    VariantClear(&u);
    VariantClear(&b);
    EXPECT_EQ(obj->ref_count(), 1u);
    VARIANT s = make_bstr(u"текст");
    ASSERT_EQ(VariantCopy(&a, &s), S_OK);  // releases the dispatch held before
    // Different pointers with equal text show that the string was duplicated, so a and s are each
    // cleared below.
    EXPECT_NE(a.bstrVal, s.bstrVal);
    EXPECT_EQ(bstr_view(a.bstrVal), u"текст");
    VariantClear(&a);
    VariantClear(&s);
    VARIANT bad;
    VariantInit(&bad);
    // An unknown type tag: clearing must report it, since there is no telling what the value would
    // own.
    bad.vt = 0x55;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

TEST(VariantT, HoldsAndConverts) {
    _variant_t v(int32_t(5));
    EXPECT_EQ(v.vt, VT_I4);
    _variant_t copy = v;
    EXPECT_EQ(copy.lVal, 5);
    _variant_t s(u"Москва");
    EXPECT_EQ(s.vt, VT_BSTR);
    _variant_t n(u"  17 ");
    n.ChangeType(VT_I4);
    EXPECT_EQ(n.lVal, 17);
    // A failed conversion throws instead of returning a code, and the variant keeps its old type.
    EXPECT_THROW(s.ChangeType(VT_I4), _com_error);
    EXPECT_EQ(s.vt, VT_BSTR);
    _variant_t d(2.5);
    EXPECT_EQ(static_cast<int32_t>(d), 2);
    _variant_t b(true);
    EXPECT_EQ(b.vt, VT_BOOL);
    EXPECT_EQ(b.boolVal, VARIANT_TRUE);
    // Detach hands the string to raw and leaves s empty, so the destructor of s has nothing to
    // free and raw must be cleared by hand.
    VARIANT raw = s.Detach();
    EXPECT_EQ(s.vt, VT_EMPTY);
    VariantClear(&raw);
}

}  // namespace
