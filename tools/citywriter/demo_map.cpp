// The map of the demo city: the tables, the project with its layers, scale
// ranges and symbol scaling, and the style library.
//
// Drawing order, bottom first: the town's and settlements' areas, blocks, territories
// (parks, forests, squares, industry), water, street casings, street fills,
// the railway and its platforms, buildings, district boundaries, route
// lines (shown when selected), stops, labels, logos.
//
// Scales: street widths follow their class and grow when zoomed in (symbol
// scaling with a reference scale at which the pen has its real width:
// negative for main roads, which never get thinner than their nominal
// width, positive for minor streets, which thin out to their true width
// when zoomed out).  Street names are text parts placed along the middle of
// each street, once per street and scale band: main streets at whole-town
// and district scales, every street at street scales, where the names grow
// as the map is zoomed in.
#include <algorithm>
#include <cmath>
#include <map>

#include "tools/citywriter/default_styles.h"
#include "tools/citywriter/demo_parts.h"

namespace citywriter {

// A point is skipped when it converts to the same map point as the one before it, so the part
// never holds two equal neighbours. A line whose points all coincide ends up with one point, and
// an empty line gives a part with none.
shape line_shape(int32_t layer, const polyline& l) {
    shape g;
    g.layer = layer;
    shape_part p;
    p.kind = 1;
    for (vec2 q : l) {
        map_point m = demo_map_point(q);
        if (p.points.empty() || !(p.points.back() == m)) p.points.push_back(m);
    }
    g.parts.push_back(std::move(p));
    return g;
}

// Builds a ring that closes implicitly: besides repeated neighbours, closing points equal to the
// first one are removed, so callers may pass a polygon with or without its closing point. The loop
// stops at one point, so a ring collapsed to a single spot keeps that point.
shape_part ring_part_of(const polygon& ring, int32_t height) {
    shape_part p;
    p.kind = 2;
    // The orientation comes from the sign of the area in metres, before any points are dropped,
    // and the points keep the order they were given in. A ring of zero area counts as 1.
    p.orientation = signed_area(ring) >= 0 ? 1 : -1;
    for (vec2 q : ring) {
        map_point m = demo_map_point(q);
        if (p.points.empty() || !(p.points.back() == m)) p.points.push_back(m);
    }
    while (p.points.size() > 1 && p.points.back() == p.points.front()) p.points.pop_back();
    p.height = height;
    return p;
}

shape area_shape(int32_t layer, const polygon& ring, int32_t height) {
    shape g;
    g.layer = layer;
    g.parts.push_back(ring_part_of(ring, height));
    return g;
}

// The attributes of a text part are laid out as two placement numbers, the text in ANSI bytes and
// a closing zero. Callers that want another placement overwrite attributes[0] afterwards, as the
// station names in demo_map do, so the placement must stay in front.
shape_part text_part(const polyline& line, const std::u16string& text) {
    shape_part p;
    p.kind = 3;
    for (vec2 q : line) {
        map_point m = demo_map_point(q);
        if (p.points.empty() || !(p.points.back() == m)) p.points.push_back(m);
    }
    p.attributes = {0, 0};  // placement type 0: along the line
    std::string t = ansi_bytes(text);
    p.attributes.insert(p.attributes.end(), t.begin(), t.end());
    p.attributes.push_back(0);
    return p;
}

namespace {

using namespace city_style;

constexpr int32_t kFloorHeight = 300;  // 3 m, in map units

// Sub-layer ids.
namespace sub {
// Rows and project layers both compute ids as a first value plus an enum value, so the ranges must
// not meet. Seven road kinds take casings 51 to 57 and fills 61 to 67, and thirteen building kinds
// take 71 to 83. An eighth road kind would get casing 58, which is the bridges' id.
enum : int32_t {
    kBlockFirst = 21,  // by street pattern
    kTownArea = 41,
    kVillageArea,
    kPark = 31,
    kForest,
    kCemetery,
    kGarden,
    kSquare,
    kMarket,
    kStadium,
    kIndustry,
    kCasingFirst = 51,  // by road_kind: highway, avenue, main, street, lane, square, driveway
    kCasingBridge = 58,
    kFillFirst = 61,
    kBuildingFirst = 71,  // by building_kind
    kLabelTown = 91,
    kLabelDistrict,
    kLabelStreet,
    kLabelStreetCloser,
    kLabelWater,
    kLabelWaterCloser,
    kLabelStation,
    kLabelStationCloser,
};
}  // namespace sub

// Scale bands of the labels: [end, start) scale denominators.
struct band {
    int32_t layer;
    // Scale denominators, so start is the larger number and the band covers the scales from there
    // down to end; an end of 0 means no lower limit. The same limits are passed to band_layer at
    // the end of demo_map, and the two places have to be changed together.
    int32_t start, end;
    double cell;  // the font's cell height in metres where the band places its labels
    bool bold;
};
// The map length of a font cell: the height (tenths of a millimetre) times
// the symbol factor at a scale s, as pixels at 96 dpi, times the metres per
// pixel at s, comes to height / 10000 * s * factor metres.
constexpr double cell_at(int height, double scale) {
    // For example, a height of 40 at scale 8000 gives 40 / 10000 * 8000 = 32 metres on the ground.
    return height / 10000.0 * scale;
}
// The bands adjoin without overlapping: 45000, 14000, 4200, 1500, 0. A street can therefore have
// one label in each band and still show only one name at a time. The scale given to cell_at is one
// chosen inside the band, and the label is measured for that scale only.
const band kBands[] = {
    {sub::kLabelTown, 45000, 14000, cell_at(kMainStreetTownHeight, 22000), true},
    {sub::kLabelDistrict, 14000, 4200, cell_at(kMainStreetDistrictHeight, 8000), true},
    // Growing names: the factor is 3200 / s, so the cell is the same at every scale below 3200.
    {sub::kLabelStreet, 4200, 1500, cell_at(kStreetCloseHeight, 3200), false},
    {sub::kLabelStreetCloser, 1500, 0, cell_at(kStreetCloserHeight, 1000), false},
};

// The width of a text in its font's cell heights (Arial and its stand-in,
// about 0.5 em a letter; an em is 0.9 of the cell).
double text_cells(const std::u16string& t, bool bold) {
    // The result is in cells, and callers multiply it by the cell height in metres. "Мира" gives
    // 0.72 for the capital and 3 * 0.52 for the rest, 2.28 em, then 2.28 * 0.9 = 2.05 cells, or
    // about 2.2 when bold.
    double w = 0;
    for (char16_t ch : t) {
        if (ch == u' ')
            w += 0.28;
        else if (ch == u'ш' || ch == u'щ' || ch == u'ж' || ch == u'м' || ch == u'ю' || ch == u'ы' ||
                 (ch >= u'А' && ch <= u'Я'))
            w += 0.72;
        else if (ch == u'-' || ch == u'.' || ch == u'«' || ch == u'»')
            w += 0.33;
        else
            w += 0.52;
    }
    return w * 0.9 * (bold ? 1.07 : 1.0);
}

// A label along the middle of a line, read left to right (bottom to top
// when the line runs up the screen), its baseline moved so that the
// letters sit centred on the line.  Empty when the line is too short.
polyline label_line(const polyline& line, double text_length, double cell, bool closed,
                    double at = 0.5) {
    double len = polyline_length(line);
    // An open line needs a tenth more than the text plus 10 metres: a 100 m text needs 120 m of
    // line. The 10 metres also guarantee that the lower bound of the clamp below does not exceed
    // the upper one, which std::clamp requires.
    if (len < text_length * (closed ? 1.0 : 1.1) + 10) return {};
    // The wanted middle is moved just far enough to keep the whole text on the line with 5 metres
    // to spare at both ends. With a 100 m text on a 130 m line and at = 0.3, the middle moves from
    // 39 to 55.
    double mid = std::clamp(len * at, text_length / 2 + 5, len - text_length / 2 - 5);
    // A loop ignores the parameter at: its label goes to the top, where the line runs roughly
    // level. If the northernmost vertex lies near the point where the loop starts and ends, the
    // clamp below shifts the label along to one side, because sub_line is asked for a single
    // stretch and not for one across that seam.
    if (closed) {
        // The northernmost point of a loop.
        double best = -1e300, s = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // s is the distance along the line to vertex i, the same measure as mid, so it has to
            // be advanced before the vertex is compared.
            if (i > 0) s += length(line[i] - line[i - 1]);
            if (line[i].y > best) best = line[i].y, mid = s;
        }
        mid = std::clamp(mid, text_length / 2 + 1, len - text_length / 2 - 1);
    }
    double a = mid - text_length / 2, b = mid + text_length / 2;
    vec2 pa = point_at(line, a), pb = point_at(line, b);
    vec2 d = pb - pa;
    double dl = length(d);
    // The direction is judged by the chord between the ends of the text. Within 0.15 of the
    // chord's length, about 9 degrees from vertical, the text must run upwards; otherwise it must
    // run to the right. A chord of (10, -99) counts as vertical and runs down, so it is turned
    // round.
    bool reverse = d.x < -0.15 * dl || (std::fabs(d.x) <= 0.15 * dl && d.y < 0);
    polyline path;
    if (!reverse) {
        // The text starts at the first point of the path, so spare line is added only behind its
        // end: half a text length, as far as the street reaches. A text drawn somewhat longer than
        // estimated then still has line to follow.
        path = sub_line(line, a, std::min(len, b + text_length * 0.5));
    } else {
        // Here the text will start at b after the reversal, so the spare half length goes before
        // a, which becomes the far end.
        path = sub_line(line, std::max(0.0, a - text_length * 0.5), b);
        std::reverse(path.begin(), path.end());
    }
    // Bends smaller than a twentieth of the cell are smoothed away, so that letters do not tilt at
    // every small kink of the street.
    path = simplified(path, cell * 0.05);
    // The offset must come after the reversal, because its side depends on the direction of the
    // path. Taken earlier, it would push reversed names to the wrong side of the street.
    return offset_line(path, -0.32 * cell);
}

bool main_road(road_kind k) {
    return k == road_kind::avenue || k == road_kind::highway || k == road_kind::main ||
           k == road_kind::square;
}

// Collects one table row by row. The vectors oids, shapes, texts and ints run in parallel, one
// entry per row, and should grow only through add. Inside texts and ints, the position of a value
// is the position of its field in text_fields or int_fields.
struct rows {
    using fields = std::vector<std::pair<std::string, std::string>>;  // name, caption
    rows(std::string table, std::string table_caption, fields texts_ = {}, fields integers = {})
        : name(std::move(table)),
          caption(std::move(table_caption)),
          text_fields(std::move(texts_)),
          int_fields(std::move(integers)) {}

