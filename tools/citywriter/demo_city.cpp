/*
 * Builds the whole demo city from a description and then turns it into a city file writer.
 * build_demo_city fills one demo_city in stages, and later stages read what earlier ones stored:
 * the plan, the object ids of buildings and street pieces, the rows that quote those ids, then
 * transport, organisations and the map. Ids all come from the model's new_oid, so the order of the
 * requests is itself data: it sets which objects lie together in a table and which are drawn on
 * top. demo_city_file changes nothing in the built city; it packs the model, directory and map
 * into named blocks.
 */
#include "tools/citywriter/demo_city.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/default_styles.h"
#include "tools/citywriter/demo_parts.h"
#include "tools/citywriter/org_sections_writer.h"
#include "tools/citywriter/utm_projection_writer.h"

namespace citywriter {

// The centre maps to (5000000, 5000000), and a point 12.5 m east of it to x 5001250. Places more
// than 50 km west or south of the centre get negative coordinates.
map_point demo_map_point(vec2 m) {
    return {kDemoCentre + int32_t(std::lround(m.x * 100)),
            kDemoCentre + int32_t(std::lround(m.y * 100))};
}

namespace {

// An order of objects by place (a Z-order of 256 m cells), so that the
// records of one block of a map table lie close together and rectangle
// queries decode few blocks.
uint64_t place_key(vec2 p) {
    // The shift by 40000 m makes cell numbers positive for places up to 40 km west or south.
    // Farther places are clamped into the border cells, so they still get a key, though a coarser
    // one.
    uint32_t x = uint32_t(std::clamp((p.x + 40000) / 256, 0.0, 65535.0));
    uint32_t y = uint32_t(std::clamp((p.y + 40000) / 256, 0.0, 65535.0));
    uint64_t k = 0;
    // Interleaves the bits from the highest down, x above y in every pair. Cell (1,0) gives 2,
    // (1,1) gives 3 and (2,0) gives 8.
    for (int b = 15; b >= 0; --b) k = (k << 2) | (((x >> b) & 1) << 1) | ((y >> b) & 1);
    return k;
}

// Returns indices into items in place order and leaves items alone. The index is the second part
// of the sort key, so objects of one cell keep their original order and the result is repeatable.
template <class T, class F>
std::vector<uint32_t> by_place(const std::vector<T>& items, F where) {
    std::vector<std::pair<uint64_t, uint32_t>> keys;
    for (uint32_t i = 0; i < items.size(); ++i) keys.emplace_back(place_key(where(items[i])), i);
    std::stable_sort(keys.begin(), keys.end());
    std::vector<uint32_t> order;
    for (auto& k : keys) order.push_back(k.second);
    return order;
}

// Finds or appends the text and returns its position counted from 1, because 0 stands for no text.
// The first text stored returns 1, and so does each later request for it. The search is linear,
// which suits short dictionaries.
uint32_t dictionary_index(std::vector<std::u16string>& dict, const std::u16string& text) {
    if (text.empty()) return 0;
    auto it = std::find(dict.begin(), dict.end(), text);
    if (it != dict.end()) return uint32_t(it - dict.begin()) + 1;
    dict.push_back(text);
    return uint32_t(dict.size());
}

// A purpose given in the plan wins; the wording by kind is only the fallback.
std::u16string purpose_of(const plan_building& b) {
    if (!b.purpose.empty()) return b.purpose;
    switch (b.kind) {
        case building_kind::house:
            return u"Частный жилой дом";
        case building_kind::shed:
            return u"Хозяйственная постройка";
        case building_kind::old:
            return b.floors >= 3 ? u"Жилой дом" : u"Жилой дом с магазином";
        case building_kind::flats:
            return u"Многоквартирный жилой дом";
        case building_kind::public_:
            return u"Административное здание";
        case building_kind::school:
            return u"Школа";
        case building_kind::kindergarten:
            return u"Детский сад";
        case building_kind::industrial:
            return u"Промышленное здание";
        case building_kind::garage:
            return u"Гаражи";
        case building_kind::church:
            return u"Храм";
        case building_kind::station:
            return u"Вокзал";
        case building_kind::hospital:
            return u"Больница";
        case building_kind::sports:
            return u"Спортивное сооружение";
    }
    // Reached only by a kind without a case above; dictionary_index turns the empty text into 0.
    return {};
}

// Cut arcs of a street: where other streets cross or meet it, and the ends
// of its bridges.  Pieces are at least 60 m long, at most 700 m.
std::vector<std::pair<double, double>> street_pieces(
    const town_plan& plan, uint32_t s, const grid_index& index,
    const std::vector<std::pair<uint32_t, uint32_t>>& segs) {
    const plan_street& st = plan.streets[s];
    const polyline& l = st.line;
    double len = polyline_length(l);
    std::vector<double> cuts;
    double arc = 0;
    for (std::size_t i = 1; i < l.size(); ++i) {
        vec2 a = l[i - 1], b = l[i];
        double seg = length(b - a);
        // The box is grown by 2 m so that a street ending just short of this segment is still
        // among the candidates.
        for (uint32_t g : std::vector<uint32_t>(index.query(bounds({a, b}).grown(2)))) {
            auto [t, j] = segs[g];
            // A street is not cut where it crosses itself.
            if (t == s) continue;
            const polyline& o = plan.streets[t].line;
            vec2 c = o[j - 1], d = o[j];
            vec2 ab = b - a, cd = d - c;
            double den = cross(ab, cd);
            // Parallel or degenerate segments have no single crossing point, and the divisions
            // below would blow up.
            if (std::fabs(den) > 1e-9) {
                // u is the position along this segment and v along the other, both as fractions.
                // From (0,0) to (100,0), crossed by (40,-10) to (40,30), u is 0.4 and v 0.25, so
                // the cut lies 40 m on. v may overshoot by 2 percent, so a side street that stops
                // slightly short still cuts this one.
                double u = cross(c - a, cd) / den, v = cross(c - a, ab) / den;
                if (u >= 0 && u <= 1 && v >= -0.02 && v <= 1.02) cuts.push_back(arc + u * seg);
            }
        }
        arc += seg;
    }
    // Cutting at bridge ends keeps a piece from being partly on a bridge, which lets on_bridge
    // judge a piece by its middle alone.
    for (auto [b0, b1] : st.bridges) cuts.push_back(b0), cuts.push_back(b1);
    std::sort(cuts.begin(), cuts.end());
    std::vector<double> kept;
    auto forced = [&](double c) {
        for (auto [b0, b1] : st.bridges)
            if (std::fabs(c - b0) < 1e-6 || std::fabs(c - b1) < 1e-6) return true;
        return false;
    };
    for (double c : cuts) {
        // Crossings within 60 m of either end are dropped. A bridge end there stays, unless it
        // lies within 1 m of the street's end.
        if (c < 60 || c > len - 60) {
            if (!forced(c) || c <= 1 || c >= len - 1) continue;
        }
        // Spacing is measured from the last cut kept, not the last one seen: of crossings at 100,
        // 130 and 170 m, those at 100 and 170 stay. Bridge ends ignore the spacing, so pieces
        // beside them can be shorter than 60 m.
        if (!kept.empty() && c - kept.back() < 60 && !forced(c)) continue;
        kept.push_back(c);
    }
    std::vector<double> edges{0};
    // Merges cuts that nearly coincide, such as one crossing found on both segments that share a
    // vertex.
    for (double c : kept)
        if (c > edges.back() + 1) edges.push_back(c);
    // The last edge must be exactly the street's length. A street of 1 m or less ends up with a
    // single edge and so yields no piece.
    if (len > edges.back() + 1)
        edges.push_back(len);
    else
        edges.back() = len;
    std::vector<std::pair<double, double>> pieces;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        double a = edges[i - 1], b = edges[i];
        // Long stretches are divided evenly rather than cut at 700 m: 1500 m gives three pieces of
        // 500 m.
        int n = std::max(1, int(std::ceil((b - a) / 700)));
        for (int k = 0; k < n; ++k)
            pieces.emplace_back(a + (b - a) * k / n, a + (b - a) * (k + 1) / n);
    }
    return pieces;
}

bool on_bridge(const plan_street& s, double a, double b) {
    double m = (a + b) / 2;
    for (auto [b0, b1] : s.bridges)
        if (m > b0 && m < b1) return true;
    return false;
}

}  // namespace

