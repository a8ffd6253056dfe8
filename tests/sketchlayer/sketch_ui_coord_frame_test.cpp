// The coordinates page of the properties dialog: the degree digits from the
// map, the modes and the lists' enabled rules, the lists filled on entry and
// emptied when the level above changes, a building picked on the map, Tab
// order, the checks before saving and the values written back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sketchlayer/sketch_ui_coord_frame.h"
#include "sketchlayer/sketch_ui_coords.h"
#include "util/utf8.h"

using namespace sketch;

namespace {

std::u16string u16string_of(const std::string& s) {
    return unicore::from_utf8(s);
}

struct Host : CoordFrameHost {
    std::optional<GeoPoint> FindBuilding(const std::string& c, const std::string& s, const std::string& h) override {
        looked_up = c + "|" + s + "|" + h;
        if (looked_up == "Одесса|Дерибасовская|1") return GeoPoint{30.7405, 46.4843};
        return std::nullopt;
    }
    bool OnMap(GeoPoint p) override { return p.lon > 30 && p.lon < 31 && p.lat > 46 && p.lat < 47; }
    bool Ask(const std::string& q) override {
        questions.push_back(q);
        return answer;
    }
    void FormatError(const std::string& m) override { errors.push_back(m); }
    std::string looked_up;
    std::vector<std::string> questions, errors;
    bool answer = false;
};

struct coord_fixture : ::testing::Test {
    Host host;
    int street_calls = 0, house_calls = 0;
    AddressSource source() {
        AddressSource s;
        s.cities = [] { return NamedRows{{u"Одесса", 3}, {u"Ильичёвск", 7}}; };
        s.streets = [this](int city) {
            ++street_calls;
            return city == 3 ? NamedRows{{u"Дерибасовская", 1}, {u"Ришельевская", 4}} : NamedRows{};
        };
        s.houses = [this](int street) {
            ++house_calls;
            return street == 1 ? NamedRows{{u"1", 100}, {u"3а", 101}} : NamedRows{};
        };
        return s;
    }
    TUIProxy point() {
        TUIProxy p;
        p.kind = UIKind::Point;
        p.latitude = 46.4843;
        p.longitude = 30.7405;
        return p;
    }
};

TEST_F(coord_fixture, degree_digits_follow_the_object_and_the_map) {
    SketchCoordFrame f(source(), host);
    TUIProxy p = point();
    p.latitude = 55.5;
    p.longitude = 30.5;
    f.Load(p, 40.0);
    EXPECT_EQ(f.degree_digits(), 2);
    EXPECT_EQ(f.latitude, u"N 55° 30' 00.00\"");
    EXPECT_EQ(f.longitude, u"E 30° 30' 00.00\"");
    f.Load(p, 131.9);  // a map reaching past 99° east
    EXPECT_EQ(f.degree_digits(), 3);
    EXPECT_EQ(f.longitude, u"E 030° 30' 00.00\"");
}

TEST_F(coord_fixture, modes_and_lists_enable_by_the_rules) {
    SketchCoordFrame f(source(), host);
    ASSERT_EQ(f.city.items.size(), 2u);
    TUIProxy p = point();
    f.Load(p, 31);
    EXPECT_FALSE(f.address_mode());
    EXPECT_TRUE(f.coords_enabled());
    EXPECT_FALSE(f.city.enabled);
    f.SetAddressMode(true);
    EXPECT_TRUE(f.city.enabled);
    EXPECT_FALSE(f.street.enabled);  // no city selected yet
    f.CityChanged(u"Одесса", 0);
    EXPECT_TRUE(f.street.enabled);
    EXPECT_FALSE(f.house.enabled);
    f.StreetEnter();
    ASSERT_EQ(f.street.items.size(), 2u);
    f.StreetEnter();  // filled once
    EXPECT_EQ(street_calls, 1);
    f.StreetChanged(u"Дерибасовская", 0);
    EXPECT_TRUE(f.house.enabled);
    f.HouseEnter();
    ASSERT_EQ(f.house.items.size(), 2u);
    // Changing the city empties the street and house lists.
    f.CityChanged(u"Ильичёвск", 1);
    EXPECT_TRUE(f.street.items.empty());
    EXPECT_TRUE(f.street.text.empty());
    EXPECT_TRUE(f.house.items.empty());
    EXPECT_FALSE(f.house.enabled);
    f.StreetEnter();  // a city without streets
    EXPECT_TRUE(f.street.items.empty());

    // A line has no address mode, and Tab from the longitude skips it.
    TUIProxy line;
    line.kind = UIKind::Line;
    f.Load(line, 31);
    EXPECT_FALSE(f.address_choice_enabled());
    EXPECT_TRUE(f.fields_read_only());
    f.SetAddressMode(true);
    EXPECT_FALSE(f.address_mode());
    EXPECT_EQ(f.NextFocus(CoordControl::Longitude), CoordControl::ByCoords);
    f.Load(p, 31);
    EXPECT_EQ(f.NextFocus(CoordControl::Longitude), CoordControl::ByAddress);
    EXPECT_EQ(f.NextFocus(CoordControl::House), CoordControl::ByCoords);
}

TEST_F(coord_fixture, a_point_with_an_address_and_a_building_picked_on_the_map) {
    SketchCoordFrame f(source(), host);
    TUIProxy p = point();
    p.address_mode = true;
    p.city = "Одесса";
    p.street = "Ришельевская";
    p.house = "12";
    f.Load(p, 31);
    EXPECT_TRUE(f.address_mode());
    EXPECT_EQ(f.city.selected, 0);
    EXPECT_EQ(f.street.text, u"Ришельевская");
    EXPECT_TRUE(f.street.enabled);
    EXPECT_TRUE(f.house.enabled);
    f.StreetEnter();
    EXPECT_EQ(f.street.selected, 1);  // the remembered text found in the new list
    f.ReadAddress(u"Одесса", u"Дерибасовская", u"1");
    EXPECT_EQ(f.street.text, u"Дерибасовская");
    EXPECT_EQ(f.house.text, u"1");
    EXPECT_EQ(f.house.selected, 0);
    // Known: the fields move to the building's centre.
    f.SetCoords(10, 10);
    EXPECT_TRUE(f.Validate());
    EXPECT_EQ(f.latitude, u16string_of(FormatCoord(46.4843, false)));
    TUIProxy out;
    out.kind = UIKind::Point;
    f.GetValues(out);
    EXPECT_TRUE(out.address_mode);
    EXPECT_EQ(out.city, "Одесса");
    EXPECT_EQ(out.house, "1");
    EXPECT_NEAR(out.latitude, 46.4843, 1e-5);
    // Unknown: the user decides, the coordinates stay.
    f.HouseChanged(u"999", -1);
    f.SetCoords(46.1, 30.1);
    host.answer = true;
    EXPECT_TRUE(f.Validate());
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0], kUnknownAddressQuestion);
    EXPECT_EQ(f.latitude, u16string_of(FormatCoord(46.1, false)));
    host.answer = false;
    EXPECT_FALSE(f.Validate());
}

