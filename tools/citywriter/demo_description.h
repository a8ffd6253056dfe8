// The description of a demo city, as read from its text file (demo/): the
// town's frame (name, place on the globe, phone and postal codes), its
// water, railway, radial avenues and ring road, districts with the street
// pattern and names of each, special blocks and landmark buildings,
// outlying settlements and the roads to them, the rubric tree with the
// organisations of each rubric, and the advertisers.  Lengths are metres in a plane whose origin is
// the town centre, x east and y north; angles are degrees counter-clockwise from east.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/citywriter/description_reader.h"
#include "tools/citywriter/plan_geometry.h"

namespace citywriter {

// The street patterns of districts and zones.
enum class street_pattern { old_town, blocks, houses, industry };

struct wave {  // amplitude, number of waves round the circle, phase
    double amplitude = 0, count = 0, phase = 0;
};

struct town_frame {
    std::u16string name, caption;
    uint32_t seed = 1;
    std::string area_code;    // digits
    std::u16string postcode;  // six digits of the town's first post office
    int utm_zone = 37;
    vec2 centre_utm;     // easting, northing of the town centre
    double edge = 2500;  // mean radius of the built-up area
    std::vector<wave> edge_waves;
    std::u16string square;  // the central square, a street of its own
    double square_radius = 60;
    uint32_t issue = 39400;  // issue date (a day number)
};

struct water_line {
    std::u16string name;   // for the map ("Светлая")
    std::u16string label;  // written on the map ("р. Светлая")
    double width = 10;
    std::vector<vec2> points;  // control points of its course, from its source
    std::u16string north_embankment, south_embankment;  // streets along the banks
    double embankment_from = 0, embankment_to = 0;      // x range of the embankments
};

struct railway_station {
    std::u16string name;
    vec2 at;
    bool main = false;
};

struct railway_line {
    std::u16string name;
    std::vector<vec2> points;
    std::vector<railway_station> stations;
};

enum class road_kind : uint8_t { highway, avenue, main, street, lane, square, driveway };

struct avenue_desc {
    std::u16string name;
    double angle = 0;           // direction from the centre
    double wobble = 0;          // sideways swing in metres
    std::u16string highway;     // the road it goes on as beyond the town (may be empty)
    std::u16string settlement;  // where that road leads
};

struct ring_desc {
    std::u16string name;
    double radius = 0;
    std::vector<wave> waves;  // in metres
};

struct street_name {
    std::u16string genitive;  // "Гагарина": kind word first ("улица Гагарина")
    std::u16string feminine, masculine, neuter;  // adjective forms: kind word last
    bool adjective() const { return genitive.empty(); }
};

struct district_desc {
    std::u16string name;
    std::string area;                       // "centre", "south", or "sector"
    std::u16string from_avenue, to_avenue;  // sector: counter-clockwise from one to the other
    street_pattern pattern = street_pattern::houses;
    vec2 grid;  // block spacing along and across
    double grid_angle = 0;
    double jitter = 0;  // node displacement as a share of the spacing
    std::u16string postcode;
    char exchange = '2';  // first digit of its phone numbers
    std::vector<street_name> streets;
};

struct zone_desc {
    std::u16string district;  // empty: any district
    street_pattern pattern = street_pattern::blocks;
    vec2 grid;
    double grid_angle = 0;
    double jitter = 0;
    polygon area;
    std::vector<street_name> streets;  // empty: the district's names
};

enum class block_kind { park, square, forest, cemetery, stadium, market, garden };

struct block_desc {
    block_kind kind = block_kind::park;
    std::u16string name;
    vec2 at;
    int cells_along = 1, cells_across = 1;
};

enum class building_kind : uint8_t {
    house,    // a private house
    shed,     // an outbuilding of a house
    old,      // an old town building
    flats,    // a block of flats
    public_,  // offices, shops, services
    school,
    kindergarten,
    industrial,
    garage,
    church,
    station,
    hospital,
    sports,
};

struct landmark_desc {
    building_kind kind = building_kind::public_;
    std::u16string name;     // the building's name, may be empty
    std::u16string purpose;  // empty: the kind's purpose
    vec2 at;                 // the block it stands in, or a point on the central square
    vec2 size;               // frontage, depth
    int floors = 2;
    std::string tag;  // names it for the organisations that sit in it
};

struct settlement_desc {
    std::u16string name, kind;  // "Высоково", "село"
    vec2 at;
    int houses = 100;
    std::vector<street_name> streets;  // the first is the main street
    std::u16string postcode;
};

struct road_desc {
    std::u16string name;
    std::u16string from, to;  // settlements
};

struct org_desc {
    std::u16string name;
    int branches = 1;
};

struct rubric_desc {
    std::u16string rub1, rub2, rub3;
    std::vector<std::u16string> keywords;
    std::string place;  // where its branches are: "shop", "office", "school", ... or a landmark tag
    bool logo = false;  // its organisations' logos make a layer of the map
    std::vector<org_desc> orgs;
    // Organisations generated from word lists besides the listed ones: their
    // number, how many of them are chains of several branches, the trade's
    // words ("Магазин", "Салон") and its own proper names, comments of their
    // branches, whether their names are a person's ("ИП Петров А. С."), and
    // another rubric every third of them is listed in too.
    int generate = 0, chains = 0;
    std::vector<std::u16string> kinds, names, comments;
    bool persons = false;
    std::vector<std::u16string> also;  // a three-level path, empty: none
};

// The shared words of generated organisations ([names]): proper names for
// the guillemets, surnames and initials of persons, and branch comments.
struct name_words {
    std::vector<std::u16string> proper, surnames, initials, comments;
};

struct advert_desc {
    std::u16string org;
    uint32_t level = 1;
    std::u16string slogan, comment;
    std::vector<uint32_t> colours;  // 0xRRGGBB: main, light, accent
    std::string emblem;             // a small picture drawn on its pictures
    bool main_banner = false, toolbar_banner = false, org_banner = false;
    bool front_splash = false, back_splash = false, logo = false, first_page = false;
    std::u16string article;  // HTML body of its advertising article; empty: none
};

struct demo_description {
    town_frame town;
    water_line river;
    std::vector<water_line> streams;
    railway_line railway;
    std::vector<avenue_desc> avenues;
    ring_desc ring;
    std::vector<district_desc> districts;
    std::vector<zone_desc> zones;
    std::vector<block_desc> blocks;
    std::vector<landmark_desc> landmarks;
    std::vector<settlement_desc> settlements;
    std::vector<road_desc> roads;
    std::vector<polygon> forests;
    std::vector<rubric_desc> rubrics;
    name_words names;
    std::vector<advert_desc> adverts;
};

// The most branches of a generated chain.
constexpr std::size_t kMostChainBranches = 5;

// The typed description; throws std::runtime_error naming the line of the
// first problem (a missing key, a malformed number, an unknown name).
demo_description demo_description_of(const description_file& file);

}  // namespace citywriter
