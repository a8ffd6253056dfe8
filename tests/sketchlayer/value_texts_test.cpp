/*
 * Checks how the texts of KML values become booleans, numbers, colours and widths, and how some of
 * them are written back. It also covers the sorting of source addresses, the extraction of
 * extensions and file names, and the coordinate and white-space formatting for display. Each test
 * feeds literal texts or numbers to the functions and compares the results, without files or
 * shared state.
 */
#include <gtest/gtest.h>

#include "sketchlayer/kml_model.h"
#include "sketchlayer/kml_parser.h"
#include "sketchlayer/tree_text.h"

using namespace sketch;

// The false texts come with a default of true and the true ones with false, so a result that
// merely echoed the default would fail. Any other text, such as "yes", counts as true.
TEST(SketchValueTexts, BooleansReadFalseForZeroAndFalseAndTheDefaultWhenEmpty) {
    struct Case { const char* text; bool def; bool want; } cases[] = {
        {"0", true, false},    {"false", true, false}, {"FALSE", true, false}, {" 0 ", true, false},
        {"1", false, true},    {"true", false, true},  {"", true, true},       {"", false, false},
        {"yes", false, true},
    };
    for (const auto& c : cases) EXPECT_EQ(KMLBoolToBool(c.text, c.def), c.want) << '"' << c.text << '"';
}

TEST(SketchValueTexts, IntegersColoursAndWidths) {
    // Decimal comes first: "10" is ten, not sixteen. Only a text such as "ff", which is no decimal
    // number, is read as hexadecimal.
    EXPECT_EQ(KMLStrToInt("10"), 10);
    EXPECT_EQ(KMLStrToInt("ff"), 255);
    EXPECT_EQ(KMLStrToInt(""), 0);
    EXPECT_EQ(KMLStrToInt("2.5"), 2);  // halves to even
    EXPECT_EQ(KMLStrToInt("3.5"), 4);
    // Colours are hexadecimal even when every digit is decimal.
    EXPECT_EQ(KMLStrToColor("ff0000ff"), 0xFF0000FFu);
    // Short texts are filled with zeros on the left, so "10" below equals "00000010".
    EXPECT_EQ(KMLStrToColor("00000010"), 0x10u);
    EXPECT_EQ(KMLStrToColor("10"), 0x10u);
    EXPECT_EQ(KMLStrToColor("#ff00ff00"), 0xFF00FF00u);
    // Widths: eight digits are the hexadecimal form of earlier files, others decimal.
    EXPECT_EQ(KMLStrToWidth("00000010"), 16);
    EXPECT_EQ(KMLStrToWidth("00000001"), 1);
    EXPECT_EQ(KMLStrToWidth("10"), 10);
    EXPECT_EQ(KMLStrToWidth("2.5"), 2);
    EXPECT_EQ(KMLStrToWidth(""), 0);
    // The way back gives eight lower-case digits without "#".
    EXPECT_EQ(ColorToKMLColor(0xFF0000FFu), "ff0000ff");
}

TEST(SketchValueTexts, NumbersUseAPointWhateverTheLocale) {
    EXPECT_DOUBLE_EQ(KMLStrToFloat("55.75"), 55.75);
    EXPECT_DOUBLE_EQ(KMLStrToFloat("abc"), 0);
    EXPECT_DOUBLE_EQ(KMLStrToFloat("-3"), -3);
    EXPECT_EQ(FloatToKMLStr(1.0), "1");
    EXPECT_EQ(FloatToKMLStr(0.5), "0.5");
    // All nine decimals must survive; the cases below rule out an exponent and a minus sign on
    // zero.
    EXPECT_EQ(FloatToKMLStr(37.123456789), "37.123456789");
    EXPECT_EQ(FloatToKMLStr(1e-7), "0.0000001");
    EXPECT_EQ(FloatToKMLStr(-0.0), "0");
}

// The scheme is matched in either case. Other schemes give None instead of passing for relative
// paths, and a file: address is not an absolute path.
TEST(SketchValueTexts, SourcesAreClassifiedWithHttpsAsAWebAddress) {
    struct Case { const char* text; SourceKind kind; } cases[] = {
        {"", SourceKind::None},
        {"#id", SourceKind::Fragment},
        {"http://example.org/a.kml", SourceKind::Web},
        {"HTTP://example.org/a.kml", SourceKind::Web},
        {"https://example.org/a.kml", SourceKind::Web},
        {"/home/u/a.kml", SourceKind::Absolute},
        {"files\\pin.png", SourceKind::Relative},
        {"files/pin.png", SourceKind::Relative},
        {"a", SourceKind::Relative},
        {"file:///etc/passwd", SourceKind::None},
        {"ftp://example.org/a", SourceKind::None},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifySource(c.text), c.kind) << c.text;
}

TEST(SketchValueTexts, TemporaryExtensionsAndFileNames) {
    // The query is cut off before the extension is taken. A slash after the dot, an overlong
    // ending or a percent escape gives an empty result.
    EXPECT_EQ(SafeUrlExtension("http://h/a.kml"), ".kml");
    EXPECT_EQ(SafeUrlExtension("http://h/a.kmz?x=1"), ".kmz");
    EXPECT_EQ(SafeUrlExtension("http://h/a.k/ml"), "");
    EXPECT_EQ(SafeUrlExtension("http://h/a.toolong"), "");
    EXPECT_EQ(SafeUrlExtension("http://h/a.k%2Fl"), "");
    EXPECT_EQ(KMLFileNameOf("files\\pin.png"), "pin.png");
    EXPECT_EQ(KMLFileNameOf("files/pin.png"), "pin.png");
    // A name without an extension counts as no file name.
    EXPECT_EQ(KMLFileNameOf("files/noext"), "");
}

TEST(SketchValueTexts, CoordinatesRoundHalfAwayFromZeroFromTheirText) {
    // The eighth decimal is a 5, and the nearest double may lie just below it, so rounding the
    // binary value could end in 567. Working from the decimal digits gives 568.
    EXPECT_EQ(format_coordinate(37.12345675), "37.1234568");
    EXPECT_EQ(format_coordinate(-37.12345675), "-37.1234568");
    EXPECT_EQ(format_coordinate(0.00000004), "0.0000000");
    // A negative value that rounds to zero loses its minus sign.
    EXPECT_EQ(format_coordinate(-0.00000004), "0.0000000");
    EXPECT_EQ(format_coordinate(9.99999999), "10.0000000");
    EXPECT_EQ(format_coordinate(55), "55.0000000");
    EXPECT_EQ(collapse_space(" a\t b\n\nc "), "a b c");
}
