// The public transport of the demo city: the generator's network
// (transport_generator.h: several kinds of transport sharing corridors,
// stations with several bays, walks) laid onto the town.  The network's
// grid of stations is spread over the town and every station moved to the
// nearest street, main roads first, and named after a landmark or a street
// that crosses there; its bays stand at the kerb on either side; and every
// line piece runs along the streets between the two stations it joins (the
// shortest way through the street network).
#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <set>
#include <stdexcept>

#include "tools/citywriter/demo_parts.h"
#include "tools/citywriter/random_source.h"
#include "tools/citywriter/transport_generator.h"

namespace citywriter {
namespace {

constexpr uint32_t kStations = 120;  // an 11 x 11 grid: no metro in a town this size

std::u16string capitalised(std::u16string s) {
    if (!s.empty() && s[0] >= u'а' && s[0] <= u'я') s[0] = char16_t(s[0] - 0x20);
    return s;
}

// The street network as a graph: nodes where streets cross or end, edges the
// pieces of street between them.
class street_graph {
public:
    explicit street_graph(const town_plan& plan) : plan_(plan) {
        grid_index idx(60);
        std::vector<std::pair<uint32_t, uint32_t>> segs;
        for (uint32_t s = 0; s < plan.streets.size(); ++s)
            if (usable(s))
                for (uint32_t i = 1; i < plan.streets[s].line.size(); ++i) {
                    idx.add(uint32_t(segs.size()),
                            bounds({plan.streets[s].line[i - 1], plan.streets[s].line[i]}));
                    segs.emplace_back(s, i);
                }
        // Crossings, and street ends that touch another street.
        std::vector<std::vector<std::pair<double, uint32_t>>> stops(plan.streets.size());
        for (uint32_t s = 0; s < plan.streets.size(); ++s) {
            if (!usable(s)) continue;
            const polyline& l = plan.streets[s].line;
            double arc = 0;
            for (uint32_t i = 1; i < l.size(); ++i) {
                vec2 a = l[i - 1], b = l[i];
                double seg = length(b - a);
                for (uint32_t g : std::vector<uint32_t>(idx.query(bounds({a, b}).grown(1.5)))) {
                    auto [t, j] = segs[g];
                    if (t <= s) continue;
                    const polyline& o = plan.streets[t].line;
                    vec2 c = o[j - 1], d = o[j];
                    vec2 ab = b - a, cd = d - c;
                    double den = cross(ab, cd);
                    if (std::fabs(den) < 1e-9) continue;
                    double u = cross(c - a, cd) / den, v = cross(c - a, ab) / den;
                    double su = 1.5 / std::max(seg, 1e-9), sv = 1.5 / std::max(length(cd), 1e-9);
                    if (u < -su || u > 1 + su || v < -sv || v > 1 + sv) continue;
                    vec2 p = a + ab * std::clamp(u, 0.0, 1.0);
                    uint32_t n = node(p);
                    stops[s].emplace_back(arc + std::clamp(u, 0.0, 1.0) * seg, n);
                    double arc_t;
                    distance_to_line(p, o, &arc_t);
                    stops[t].emplace_back(arc_t, n);
                }
                arc += seg;
            }
        }
        for (uint32_t s = 0; s < plan.streets.size(); ++s) {
            if (!usable(s)) continue;
            const polyline& l = plan.streets[s].line;
            double len = polyline_length(l);
            stops[s].emplace_back(0, node(l.front()));
            stops[s].emplace_back(len, node(l.back()));
            std::sort(stops[s].begin(), stops[s].end());
            for (std::size_t k = 1; k < stops[s].size(); ++k) {
                auto [a0, n0] = stops[s][k - 1];
                auto [a1, n1] = stops[s][k];
                if (n0 == n1 || a1 - a0 < 0.01) continue;
                double w = a1 - a0;
                // Main roads are the ways buses take.
                road_kind kind = plan.streets[s].kind;
                if (kind == road_kind::street) w *= 1.3;
                if (kind == road_kind::lane || kind == road_kind::driveway) w *= 2;
                edges_.push_back({s, a0, a1, n0, n1, w});
            }
        }
        adj_.resize(points_.size());
        for (uint32_t e = 0; e < edges_.size(); ++e) {
            adj_[edges_[e].a].push_back(e);
            adj_[edges_[e].b].push_back(e);
        }
    }

