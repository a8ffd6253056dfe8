// The town planner: turns a demo description into the plan of a town and
// its settlements, in metres about the town centre.  It lays out the river
// and the railway, the central square, radial avenues and a ring road,
// the streets of every district in the district's pattern (an old town of
// irregular blocks, blocks of flats, private houses, industry), parks and
// other special blocks, then fills the blocks with buildings of fitting
// kinds and sizes, none of which touches a street or another building, and
// numbers them along their streets.  Settlements get a main street, side
// streets and houses, and roads join them to the town.  The same
// description always gives the same plan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/citywriter/demo_description.h"
#include "tools/citywriter/plan_geometry.h"

namespace citywriter {

struct plan_street {
    std::u16string name;  // the directory's name ("улица Гагарина"); empty: unnamed
    road_kind kind = road_kind::street;
    uint32_t city = 0;      // 0 the town, else 1 + the settlement's index
    uint32_t district = 0;  // 1 + the district most of it lies in; 0 outside
    polyline line;          // centre line
    // Arc ranges of the line that are bridges.
    std::vector<std::pair<double, double>> bridges;
    double width() const;  // carriageway and pavements, metres
};

struct plan_address {
    uint32_t street = 0;  // index into streets
    std::u16string number;
    double arc = 0;  // where along the street it is
};

struct plan_building {
    polygon ring;  // counter-clockwise
    building_kind kind = building_kind::house;
    int floors = 1;
    std::u16string name, purpose;
    std::string tag;  // landmark tag, for the organisations
    uint32_t city = 0;
    uint32_t district = 0;                // 1 + district index, 0 outside the districts
    std::vector<plan_address> addresses;  // the first is the main one
    int32_t front = -1;                   // the street it was placed along, -1 inside a block
};

enum class area_kind : uint8_t {
    water,
    park,
    forest,
    square,
    cemetery,
    stadium,
    market,
    garden,
    industry,
    platform,  // a railway platform
    settlement,
    // The blocks between streets, by their street pattern.
    block_old,
    block_flats,
    block_houses,
    block_industry
};

struct plan_area {
    area_kind kind = area_kind::park;
    std::u16string name;
    polygon ring;
};

struct plan_district {
    std::u16string name;
    std::u16string postcode;
    char exchange = '2';
    std::vector<polygon> rings;  // the parts of its area (tiling the town)
};

struct plan_settlement {
    std::u16string name, kind, postcode;
    vec2 centre;
};

struct plan_station {  // a railway station or platform
    std::u16string name;
    polygon platform;
    vec2 at;
    bool main = false;
};

struct plan_label {  // a name written along a line (streets, water)
    std::u16string text;
    polyline line;
};

struct town_plan {
    std::u16string name;
    std::vector<plan_street> streets;
    std::vector<plan_building> buildings;
    std::vector<plan_area> areas;
    std::vector<plan_district> districts;
    std::vector<plan_settlement> settlements;
    std::vector<plan_station> stations;
    polyline river;  // centre line of the river
    double river_width = 0;
    std::u16string river_label;
    std::vector<std::pair<polyline, double>> streams;  // centre lines and widths
    std::vector<std::u16string> stream_labels;
    polyline railway;
    box extent;  // everything drawn, with a margin
    box town;    // the town's built-up area
};

town_plan plan_town(const demo_description& d);

// The full name of a street of that name and kind word ("улица", "переулок", ...):
// "улица Гагарина", "Садовая улица", "1-й Садовый переулок" (ordinal > 0).
std::u16string street_full_name(const street_name& n, const std::u16string& kind_word,
                                int ordinal = 0);

}  // namespace citywriter
