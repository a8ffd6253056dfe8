// The public transport of the demo city.  Routes run along the streets the
// description names for them; stops stand along those streets every 450 m
// or so (on highways only at the settlement they lead to), one bay for each
// direction of each street, and stops of several streets close together
// make one station with all their bays.  Routes run out and back (a ring
// of segments closing at the first station), or round the ring road for
// good; each segment ends at the bay of its direction and rides along a
// line piece shared by every route between the same two stations.  Walks
// join stations less than 350 m apart.
//
// This is the demo's own network builder; demo_transport() is the one
// place the city writer calls for it.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/citywriter/demo_parts.h"

namespace citywriter {
namespace {

struct timing {
    double speed;  // metres a second
    uint32_t dwell, delay;  // seconds at a stop; extra time on average, percent
};
timing timing_of(uint32_t type) {
    switch (type) {
        case 2:
            return {5.5, 20, 15};
        case 3:
            return {6.5, 25, 10};
        case 4:
            return {8.0, 10, 12};
        default:
            return {6.0, 20, 18};
    }
}

// Appends a line, leaving out its first point when it repeats the last.
void append(polyline& to, const polyline& more) {
    for (vec2 p : more)
        if (to.empty() || length(to.back() - p) > 1e-9) to.push_back(p);
}

bool closed(const polyline& l) {
    return l.size() > 2 && length(l.front() - l.back()) < 1;
}

// The piece of a line from arc a to arc b in that direction; on a closed
// line the shorter way round.
polyline travel(const polyline& l, double a, double b) {
    double len = polyline_length(l);
    if (!closed(l)) {
        if (a <= b) return sub_line(l, a, b);
        polyline p = sub_line(l, b, a);
        std::reverse(p.begin(), p.end());
        return p;
    }
    double forward = std::fmod(b - a + 2 * len, len);
    if (forward <= len / 2) {
        if (a <= b) return sub_line(l, a, b);
        polyline p = sub_line(l, a, len);
        append(p, sub_line(l, 0, b));
        return p;
    }
    polyline p = travel(l, b, a);
    std::reverse(p.begin(), p.end());
    return p;
}

// Nearest points of two lines: the arcs on each and the distance.
double meeting(const polyline& a, const polyline& b, double& arc_a, double& arc_b) {
    double best = 1e300;
    polyline da = densified(a, 10);
    double s = 0;
    for (std::size_t i = 0; i < da.size(); ++i) {
        if (i > 0) s += length(da[i] - da[i - 1]);
        double t;
        double d = distance_to_line(da[i], b, &t);
        if (d < best) best = d, arc_a = s, arc_b = t;
    }
    return best;
}

std::u16string capitalised(std::u16string s) {
    if (!s.empty() && s[0] >= u'а' && s[0] <= u'я') s[0] = char16_t(s[0] - 0x20);
    return s;
}

struct stop_place {
    uint32_t street;
    double arc;
    vec2 at;
    uint32_t station = 0;  // row, from 1
};

}  // namespace

void demo_transport(demo_city& c) {
    const demo_description& d = c.description;
    const town_plan& plan = c.plan;
    city_model& m = c.model;
    auto street_named = [&](const std::u16string& name) -> uint32_t {
        for (uint32_t s = 0; s < plan.streets.size(); ++s)
            if (plan.streets[s].name == name && plan.streets[s].city == 0) return s;
        throw std::runtime_error("a route runs along " + utf8_of(name) + ", which is not a street of the town");
    };

    // Each route as pieces of streets: street, from arc, to arc.
    struct leg {
        uint32_t street;
        double from, to;
    };
    std::vector<std::vector<leg>> paths;
    std::set<uint32_t> used;
    for (const route_desc& r : d.routes) {
        std::vector<uint32_t> via;
        for (const std::u16string& n : r.via) via.push_back(street_named(n));
        std::vector<double> enter(via.size(), -1), leave(via.size(), -1);
        for (std::size_t k = 0; k + 1 < via.size(); ++k) {
            double aa = 0, bb = 0;
            if (meeting(plan.streets[via[k]].line, plan.streets[via[k + 1]].line, aa, bb) > 40)
                throw std::runtime_error(utf8_of(r.name) + ": " + utf8_of(r.via[k]) + " does not meet " +
                                         utf8_of(r.via[k + 1]));
            leave[k] = aa, enter[k + 1] = bb;
        }
        std::vector<leg> path;
        for (std::size_t k = 0; k < via.size(); ++k) {
            const polyline& l = plan.streets[via[k]].line;
            double len = polyline_length(l);
            double a = enter[k], b = leave[k];
            if (closed(l) && a < 0 && b < 0) {
                a = 0, b = len;  // round and round
            } else if (a < 0) {
                a = (b > len / 2) ? 0 : len;
                if (closed(l)) a = std::fmod(b + len / 2, len);
            } else if (b < 0) {
                b = (a > len / 2) ? 0 : len;
                if (closed(l)) b = std::fmod(a + len / 2, len);
            }
            path.push_back({via[k], a, b});
            used.insert(via[k]);
        }
        paths.push_back(path);
    }

    // Stops along the streets used, merged into stations where they are
    // close together.
    std::vector<stop_place> stops;
    for (uint32_t s : used) {
        const plan_street& st = plan.streets[s];
        double len = polyline_length(st.line);
        if (st.kind == road_kind::highway) {
            stops.push_back({s, len - 40, point_at(st.line, len - 40)});
            continue;
        }
        double step = closed(st.line) ? std::min(450.0, len / 2) : 450;
        for (double a = closed(st.line) ? 0 : 120; a < len - (closed(st.line) ? 1 : 80); a += step)
            stops.push_back({s, a, point_at(st.line, a)});
        if (!closed(st.line) && len > 200) stops.push_back({s, len - 40, point_at(st.line, len - 40)});
    }
    std::vector<vec2> station_at;
    for (stop_place& sp : stops) {
        for (uint32_t k = 0; k < station_at.size(); ++k)
            if (length(station_at[k] - sp.at) < 130) {
                sp.station = k + 1;
                break;
            }
        if (!sp.station) {
            station_at.push_back(sp.at);
            sp.station = uint32_t(station_at.size());
        }
    }

    // Station names: a landmark near it, else a street that crosses near
    // it, else the settlement the highway leads to.
    static const std::map<std::string, std::u16string> landmark_stop = {
        {"station", u"Вокзал"},          {"market", u"Центральный рынок"},
        {"hospital", u"Больница"},       {"stadium", u"Стадион «Труд»"},
        {"culture", u"Дом культуры"},    {"mall", u"ТЦ «Радуга»"},
        {"cinema", u"Кинотеатр «Родина»"}, {"school1", u"Гимназия"},
        {"factory", u"Машиностроительный завод"}, {"hotel", u"Гостиница «Светлая»"},
        {"post", u"Почтамт"},
    };
    std::set<std::u16string> names;
    m.stations.clear();
    for (uint32_t k = 0; k < station_at.size(); ++k) {
        vec2 at = station_at[k];
        std::set<uint32_t> own;
        for (const stop_place& sp : stops)
            if (sp.station == k + 1) own.insert(sp.street);
        std::vector<std::u16string> candidates;
        if (length(at) < d.town.square_radius + 140) candidates.push_back(d.town.square);
        for (const plan_building& b : plan.buildings) {
            auto it = landmark_stop.find(b.tag);
            if (it != landmark_stop.end() && length(centroid(b.ring) - at) < 170) candidates.push_back(it->second);
        }
        std::vector<std::pair<double, uint32_t>> crossing;
        for (uint32_t s = 0; s < plan.streets.size(); ++s) {
            const plan_street& st = plan.streets[s];
            if (own.count(s) || st.name.empty() || st.city != 0 || st.kind == road_kind::highway) continue;
            double dd = distance_to_line(at, st.line);
            if (dd < 110) crossing.emplace_back(dd, s);
        }
        std::sort(crossing.begin(), crossing.end());
        for (auto [dd, s] : crossing) candidates.push_back(capitalised(plan.streets[s].name));
        for (uint32_t s : own)
            if (plan.streets[s].kind == road_kind::highway)
                for (const plan_settlement& ps : plan.settlements)
                    if (length(ps.centre - at) < 1500) candidates.push_back(ps.name);
        std::u16string name;
        for (const std::u16string& n : candidates)
            if (!names.count(n)) {
                name = n;
                break;
            }
        if (name.empty()) {
            std::u16string base = candidates.empty() ? capitalised(plan.streets[*own.begin()].name)
                                                     : candidates.front();
            name = base + u" (" + plan.streets[*own.begin()].name + u")";
            for (int n = 2; names.count(name); ++n) {
                std::string t = std::to_string(n);
                name = base + u" " + std::u16string(t.begin(), t.end());
            }
        }
        names.insert(name);
        city_model::station_row row;
        row.name = name;
        map_point mp = demo_map_point(at);
        row.x = mp.x, row.y = mp.y;
        m.stations.push_back(row);
    }

    // Bays: one for each street and direction of a stop, at the kerb on
    // the right of the traffic.
    std::map<std::tuple<uint32_t, uint32_t, int>, uint32_t> bay_of;  // station, street, direction
    for (const stop_place& sp : stops) {
        const plan_street& st = plan.streets[sp.street];
        vec2 dir;
        point_at(st.line, sp.arc, &dir);
        for (int sign : {1, -1}) {
            auto key = std::make_tuple(sp.station, sp.street, sign);
            if (bay_of.count(key)) continue;
            uint32_t oid = m.new_oid();
            vec2 right = left_of(dir * double(sign)) * -1.0;
            c.bay_points[oid] = demo_map_point(sp.at + right * (st.width() / 2 + 2.5));
            bay_of[key] = oid;
            m.stations[sp.station - 1].bays.push_back(oid);
        }
    }
    for (auto& st : m.stations) {
        std::sort(st.bays.begin(), st.bays.end());
        st.av_weight = st.bays.size() > 2 ? 300 : 150;
    }

    // Routes, their segments and line pieces.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> line_of_hop;  // stations, smaller first
    std::map<uint32_t, std::u16string> routes_on_line;
    std::map<uint32_t, polyline> line_geometry;
    for (std::size_t r = 0; r < paths.size(); ++r) {
        const route_desc& rd = d.routes[r];
        timing tm = timing_of(rd.type);
        // The stops in travel order: station, bay key, place along the whole path.
        struct visit {
            uint32_t station, street;
            int sign;
            double at;  // along the route's path
        };
        std::vector<visit> visits;
        polyline whole;
        double base = 0;
        for (const leg& lg : paths[r]) {
            const polyline& l = plan.streets[lg.street].line;
            polyline piece = travel(l, lg.from, lg.to);
            double plen = polyline_length(piece);
            for (const stop_place& sp : stops) {
                if (sp.street != lg.street || distance_to_line(sp.at, piece) > 1) continue;
                double a;
                distance_to_line(sp.at, piece, &a);
                // Travelling with the street's own direction or against it.
                vec2 own, here;
                point_at(l, sp.arc, &own);
                point_at(piece, a, &here);
                visits.push_back({sp.station, sp.street, dot(own, here) >= 0 ? 1 : -1, base + a});
            }
            append(whole, piece);
            base += plen;
        }
        std::sort(visits.begin(), visits.end(), [](const visit& a, const visit& b) { return a.at < b.at; });
        std::vector<visit> out;
        for (const visit& v : visits)
            if (out.empty() || out.back().station != v.station) out.push_back(v);
        bool ring = paths[r].size() == 1 && closed(plan.streets[paths[r][0].street].line);
        if (ring && out.size() > 1 && out.back().station == out.front().station) out.pop_back();
        if (out.size() < 2) throw std::runtime_error(utf8_of(rd.name) + " has fewer than two stops");
        city_model::route_row route;
        route.name = rd.name;
        route.type = rd.type;
        route.first = out.front().station;
        route.last = ring ? out.front().station : out.back().station;
        m.routes.push_back(route);
        uint32_t route_id = uint32_t(m.routes.size());
        auto hop = [&](const visit& from, const visit& to, bool back) {
            double a = from.at, b = to.at;
            if (ring && b < a) b += polyline_length(whole);
            polyline g = ring && to.at < from.at
                             ? [&] {
                                   polyline p = sub_line(whole, from.at, polyline_length(whole));
                                   append(p, sub_line(whole, 0, to.at));
                                   return p;
                               }()
                             : sub_line(whole, std::min(a, b), std::max(a, b));
            if (back) std::reverse(g.begin(), g.end());
            auto key = std::minmax(from.station, to.station);
            auto it = line_of_hop.find(key);
            if (it == line_of_hop.end()) {
                it = line_of_hop.emplace(key, m.new_oid()).first;
                line_geometry[it->second] = g;
            }
            std::u16string& on = routes_on_line[it->second];
            if (on.find(rd.name) == std::u16string::npos) on += (on.empty() ? u"" : u", ") + rd.name;
            city_model::segment_row seg;
            seg.route = route_id;
            int sign = back ? -to.sign : to.sign;
            auto bay = bay_of.find(std::make_tuple(to.station, to.street, sign));
            seg.endbay = bay != bay_of.end() ? bay->second : m.stations[to.station - 1].bays.front();
            double dist = polyline_length(g);
            seg.weight_std = uint32_t(std::lround((dist / tm.speed + tm.dwell) * 10));
            seg.weight_avg = seg.weight_std * (100 + tm.delay) / 100;
            seg.line_oids = {it->second};
            m.segments.push_back(seg);
        };
        for (std::size_t k = 1; k < out.size(); ++k) hop(out[k - 1], out[k], false);
        if (ring) {
            hop(out.back(), out.front(), false);
        } else {
            for (std::size_t k = out.size() - 1; k-- > 0;) hop(out[k + 1], out[k], true);
        }
    }
    for (const auto& [oid, g] : line_geometry)
        c.route_lines.push_back({oid, line_shape(0, g), routes_on_line[oid]});

    // Walks between stations near each other, grouped by where they start.
    for (uint32_t a = 0; a < station_at.size(); ++a)
        for (uint32_t b = 0; b < station_at.size(); ++b) {
            if (a == b) continue;
            double dist = length(station_at[a] - station_at[b]);
            if (dist < 350) m.walks.push_back({a + 1, b + 1, uint32_t(std::lround(dist / 1.25 * 10))});
        }
}

}  // namespace citywriter