    std::string name, caption;
    fields text_fields;
    fields int_fields;
    std::vector<int32_t> oids;
    std::vector<std::optional<shape>> shapes;
    std::vector<std::vector<std::string>> texts;
    std::vector<std::vector<std::optional<int32_t>>> ints;

    void add(uint32_t oid, shape g, std::vector<std::u16string> t = {},
             std::vector<std::optional<int32_t>> i = {}) {
        oids.push_back(int32_t(oid));
        shapes.push_back(std::move(g));
        std::vector<std::string> a;
        for (auto& x : t) a.push_back(ansi_bytes(x));
        // Both lists are brought to the number of declared fields: missing texts become empty,
        // missing integers become null and surplus values are dropped. Without this, table() would
        // index past the end of a short row.
        a.resize(text_fields.size());
        i.resize(int_fields.size());
        texts.push_back(std::move(a));
        ints.push_back(std::move(i));
    }

    // Turns the rows into columns: the object id first, then SHAPE, the text fields and the
    // integer fields, in the order they were declared. The rows are copied, so a row added after
    // this call is not in the table already returned.
    map_table table() const {
        std::vector<std::size_t> order(oids.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Rows come out in ascending id order whatever order they were added in. Only the index
        // list is sorted, and every column is then read through it, which keeps ids, shapes and
        // values of a row together. Ids should be unique, as std::sort promises no order among
        // equal ones.
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return oids[a] < oids[b]; });
        map_table t;
        t.name = name;
        t.caption = ansi_bytes(u16(caption));
        std::vector<std::optional<int32_t>> o;
        std::vector<std::optional<shape>> g;
        for (std::size_t i : order) o.push_back(oids[i]), g.push_back(shapes[i]);
        t.fields.push_back(map_field::oid_field(std::move(o)));
        t.fields.push_back(map_field::shape_field("SHAPE", std::move(g)));
        for (std::size_t f = 0; f < text_fields.size(); ++f) {
            std::vector<std::string> v;
            for (std::size_t i : order) v.push_back(texts[i][f]);
            map_field fld = map_field::text_field(text_fields[f].first, std::move(v), "CharString");
            fld.entry.alias = ansi_bytes(u16(text_fields[f].second));
            t.fields.push_back(std::move(fld));
        }
        for (std::size_t f = 0; f < int_fields.size(); ++f) {
            std::vector<std::optional<int32_t>> v;
            for (std::size_t i : order) v.push_back(ints[i][f]);
            map_field fld = map_field::integer_field(int_fields[f].first, std::move(v));
            fld.entry.alias = ansi_bytes(u16(int_fields[f].second));
            t.fields.push_back(std::move(fld));
        }
        return t;
    }
};

