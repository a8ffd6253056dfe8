// The map of a city model: map-database tables of districts, a river,
// streets, buildings (footprints with heights), stops and railway stations,
// drawn at the places the model's addresses and stations give, with the
// model's map object ids, so that the directory and the map agree; plus the
// project description, the style library and the logo sub-file of a logo
// layer.  Readers: storage/mapdb (tables), map/ (project, layers, logos).
//
// Coordinates are the model's: houses every 50 units along streets 200 units
// apart; the project's unit factor makes a unit half a metre.  Building
// heights are 6 units (3 m) per floor.
#pragma once

#include <string>
#include <vector>

#include "tools/citywriter/city_model.h"
#include "tools/citywriter/mapdb_table_writer.h"
#include "tools/citywriter/project_writer.h"

namespace citywriter {

// Layer ids of the map project (the shapes carry them).
constexpr int32_t kLayerDistricts = 10;
constexpr int32_t kLayerWater = 15;
constexpr int32_t kLayerStreets = 20;
constexpr int32_t kLayerBuildings = 30;
constexpr int32_t kLayerStops = 40;
constexpr int32_t kLayerRailway = 50;
constexpr int32_t kLayerLogos = 60;
// The map table of the buildings, by the name the program looks for.
constexpr const char kBuildingsTable[] = "UMLRHOUS";

// Windows-1251 bytes of a text (characters outside the code page as '?').
std::string ansi_bytes(std::u16string_view text);

// The "<table>_LOGO" sub-file: u32 count, then per picture u32 length,
// u32 reserved (0) and the picture bytes.
bytes logo_file(const std::vector<bytes>& pictures);

struct city_map {
    std::vector<map_table> tables;
    project_description project;
    bytes graphlib;
    std::vector<bytes> logos;  // pictures of the logo table ("<logo_table>_LOGO")
    std::string logo_table = "logo";
    std::vector<std::pair<std::string, bytes>> files;  // further sub-files
    // The map database: tables, "_PROJECT", "_GRAPHLIB", the logo pictures
    // and the further sub-files.
    bytes database() const;
};

// Lays the base city's streets out as a square grid of blocks instead of
// one long stack: each street keeps its houses but moves to a column and row
// of the grid; the transport network's own grid is scaled onto it, and the
// district of every address becomes the vertical band of the grid it lies
// in.  Applied to the model before any table is written, so the directory
// and the map place everything alike.
void arrange_city_grid(city_model& model);

// The map of a model; with logos, every fortieth building gets a balloon:
// a logo object of one balloon part (kind 4, blob = i32 logo index, points
// anchor and direction), found by rectangle queries through its bounds.
city_map city_map_of(const city_model& model, bool logos = true);

}  // namespace citywriter
