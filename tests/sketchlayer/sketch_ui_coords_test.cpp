// Coordinates in degrees, minutes and seconds: formatting with the rounding
// that carries into minutes and degrees, parsing back, hemispheres, bounds
// and texts that do not fit the mask.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "sketchlayer/sketch_ui_coords.h"

using namespace sketch;

namespace {

struct FormatCase {
    double value;
    bool longitude;
    int digits;
    const char* text;
};

TEST(sketch_coords, formats_with_carry_hemisphere_and_bounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FormatCase cases[] = {
        {55.5, false, 2, "N 55° 30' 00.00\""},
        {-0.25, true, 2, "W 00° 15' 00.00\""},
        {30.5, true, 2, "E 30° 30' 00.00\""},
        {30.5, true, 3, "E 030° 30' 00.00\""},
        {55.5, false, 3, "N 55° 30' 00.00\""},  // latitudes keep 2 digits
        {-33.75, false, 2, "S 33° 45' 00.00\""},
        {55 + 45 / 60.0 + 21.5 / 3600, false, 2, "N 55° 45' 21.50\""},
        {10 + 5.5 / 3600, false, 2, "N 10° 00' 05.50\""},
        // 9.995 seconds rounds to 10.00, never to 010.00
        {10 + 9.995 / 3600, false, 2, "N 10° 00' 10.00\""},
        // 59.995 seconds carries into the minutes, never 60.00
        {10 + 59.995 / 3600, false, 2, "N 10° 01' 00.00\""},
        // and 59' 59.999" into the degrees
        {10 + 59 / 60.0 + 59.999 / 3600, false, 2, "N 11° 00' 00.00\""},
        {-(99 + 59 / 60.0 + 59.996 / 3600), true, 3, "W 100° 00' 00.00\""},
        {179.9999999, true, 3, "E 180° 00' 00.00\""},
        {0, false, 2, "N 00° 00' 00.00\""},
        {-0.000000001, true, 2, "E 00° 00' 00.00\""},  // rounds to zero: no "W"
        {95, false, 2, "N 90° 00' 00.00\""},           // past the pole
        {-200, true, 3, "W 180° 00' 00.00\""},         // past the date line
        {nan, true, 2, "E 00° 00' 00.00\""},
        {std::numeric_limits<double>::infinity(), false, 2, "N 90° 00' 00.00\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCoord(c.value, c.longitude, c.digits), c.text)
            << c.value << (c.longitude ? " lon/" : " lat/") << c.digits;
}

struct ParseCase {
    const char* text;
    bool longitude;
    int digits;
    bool ok;
    double value;
};

TEST(sketch_coords, parses_fields_and_refuses_what_does_not_fit) {
    const ParseCase cases[] = {
        {"N 55° 30' 00.00\"", false, 2, true, 55.5},
        {"S 55° 30' 00.00\"", false, 2, true, -55.5},
        {"W 00° 15' 00.00\"", true, 2, true, -0.25},
        {"E 030° 30' 00.00\"", true, 3, true, 30.5},
        {"E 179° 59' 59.99\"", true, 3, true, 179 + 59 / 60.0 + 59.99 / 3600},
        {"N 90° 00' 00.00\"", false, 2, true, 90},
        {"E 180° 00' 00.00\"", true, 3, true, 180},
        // wrong hemisphere letters
        {"E 55° 30' 00.00\"", false, 2, false, 0},
        {"N 30° 30' 00.00\"", true, 2, false, 0},
        {"n 55° 30' 00.00\"", false, 2, false, 0},
        // letters, blanks, wrong widths and lengths
        {"abcdefghijklmnopq", false, 2, false, 0},
        {"N ab° cd' ef.gh\"", false, 2, false, 0},
        {"N __° __' __.__\"", false, 2, false, 0},
        {"N 55° 30' 00.0_\"", false, 2, false, 0},
        {"E 30° 30' 00.00\"", true, 3, false, 0},
        {"E 030° 30' 00.00\"", true, 2, false, 0},
        {"N 55° 30' 00.00", false, 2, false, 0},
        {"N 55° 30' 00.00\" ", false, 2, false, 0},
        {"", false, 2, false, 0},
        {"N", false, 2, false, 0},
        // minutes and seconds of 60 or more, values past the bounds
        {"N 55° 60' 00.00\"", false, 2, false, 0},
        {"N 55° 30' 60.00\"", false, 2, false, 0},
        {"N 90° 00' 00.01\"", false, 2, false, 0},
        {"S 91° 00' 00.00\"", false, 2, false, 0},
        {"W 180° 00' 00.01\"", true, 3, false, 0},
        {"E 999° 00' 00.00\"", true, 3, false, 0},
    };
    for (const auto& c : cases) {
        auto v = ParseCoord(c.text, c.longitude, c.digits);
        ASSERT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(*v, c.value, 1e-9) << c.text;
        }
    }
}

TEST(sketch_coords, formatted_values_parse_back_to_within_half_a_hundredth) {
    for (int digits : {2, 3}) {
        for (bool lon : {false, true}) {
            // 2-digit longitudes are used only on maps that stay below 100°
            double bound = lon ? (digits == 3 ? 180 : 99.99) : 90;
            for (double v = -bound; v <= bound; v += 0.7312345) {
                std::string text = FormatCoord(v, lon, digits);
                auto back = ParseCoord(text, lon, digits);
                ASSERT_TRUE(back.has_value()) << text;
                EXPECT_NEAR(*back, v, 0.005 / 3600 + 1e-12) << text;
            }
        }
    }
}

TEST(sketch_coords, degree_digits_masks_and_messages) {
    EXPECT_EQ(DetectDegreeDigits(30.5, 40), 2);
    EXPECT_EQ(DetectDegreeDigits(30.5, 99.9), 2);   // truncated: 99 is not past 99
    EXPECT_EQ(DetectDegreeDigits(30.5, 100.2), 3);  // the map reaches past 99° east
    EXPECT_EQ(DetectDegreeDigits(-131.0, 40), 3);   // the object's own longitude
    EXPECT_EQ(DetectDegreeDigits(std::nan(""), std::nan("")), 2);
    EXPECT_EQ(CoordMask(2), "L 00° 00' 00.00\"");
    EXPECT_EQ(CoordMask(3), "L 000° 00' 00.00\"");
    EXPECT_EQ(CoordFormatError(2),
              "Координаты введены неверно. Требуемый формат:\n"
              "Широта:   N|S XX° XX' XX.XX\"\nДолгота:  E|W XX° XX' XX.XX\"");
    EXPECT_EQ(CoordFormatError(3),
              "Координаты введены неверно. Требуемый формат:\n"
              "Широта:   N|S  XX° XX' XX.XX\"\nДолгота:  E|W XXX° XX' XX.XX\"");
}

}  // namespace
