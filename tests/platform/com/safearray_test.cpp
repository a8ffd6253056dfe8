/*
 * Exercises SAFEARRAY creation, bounds, element access, locking and ownership. Elements go in and
 * out by index, with one index for each dimension, counted from that dimension's lower bound.
 * Strings, variants and whole arrays are copied on the way, so each test frees its own originals
 * as well as the arrays.
 */
#include <gtest/gtest.h>

#include "platform/com/safearray.h"

namespace {

TEST(SafeArray, OneDimensionBounds) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, -2, 5);  // indices -2..2
    ASSERT_NE(a, nullptr);
    int32_t lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &hi), S_OK);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 2);
    // Dimensions are numbered from 1, so for this array both 0 and 2 are out of range.
    EXPECT_EQ(SafeArrayGetLBound(a, 0, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a, 2, &hi), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(a), 4u);
    struct row {
        int32_t index;
        HRESULT hr;
    } rows[] = {{-3, DISP_E_BADINDEX}, {-2, S_OK}, {0, S_OK}, {2, S_OK}, {3, DISP_E_BADINDEX}};
    // Put and get must agree on which indices exist. The value read back is compared only where
    // the index is valid, for example -20 at index -2.
    for (const auto& r : rows) {
        int32_t value = r.index * 10;
        EXPECT_EQ(SafeArrayPutElement(a, &r.index, &value), r.hr) << r.index;
        int32_t back = -1;
        EXPECT_EQ(SafeArrayGetElement(a, &r.index, &back), r.hr) << r.index;
        if (r.hr == S_OK) {
            EXPECT_EQ(back, value);
        }
    }
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, TwoDimensionsFirstVariesFastest) {
    SAFEARRAYBOUND b[2] = {{2, 0}, {3, 1}};  // 2 x 3, second dimension from 1
    SAFEARRAY* a = SafeArrayCreate(VT_R8, 2, b);
    ASSERT_NE(a, nullptr);
    for (int32_t j = 1; j <= 3; ++j)
        for (int32_t i = 0; i < 2; ++i) {
            int32_t idx[2] = {i, j};
            // The value spells out its index: i = 1, j = 3 gives 31, so the memory order can be
            // read off below.
            double v = j * 10 + i;
            ASSERT_EQ(SafeArrayPutElement(a, idx, &v), S_OK);
        }
    // Index 0 lies below the second dimension's lower bound of 1; in the next case 2 is past the
    // first dimension's last index, 1.
    int32_t bad[2] = {0, 0};
    double v;
    EXPECT_EQ(SafeArrayGetElement(a, bad, &v), DISP_E_BADINDEX);
    int32_t bad2[2] = {2, 1};
    EXPECT_EQ(SafeArrayGetElement(a, bad2, &v), DISP_E_BADINDEX);
    int32_t ub = 0;
    SafeArrayGetUBound(a, 2, &ub);
    EXPECT_EQ(ub, 3);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    const double* d = static_cast<const double*>(data);
    const double expected[] = {10, 11, 20, 21, 30, 31};  // pairs back to back
    for (int k = 0; k < 6; ++k) EXPECT_EQ(d[k], expected[k]);
    // Accessing the data locks the array. Destroy is refused while the lock is held and leaves the
    // array usable; after one unaccess there is no lock left to release, so the second fails.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, OwnsStringsAndVariantsAndCopiesDeeply) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 2);
    int32_t i = 1;
    BSTR s = SysAllocString(u"улица");
    // A BSTR element is passed as the string itself, not as a pointer to the variable, unlike the
    // numbers above.
    ASSERT_EQ(SafeArrayPutElement(a, &i, s), S_OK);  // stores a copy
    SysFreeString(s);
    SAFEARRAY* c = nullptr;
    ASSERT_EQ(SafeArrayCopy(a, &c), S_OK);
    // The source goes first, so the read below succeeds only if the copy has strings of its own.
    SafeArrayDestroy(a);
    BSTR back = nullptr;
    ASSERT_EQ(SafeArrayGetElement(c, &i, &back), S_OK);
    EXPECT_EQ(bstr_view(back), u"улица");
    SysFreeString(back);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    // The variant now owns c, so clearing v destroys the array and c must not be destroyed
    // separately.
    v.parray = c;
    VARIANT w;
    VariantInit(&w);
    ASSERT_EQ(VariantCopy(&w, &v), S_OK);
    EXPECT_NE(w.parray, v.parray);
    VariantClear(&v);
    VariantClear(&w);

    SAFEARRAY* vars = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_BSTR;
    item.bstrVal = SysAllocString(u"x");
    i = 0;
    ASSERT_EQ(SafeArrayPutElement(vars, &i, &item), S_OK);
    VariantClear(&item);
    VARIANT out;
    ASSERT_EQ(SafeArrayGetElement(vars, &i, &out), S_OK);
    EXPECT_EQ(bstr_view(out.bstrVal), u"x");
    VariantClear(&out);
    SafeArrayDestroy(vars);
}

TEST(SafeArray, RefusesBadShapes) {
    // 65536 x 65536 is 2^32 elements, one more than a 32-bit count can hold.
    SAFEARRAYBOUND huge[2] = {{0x10000, 0}, {0x10000, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, huge), nullptr);
    SAFEARRAYBOUND one{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
    SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
    ASSERT_NE(empty, nullptr);
    int32_t i = 0, v = 0;
    EXPECT_EQ(SafeArrayGetElement(empty, &i, &v), DISP_E_BADINDEX);
    int32_t ub = 7;
    // With no elements the upper bound is one below the lower bound: 0 + 0 - 1 = -1.
    SafeArrayGetUBound(empty, 1, &ub);
    EXPECT_EQ(ub, -1);
    SafeArrayDestroy(empty);
}

}  // namespace
