// The object model's font: made from a description that is checked, read
// back through IFont, refused changes leave it as it was, a clone is a new
// object of the same description, and the object answers IFontDisp.
#include <gtest/gtest.h>

#include "platform/com/bstr_t.h"
#include "platform/com/ole_font.h"

namespace {

// Hands the reference from creation to the smart pointer; false means no further AddRef. A failed
// creation is only recorded by EXPECT_EQ and the test runs on, so callers must check the returned
// pointer before using it.
IFontPtr make(const FONTDESC& d) {
    IFont* font = nullptr;
    EXPECT_EQ(OleCreateFontIndirect(&d, IFont::iid, reinterpret_cast<void**>(&font)), S_OK);
    return IFontPtr(font, false);
}

TEST(OleFont, DescriptionsAreCheckedWhenMade) {
    struct bad_case {
        const char* why;
        FONTDESC desc;
    };
    // Each row puts one field out of range, in the order name, size, weight, character set; the
    // fields left out take their defaults.
    const bad_case cases[] = {
        {"no name", {nullptr, 10}},
        {"empty name", {u"", 10}},
        {"size 0", {u"DejaVu Sans", 0}},
        {"negative size", {u"DejaVu Sans", -3}},
        {"size beyond 1638 points", {u"DejaVu Sans", 1639}},
        {"weight beyond 1000", {u"DejaVu Sans", 10, 1001}},
        {"negative weight", {u"DejaVu Sans", 10, -1}},
        {"character set beyond 255", {u"DejaVu Sans", 10, 400, 256}},
    };
    for (const bad_case& c : cases) {
        // Starts as a non-null value so that the check below proves a refused call clears the
        // output.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(OleCreateFontIndirect(&c.desc, IFont::iid, &out), E_INVALIDARG) << c.why;
        EXPECT_EQ(out, nullptr) << c.why;
    }
    void* out = nullptr;
    EXPECT_EQ(OleCreateFontIndirect(nullptr, IFont::iid, &out), E_INVALIDARG);
    FONTDESC good{u"DejaVu Sans", 12};
    EXPECT_EQ(OleCreateFontIndirect(&good, IFont::iid, nullptr), E_POINTER);
    EXPECT_EQ(OleCreateFontIndirect(&good, IID{}, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST(OleFont, ReadsBackRefusesBadChangesAndClones) {
    // The three flags at the end are italic, underline and strikethrough, as the reads below show.
    // Bold has no flag here: it follows from the weight, and 400 reads as not bold.
    FONTDESC d{u"DejaVu Sans", 12.5, 400, 204, true, false, true};
    IFontPtr font = make(d);
    ASSERT_TRUE(font);
    IFontDispPtr disp;
    ASSERT_EQ(font->QueryInterface(IFontDisp::iid, reinterpret_cast<void**>(&disp)), S_OK);

    _bstr_t name;
    ASSERT_EQ(font->get_Name(name.GetAddress()), S_OK);
    EXPECT_EQ(name.view(), u"DejaVu Sans");
    double size = 0;
    EXPECT_EQ(font->get_Size(&size), S_OK);
    EXPECT_EQ(size, 12.5);
    int16_t charset = 0, weight = 0;
    EXPECT_EQ(font->get_Charset(&charset), S_OK);
    EXPECT_EQ(charset, 204);
    // Each variable starts as the opposite of the value expected, so a getter that writes nothing
    // is caught.
    VARIANT_BOOL italic = VARIANT_FALSE, underline = VARIANT_TRUE, strike = VARIANT_FALSE,
                 bold = VARIANT_TRUE;
    font->get_Italic(&italic);
    font->get_Underline(&underline);
    font->get_Strikethrough(&strike);
    font->get_Bold(&bold);
    EXPECT_EQ(italic, VARIANT_TRUE);
    EXPECT_EQ(underline, VARIANT_FALSE);
    EXPECT_EQ(strike, VARIANT_TRUE);
    EXPECT_EQ(bold, VARIANT_FALSE);

    // Refused changes leave the description as it was.
    EXPECT_EQ(font->put_Size(0.5), E_INVALIDARG);
    EXPECT_EQ(font->put_Weight(1200), E_INVALIDARG);
    EXPECT_EQ(font->put_Charset(-1), E_INVALIDARG);
    EXPECT_EQ(font->put_Name(nullptr), E_INVALIDARG);
    // The temporary string lives until the end of the full expression, so its raw pointer stays
    // valid for the whole call.
    EXPECT_EQ(font->put_Name(_bstr_t(u"").raw()), E_INVALIDARG);
    font->get_Size(&size);
    font->get_Weight(&weight);
    font->get_Name(name.GetAddress());
    EXPECT_EQ(size, 12.5);
    EXPECT_EQ(weight, 400);
    EXPECT_EQ(name.view(), u"DejaVu Sans");

    // Bold is written through to the weight, which goes from 400 to 700.
    ASSERT_EQ(font->put_Bold(VARIANT_TRUE), S_OK);
    font->get_Weight(&weight);
    EXPECT_EQ(weight, 700);
    IFontPtr copy;
    ASSERT_EQ(font->Clone(&copy), S_OK);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.GetInterfacePtr(), font.GetInterfacePtr());
    ASSERT_EQ(copy->put_Name(_bstr_t(u"Liberation Sans").raw()), S_OK);
    // The clone was taken after put_Bold, so it carries the current weight of 700 and not the 400
    // the font was made with.
    copy->get_Weight(&weight);
    EXPECT_EQ(weight, 700);
    font->get_Name(name.GetAddress());
    EXPECT_EQ(name.view(), u"DejaVu Sans");  // the clone is a font of its own
}

}  // namespace
