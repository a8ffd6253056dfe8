/*
 * Turns a city model into the tables, project description and pictures of a map database.
 * arrange_city_grid moves the model's addresses and stations in place, so it has to run before
 * city_map_of, which reads those positions and collects rows of id, shape and name for each layer.
 * table_of turns such rows into field columns, and database() packs the finished tables with the
 * project, style library and logos. Object ids come from the model where it has them; the river,
 * cross streets and logos take new ones from a local counter.
 */
#include "tools/citywriter/map_tables_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "tools/citywriter/bmp_writer.h"
#include "tools/citywriter/graphlib_writer.h"

namespace citywriter {
namespace {

constexpr int32_t kStreetSpacing = 200;  // model units between streets
constexpr int32_t kHouseSpacing = 50;
constexpr int32_t kFloorHeight = 6;  // 3 m at half a metre per unit

// One map object before table_of splits it into the parallel columns of a table.
struct row {
    int32_t oid;
    shape geometry;
    std::string name;
};

// The corners run around the rectangle in the same turn as the river outline, which also has
// orientation 1. The first corner is not repeated at the end.
shape_part ring_part(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t height = 0) {
    shape_part p;
    p.kind = 2;
    p.orientation = 1;
    p.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    p.height = height;
    return p;
}

// Index i of the three columns must stay the same object, so the rows are sorted as a whole before
// they are split. The rows are taken by value because their shapes and names are moved out.
map_table table_of(const std::string& name, const std::string& caption, std::vector<row> rows) {
    std::sort(rows.begin(), rows.end(), [](const row& a, const row& b) { return a.oid < b.oid; });
    std::vector<std::optional<int32_t>> oids;
    std::vector<std::optional<shape>> shapes;
    std::vector<std::string> names;
    for (row& r : rows) {
        oids.push_back(r.oid);
        shapes.push_back(std::move(r.geometry));
        names.push_back(std::move(r.name));
    }
    map_table t;
    t.name = name;
    t.caption = caption;
    t.fields.push_back(map_field::oid_field(std::move(oids)));
    t.fields.push_back(map_field::shape_field("SHAPE", std::move(shapes)));
    map_field n = map_field::text_field("name", std::move(names), "CharString");
    n.entry.alias = "Название";
    n.entry.alias = ansi_bytes(u"Название");
    t.fields.push_back(std::move(n));
    // Stored in a spatial order, so that a block's rectangle is tight.
    order_records_spatially(t);
    return t;
}

bytes logo_picture(uint32_t colour) {
    const int w = 24, h = 16;
    std::vector<uint32_t> px(w * h, colour);
    for (int x = 0; x < w; ++x) px[x] = px[(h - 1) * w + x] = 0x202020;
    for (int y = 0; y < h; ++y) px[y * w] = px[y * w + w - 1] = 0x202020;
    return bmp_file(w, h, 24, px);
}

// The display name is stored here unconverted; the last loop of city_map_of turns it into
// Windows-1251.
project_layer layer(int32_t id, const std::string& table, const std::string& name) {
    project_layer l;
    l.set("ID", id).set("table", table).set("Name", name);
    return l;
}

}  // namespace

// Works on single UTF-16 units: ASCII passes through, the run from U+0410 to U+044F is shifted to
// 0xC0 and up (U+0420 gives 0xD0), and the rest is looked up in the table. A surrogate pair
// therefore becomes two question marks.
std::string ansi_bytes(std::u16string_view text) {
    // Windows-1251 from 0x80 to 0xBF (0x98 has no character).
    static const char16_t high[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
        0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0xFFFF, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
        0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
        0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c >= 0x410 && c <= 0x44F) {
            out += char(0xC0 + (c - 0x410));
        } else {
            // The position in the table is the byte less 0x80, so the entries must keep their
            // order, and the 0xFFFF entry has to stay to hold the place of 0x98.
            const char16_t* at = std::find(high, high + 64, c);
            out += at != high + 64 ? char(0x80 + (at - high)) : '?';
        }
    }
    return out;
}