demo_city build_demo_city(const std::string& path) {
    demo_city c;
    c.description = demo_description_of(read_description(path));
    c.plan = plan_town(c.description);
    const town_plan& plan = c.plan;
    city_model& m = c.model;
    m.name = c.description.town.name;
    // The plan's city 0 is the town itself; settlement numbers start at 1, so city k is entry k -
    // 1 here.
    for (const plan_settlement& s : plan.settlements) m.cities.push_back(s.name);

    // Districts and railway stations first: small dictionaries.
    for (const plan_district& d : plan.districts) m.districts.push_back({d.name, m.new_oid()});
    for (const plan_station& s : plan.stations) m.jdstans.push_back({s.name, m.new_oid()});

    // Buildings, by place.
    c.building_oid.assign(plan.buildings.size(), 0);
    // Ids are handed out in place order but stored by plan index, so later stages can look a
    // building up directly.
    for (uint32_t b :
         by_place(plan.buildings, [](const plan_building& x) { return centroid(x.ring); }))
        c.building_oid[b] = m.new_oid();

    // Streets: one row per named street, its map objects the pieces
    // between crossings.
    c.street_row.assign(plan.streets.size(), 0);
    for (uint32_t s = 0; s < plan.streets.size(); ++s) {
        // An unnamed street keeps row 0. It still gets map pieces below, but no street row and no
        // addresses.
        if (plan.streets[s].name.empty()) continue;
        city_model::street_row row;
        row.city = plan.streets[s].city;
        row.name = plan.streets[s].name;
        m.streets.push_back(row);
        c.street_row[s] = uint32_t(m.streets.size());
    }
    grid_index seg_index(60);
    std::vector<std::pair<uint32_t, uint32_t>> segs;
    for (uint32_t s = 0; s < plan.streets.size(); ++s)
        for (uint32_t i = 1; i < plan.streets[s].line.size(); ++i) {
            // The index id must equal the entry's position in segs, so the segment is added before
            // the push. Every street has to be indexed before the first is cut, or crossings with
            // later streets would be missed.
            seg_index.add(uint32_t(segs.size()),
                          bounds({plan.streets[s].line[i - 1], plan.streets[s].line[i]}));
            segs.emplace_back(s, i);
        }
    std::vector<demo_street_piece>& pieces = c.pieces;
    for (uint32_t s = 0; s < plan.streets.size(); ++s)
        for (auto [a, b] : street_pieces(plan, s, seg_index, segs))
            pieces.push_back({s, a, b, on_bridge(plan.streets[s], a, b), 0});
    // Minor streets get the first ids and main roads the last, so that a
    // rectangle query (which walks the table in id order) draws the fills
    // of main roads over the ends of the streets that join them.
    // The central square comes last of all: it covers the ends of the
    // avenues that leave it.
    auto rank = [&](const demo_street_piece& x) {
        road_kind k = plan.streets[x.street].kind;
        if (k == road_kind::street || k == road_kind::lane || k == road_kind::driveway) return 0;
        return k == road_kind::square ? 2 : 1;
    };
    // One pass per rank, each in place order, so ids are grouped first by rank and then by
    // neighbourhood.
    for (int r = 0; r < 3; ++r)
        for (uint32_t p : by_place(pieces, [&](const demo_street_piece& x) {
                 return point_at(plan.streets[x.street].line, (x.from + x.to) / 2);
             }))
            if (rank(pieces[p]) == r) pieces[p].oid = m.new_oid();
    for (const demo_street_piece& p : pieces)
        if (c.street_row[p.street]) m.streets[c.street_row[p.street] - 1].map_oids.push_back(p.oid);
    // Pieces were appended along the street while their ids follow place and rank, so the list is
    // not yet in id order.
    for (auto& st : m.streets) std::sort(st.map_oids.begin(), st.map_oids.end());

    // Buildings and their addresses.
    for (uint32_t b = 0; b < plan.buildings.size(); ++b) {
        const plan_building& pb = plan.buildings[b];
        city_model::building_row row;
        row.map_oid = c.building_oid[b];
        // A town building takes the postcode of its district, or none without a district; one in a
        // settlement takes the settlement's.
        std::u16string post = pb.city == 0
                                  ? (pb.district ? plan.districts[pb.district - 1].postcode : u"")
                                  : plan.settlements[pb.city - 1].postcode;
        row.post_index = post;
        row.purpose = dictionary_index(m.bld_purposes, purpose_of(pb));
        row.name = dictionary_index(m.bld_names, pb.name);
        row.elev_min = uint32_t(pb.floors);
        row.elev_add = 0;
        m.buildings.push_back(row);
    }
    {
        // The arc is needed to order addresses along a street but has no field in the row, so it
        // travels beside it until the sort.
        struct pending {
            uint32_t street_row;
            double arc;
            city_model::address_row row;
        };
        std::vector<pending> rows;
        for (uint32_t b = 0; b < plan.buildings.size(); ++b) {
            const plan_building& pb = plan.buildings[b];
            map_point at = demo_map_point(centroid(pb.ring));
            for (std::size_t k = 0; k < pb.addresses.size(); ++k) {
                const plan_address& a = pb.addresses[k];
                uint32_t sr = c.street_row[a.street];
                if (!sr) continue;
                city_model::address_row r;
                r.street = sr;
                r.building = a.number;
                // The position in the building's own address list, 0 for the first. A skipped
                // address leaves its number unused.
                r.priority = uint32_t(k);
                r.map_oid = c.building_oid[b];
                r.x = at.x, r.y = at.y;
                r.district = pb.city == 0 ? pb.district : 0;
                rows.push_back({sr, a.arc, r});
            }
        }
        // Addresses are grouped by street and run along it from its start; ties keep the order of
        // the buildings.
        std::stable_sort(rows.begin(), rows.end(), [](const pending& x, const pending& y) {
            return x.street_row < y.street_row || (x.street_row == y.street_row && x.arc < y.arc);
        });
        for (auto& p : rows) m.addresses.push_back(p.row);
    }

    // Public transport and the organisation directory.
    demo_transport(c);
    c.orgs = demo_orgs(c);

    // The map.
    c.map = demo_map(c);
    return c;
}