project_layer layer(int32_t id, const std::string& name) {
    project_layer l;
    l.set("ID", id).set("Name", ansi_bytes(u16(name)));
    return l;
}

project_layer scaled(project_layer l, int32_t reference) {
    return l.set("ScaleSign", "true").set("StartScale", reference);
}

// These words are written into the "kind" column of the street table. The caller converts them
// with u16, and add then turns them into ANSI bytes.
const char* kind_word(road_kind k) {
    switch (k) {
        case road_kind::highway:
            return "шоссе";
        case road_kind::avenue:
            return "магистраль";
        case road_kind::main:
            return "главная улица";
        case road_kind::street:
            return "улица";
        case road_kind::lane:
            return "переулок";
        case road_kind::square:
            return "площадь";
        case road_kind::driveway:
            return "проезд";
    }
    return "";
}

}  // namespace

// Fills the tables first and then describes the layers that draw them; the two halves are tied
// together by the ids in sub and demo_layer. The pieces, bay points, route lines, building ids and
// logos in c must be complete beforehand. Fresh ids are taken from the model along the way, so
// moving an add call can change the ids of the rows after it.
city_map demo_map(demo_city& c) {
    const town_plan& plan = c.plan;
    city_model& m = c.model;
    city_map out;

    rows districts{
        demo_table::kDistricts, "Районы", {{"name", "Район"}, {"post", "Почтовый индекс"}}};
    // Plan and model districts are matched by index. A district made of several rings stays one
    // row, whose shape has one part per ring.
    for (std::size_t d = 0; d < plan.districts.size(); ++d) {
        shape g;
        for (const polygon& r : plan.districts[d].rings) g.parts.push_back(ring_part_of(r));
        g.layer = demo_layer::kDistricts;
        districts.add(m.districts[d].map_oid, g,
                      {plan.districts[d].name, plan.districts[d].postcode});
    }

    // The town's area (all its districts) and the settlements' under the rest.
    rows settlements{
        demo_table::kSettlements, "Населённые пункты", {{"name", "Название"}, {"kind", "Тип"}}};
    {
        shape town;
        town.layer = sub::kTownArea;
        for (const plan_district& d : plan.districts)
            for (const polygon& r : d.rings) town.parts.push_back(ring_part_of(r));
        settlements.add(m.new_oid(), town, {u"", u"город"});
    }
    rows territory{demo_table::kTerritory, "Территории", {{"name", "Название"}}};
    rows water{demo_table::kWater, "Водоёмы", {{"name", "Название"}}};
    rows blocks{demo_table::kBlocks, "Кварталы", {}};
    // Every area goes to the table of its kind, and the layer id stored in its shape decides which
    // sub-layer draws it. A new area kind has to be given a case here or an entry in the map of
    // the default branch.
    for (const plan_area& a : plan.areas) {
        switch (a.kind) {
            case area_kind::water:
                water.add(m.new_oid(), area_shape(demo_layer::kWater, a.ring), {a.name});
                break;
            case area_kind::settlement: {
                std::u16string kind;
                // The area carries only a name, so the settlement's type is looked up by it. With
                // equal names the last one wins, and with no match the type stays empty.
                for (const plan_settlement& s : plan.settlements)
                    if (s.name == a.name) kind = s.kind;
                settlements.add(m.new_oid(), area_shape(sub::kVillageArea, a.ring), {a.name, kind});
                break;
            }
            case area_kind::platform:
                break;  // written with the railway stations
            case area_kind::block_old:
            case area_kind::block_flats:
            case area_kind::block_houses:
            case area_kind::block_industry:
                // Relies on the block kinds standing next to each other in area_kind, in the same
                // order as the names and block styles of the blocks layer below: block_old gives
                // 21 and block_industry, three places on, gives 24.
                blocks.add(m.new_oid(), area_shape(sub::kBlockFirst + int32_t(a.kind) -
                                                       int32_t(area_kind::block_old),
                                                   a.ring));
                break;
            default: {
                // The map has the same name as the namespace, but lookup before :: passes over
                // variables, so sub::kPark in the initialiser still finds the enum.
                static const std::map<area_kind, int32_t> sub = {
                    {area_kind::park, sub::kPark},         {area_kind::forest, sub::kForest},
                    {area_kind::cemetery, sub::kCemetery}, {area_kind::garden, sub::kGarden},
                    {area_kind::square, sub::kSquare},     {area_kind::market, sub::kMarket},
                    {area_kind::stadium, sub::kStadium},   {area_kind::industry, sub::kIndustry},
                };
                // at() throws std::out_of_range for a kind without an entry, so a forgotten area
                // kind stops the writer and does not end up on a wrong layer.
                territory.add(m.new_oid(), area_shape(sub.at(a.kind), a.ring), {a.name});
            }
        }
    }

    // Streets: pieces in the street table and again, with casing classes,
    // in the casing table.
    rows streets{demo_table::kStreets,
                 "Улицы",
                 {{"name", "Улица"}, {"kind", "Класс"}},
                 {{"district", "Район"}}};
    rows casings{demo_table::kCasings, "Края улиц", {}};
    // A piece is a stretch of a street between two distances along its line. It is written twice:
    // the fill row keeps the piece's own id, while the casing row gets a fresh one. A piece of a
    // lane, kind 4, goes to fill layer 65 and casing layer 55.
    for (const demo_street_piece& p : c.pieces) {
        const plan_street& s = plan.streets[p.street];
        polyline l = sub_line(s.line, p.from, p.to);
        int32_t k = int32_t(s.kind);
        std::optional<int32_t> district;
        // District numbers in the plan start at 1, and 0 means none, which leaves the field null.
        // What is stored is the district's map id, not its number, so that the field can refer to
        // the district table.
        if (s.district) district = int32_t(m.districts[s.district - 1].map_oid);
        streets.add(p.oid, line_shape(sub::kFillFirst + k, l), {s.name, u16(kind_word(s.kind))},
                    {district});
        // On a bridge the special casing replaces the one of the street's class, whatever that
        // class is. The fill above it keeps the class.
        casings.add(m.new_oid(),
                    line_shape(p.bridge ? sub::kCasingBridge : sub::kCasingFirst + k, l));
    }

    rows railway{demo_table::kRailway, "Железная дорога", {{"name", "Название"}}};
    railway.add(m.new_oid(), line_shape(demo_layer::kRailway, plan.railway),
                {c.description.railway.name});
    rows stations{demo_table::kRailwayStations, "Железнодорожные станции", {{"name", "Станция"}}};
    for (std::size_t j = 0; j < plan.stations.size(); ++j)
        stations.add(m.jdstans[j].map_oid,
                     area_shape(demo_layer::kRailwayStations, plan.stations[j].platform),
                     {plan.stations[j].name});

    rows buildings{
        demo_table::kBuildings,
        "Здания",
        {{"name", "Номер"}, {"street", "Улица"}, {"purpose", "Назначение"}, {"title", "Название"}},
        {{"floors", "Этажность"}, {"district", "Район"}}};
    // Plan buildings, model buildings and building_oid run in parallel, with one index for all
    // three. The ring is extruded by the number of floors, so five floors give a height of 1500
    // units.
    for (uint32_t b = 0; b < plan.buildings.size(); ++b) {
        const plan_building& pb = plan.buildings[b];
        std::u16string number, street;
        // Only the first address is written on the map, even for a building that has several. One
        // without an address gets an empty number and street.
        if (!pb.addresses.empty()) {
            number = pb.addresses[0].number;
            street = plan.streets[pb.addresses[0].street].name;
        }
        const city_model::building_row& row = m.buildings[b];
        // Purposes are numbered from 1 in the model, and 0 stands for none.
        std::u16string purpose = row.purpose ? m.bld_purposes[row.purpose - 1] : u"";
        std::optional<int32_t> district;
        if (pb.district) district = int32_t(m.districts[pb.district - 1].map_oid);
        buildings.add(
            c.building_oid[b],
            area_shape(sub::kBuildingFirst + int32_t(pb.kind), pb.ring, pb.floors * kFloorHeight),
            {number, street, purpose, pb.name}, {pb.floors, district});
    }

    // Labels.
    rows labels{demo_table::kLabels, "Надписи", {{"name", "Текст"}}};
    for (uint32_t s = 0; s < plan.streets.size(); ++s) {
        const plan_street& st = plan.streets[s];
        if (st.name.empty()) continue;
        // A line counts as a loop when its ends are less than a metre apart. More than two points
        // are required, so that a very short street is not taken for one.
        bool closed = st.line.size() > 2 && length(st.line.front() - st.line.back()) < 1;
        for (const band& b : kBands) {
            bool town_band = b.layer == sub::kLabelTown || b.layer == sub::kLabelDistrict;
            if (town_band && !main_road(st.kind)) continue;
            // Together with the test above, this leaves avenues and highways in the town band,
            // adds main streets and squares in the district band, and lets every named street into
            // the two closer bands.
            if (b.layer == sub::kLabelTown && st.kind != road_kind::avenue &&
                st.kind != road_kind::highway)
                continue;
            // Long streets run out from the centre: at district scale their
            // names sit nearer the centre, where the map is usually looked at.
            double at =
                b.layer == sub::kLabelDistrict && polyline_length(st.line) > 1500 ? 0.3 : 0.5;
            // The length is measured anew for each band, because a cell covers fewer metres at
            // closer scales. A short street may thus have no name in one band and still get one in
            // the next.
            polyline l =
                label_line(st.line, text_cells(st.name, b.bold) * b.cell, b.cell, closed, at);
            if (l.size() < 2) continue;
            shape g;
            g.layer = b.layer;
            g.parts.push_back(text_part(l, st.name));
            labels.add(m.new_oid(), g, {st.name});
        }
    }
    // Repeats a name along the water. The first one starts at half the interval: with an interval
    // of 1600, a river 4000 metres long gets names at 800 and 2400, and the place at 4000 is
    // refused since the text would run past the end.
    auto water_labels = [&](const polyline& line, const std::u16string& text, int32_t layer,
                            double cell, double every) {
        double len = polyline_length(line);
        double tl = text_cells(text, false) * cell;
        for (double at = every / 2; at + tl < len; at += every) {
            vec2 p = point_at(line, at);
            if (length(p) > 3200) continue;  // in and near the town only
            // The stretch reaches one text length beyond the name on both sides. label_line
            // centres the text in it and can turn it round without leaving the neighbourhood of
            // at; near the ends of the water the stretch is shorter and the name shifts
            // accordingly.
            polyline piece = sub_line(line, std::max(0.0, at - tl), std::min(len, at + 2 * tl));
            polyline l = label_line(piece, tl, cell, false);
            if (l.size() < 2) continue;
            shape g;
            g.layer = layer;
            g.parts.push_back(text_part(l, text));
            labels.add(m.new_oid(), g, {text});
        }
    };
    water_labels(plan.river, plan.river_label, sub::kLabelWater, cell_at(kWaterNameHeight, 12000),
                 1600);
    water_labels(plan.river, plan.river_label, sub::kLabelWaterCloser,
                 cell_at(kWaterNameCloseHeight, 2500), 700);
    for (std::size_t k = 0; k < plan.streams.size(); ++k)
        water_labels(plan.streams[k].first, plan.stream_labels[k], sub::kLabelWaterCloser,
                     cell_at(kWaterNameCloseHeight, 2500), 900);

    // Station names beside the railway, not across it: starting a little
    // east of the line (the text runs east, below its point), farther off
    // where the railway is drawn at a fixed width in pixels and so is wider
    // on the ground.
    for (const plan_station& ps : plan.stations) {
        if (ps.name.empty() || ps.platform.empty() || plan.railway.size() < 2) continue;
        // Within this loop c is the middle of the platform and hides the city parameter of the
        // same name.
        vec2 c = centroid(ps.platform);
        double arc = 0;
        // Called for arc alone, the distance along the railway to the point nearest the platform's
        // middle. The returned distance is not needed.
        distance_to_line(c, plan.railway, &arc);
        vec2 on_line = point_at(plan.railway, arc);
        box b = bounds(ps.platform);
        // The platform may lie on either side of the track, so the name starts east of whichever
        // reaches farther east, the platform's edge or the line.
        double east = std::max(b.x1, on_line.x);
        for (auto [layer, gap] : {std::pair<int32_t, double>{sub::kLabelStation, 45},
                                  std::pair<int32_t, double>{sub::kLabelStationCloser, 15}}) {
            shape g;
            g.layer = layer;
            shape_part p = text_part({vec2{east + gap, c.y}}, ps.name);
            p.attributes[0] = 10;  // placement type 10: starting at the point
            g.parts.push_back(p);
            labels.add(m.new_oid(), g, {ps.name});
        }
    }

    // Public transport.
    rows stops{demo_table::kStops, "Остановки", {{"name", "Остановка"}, {"label", "Надпись"}}};
    rows route_lines{demo_table::kRouteLines, "Участки маршрутов", {{"name", "Маршруты"}}};
    // Each bay of a stop becomes a point of its own, with the bay's id as the row id. A bay
    // without a recorded point is placed at the position of the whole stop.
    for (const auto& st : m.stations)
        for (std::size_t k = 0; k < st.bays.size(); ++k) {
            shape g;
            g.layer = demo_layer::kStops;
            shape_part p;
            p.kind = 0;
            auto at = c.bay_points.find(st.bays[k]);
            p.points = {at != c.bay_points.end() ? at->second : map_point{st.x, st.y}};
            g.parts.push_back(p);
            // The name is written on the map beside the first bay only.
            stops.add(st.bays[k], g, {st.name, k == 0 ? st.name : u""});
        }
    for (const demo_map_object& r : c.route_lines) route_lines.add(r.oid, r.geometry, {r.name});

    // All rows have to be added by now, as table() takes a copy.
    out.tables.push_back(districts.table());
    out.tables.push_back(blocks.table());
    out.tables.push_back(settlements.table());
    out.tables.push_back(territory.table());
    out.tables.push_back(water.table());
    out.tables.push_back(casings.table());
    out.tables.push_back(streets.table());
    out.tables.push_back(railway.table());
    out.tables.push_back(stations.table());
    out.tables.push_back(buildings.table());
    out.tables.push_back(route_lines.table());
    out.tables.push_back(stops.table());
    out.tables.push_back(labels.table());
    // The logo table exists only when there are logos. The matching layer further down is guarded
    // by the same condition, and the two must stay alike, or a layer would name a table that is
    // not in the map. The rubric logos are paired in the same way.
    if (!c.logo_rows.empty()) {
        rows logos{demo_table::kLogos, "Логотипы", {{"name", "Организация"}}};
        for (const auto& r : c.logo_rows) logos.add(r.oid, r.geometry, {r.name});
        out.tables.push_back(logos.table());
        out.logos = c.logo_pictures;
        out.logo_table = demo_table::kLogos;
    }
    if (!c.rubric_logo_rows.empty()) {
        rows logos{demo_table::kRubricLogos, "Логотипы рубрик", {{"name", "Организация"}}};
        for (const auto& r : c.rubric_logo_rows) logos.add(r.oid, r.geometry, {r.name});
        out.tables.push_back(logos.table());
        out.files.emplace_back(std::string(demo_table::kRubricLogos) + "_LOGO",
                               logo_file(c.rubric_logo_pictures));
    }

    // The project.
    project_description& p = out.project;
    p.name = ansi_bytes(m.name);
    p.start_scale = 10000;
    p.x_axis = 2;
    p.y_axis = 1;
    // One map unit is a centimetre, which agrees with kFloorHeight: 300 units are 3 metres.
    p.unit_k = 0.01;
    map_point lo = demo_map_point({plan.extent.x0, plan.extent.y0});
    map_point hi = demo_map_point({plan.extent.x1, plan.extent.y1});
    p.min_x = lo.x, p.min_y = lo.y, p.max_x = hi.x, p.max_y = hi.y;
    auto table_layer = [](int32_t id, const char* table, const std::string& name) {
        return layer(id, name).set("table", table);
    };
    {
        project_layer t =
            table_layer(demo_layer::kSettlements, demo_table::kSettlements, "Населённые пункты")
                .set("Selectable", "false")
                .set("titlefld", "name");
        // The order in which layers are appended from here on is the drawing order, so inserting
        // one also decides what it covers and what covers it.
        t.children.push_back(
            layer(sub::kTownArea, "Город").set("SgnArea", city_style::kDistrictFill));
        t.children.push_back(layer(sub::kVillageArea, "Сёла и деревни")
                                 .set("SgnArea", kSettlementFill)
                                 .set("Label", "true")
                                 .set("SgnTitle", kSettlementName)
                                 .set("StartDrawTitleScale", 250000)
                                 .set("EndDrawTitleScale", 5000));
        p.layers.push_back(t);
    }
    {
        project_layer b = table_layer(demo_layer::kBlocks, demo_table::kBlocks, "Кварталы")
                              .set("Selectable", "false");
        const char* names[] = {"Старая застройка", "Микрорайоны", "Частный сектор",
                               "Промышленность"};
        for (int k = 0; k < 4; ++k)
            b.children.push_back(
                layer(sub::kBlockFirst + k, names[k]).set("SgnArea", city_style::kBlockFirst + k));
        p.layers.push_back(b);
    }
    {
        project_layer t = table_layer(demo_layer::kTerritory, demo_table::kTerritory, "Территории");
        t.set("titlefld", "name");
        struct kind_layer {
            int32_t id, brush;
            const char* name;
            bool label;
        };
        for (const kind_layer& s :
             {kind_layer{sub::kPark, city_style::kPark, "Парки", true},
              kind_layer{sub::kForest, city_style::kForest, "Леса", false},
              kind_layer{sub::kCemetery, city_style::kCemetery, "Кладбища", true},
              kind_layer{sub::kGarden, city_style::kGarden, "Сады", true},
              kind_layer{sub::kSquare, city_style::kSquare, "Площади", false},
              kind_layer{sub::kMarket, city_style::kMarket, "Рынки", true},
              kind_layer{sub::kStadium, city_style::kStadium, "Стадионы", true},
              kind_layer{sub::kIndustry, city_style::kIndustry, "Промзоны", false}}) {
            project_layer l = layer(s.id, s.name).set("SgnArea", s.brush);
            if (s.label)
                l.set("Label", "true").set("SgnTitle", kParkName).set("StartDrawTitleScale", 9000);
            t.children.push_back(l);
        }
        p.layers.push_back(t);
    }
    p.layers.push_back(table_layer(demo_layer::kWater, demo_table::kWater, "Вода")
                           .set("SgnArea", city_style::kWater));
    // Street widths: [casing pen, fill pen, real widths of both in metres,
    // the pens' nominal widths]; the reference scale r makes the pen as
    // wide as the street: width (tenths of a millimetre) / 10000 * r metres.
    struct road_style {
        // One row describes both pens of a street class. The casing is wider on the ground than
        // the fill, and the difference shows as the street's edges: 24 against 21 metres leaves
        // 1.5 metres on each side of an avenue.
        road_kind kind;
        int32_t casing, fill;
        double casing_m, fill_m;
        int casing_w, fill_w;
        bool grows_only;
        int32_t hide_above;  // scale from which it is not drawn
        const char* name;
    };
    const road_style roads[] = {
        {road_kind::highway, kCasingHighway, kFillHighway, 11, 8, 15, 9, true, 0, "Шоссе"},
        {road_kind::avenue, kCasingAvenue, kFillAvenue, 24, 21, 18, 12, true, 0, "Магистрали"},
        {road_kind::main, kCasingMain, kFillMain, 17, 14, 15, 10, true, 0, "Главные улицы"},
        {road_kind::street, kCasingStreet, kFillStreet, 12, 9.5, 12, 7, false, 60000, "Улицы"},
        {road_kind::lane, kCasingLane, kFillLane, 8, 6, 10, 5, false, 40000, "Переулки"},
        {road_kind::square, kCasingSquare, kFillSquare, 12, 9.5, 12, 7, false, 60000, "Площади"},
        {road_kind::driveway, kCasingLane, kFillLane, 6, 4.5, 10, 5, false, 20000, "Проезды"},
    };
    // Solves width / 10000 * r = metres for r and puts the growing rule into its sign. An avenue's
    // fill, 21 metres with a pen of 12, gives 17500 and is stored as -17500; a lane's, 6 metres
    // with a pen of 5, stays at 12000.
    auto reference = [](double metres, int width, bool grows_only) {
        int32_t r = int32_t(std::lround(metres * 10000 / width));
        return grows_only ? -r : r;
    };
    project_layer casing_layer =
        table_layer(demo_layer::kCasings, demo_table::kCasings, "Края улиц")
            .set("Selectable", "false");
    project_layer street_layer = table_layer(demo_layer::kStreets, demo_table::kStreets, "Улицы");
    for (const road_style& r : roads) {
        int32_t k = int32_t(r.kind);
        project_layer cl = scaled(layer(sub::kCasingFirst + k, std::string(r.name) + ": края"),
                                  reference(r.casing_m, r.casing_w, r.grows_only))
                               .set("SgnLine", r.casing)
                               .set("Selectable", "false");
        project_layer fl =
            scaled(layer(sub::kFillFirst + k, r.name), reference(r.fill_m, r.fill_w, r.grows_only))
                .set("SgnLine", r.fill);
        // Casing and fill have to vanish at the same scale, otherwise a class would be left with
        // bare edges or with none. A limit of 0 leaves the class drawn at every scale.
        if (r.hide_above)
            cl.set("StartDrawObjScale", r.hide_above), fl.set("StartDrawObjScale", r.hide_above);
        casing_layer.children.push_back(cl);
        street_layer.children.push_back(fl);
    }
    casing_layer.children.push_back(
        scaled(layer(sub::kCasingBridge, "Мосты"), reference(30, 20, true))
            .set("SgnLine", city_style::kCasingBridge)
            .set("Selectable", "false"));
    // All casings lie below all fills. Where two streets meet, the fill of one covers the edge of
    // the other, and the crossing looks open.
    p.layers.push_back(casing_layer);
    p.layers.push_back(street_layer);
    p.layers.push_back(
        scaled(table_layer(demo_layer::kRailway, demo_table::kRailway, "Железная дорога"), -12000)
            .set("SgnLine", city_style::kRailway));
    // The stations' names are labels of their own (beside the railway).
    p.layers.push_back(
        table_layer(demo_layer::kRailwayStations, demo_table::kRailwayStations, "Станции")
            .set("SgnArea", kPlatform));
    {
        project_layer b = table_layer(demo_layer::kBuildings, demo_table::kBuildings, "Здания")
                              .set("titlefld", "name");
        // The loop takes sports as the last building kind. A kind added after it would get rows in
        // the table but no layer here, so the bound has to move with the enum.
        for (int k = 0; k <= int(building_kind::sports); ++k) {
            project_layer l =
                scaled(layer(sub::kBuildingFirst + k, "Здания " + std::to_string(k)), -2000)
                    .set("SgnArea", city_style::kBuildingFirst + k)
                    .set("SgnTitle", kHouseNumber)
                    .set("StartDrawObjScale", k == int(building_kind::shed)    ? 9000
                                              : k == int(building_kind::house) ? 11000
                                                                               : 80000);
            // Sheds are drawn without a number. The other kinds show the "name" field, which holds
            // the house number, from scale 3500 on.
            if (k != int(building_kind::shed))
                l.set("Label", "true").set("StartDrawTitleScale", 3500);
            b.children.push_back(l);
        }
        p.layers.push_back(b);
    }
    // The districts' dashed boundaries lie over the buildings; their areas
    // are not selectable, so a click on a house identifies the house.
    p.layers.push_back(table_layer(demo_layer::kDistricts, demo_table::kDistricts, "Районы")
                           .set("Selectable", "false")
                           .set("SgnArea", kDistrictBoundaryArea)
                           .set("Label", "true")
                           .set("titlefld", "name")
                           .set("SgnTitle", kDistrictName)
                           .set("StartDrawTitleScale", 60000)
                           .set("EndDrawTitleScale", 9000));
    // The layer is off to begin with, so the map does not open with every route drawn over the
    // streets.
    p.layers.push_back(table_layer(demo_layer::kRouteLines, demo_table::kRouteLines, "Маршруты")
                           .set("SgnLine", kRouteLine)
                           .set("On", "false"));
    // The title is taken from "label" and not from "name". Only the first bay's row has that field
    // filled, so a stop with several bays is titled once, while "name" still tells which stop any
    // bay belongs to.
    p.layers.push_back(table_layer(demo_layer::kStops, demo_table::kStops, "Остановки")
                           .set("SgnPoint", kStopSymbol)
                           .set("StartDrawObjScale", 7000)
                           .set("Label", "true")
                           .set("titlefld", "label")
                           .set("SgnTitle", kStopName)
                           .set("StartDrawTitleScale", 3000));
    {
        project_layer l = table_layer(demo_layer::kLabels, demo_table::kLabels, "Надписи")
                              .set("Selectable", "false");
        auto band_layer = [&](int32_t id, const char* name, int32_t font, int32_t start,
                              int32_t end) {
            // Labels are never what a click identifies (the house under a
            // street's name is): each band is as unselectable as its table.
            project_layer b = layer(id, name).set("SgnTitle", font).set("Selectable", "false");
            // A limit of 0 sets no property at all and leaves that end of the range open. Objects
            // and titles get the same limits, since the labels are text shapes with a title font.
            if (start) b.set("StartDrawObjScale", start).set("StartDrawTitleScale", start);
            if (end) b.set("EndDrawObjScale", end).set("EndDrawTitleScale", end);
            return b;
        };
        l.children.push_back(
            band_layer(sub::kLabelTown, "Магистрали (город)", kMainStreetTown, 45000, 14000));
        l.children.push_back(band_layer(sub::kLabelDistrict, "Главные улицы (район)",
                                        kMainStreetDistrict, 14000, 4200));
        // The reference of 3200 is the scale at which kBands measures this band's cell. If one is
        // changed without the other, the names no longer fit the stretch of street reserved for
        // them.
        l.children.push_back(
            scaled(band_layer(sub::kLabelStreet, "Улицы", kStreetClose, 4200, 1500), -3200));
        l.children.push_back(
            band_layer(sub::kLabelStreetCloser, "Улицы (крупно)", kStreetCloser, 1500, 0));
        l.children.push_back(band_layer(sub::kLabelWater, "Водоёмы", kWaterName, 45000, 4200));
        l.children.push_back(
            band_layer(sub::kLabelWaterCloser, "Водоёмы (крупно)", kWaterNameClose, 4200, 0));
        l.children.push_back(
            band_layer(sub::kLabelStation, "Станции", kRailwayStationName, 25000, 6000));
        l.children.push_back(
            band_layer(sub::kLabelStationCloser, "Станции (крупно)", kRailwayStationName, 6000, 0));
        p.layers.push_back(l);
    }
    if (!c.logo_rows.empty()) {
        project_layer l = table_layer(demo_layer::kLogos, demo_table::kLogos, "Логотипы");
        l.element = "logolayer";
        l.set("StartDrawObjScale", 6000);
        p.layers.push_back(l);
    }
    if (!c.rubric_logo_rows.empty()) {
        project_layer l =
            table_layer(demo_layer::kRubricLogos, demo_table::kRubricLogos, "Логотипы рубрик");
        l.element = "logolayer";
        l.set("On", "false").set("StartDrawObjScale", 12000);
        // Each listed rubric gets a sub-layer of its own, switched off like the parent, so its
        // logos can be shown separately. The local variable sub hides the namespace only as a
        // plain name.
        for (int32_t id : c.rubric_logo_layers) {
            project_layer sub = layer(id, "Рубрика " + std::to_string(id)).set("On", "false");
            sub.element = "logolayer";
            l.children.push_back(sub);
        }
        p.layers.push_back(l);
    }
    p.tables.push_back({demo_table::kDistricts, "name", {}});
    // The "district" column holds map ids of district rows, as stored when the buildings were
    // added, so it is declared as a reference to the district table. The street table below does
    // the same.
    p.tables.push_back({demo_table::kBuildings,
                        "name",
                        {{"name", true, ""}, {"district", true, demo_table::kDistricts}}});
    p.tables.push_back(
        {demo_table::kStreets, "name", {{"district", true, demo_table::kDistricts}}});
    out.graphlib = city_graphlib();
    return out;
}

}  // namespace citywriter
