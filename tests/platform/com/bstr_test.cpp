/*
 * Checks UTF-16 strings that carry their own length, first through the plain allocation functions
 * and then through the _bstr_t wrapper that shares one buffer between copies. Raw strings are
 * freed by hand in the tests, while those held in a wrapper are left to its destructor.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"

namespace {

TEST(Bstr, KeepsEmbeddedZerosAndLengthPrefix) {
    const char16_t text[] = {u'a', 0, u'b', u'ё'};
    BSTR b = SysAllocStringLen(text, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 4u);
    EXPECT_EQ(SysStringByteLen(b), 8u);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[4], 0);  // terminated after the text
    uint32_t prefix;
    // The byte count sits in the four bytes before the pointer: 4 units of 2 bytes give 8, without
    // the terminator.
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 8u);
    EXPECT_EQ(bstr_view(b), std::u16string_view(text, 4));
    SysFreeString(b);
}

TEST(Bstr, NullIsEmpty) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    BSTR z = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(SysStringLen(z), 3u);
    EXPECT_EQ(z[0], 0);
    EXPECT_TRUE(SysReAllocString(&z, u"Москва"));
    EXPECT_EQ(bstr_view(z), u"Москва");
    SysFreeString(z);
    // An odd byte count is kept exactly, but the character length rounds down: 3 / 2 = 1.
    BSTR odd = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    EXPECT_EQ(SysStringLen(odd), 1u);
    SysFreeString(odd);
}

TEST(BstrT, SharesCopiesAndConverts) {
    _bstr_t a(u"Невский");
    _bstr_t b = a;
    EXPECT_EQ(a.raw(), b.raw());
    _bstr_t c = a + _bstr_t(u" пр.");
    EXPECT_EQ(c.view(), u"Невский пр.");
    EXPECT_EQ(_bstr_t("проспект").view(), u"проспект");
    EXPECT_EQ(c.utf8(), "Невский пр.");
    BSTR out = b.copy();
    EXPECT_NE(out, a.raw());
    SysFreeString(out);
    BSTR detached = b.Detach();  // a still shares it: a copy comes out
    EXPECT_EQ(bstr_view(detached), u"Невский");
    EXPECT_EQ(a.view(), u"Невский");
    SysFreeString(detached);
    _bstr_t empty;
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_EQ(empty.raw(), nullptr);
    // The wrapper takes over a string written through GetAddress, so nothing here frees it.
    _bstr_t slot;
    *slot.GetAddress() = SysAllocString(u"x");
    EXPECT_EQ(slot.view(), u"x");
}

}  // namespace