city_file_writer demo_city_file(const demo_city& c) {
    const town_frame& t = c.description.town;
    city_file_writer w;
    w.header.name = t.name;
    w.header.bd = t.issue;
    w.header.bvd = t.issue;
    w.header.mpd = t.issue + 100;
    w.header.arch = 2;
    w.header.cpt = t.caption;
    option_keys options;
    options.maaon = 1;
    options.mp3d = 1;
    options.aaao = 1;
    options.abtct = 7000;
    options.trchc = 5000;
    // Map units are centimetres: x = 100 * easting + ox, y = 100 * northing + oy,
    // with the town centre at kDemoCentre.
    int32_t ox = int32_t(kDemoCentre - std::llround(t.centre_utm.x * 100));
    // With a northing of 6000000 m, oy is 5000000 - 600000000 = -595000000, and 100 * northing +
    // oy gives back kDemoCentre. The range check on the description's centre keeps both offsets
    // within 32 bits.
    int32_t oy = int32_t(kDemoCentre - std::llround(t.centre_utm.y * 100));
    options.msref = option_keys::spatial_reference{utm_projection_text(utm_system{t.utm_zone}),
                                                   {100, 100, ox, oy}};
    block_directory_writer data;
    add_sections(data, geography_sections(c.model));
    add_sections(data, transport_sections(c.model));
    add_sections(data, org_sections(c.orgs, c.model));
    w.blocks.add("data", data.finish());
    w.blocks.add("opt", options.finish());
    w.blocks.add("map", c.map.database());
    // Quick data: the front splash pictures the start-up shows before the
    // file is opened in full.
    named_sections quick_sections = org_sections(c.orgs, c.model);
    block_directory_writer quick_data;
    for (auto& [name, section] : quick_sections)
        if (name == "front_splash") quick_data.add(name, section);
    // Without a front splash no quick block is set at all, rather than an empty one.
    if (!quick_data.empty()) {
        block_directory_writer quick;
        quick.add("data", quick_data.finish());
        w.quick = quick;
    }
    return w;
}

}  // namespace citywriter
