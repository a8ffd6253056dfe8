// The demo city: its description (demo/), the plan laid out from it, and
// everything written from the plan: the geography and transport model, the
// organisation directory with its advertising, and the map (tables, the
// project with its layers and scale ranges, the style library, logos).
// Map units are centimetres (100 to a metre); the town centre lies at
// kDemoCentre, and the "msref" record ties the map to UTM metres.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_model.h"
#include "tools/citywriter/demo_description.h"
#include "tools/citywriter/map_tables_writer.h"
#include "tools/citywriter/org_model.h"
#include "tools/citywriter/town_plan.h"

namespace citywriter {

// Map coordinates of the town centre (the plan's origin).
constexpr int32_t kDemoCentre = 5000000;

// Map point of a plan point (metres about the centre).
map_point demo_map_point(vec2 metres);

// Layer ids of the demo project.
namespace demo_layer {
// Top-level layers, bottom first; every object of a table without
// sub-layers carries its table's layer id.
constexpr int32_t kSettlements = 2, kBlocks = 9, kTerritory = 3, kWater = 4, kCasings = 5,
                  kStreets = 6, kRailway = 7, kRailwayStations = 8, kBuildings = 10,
                  kDistricts = 11, kRouteLines = 12, kStops = 13, kLabels = 14, kLogos = 15,
                  kRubricLogos = 16;
constexpr int32_t kFirstRubricLogo = 101;  // sub-layers of kRubricLogos, one per rubric
}  // namespace demo_layer

// The map tables of the demo city, by the names the program looks for.
namespace demo_table {
constexpr const char kDistricts[] = "UMLRADM0";
constexpr const char kSettlements[] = "UMLRNPNT";
constexpr const char kBlocks[] = "UMLRKVRT";
constexpr const char kTerritory[] = "UMLRTERR";
constexpr const char kWater[] = "UMLRVODA";
constexpr const char kCasings[] = "UMLRULOB";
constexpr const char kStreets[] = "UMLRULIC";
constexpr const char kRailway[] = "UMLRJDLN";
constexpr const char kRailwayStations[] = "UMLRJDST";
constexpr const char kBuildings[] = "UMLRHOUS";
constexpr const char kRouteLines[] = "UMLRZVEN";
constexpr const char kStops[] = "UMLROSTP";
constexpr const char kLabels[] = "UMLRNADP";
constexpr const char kLogos[] = "LOGO";
constexpr const char kRubricLogos[] = "LOGOALLR";
}  // namespace demo_table

// A map object of a street: the piece of its line between two arcs.
struct demo_street_piece {
    uint32_t street = 0;  // plan street
    double from = 0, to = 0;
    bool bridge = false;
    uint32_t oid = 0;
};

// An object of a map table written as it is (route lines, logos).
struct demo_map_object {
    uint32_t oid = 0;
    shape geometry;
    std::u16string name;
};

struct demo_city {
    demo_description description;
    town_plan plan;
    city_model model;
    org_model orgs;
    city_map map;
    // Model rows of the plan: the street row of each plan street (0 when it
    // has none) and the map object of each plan building.
    std::vector<uint32_t> street_row;
    std::vector<uint32_t> building_oid;
    std::vector<demo_street_piece> pieces;
    // Transport on the map: the place of every bay, the route line pieces.
    std::map<uint32_t, map_point> bay_points;
    std::vector<demo_map_object> route_lines;
    // Logos: of advertisers ("LOGO") and of rubrics ("LOGOALLR", one
    // sub-layer per rubric that has one), with their pictures.
    std::vector<demo_map_object> logo_rows, rubric_logo_rows;
    std::vector<bytes> logo_pictures, rubric_logo_pictures;
    std::vector<int32_t> rubric_logo_layers;
};

// Builds the demo city from its description file.  Throws std::runtime_error
// with a clear message on a faulty description.
demo_city build_demo_city(const std::string& description_path);

// The city file of a built demo city.
city_file_writer demo_city_file(const demo_city& city);

}  // namespace citywriter