bytes logo_file(const std::vector<bytes>& pictures) {
    bytes out;
    put_u32le(out, static_cast<uint32_t>(pictures.size()));
    for (const bytes& p : pictures) {
        put_u32le(out, static_cast<uint32_t>(p.size()));
        put_u32le(out, 0);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Measures the longest base street, chooses the number of columns from it, then shifts the houses
// and rescales the stations. House x is moved by an offset, so a second call on the same model
// would shift the houses again. Addresses without a map object or on streets of other cities keep
// their place and district.
void arrange_city_grid(city_model& m) {
    std::vector<uint32_t> base;  // streets of the base city, by index
    for (uint32_t s = 0; s < m.streets.size(); ++s)
        if (m.streets[s].city == 0) base.push_back(s);
    // Without base streets there is no grid, and the stations too stay where they are.
    if (base.empty()) return;
    std::map<uint32_t, int32_t> length;  // street -> largest house x
    // An address counts streets from 1, the street vector and these maps from 0.
    for (const auto& a : m.addresses)
        if (a.map_oid && m.streets[a.street - 1].city == 0)
            length[a.street - 1] = std::max(length[a.street - 1], a.x);
    // Starting from one house spacing keeps the length, and so the ratio divided by below, above
    // zero even when no base street has a mapped house.
    int32_t street_length = kHouseSpacing;
    for (const auto& [s, x] : length) street_length = std::max(street_length, x);
    street_length += 2 * kHouseSpacing;
    // cols * length ~ rows * spacing, with rows * cols streets.
    double ratio = double(street_length) / kStreetSpacing;
    // With a longest house x of 500 the street length is 600 and the ratio 3; 12 streets then give
    // sqrt(12 / 3) = 2 columns and 6 rows, a grid of 1300 by 1200 units. Short lists still get one
    // column.
    uint32_t cols = std::max<uint32_t>(1, uint32_t(std::sqrt(base.size() / ratio) + 0.5));
    // Rounded up, so that rows times columns has room for the last streets when the division
    // leaves a remainder.
    uint32_t rows = uint32_t((base.size() + cols - 1) / cols);
    const int32_t column_width = street_length + kHouseSpacing;
    std::map<uint32_t, std::pair<int32_t, int32_t>> place;  // street -> x offset, y
    // Streets fill one column from top index to bottom before the next begins. With 6 rows and
    // columns 650 wide, street 7 goes to column 1, row 1: x offset 650, y 400. Rows start at one
    // spacing, which leaves y = 0 free.
    for (uint32_t i = 0; i < base.size(); ++i)
        place[base[i]] = {int32_t(i / rows) * column_width, kStreetSpacing * int32_t(i % rows + 1)};
    const int32_t total_width = int32_t(cols) * column_width;
    const uint32_t n_districts = static_cast<uint32_t>(m.districts.size());
    for (auto& a : m.addresses) {
        auto it = place.find(a.street - 1);
        if (it == place.end() || !a.map_oid) continue;
        a.x += it->second.first;
        a.y = it->second.second;
        // The band follows from the x already shifted into the grid. At width 1300 with 4
        // districts, x = 700 gives 700 * 4 / 1300 = 2, hence district 3. The minimum keeps the
        // result within the list of districts.
        if (n_districts)
            a.district = 1 + std::min<uint32_t>(uint32_t(a.x) * n_districts / uint32_t(total_width),
                                                n_districts - 1);
    }
    // The transport network has a street grid of its own: scale it onto the
    // blocks of the base city.
    if (!m.stations.empty()) {
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const auto& st : m.stations) {
            x0 = std::min(x0, st.x), x1 = std::max(x1, st.x);
            y0 = std::min(y0, st.y), y1 = std::max(y1, st.y);
        }
        // At least 1, so that stations sharing one x or one y do not cause a division by zero.
        const double w = std::max(1, x1 - x0), h = std::max(1, y1 - y0);
        // The distance from the first street to the last: 6 rows give 1000, so stations land
        // between y = 200 and y = 1200. A single row still gets one spacing of height.
        const double city_h = double(kStreetSpacing) * std::max<uint32_t>(rows - 1, 1);
        for (auto& st : m.stations) {
            st.x = int32_t((st.x - x0) / w * (total_width - kHouseSpacing));
            st.y = kStreetSpacing + int32_t((st.y - y0) / h * city_h);
        }
    }
}

// The logo sub-file is named after logo_table, while city_map_of names the table itself "logo";
// the two have to agree for the pictures to belong to that table.
bytes city_map::database() const {
    map_database_writer w;
    for (const map_table& t : tables) w.add_table(t);
    w.add_file("_PROJECT", project_bytes(project));
    w.add_file("_GRAPHLIB", graphlib);
    if (!logos.empty()) w.add_file(logo_table + "_LOGO", logo_file(logos));
    for (const auto& [name, payload] : files) w.add_file(name, payload);
    return w.finish();
}

// Leaves the model unchanged. The extent is computed first because the fallback districts, river,
// cross streets, railway and project bounds are derived from it, and the layers are described
// last, once it is known whether there are logos.
city_map city_map_of(const city_model& m, bool logos) {
    city_map out;
    // The base city's extent: its streets and stations.
    int32_t max_x = kHouseSpacing, max_y = kStreetSpacing;
    // Addresses at y = 1000000 or beyond do not widen the extent. The comma keeps both updates
    // under the one condition.
    for (const auto& a : m.addresses)
        if (a.map_oid && a.y < 1000000) max_x = std::max(max_x, a.x), max_y = std::max(max_y, a.y);
    for (const auto& s : m.stations) max_x = std::max(max_x, s.x), max_y = std::max(max_y, s.y);
    max_x += 2 * kHouseSpacing;
    max_y += kStreetSpacing;
    const int32_t min_y = -3 * kStreetSpacing;  // room for the river

    // Districts: vertical bands over the base city, each from the first to
    // the last house that the directory places in it.
    std::vector<row> districts;
    int32_t n = static_cast<int32_t>(m.districts.size());
    // Each band starts inverted, so a district that gets no house can be told by its first x being
    // larger than its last.
    std::vector<std::pair<int32_t, int32_t>> band(n, {INT32_MAX, INT32_MIN});
    for (const auto& a : m.addresses) {
        if (!a.map_oid || a.district == 0 || int32_t(a.district) > n) continue;
        auto& b = band[a.district - 1];
        // Half a house spacing on both sides gives a district with a single house a band 50 units
        // wide instead of an empty one.
        b.first = std::min(b.first, a.x - kHouseSpacing / 2);
        b.second = std::max(b.second, a.x + kHouseSpacing / 2);
    }
    for (int32_t d = 0; d < n; ++d) {
        auto [x0, x1] = band[d];
        // A district without houses gets an equal share of the width: with max_x = 1000 and 4
        // districts, the second runs from 250 to 500.
        if (x0 > x1) x0 = max_x * d / n, x1 = max_x * (d + 1) / n;
        shape s;
        s.layer = kLayerDistricts;
        s.parts.push_back(ring_part(x0, 0, x1, max_y));
        districts.push_back(
            {static_cast<int32_t>(m.districts[d].map_oid), s, ansi_bytes(m.districts[d].name)});
    }
    // A copy of the model's counter, which itself is not advanced. Logos draw from it after the
    // river and cross streets, so leaving them out does not change the other ids.
    uint32_t next = m.next_oid;
    // The river: a band below the first street.
    std::vector<row> water;
    {
        shape s;
        s.layer = kLayerWater;
        shape_part p;
        p.kind = 2;
        p.orientation = 1;
        // The lower bank, left to right. The remainder keeps the sign of x, so y is -440 at x =
        // -200, -400 at 0 and -360 at 200, then alternates between the last two.
        for (int32_t x = -kStreetSpacing; x <= max_x + kStreetSpacing; x += kStreetSpacing)
            p.points.push_back({x, -2 * kStreetSpacing + ((x / kStreetSpacing) % 2) * 40});
        // The upper bank runs back from right to left to close the ring. Its y stays between -200
        // and -120, clear of the lower bank and below the cross streets, which start at 0.
        for (int32_t x = max_x + kStreetSpacing; x >= -kStreetSpacing; x -= kStreetSpacing)
            p.points.push_back({x, -kStreetSpacing + 40 + ((x / kStreetSpacing) % 2) * 40});
        s.parts.push_back(std::move(p));
        water.push_back({static_cast<int32_t>(next++), s, ansi_bytes(u"р. Светлая")});
    }
    // Streets: each map object a piece of the street's line.
    std::map<uint32_t, std::pair<int32_t, int32_t>> street_span;  // street -> min x, max x
    std::map<uint32_t, int32_t> street_y;
    for (const auto& a : m.addresses) {
        if (!a.map_oid) continue;
        auto [it, fresh] = street_span.emplace(a.street, std::make_pair(a.x, a.x));
        it->second.first = std::min(it->second.first, a.x);
        it->second.second = std::max(it->second.second, a.x);
        // The last address decides the y, which relies on the houses of a street sharing one y, as
        // they do after arrange_city_grid.
        street_y[a.street] = a.y;
    }
    std::vector<row> streets;
    std::map<uint32_t, bool> written;
    for (uint32_t s = 0; s < m.streets.size(); ++s) {
        const auto& st = m.streets[s];
        auto span = street_span.find(s + 1);
        // A street without a mapped address has no known position, so its map objects are not
        // drawn.
        if (span == street_span.end()) continue;
        int32_t y = street_y[s + 1];
        int32_t x0 = span->second.first - kHouseSpacing, x1 = span->second.second + kHouseSpacing;
        int32_t pieces = static_cast<int32_t>(st.map_oids.size());
        for (int32_t k = 0; k < pieces; ++k) {
            uint32_t oid = st.map_oids[k];
            // An id listed more than once is drawn for its first appearance, which keeps ids
            // unique among the named streets. The piece number still advances, so the place of the
            // skipped piece stays empty.
            if (written[oid]) continue;
            written[oid] = true;
            shape g;
            g.layer = kLayerStreets;
            shape_part p;
            p.kind = 1;
            // Multiplying before dividing makes the end of one piece equal the start of the next
            // and the last piece end exactly at x1: from 0 to 300 in 3 pieces, the cuts are at 100
            // and 200.
            p.points = {{x0 + (x1 - x0) * k / pieces, y}, {x0 + (x1 - x0) * (k + 1) / pieces, y}};
            g.parts.push_back(std::move(p));
            streets.push_back({static_cast<int32_t>(oid), g, ansi_bytes(st.name)});
        }
    }
    // Cross streets at the start of every column of streets and every 10
    // houses within it, so that the grid reads as blocks.
    std::set<int32_t> columns;
    for (const auto& [street, span] : street_span)
        if (m.streets[street - 1].city == 0) columns.insert(span.first - kHouseSpacing);
    // A set, so that lines of neighbouring columns falling on the same x are drawn once. A column
    // starting at 0 gives lines at 0, 500 and 1000.
    std::set<int32_t> cross;
    for (int32_t c : columns)
        for (int32_t k = 0; k < 3; ++k) cross.insert(c + k * 10 * kHouseSpacing);
    for (int32_t x : cross) {
        shape g;
        g.layer = kLayerStreets;
        shape_part p;
        p.kind = 1;
        p.points = {{x, 0}, {x, max_y}};
        g.parts.push_back(std::move(p));
        streets.push_back({static_cast<int32_t>(next++), g, ansi_bytes(u"проезд")});
    }
    // Buildings: a footprint north of the first address of each.
    std::map<uint32_t, const city_model::address_row*> first_address;
    for (const auto& a : m.addresses)
        if (a.map_oid) first_address.emplace(a.map_oid, &a);
    std::vector<row> buildings;
    std::vector<row> logo_rows;
    int count = 0;
    for (const auto& b : m.buildings) {
        auto it = first_address.find(b.map_oid);
        if (it == first_address.end()) continue;
        const auto* a = it->second;
        shape g;
        g.layer = kLayerBuildings;
        int32_t h = kFloorHeight * static_cast<int32_t>(b.elev_min);
        // 36 units wide, so neighbours 50 units apart keep a gap of 14, and starting 14 units off
        // the street line.
        g.parts.push_back(ring_part(a->x - 18, a->y + 14, a->x + 18, a->y + 70, h));
        buildings.push_back({static_cast<int32_t>(b.map_oid), g, ansi_bytes(a->building)});
        // The counter runs over buildings that have an address; those skipped above do not count.
        if (logos && ++count % 40 == 0) {
            shape l;
            l.layer = kLayerLogos;
            shape_part p;
            p.kind = 4;
            p.points = {{a->x, a->y + 40}, {a->x + 40, a->y + 120}};
            // Logos 40, 80 and 120 take pictures 1, 2 and 0. The 3 has to match the number of
            // pictures put in out.logos, and the index fits the lowest byte of the attributes.
            int32_t index = (count / 40) % 3;
            p.attributes = {uint8_t(index), 0, 0, 0};
            l.parts.push_back(std::move(p));
            logo_rows.push_back({static_cast<int32_t>(next++), l, ""});
        }
    }
    // Stops: the bays of each station, side by side; the first carries the
    // station's name, so that a stop is labelled once.
    std::vector<row> stops;
    for (const auto& st : m.stations) {
        for (std::size_t k = 0; k < st.bays.size(); ++k) {
            shape g;
            g.layer = kLayerStops;
            shape_part p;
            p.kind = 0;
            p.points = {{st.x + 12 * int32_t(k), st.y - 8}};
            g.parts.push_back(std::move(p));
            stops.push_back(
                {static_cast<int32_t>(st.bays[k]), g, k == 0 ? ansi_bytes(st.name) : ""});
        }
    }
    // Railway stations: platforms along a line east of the city.
    std::vector<row> railway;
    for (std::size_t j = 0; j < m.jdstans.size(); ++j) {
        shape g;
        g.layer = kLayerRailway;
        // Dividing by one more than the count keeps stations off both edges: 3 stations on a
        // height of 1200 stand at 300, 600 and 900.
        int32_t y = max_y * int32_t(j + 1) / int32_t(m.jdstans.size() + 1);
        g.parts.push_back(ring_part(max_x + 30, y - 30, max_x + 60, y + 30));
        railway.push_back(
            {static_cast<int32_t>(m.jdstans[j].map_oid), g, ansi_bytes(m.jdstans[j].name)});
    }

    // The table names are repeated in the project layers below and must match them.
    out.tables.push_back(table_of("district", ansi_bytes(u"Районы"), std::move(districts)));
    out.tables.push_back(table_of("water", ansi_bytes(u"Водоёмы"), std::move(water)));
    out.tables.push_back(table_of("street", ansi_bytes(u"Улицы"), std::move(streets)));
    out.tables.push_back(table_of(kBuildingsTable, ansi_bytes(u"Здания"), std::move(buildings)));
    out.tables.push_back(table_of("stop", ansi_bytes(u"Остановки"), std::move(stops)));
    out.tables.push_back(table_of("railway", ansi_bytes(u"Ж/д станции"), std::move(railway)));
    // A city with fewer than 40 drawn buildings has no logo rows; it then gets no logo table,
    // pictures or layer, since the layer below depends on the pictures.
    if (logos && !logo_rows.empty()) {
        out.tables.push_back(table_of("logo", ansi_bytes(u"Логотипы"), std::move(logo_rows)));
        out.logos = {logo_picture(0xE03030), logo_picture(0x3060E0), logo_picture(0x30A030)};
    }

    project_description& p = out.project;
    p.name = ansi_bytes(m.name);
    p.start_scale = 10000;
    p.x_axis = 2;
    p.y_axis = 1;
    p.unit_k = 0.5;
    // The bounds are wider than the city so that they take in the river below and the railway
    // platforms, which reach 60 units past max_x.
    p.min_x = -kStreetSpacing;
    p.min_y = min_y;
    p.max_x = max_x + kStreetSpacing;
    p.max_y = max_y + kStreetSpacing;
    p.layers.push_back(layer(kLayerDistricts, "district", "Районы")
                           .set("SgnArea", 4)
                           .set("SgnTitle", 2)
                           .set("Label", "true")
                           .set("titlefld", "name")
                           .set("Selectable", "false")
                           .set("StartDrawTitleScale", 200000));
    p.layers.push_back(
        layer(kLayerWater, "water", "Вода").set("SgnArea", 3).set("Selectable", "false"));
    p.layers.push_back(layer(kLayerStreets, "street", "Улицы")
                           .set("SgnLine", 2)
                           .set("SgnTitle", 1)
                           .set("Label", "true")
                           .set("titlefld", "name")
                           .set("StartDrawTitleScale", 30000));
    p.layers.push_back(layer(kLayerBuildings, kBuildingsTable, "Здания")
                           .set("SgnArea", 1)
                           .set("SgnTitle", 3)
                           .set("Label", "true")
                           .set("titlefld", "name")
                           .set("StartDrawObjScale", 200000)
                           .set("StartDrawTitleScale", 6000));
    p.layers.push_back(layer(kLayerRailway, "railway", "Ж/д станции")
                           .set("SgnArea", 2)
                           .set("SgnTitle", 3)
                           .set("Label", "true")
                           .set("titlefld", "name"));
    p.layers.push_back(layer(kLayerStops, "stop", "Остановки")
                           .set("SgnPoint", 1)
                           .set("SgnTitle", 3)
                           .set("Label", "true")
                           .set("titlefld", "name")
                           .set("StartDrawObjScale", 60000)
                           .set("StartDrawTitleScale", 5000));
    if (!out.logos.empty()) {
        project_layer l = layer(kLayerLogos, "logo", "Логотипы");
        l.element = "logolayer";
        l.set("StartDrawObjScale", 5000);
        p.layers.push_back(l);
    }
    // Converts the layer names in one pass, so it has to come after the last layer is added and
    // run once.
    for (auto& l : p.layers)
        for (auto& [name, value] : l.attributes)
            if (name == "Name") value = ansi_bytes(u16(value));
    p.tables.push_back({kBuildingsTable, "name", {{"name", true, ""}}});
    out.graphlib = default_graphlib();
    return out;
}

}  // namespace citywriter