    bool usable(uint32_t s) const {
        const plan_street& st = plan_.streets[s];
        return st.city == 0 && st.kind != road_kind::highway && !st.name.empty();
    }

    // The way along streets between two points on streets; a straight line
    // when the network does not join them.
    polyline way(vec2 from, vec2 to) const {
        uint32_t a = nearest(from), b = nearest(to);
        std::vector<double> dist(points_.size(), 1e300);
        std::vector<uint32_t> via(points_.size(), UINT32_MAX);
        using item = std::pair<double, uint32_t>;
        std::priority_queue<item, std::vector<item>, std::greater<item>> q;
        dist[a] = 0;
        q.push({0, a});
        while (!q.empty()) {
            auto [d, n] = q.top();
            q.pop();
            if (d > dist[n]) continue;
            if (n == b) break;
            for (uint32_t e : adj_[n]) {
                uint32_t m = edges_[e].a == n ? edges_[e].b : edges_[e].a;
                double nd = d + edges_[e].weight;
                if (nd < dist[m]) dist[m] = nd, via[m] = e, q.push({nd, m});
            }
        }
        polyline out;
        if (a == b || dist[b] > 1e299) return {from, to};
        std::vector<uint32_t> chain;
        for (uint32_t n = b; n != a;) {
            uint32_t e = via[n];
            chain.push_back(e);
            n = edges_[e].a == n ? edges_[e].b : edges_[e].a;
        }
        std::reverse(chain.begin(), chain.end());
        out.push_back(from);
        uint32_t at = a;
        for (uint32_t e : chain) {
            const edge& ed = edges_[e];
            polyline piece = sub_line(plan_.streets[ed.street].line, ed.from, ed.to);
            if (ed.a != at) std::reverse(piece.begin(), piece.end());
            for (vec2 p : piece)
                if (length(out.back() - p) > 0.05) out.push_back(p);
            at = ed.a == at ? ed.b : ed.a;
        }
        if (length(out.back() - to) > 0.05) out.push_back(to);
        return out;
    }

private:
    struct edge {
        uint32_t street;
        double from, to;
        uint32_t a, b;
        double weight;
    };
    uint32_t node(vec2 p) {
        int64_t kx = int64_t(std::llround(p.x)), ky = int64_t(std::llround(p.y));
        auto key = std::make_pair(kx, ky);
        auto it = key_.find(key);
        if (it != key_.end()) return it->second;
        points_.push_back(p);
        key_[key] = uint32_t(points_.size() - 1);
        return uint32_t(points_.size() - 1);
    }
    uint32_t nearest(vec2 p) const {
        uint32_t best = 0;
        double bd = 1e300;
        for (uint32_t n = 0; n < points_.size(); ++n) {
            if (adj_[n].empty()) continue;
            double d = length(points_[n] - p);
            if (d < bd) bd = d, best = n;
        }
        return best;
    }
    const town_plan& plan_;
    std::vector<vec2> points_;
    std::map<std::pair<int64_t, int64_t>, uint32_t> key_;
    std::vector<edge> edges_;
    std::vector<std::vector<uint32_t>> adj_;
};

}  // namespace

void demo_transport(demo_city& c) {
    const demo_description& d = c.description;
    const town_plan& plan = c.plan;
    city_model& m = c.model;
    random_source rnd(uint64_t(d.town.seed) * 131 + 7);
    generate_transport(m, kStations, rnd);

    // Spread the network's grid over the town.
    int32_t gx0 = INT32_MAX, gy0 = INT32_MAX, gx1 = INT32_MIN, gy1 = INT32_MIN;
    for (const auto& st : m.stations)
        gx0 = std::min(gx0, st.x), gx1 = std::max(gx1, st.x), gy0 = std::min(gy0, st.y),
        gy1 = std::max(gy1, st.y);
    const double reach = d.town.edge * 0.78;
    std::vector<vec2> want(m.stations.size());
    for (std::size_t k = 0; k < m.stations.size(); ++k) {
        double u = (m.stations[k].x - gx0) / double(std::max(1, gx1 - gx0));
        double v = (m.stations[k].y - gy0) / double(std::max(1, gy1 - gy0));
        want[k] = {(2 * u - 1) * reach, (2 * v - 1) * reach};
    }
    // To the nearest street: a main road when one is near, and never onto
    // a spot another station took.
    std::vector<vec2> at(m.stations.size());
    std::vector<uint32_t> on(m.stations.size());
    for (std::size_t k = 0; k < m.stations.size(); ++k) {
        double best = 1e300;
        for (uint32_t s = 0; s < plan.streets.size(); ++s) {
            const plan_street& st = plan.streets[s];
            if (st.city != 0 || st.kind == road_kind::highway || st.name.empty()) continue;
            double arc;
            double dd = distance_to_line(want[k], st.line, &arc);
            bool main = st.kind == road_kind::avenue || st.kind == road_kind::main;
            double score = dd - (main ? 150 : 0);
            if (score >= best) continue;
            vec2 p = point_at(st.line, arc);
            bool taken = false;
            for (std::size_t o = 0; o < k; ++o) taken = taken || length(at[o] - p) < 120;
            if (taken) continue;
            best = score, at[k] = p, on[k] = s;
        }
        if (best > 1e299) at[k] = want[k], on[k] = 0;
        map_point mp = demo_map_point(at[k]);
        m.stations[k].x = mp.x, m.stations[k].y = mp.y;
    }

    // Names: a landmark near it, else a street that crosses near it.
    static const std::map<std::string, std::u16string> landmark_stop = {
        {"station", u"Вокзал"},
        {"market", u"Центральный рынок"},
        {"hospital", u"Больница"},
        {"stadium", u"Стадион «Труд»"},
        {"culture", u"Дом культуры"},
        {"mall", u"ТЦ «Радуга»"},
        {"cinema", u"Кинотеатр «Родина»"},
        {"school1", u"Гимназия"},
        {"factory", u"Машиностроительный завод"},
        {"hotel", u"Гостиница «Светлая»"},
        {"post", u"Почтамт"},
    };
    std::set<std::u16string> names;
    for (std::size_t k = 0; k < m.stations.size(); ++k) {
        std::vector<std::u16string> candidates;
        if (length(at[k]) < d.town.square_radius + 140) candidates.push_back(d.town.square);
        for (const plan_building& b : plan.buildings) {
            auto it = landmark_stop.find(b.tag);
            if (it != landmark_stop.end() && length(centroid(b.ring) - at[k]) < 170)
                candidates.push_back(it->second);
        }
        std::vector<std::pair<double, uint32_t>> crossing;
        for (uint32_t s = 0; s < plan.streets.size(); ++s) {
            const plan_street& st = plan.streets[s];
            if (s == on[k] || st.name.empty() || st.city != 0 || st.kind == road_kind::highway)
                continue;
            double dd = distance_to_line(at[k], st.line);
            if (dd < 140) crossing.emplace_back(dd, s);
        }
        std::sort(crossing.begin(), crossing.end());
        for (auto [dd, s] : crossing) candidates.push_back(capitalised(plan.streets[s].name));
        std::u16string name;
        for (const std::u16string& n : candidates)
            if (!names.count(n)) {
                name = n;
                break;
            }
        if (name.empty()) {
            std::u16string base =
                candidates.empty() ? capitalised(plan.streets[on[k]].name) : candidates.front();
            name = base;
            for (int n = 2; names.count(name); ++n) {
                std::string t = std::to_string(n);
                name = base + u" (" + std::u16string(t.begin(), t.end()) + u")";
            }
        }
        names.insert(name);
        m.stations[k].name = name;
    }

    // Bays at the kerb, in turn on either side and a few metres along.
    for (std::size_t k = 0; k < m.stations.size(); ++k) {
        const plan_street& st = plan.streets[on[k]];
        double arc;
        distance_to_line(at[k], st.line, &arc);
        vec2 dir;
        point_at(st.line, arc, &dir);
        const auto& bays = m.stations[k].bays;
        for (std::size_t b = 0; b < bays.size(); ++b) {
            double side = b % 2 ? -1 : 1;
            double along = 14.0 * double(b / 2) - 7.0 * double((bays.size() - 1) / 2);
            vec2 p = point_at(st.line, std::clamp(arc + along, 0.0, polyline_length(st.line)));
            c.bay_points[bays[b]] =
                demo_map_point(p + left_of(dir) * (side * (st.width() / 2 + 2.5)));
        }
    }

    // Line pieces along the streets: each drawn for the shortest segment
    // that rides on it, from the station before to the station it ends at,
    // shared out between the pieces of that segment.
    std::map<uint32_t, uint32_t> station_of_bay;
    for (uint32_t k = 0; k < m.stations.size(); ++k)
        for (uint32_t b : m.stations[k].bays) station_of_bay[b] = k;
    std::map<uint32_t, std::pair<std::size_t, std::size_t>>
        best_use;  // piece -> segment, its piece count
    std::vector<uint32_t> start_of(m.segments.size());
    for (std::size_t i = 0; i < m.segments.size(); ++i) {
        // Segments of a route are a ring: each starts where the one before ended.
        bool first = i == 0 || m.segments[i - 1].route != m.segments[i].route;
        std::size_t prev = i - 1;
        if (first) {
            prev = i;
            while (prev + 1 < m.segments.size() &&
                   m.segments[prev + 1].route == m.segments[i].route)
                ++prev;
        }
        start_of[i] = station_of_bay[m.segments[prev].endbay];
        for (uint32_t p : m.segments[i].line_oids) {
            auto it = best_use.find(p);
            if (it == best_use.end() || m.segments[i].line_oids.size() < it->second.second)
                best_use[p] = {i, m.segments[i].line_oids.size()};
        }
    }
    street_graph graph(plan);
    std::map<std::pair<std::size_t, uint32_t>, polyline> way_of;  // segment, piece
    std::map<uint32_t, std::set<std::u16string>> routes_of;
    for (std::size_t i = 0; i < m.segments.size(); ++i)
        for (uint32_t p : m.segments[i].line_oids)
            routes_of[p].insert(m.routes[m.segments[i].route - 1].name);
    for (const auto& [piece, use] : best_use) {
        const auto& seg = m.segments[use.first];
        uint32_t from = start_of[use.first], to = station_of_bay[seg.endbay];
        polyline way = graph.way(at[from], at[to]);
        // The segment's pieces share its way, in the order of their ids.
        std::vector<uint32_t> ids = seg.line_oids;
        std::sort(ids.begin(), ids.end());
        std::size_t k = std::size_t(std::find(ids.begin(), ids.end(), piece) - ids.begin());
        double len = polyline_length(way);
        polyline part = way.size() >= 2 && len > 0
                            ? sub_line(way, len * k / ids.size(), len * (k + 1) / ids.size())
                            : way;
        if (part.size() < 2) part = {at[from], at[to]};
        std::u16string routes;
        for (const std::u16string& r : routes_of[piece])
            routes += (routes.empty() ? u"" : u", ") + r;
        c.route_lines.push_back({piece, line_shape(demo_layer::kRouteLines, part), routes});
    }
}

}  // namespace citywriter