TEST_F(coord_fixture, coordinates_are_checked_against_the_map_and_the_mask) {
    SketchCoordFrame f(source(), host);
    TUIProxy p = point();
    f.Load(p, 31);
    EXPECT_TRUE(f.Validate());
    EXPECT_TRUE(host.questions.empty());
    f.SetCoords(55.75, 37.6);  // off this map
    EXPECT_FALSE(f.Validate());
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0], kOutOfMapQuestion);
    // A latitude starting with S is accepted, with E refused; letters and
    // blanks are refused with the format message, never saved.
    f.latitude = u"S 33° 52' 00.00\"";
    EXPECT_TRUE(f.LatitudeAccepted());
    f.latitude = u"E 33° 52' 00.00\"";
    EXPECT_FALSE(f.LatitudeAccepted());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], CoordFormatError(2));
    f.latitude = u"абвгд";
    EXPECT_FALSE(f.Validate());
    f.latitude = u"N __° __' __.__\"";
    EXPECT_FALSE(f.Validate());
    EXPECT_EQ(host.errors.size(), 3u);
    // Written back: the parsed fields, no address for coordinates.
    f.SetCoords(46.5, 30.75);
    TUIProxy out;
    out.address_mode = true;
    f.GetValues(out);
    EXPECT_FALSE(out.address_mode);
    EXPECT_DOUBLE_EQ(out.latitude, 46.5);
    EXPECT_DOUBLE_EQ(out.longitude, 30.75);
}

}  // namespace
