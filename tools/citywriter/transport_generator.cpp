/*
 * Builds an invented public transport network in a city model: stations on a square grid, routes
 * with their timed segments, and walks between stations. The metro is planned first, because its
 * stations come out of the same total and what is left sets how many grid nodes get a surface
 * stop. Stations are written next, then the routes as closed rings of adjacent nodes; emit turns a
 * ring into a route row and one segment per stop, and bays and line pieces get their map objects
 * the first time a segment asks for them. Surface stops still without a route are then given one,
 * and the walks come last. Station rows count from 1, while the arrays beside them are indexed by
 * row - 1.
 */
#include "tools/citywriter/transport_generator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {
namespace {

// Changing this rescales positions, jitter, segment times and walk times together, since metres()
// divides by 100 to turn map units into metres.
constexpr int32_t kNodeSpacing = 40000;  // 400 m in map units (centimetres)
// Counted from row 0 and column 0, so rows and columns 0, 4, 8 and so on are avenues.
constexpr int32_t kAvenueEvery = 4;      // every fourth street is an avenue

const char* const kStreets[] = {
    "Ленина",   "Мира",       "Садовая",     "Советская", "Лесная",      "Школьная",
    "Кирова",   "Чапаева",    "Строителей",  "Победы",    "Октябрьская", "Береговая",
    "Луговая",  "Вокзальная", "Гагарина",    "Пушкина",   "Заречная",    "Полевая",
    "Elm Road", "Lake Drive", "Main Street", "Oak Lane",  "Молодёжная",  "Набережная",
};

// The value goes into the route row as its type and also indexes the per-type number counters, so
// an added kind must stay below the size of that array.
enum route_kind : uint32_t { bus = 1, trolleybus = 2, tram = 3, taxi = 4, metro = 5 };

const char* route_word(uint32_t type) {
    switch (type) {
        case bus:
            return "Автобус";
        case trolleybus:
            return "Троллейбус";
        case tram:
            return "Трамвай";
        case taxi:
            return "Маршрутное такси";
        default:
            return "Метро";
    }
}

// Speed in tenths of a metre a second, time at a stop in seconds, extra
// time on average in percent (lowest and range).
struct timing {
    uint32_t speed, dwell, delay_low, delay_range;
};
// The lowest and range combine in emit: a bus gets 15 plus 0 to 20 percent on top of its standard
// time, so 15 to 35 percent.
timing timing_of(uint32_t type) {
    switch (type) {
        case bus:
            return {60, 20, 15, 20};
        case trolleybus:
            return {55, 20, 15, 15};
        case tram:
            return {65, 25, 10, 15};
        case taxi:
            return {80, 10, 5, 20};
        default:
            return {110, 30, 2, 4};
    }
}

// Decimal digits are plain ASCII, so widening each char to a char16_t gives the right text.
std::u16string number(uint32_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The k-th street name: the base names, then again with an ordinal.
std::u16string street(uint32_t k) {
    // There are 24 base names, so street(6) is "Кирова" and street(30) is "2-я Кирова"; different
    // k give different names.
    constexpr uint32_t n = std::size(kStreets);
    std::u16string base = u16(kStreets[k % n]);
    return k < n ? base : number(k / n + 1) + u"-я " + base;
}

// Headings of a hop, by the grid step it ends with.
enum heading : uint32_t { east, west, north, south };

// The lines a segment's pieces are drawn on: streets, tram tracks, metro.
enum line_class : uint32_t { road_line, tram_line, tunnel_line };

struct step {
    int32_t di, dj;
};
// Indexed by heading, so the two orders must match. Opposite directions sit in pairs, which lets h
// ^ 1 reverse a heading, and h <= west tells travel along a row from travel along a column.
constexpr step kSteps[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};  // by heading

// Holds the working state of one generation: the grid, the planned metro, and the maps from nodes
// to station rows. The steps in run() depend on one another's results, so an instance is meant for
// a single run.
class network_builder {
public:
    // Fewer than 12 stations are raised to 12, which gives a grid of 4 by 3. The model and the
    // random source are kept by reference and must outlive the builder.
    network_builder(city_model& m, uint32_t stations, random_source& rnd)
        : m_(m), rnd_(rnd), target_(std::max<uint32_t>(12, stations)) {}

    void run() {
        // The width is the square root rounded up and the height is the total divided by it,
        // rounded up. For 200 stations that is 15 wide and 14 high, or 210 nodes, so the top row
        // may be only partly used.
        width_ = std::max<int32_t>(3, int32_t(std::ceil(std::sqrt(double(target_)))));
        height_ = int32_t((target_ + uint32_t(width_) - 1) / uint32_t(width_));
        plan_metro();
        // Metro stations count towards the total, so the rows written later add up to exactly
        // target_. Surface stops take the lowest node numbers, which leaves the nodes without one
        // at the end of the grid.
        surface_ = target_ - uint32_t(metro_nodes_.size());
        make_stations();
        make_surface_routes();
        make_metro_routes();
        make_walks();
        // A stop no route serves still has its platform.
        for (auto& s : m_.stations)
            if (s.bays.empty()) s.bays.push_back(m_.new_oid());
        // Bays were appended in the order routes first reached them; this puts them in ascending
        // order and has to follow the loop that adds the missing ones.
        for (auto& s : m_.stations) std::sort(s.bays.begin(), s.bays.end());
    }

private:
    // --- The grid ---------------------------------------------------------
    uint32_t node_at(int32_t i, int32_t j) const { return uint32_t(j * width_ + i); }
    // Nodes are numbered row by row from the south-west corner, so with a width of 15 node 32 is
    // column 2, row 2.
    int32_t col(uint32_t n) const { return int32_t(n) % width_; }
    int32_t row(uint32_t n) const { return int32_t(n) / width_; }
    bool inside(int32_t i, int32_t j) const {
        return i >= 0 && j >= 0 && i < width_ && j < height_;
    }
    // A grid node with a surface stop.
    bool surface_node(int32_t i, int32_t j) const {
        return inside(i, j) && node_at(i, j) < surface_;
    }
    // Steps one node along heading h. It fails at the edge of the grid and where the target has no
    // surface stop, and then leaves out untouched, so callers must test the result before using
    // it.
    bool moved(uint32_t n, uint32_t h, uint32_t& out) const {
        int32_t i = col(n) + kSteps[h].di, j = row(n) + kSteps[h].dj;
        if (!surface_node(i, j)) return false;
        out = node_at(i, j);
        return true;
    }
    // Trams and trolleybuses keep to the avenues.
    bool on_avenue(uint32_t n, uint32_t h) const {
        // Tests the line of travel, not just the node: going east or west the row must be an
        // avenue, going north or south the column. A turn is therefore possible only where the
        // crossing line is an avenue too.
        return h <= west ? row(n) % kAvenueEvery == 0 : col(n) % kAvenueEvery == 0;
    }
    // The larger difference decides and a tie goes to east or west. For adjacent nodes one
    // difference is zero, so the answer is exact.
    static uint32_t heading_between(int32_t di, int32_t dj) {
        if (std::abs(di) >= std::abs(dj)) return di >= 0 ? east : west;
        return dj >= 0 ? north : south;
    }
    uint32_t heading_of(uint32_t from, uint32_t to) const {
        return heading_between(col(to) - col(from), row(to) - row(from));
    }

    // --- Metro ------------------------------------------------------------
    struct metro_line {
        // Neighbours in the list must be one grid step apart, because a segment's length and line
        // pieces are summed hop by hop.
        std::vector<uint32_t> path;  // grid nodes, adjacent
        // Runs parallel to path and must keep the same length and order.
        std::vector<bool> station;   // a metro station at this node
        bool circle = false;
    };

    void plan_metro() {
        // Towns of fewer than 150 stations get no metro, and metro_nodes_ then stays empty.
        if (target_ < 150) return;
        // One line at 150 stations, two from 700, and six at most, reached at 3500.
        const uint32_t lines = std::min<uint32_t>(1 + target_ / 700, 6);
        for (uint32_t k = 0; k < lines; ++k) {
            metro_line l;
            const int32_t margin = 1;
            if (k % 3 == 2 && width_ > 8 && height_ > 8) {
                // A diagonal line: a staircase from the south-west to the north-east.
                int32_t i = margin + int32_t(rnd_.below(3)), j = margin;
                // The path grows by a step east after an odd number of nodes and a step north
                // after an even number, so consecutive nodes stay adjacent. It stops one node
                // short of the north or east edge.
                while (inside(i, j) && i < width_ - margin && j < height_ - margin) {
                    l.path.push_back(node_at(i, j));
                    if (l.path.size() % 2)
                        ++i;
                    else
                        ++j;
                }
            } else if (k % 2 == 0) {
                // Spreads the east-west lines over the height. With six lines, k = 0 lies at 1/5
                // of the height and k = 4 at 3/5, as k = 2 is normally the diagonal.
                int32_t j = height_ * int32_t(k / 2 + 1) / int32_t(lines / 2 + 2);
                for (int32_t i = margin; i < width_ - margin; ++i) l.path.push_back(node_at(i, j));
            } else {
                // The same spread for north-south lines: with six lines, k = 1 lies at 1/4 of the
                // width and k = 3 at 1/2.
                int32_t i = width_ * int32_t(k / 2 + 1) / int32_t((lines + 1) / 2 + 1);
                for (int32_t j = margin; j < height_ - margin; ++j) l.path.push_back(node_at(i, j));
            }
            // A line of fewer than four nodes is dropped here, before it can claim stations or a
            // line number.
            if (l.path.size() >= 4) metro_.push_back(std::move(l));
        }
        if (target_ >= 2000) {
            // A circle line round the centre.
            metro_line l;
            l.circle = true;
            // The ring is a square of side 2r, walked east, north, west and south. Each side
            // leaves out its end corner, which the next side starts with, so the 8r nodes hold no
            // repeats and the last is adjacent to the first.
            int32_t r = std::min(width_, height_) / 4;
            int32_t ci = width_ / 2, cj = height_ / 2;
            for (int32_t i = ci - r; i < ci + r; ++i) l.path.push_back(node_at(i, cj - r));
            for (int32_t j = cj - r; j < cj + r; ++j) l.path.push_back(node_at(ci + r, j));
            for (int32_t i = ci + r; i > ci - r; --i) l.path.push_back(node_at(i, cj + r));
            for (int32_t j = cj + r; j > cj - r; --j) l.path.push_back(node_at(ci - r, j));
            if (r >= 2) metro_.push_back(std::move(l));
        }
        // Stations every third node and at the ends; where two lines cross,
        // an interchange station on both.
        std::map<uint32_t, uint32_t> lines_at;
        // Going through a set counts a node once per line however often its path visits it, so a
        // count above 1 means different lines meet there. The counts must cover all lines before
        // any station is marked.
        for (const metro_line& l : metro_)
            for (uint32_t n : std::set<uint32_t>(l.path.begin(), l.path.end())) ++lines_at[n];
        for (metro_line& l : metro_) {
            l.station.assign(l.path.size(), false);
            for (std::size_t p = 0; p < l.path.size(); ++p)
                l.station[p] = p % 3 == 0 || lines_at[l.path[p]] > 1;
            // The end of an open line is a terminal and make_metro_routes looks up its station, so
            // it must be marked even when its position is not a multiple of three. Position 0
            // always is one; a circle has no end to mark.
            if (!l.circle) l.station.back() = true;
            for (std::size_t p = 0; p < l.path.size(); ++p)
                if (l.station[p]) metro_nodes_.insert(l.path[p]);
        }
    }

    // --- Stations ---------------------------------------------------------
    struct station_info {
        uint32_t node = 0;
        // Stops with this flag share one bay between all directions and line classes.
        bool single_bay = false;
        std::map<uint32_t, uint32_t> bay_by_key;  // (class, heading) or metro line -> map object
    };

    void make_stations() {
        // Appends a station row together with its entry in info_, keeping the two in step, and
        // returns the row number counted from 1.
        auto add = [&](uint32_t node, bool is_metro) {
            city_model::station_row s;
            int32_t i = col(node), j = row(node);
            s.is_metro = is_metro;
            if (is_metro) {
                s.name = u"Метро «" + street(uint32_t(j)) + u"-" + number(uint32_t(i) + 1) + u"»";
                s.av_weight = 800 + rnd_.below(1600);
            } else {
                // Rows take names from 0 up and columns from height_ up, so the two streets of a
                // crossing always differ.
                s.name = street(uint32_t(j)) + u" / " + street(uint32_t(height_ + i));
                s.av_weight = 150 + rnd_.below(900);
            }
            // A station moves up to 80 m from its node along each axis. Nodes are 400 m apart, so
            // neighbours keep their order. Times and lengths are still reckoned from the grid, not
            // from these positions.
            int32_t jitter = kNodeSpacing / 5;
            s.x = i * kNodeSpacing + int32_t(rnd_.below(uint32_t(2 * jitter))) - jitter;
            s.y = j * kNodeSpacing + int32_t(rnd_.below(uint32_t(2 * jitter))) - jitter;
            // Shifts a metro station 50 m along both axes, as a surface stop may stand at the same
            // node.
            if (is_metro) s.x += kNodeSpacing / 8, s.y += kNodeSpacing / 8;
            m_.stations.push_back(std::move(s));
            station_info info;
            info.node = node;
            info.single_bay = !is_metro && rnd_.chance(30);
            info_.push_back(std::move(info));
            return uint32_t(m_.stations.size());
        };
        surface_station_.assign(surface_, 0);
        // Sized for surface and metro rows together, since emit marks stations of both sorts.
        served_.assign(target_, false);
        // Surface stations go first, so the stop at node n gets row n + 1; metro rows follow in
        // ascending node order.
        for (uint32_t n = 0; n < surface_; ++n) surface_station_[n] = add(n, false);
        for (uint32_t n : metro_nodes_) metro_station_[n] = add(n, true);
    }

    // The bay of a station for a key, made on first use.
    uint32_t bay(uint32_t station, uint32_t key) {
        station_info& info = info_[station - 1];
        // One shared key makes every request at such a stop find the same bay.
        if (info.single_bay) key = 0;
        auto it = info.bay_by_key.find(key);
        if (it != info.bay_by_key.end()) return it->second;
        uint32_t oid = m_.new_oid();
        info.bay_by_key.emplace(key, oid);
        m_.stations[station - 1].bays.push_back(oid);
        return oid;
    }

    // --- Line pieces and weights -------------------------------------------
    // The pieces of the street (tracks, tunnel) between two adjacent nodes,
    // shared by every route along it in either direction.
    const std::vector<uint32_t>& pieces(uint32_t a, uint32_t b, uint32_t cls) {
        // Ordering the two nodes gives both directions the same key. The class is part of it, so
        // tram tracks and the road on the same hop get separate pieces.
        auto key = std::make_tuple(std::min(a, b), std::max(a, b), cls);
        auto it = pieces_.find(key);
        if (it != pieces_.end()) return it->second;
        std::vector<uint32_t> v{m_.new_oid()};
        // About one hop in seven is drawn as two pieces, so callers must take the whole list.
        if (rnd_.chance(15)) v.push_back(m_.new_oid());
        return pieces_.emplace(key, std::move(v)).first->second;
    }

    // Straight distance between grid nodes without the jitter: 400 m for neighbours.
    double metres(uint32_t a, uint32_t b) const {
        auto pos = [&](uint32_t n) {
            return std::make_pair(double(col(n)) * kNodeSpacing, double(row(n)) * kNodeSpacing);
        };
        auto [ax, ay] = pos(a);
        auto [bx, by] = pos(b);
        return std::hypot(ax - bx, ay - by) / 100.0;
    }

    // --- Routes -----------------------------------------------------------
    // One stop of a route ring: a position of its node cycle.
    struct ring {
        // Holds the whole round trip, with consecutive nodes adjacent; nodes[0] is not repeated at
        // the end. A node may occur several times, so stops are told apart by position.
        std::vector<uint32_t> nodes;  // the cycle of grid nodes; it closes at nodes[0]
        // Must be as long as nodes, and position 0 must be a stop, or emit drops the route.
        std::vector<bool> stop;       // a stop at this position
        // A position in nodes, not a node number; for a circular route it is 0, the same as the
        // first terminal.
        std::size_t last = 0;         // position of the second terminal
    };

    uint32_t pick_type() {
        uint32_t r = rnd_.below(100);
        if (r < 55) return bus;
        if (r < 70) return trolleybus;
        if (r < 82) return tram;
        return taxi;
    }

    // A simple path of up to `length` adjacent surface nodes; buses turn now
    // and then, trams and trolleybuses keep to the avenues.
    // With `from`, the path starts there.
    std::vector<uint32_t> path(uint32_t type, uint32_t length, const uint32_t* from = nullptr) {
        // A random walk that does not revisit a node, tried up to 20 times with the longest result
        // kept. It stops early once a path has four nodes, or the full length if that is less. The
        // result may be empty or a single node, so callers check for at least two.
        const bool avenues = type == tram || type == trolleybus;
        std::vector<uint32_t> best;
        for (int attempt = 0; attempt < 20; ++attempt) {
            uint32_t start;
            uint32_t h = rnd_.below(4);
            if (from) {
                start = *from;
            } else if (avenues) {
                int32_t i = int32_t(rnd_.below(uint32_t(width_)));
                int32_t j = int32_t(rnd_.below(uint32_t(height_)));
                // Moves the start down to the nearest avenue along the first heading: row 7
                // becomes row 4 for an eastward start. Without this, going straight would fail the
                // avenue test at once.
                if (h <= west)
                    j -= j % kAvenueEvery;
                else
                    i -= i % kAvenueEvery;
                if (!surface_node(i, j)) continue;
                start = node_at(i, j);
            } else {
                start = rnd_.below(surface_);
            }
            std::vector<uint32_t> p{start};
            std::set<uint32_t> seen{start};
            while (p.size() < length) {
                uint32_t turn = rnd_.chance(avenues ? 25 : 15) ? 1 : 0;
                uint32_t side = rnd_.below(2);
                uint32_t options[3];
                // The two headings across h, swapped at random by side, so the names do not mean
                // true left and right. Turning back is not offered, as that node has been visited
                // already.
                uint32_t straight = h, left = h <= west ? north + side : east + side,
                         right = h <= west ? south - side : west - side;
                if (turn)
                    options[0] = left, options[1] = right, options[2] = straight;
                else
                    options[0] = straight, options[1] = left, options[2] = right;
                bool advanced = false;
                // Takes the first direction that is on the grid, unvisited and allowed for the
                // type. The less preferred ones serve as a way out at an edge, so a bus can turn
                // even when no turn was drawn.
                for (uint32_t o : options) {
                    uint32_t next;
                    if (!moved(p.back(), o, next) || seen.count(next)) continue;
                    if (avenues && !on_avenue(p.back(), o)) continue;
                    p.push_back(next);
                    seen.insert(next);
                    h = o;
                    advanced = true;
                    break;
                }
                // A dead end finishes this attempt; the shorter path still competes for best.
                if (!advanced) break;
            }
            if (p.size() > best.size()) best = std::move(p);
            if (best.size() >= std::min<uint32_t>(length, 4)) break;
        }
        return best;
    }

    // Stops along a stretch: all, but now and then a stop is skipped (never
    // two in a row).
    void stops_along(ring& r, std::size_t from, std::size_t to, uint32_t skip_percent) {
        // Reads the flag before position k, so positions must be settled in ascending order and
        // r.stop must already have its full size.
        for (std::size_t k = from; k < to; ++k) {
            bool skip = k > 0 && rnd_.chance(skip_percent) && r.stop[k - 1];
            r.stop[k] = !skip;
        }
    }

    bool on_path(const std::vector<uint32_t>& p, uint32_t n) const {
        return std::find(p.begin(), p.end(), n) != p.end();
    }

    // Out along p and back; the way back may leave for a parallel street
    // (one way), or the route may turn round a block at the far end or
    // hook back across itself.
    ring two_way(const std::vector<uint32_t>& p, uint32_t type) {
        // Needs at least two nodes in p. About 12 percent of routes try the parallel street, 8
        // percent the loop and 6 percent the hook; when the shape does not fit the grid or the
        // path is too short, the route falls through to plain out and back.
        ring r;
        const std::size_t n = p.size() - 1;
        uint32_t variant = rnd_.below(100);
        const uint32_t skip = type == tram ? 0 : 8;
        auto out = [&] {
            r.nodes = p;
            r.stop.assign(p.size(), true);
            stops_along(r, 1, n, skip);
            r.stop[n] = true;
            r.last = n;
        };
        // Adds p[from - 1] down to p[1]. p[0] is left out because the ring closes there: a path of
        // four nodes gives p0 p1 p2 p3 p2 p1.
        auto back = [&](std::size_t from) {
            std::size_t at = r.nodes.size();
            for (std::size_t k = from; k-- > 1;) r.nodes.push_back(p[k]);
            r.stop.resize(r.nodes.size(), true);
            stops_along(r, at, r.nodes.size(), skip);
        };
        if (variant < 12 && n >= 4 && try_one_way(p, r)) return r;
        if (variant >= 12 && variant < 20 && n >= 2) {
            // Round a block at the far end; its farthest corner is the last stop.
            uint32_t d = heading_of(p[n - 1], p[n]);
            for (uint32_t side = 0; side < 2; ++side) {
                uint32_t u = d <= west ? north + side : east + side;
                uint32_t c1, c2, c3;
                // c1 lies straight ahead of the end, c2 beside c1 and c3 beside the end, so the
                // four nodes form one grid square. Each must have a surface stop and lie off the
                // path.
                if (!moved(p[n], d, c1) || !moved(c1, u, c2) || !moved(p[n], u, c3)) continue;
                if (on_path(p, c1) || on_path(p, c2) || on_path(p, c3)) continue;
                out();
                r.nodes.insert(r.nodes.end(), {c1, c2, c3, p[n]});
                r.stop.resize(r.nodes.size(), true);
                // Position n is the old end and n + 1 is c1, so n + 2 is c2, the corner diagonally
                // opposite.
                r.last = n + 2;
                back(n);
                return r;
            }
        }
        if (variant >= 20 && variant < 26 && n >= 3) {
            // A hook: on past the end, back across the route two stops
            // before it, and on to the last stop beyond.
            uint32_t d = heading_of(p[n - 1], p[n]);
            uint32_t rev = d ^ 1u;
            // The last two hops must be in line, so that the way back on the neighbouring street
            // runs beside p[n - 1] and p[n - 2].
            if (heading_of(p[n - 2], p[n - 1]) == d) {
                for (uint32_t side = 0; side < 2; ++side) {
                    uint32_t u = d <= west ? north + side : east + side;
                    uint32_t a, b, c, x, e;
                    // Take an eastward path (0,1) (1,1) (2,1) (3,1) with the hook going north: a
                    // is (3,2), b (2,2), c (1,2), x is the crossing (1,1) again and e is (1,0), on
                    // the other side of the route.
                    if (!moved(p[n], u, a) || !moved(a, rev, b) || !moved(b, rev, c) ||
                        !moved(c, u ^ 1u, x) || x != p[n - 2] || !moved(x, u ^ 1u, e))
                        continue;
                    if (on_path(p, a) || on_path(p, b) || on_path(p, c) || on_path(p, e)) continue;
                    std::vector<uint32_t> longer = p;
                    longer.insert(longer.end(), {a, b, c, x, e});
                    r.nodes = longer;
                    r.stop.assign(longer.size(), true);
                    r.last = longer.size() - 1;
                    // Back the same way, through the crossing twice again.
                    for (std::size_t k = longer.size() - 1; k-- > 1;) r.nodes.push_back(longer[k]);
                    r.stop.resize(r.nodes.size(), true);
                    return r;
                }
            }
        }
        out();
        back(n);
        return r;
    }

    // Back along a parallel street for a straight stretch of the way.
    bool try_one_way(const std::vector<uint32_t>& p, ring& r) {
        const std::size_t n = p.size() - 1;
        // The longest straight stretch [lo, hi] of at least three nodes.
        std::size_t lo = 0, hi = 0;
        for (std::size_t a = 0; a + 2 <= n; ++a) {
            uint32_t h = heading_of(p[a], p[a + 1]);
            std::size_t b = a + 1;
            while (b < n && heading_of(p[b], p[b + 1]) == h) ++b;
            // b - a counts hops, so 2 means three nodes in line. The strict comparison keeps the
            // first of equally long stretches.
            if (b - a >= 2 && b - a > hi - lo) lo = a, hi = b;
        }
        if (hi - lo < 2) return false;
        uint32_t h = heading_of(p[lo], p[lo + 1]);
        for (uint32_t side = 0; side < 2; ++side) {
            uint32_t u = h <= west ? north + side : east + side;
            std::vector<uint32_t> q;
            for (std::size_t k = lo; k <= hi; ++k) {
                uint32_t o;
                if (!moved(p[k], u, o) || on_path(p, o)) break;
                q.push_back(o);
            }
            // The parallel street must exist along the whole stretch; a single gap, or a node
            // already on the path, rules out this side.
            if (q.size() != hi - lo + 1) continue;
            r.nodes = p;
            r.stop.assign(p.size(), true);
            stops_along(r, 1, n, 8);
            r.stop[n] = true;
            r.last = n;
            // Back: p[n-1] .. p[hi], over to q[hi] .. q[lo], back to p[lo] .. p[1].
            for (std::size_t k = n; k-- > hi;) r.nodes.push_back(p[k]);
            for (std::size_t k = hi + 1; k-- > lo;) r.nodes.push_back(q[k - lo]);
            for (std::size_t k = lo + 1; k-- > 1;) r.nodes.push_back(p[k]);  // p[lo] .. p[1]
            r.stop.resize(r.nodes.size(), true);
            return true;
        }
        return false;
    }

    // Round a block of k x k nodes, for good.
    ring circular(bool clockwise) {
        ring r;
        for (int attempt = 0; attempt < 20 && r.nodes.empty(); ++attempt) {
            // k is the side in grid steps, so the ring has 4k nodes: with k = 1 it is the four
            // corners of a single grid square.
            int32_t k = 1 + int32_t(rnd_.below(4));
            int32_t i0 = int32_t(rnd_.below(uint32_t(width_))),
                    j0 = int32_t(rnd_.below(uint32_t(height_)));
            std::vector<uint32_t> c;
            bool ok = true;
            auto at = [&](int32_t i, int32_t j) {
                if (!surface_node(i, j))
                    ok = false;
                else
                    c.push_back(node_at(i, j));
            };
            for (int32_t i = i0; i < i0 + k; ++i) at(i, j0);
            for (int32_t j = j0; j < j0 + k; ++j) at(i0 + k, j);
            for (int32_t i = i0 + k; i > i0; --i) at(i, j0 + k);
            for (int32_t j = j0 + k; j > j0; --j) at(i0, j);
            if (!ok) continue;
            // Reversing from the second node on changes the direction but keeps the same starting
            // stop.
            if (!clockwise) std::reverse(c.begin() + 1, c.end());
            r.nodes = c;
        }
        // If no attempt fitted the grid the ring is still empty here, which the caller detects by
        // its size.
        r.stop.assign(r.nodes.size(), true);
        r.last = 0;
        return r;
    }

    // Writes a route and its segments from a ring; stations() gives the
    // station row and bay of a stop position.
    template <class StopOf>
    void emit(const std::u16string& name, uint32_t type, const ring& r, uint32_t cls,
              StopOf stop_of) {
        std::vector<std::size_t> stops;
        for (std::size_t k = 0; k < r.nodes.size(); ++k)
            if (r.stop[k]) stops.push_back(k);
        // Nothing has been written by this point, so a ring without two stops or without a stop at
        // its start leaves no trace in the model.
        if (stops.size() < 2 || stops[0] != 0) return;
        city_model::route_row route;
        route.name = name;
        route.type = type;
        route.first = stop_of(0).first;
        route.last = stop_of(r.last).first;
        for (std::size_t k : stops) served_[stop_of(k).first - 1] = true;
        m_.routes.push_back(route);
        const uint32_t id = uint32_t(m_.routes.size());
        const timing t = timing_of(type);
        const std::size_t n = r.nodes.size();
        // Makes as many segments as there are stops, the last one leading back to position 0, so
        // the route can be ridden round without end.
        for (std::size_t s = 1; s <= stops.size(); ++s) {
            std::size_t from = stops[s - 1];
            std::size_t to = s < stops.size() ? stops[s] : n;  // n closes the ring at 0
            city_model::segment_row seg;
            seg.route = id;
            // The bay is chosen by the final hop into the stop, so routes arriving from different
            // directions can use different bays. Here to is at least 1, and for the closing
            // segment to % n is 0.
            seg.endbay = stop_of(to % n).second(r.nodes[(to - 1) % n], r.nodes[to % n]);
            double dist = 0;
            std::vector<uint32_t> lines;
            for (std::size_t k = from; k < to; ++k) {
                uint32_t a = r.nodes[k], b = r.nodes[(k + 1) % n];
                dist += metres(a, b);
                const auto& p = pieces(a, b, cls);
                lines.insert(lines.end(), p.begin(), p.end());
            }
            // About one segment in fifty keeps an empty list of lines. Otherwise the list is
            // sorted and a piece passed twice is listed once.
            if (!rnd_.chance(2)) {
                std::sort(lines.begin(), lines.end());
                lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
                seg.line_oids = std::move(lines);
            }
            // Both weights are in tenths of a second. A bus over 400 m needs 40000 / 60 = 666 plus
            // 200 for the stop, 866 in all; the average is then 995 to 1169.
            seg.weight_std = uint32_t(dist * 100.0 / t.speed) + 10 * t.dwell;
            seg.weight_avg =
                seg.weight_std * (100 + t.delay_low + rnd_.below(t.delay_range + 1)) / 100;
            m_.segments.push_back(std::move(seg));
        }
    }

    void make_surface_routes() {
        const uint32_t count = 4 + target_ / 10;
        uint32_t numbers[6] = {0, 0, 0, 0, 0, 0};
        // Three quarters of the longer side of the grid. On a grid 15 wide this is 11, so the
        // length asked for is 4 to 14 nodes.
        const uint32_t longest = std::max<uint32_t>(4, uint32_t(std::max(width_, height_)) * 3 / 4);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t type = pick_type();
            const uint32_t cls = type == tram ? tram_line : road_line;
            // Drawn before the path is known, so a route that finds no path leaves a gap in the
            // numbering of its type.
            const uint32_t number_of = ++numbers[type];
            ring r;
            if (type == bus && rnd_.chance(4)) {
                bool clockwise = rnd_.chance(50);
                r = circular(clockwise);
                if (r.nodes.size() >= 4) {
                    emit_surface(u16(route_word(type)) + u" " + number(number_of) + u"к", type, r,
                                 cls);
                    if (rnd_.chance(50)) {
                        ring twin = r;
                        // The stop flags need no reversing, since a circular ring stops at every
                        // position.
                        std::reverse(twin.nodes.begin() + 1, twin.nodes.end());
                        emit_surface(u16(route_word(type)) + u" " + number(number_of) + u"к-обр.",
                                     type, twin, cls);
                    }
                    continue;
                }
            }
            uint32_t length = 4 + rnd_.below(longest);
            std::vector<uint32_t> p = path(type, length);
            if (p.size() < 2) continue;
            r = two_way(p, type);
            std::u16string name = u16(route_word(type)) + u" " + number(number_of);
            emit_surface(name, type, r, cls);
            if (type == bus && p.size() >= 7 && rnd_.chance(15)) {
                // The express: the same streets, a stop at every third node.
                ring e;
                e.nodes = p;
                e.stop.assign(p.size(), false);
                for (std::size_t s = 0; s < p.size(); s += 3) e.stop[s] = true;
                e.stop.back() = true;
                e.last = p.size() - 1;
                for (std::size_t s = p.size() - 1; s-- > 1;) {
                    e.nodes.push_back(p[s]);
                    e.stop.push_back(s % 3 == 0);
                }
                emit_surface(name + u"э", type, e, cls);
            }
        }
        serve_every_stop(numbers, longest);
    }

    // Every stop gets a route: a bus or a route taxi from each stop still
    // without one.
    void serve_every_stop(uint32_t* numbers, uint32_t longest) {
        // A route written here may serve stops further on, which are then passed over. The new
        // path starts at the unserved node, and as position 0 is a stop in each shape from
        // two_way, the route does serve it. Buses and route taxis can start anywhere, while trams
        // and trolleybuses are tied to the avenues.
        for (uint32_t node = 0; node < surface_; ++node) {
            if (served_[surface_station_[node] - 1]) continue;
            uint32_t type = rnd_.chance(70) ? bus : taxi;
            std::vector<uint32_t> p = path(type, 4 + rnd_.below(longest), &node);
            if (p.size() < 2) continue;
            ring r = two_way(p, type);
            emit_surface(u16(route_word(type)) + u" " + number(++numbers[type]), type, r,
                         road_line);
        }
    }

    void emit_surface(const std::u16string& name, uint32_t type, const ring& r, uint32_t cls) {
        // Gives emit the station at once but the bay as a function to call, so asking for a
        // station's row does not create a bay. The key joins class and heading: 0 to 3 on the
        // road, 4 to 7 on tram tracks.
        emit(name, type, r, cls, [&](std::size_t k) {
            uint32_t station = surface_station_[r.nodes[k]];
            return std::make_pair(station, [this, station, cls](uint32_t from, uint32_t to) {
                return bay(station, cls * 4 + heading_of(from, to));
            });
        });
    }

    void make_metro_routes() {
        uint32_t line_no = 0;
        for (std::size_t l = 0; l < metro_.size(); ++l) {
            const metro_line& line = metro_[l];
            // Leaves the arrival heading out, so both directions share a platform, while crossing
            // lines at an interchange get one each.
            const uint32_t key = 100 + uint32_t(l);  // one island platform per line
            auto stop_of = [&, key](const ring& r) {
                return [&, key](std::size_t k) {
                    // at() throws for a node without a metro station, so this may be called only
                    // for positions marked as stops.
                    uint32_t station = metro_station_.at(r.nodes[k]);
                    return std::make_pair(station, [this, station, key](uint32_t, uint32_t) {
                        return bay(station, key);
                    });
                };
            };
            if (line.circle) {
                for (bool clockwise : {true, false}) {
                    ring r;
                    r.nodes = line.path;
                    r.stop = line.station;
                    // Nodes and flags must be reversed together, or stops would fall on nodes that
                    // have no station.
                    if (!clockwise) {
                        std::reverse(r.nodes.begin() + 1, r.nodes.end());
                        std::reverse(r.stop.begin() + 1, r.stop.end());
                    }
                    r.last = 0;
                    emit(
                        clockwise ? u"Метро, кольцевая линия" : u"Метро, кольцевая линия (обратно)",
                        metro, r, tunnel_line, stop_of(r));
                }
                continue;
            }
            ++line_no;
            ring r;
            r.nodes = line.path;
            r.stop = line.station;
            r.last = line.path.size() - 1;
            // Adds the way back without either terminal, keeping nodes and flags in step; both
            // directions stop at the same stations.
            for (std::size_t k = line.path.size() - 1; k-- > 1;) {
                r.nodes.push_back(line.path[k]);
                r.stop.push_back(line.station[k]);
            }
            emit(u"Метро, линия " + number(line_no), metro, r, tunnel_line, stop_of(r));
        }
    }

    // --- Walks ------------------------------------------------------------
    void make_walks() {
        std::vector<city_model::walk_row> rows;
        auto walk = [&](uint32_t a, uint32_t b, double m) {
            uint32_t w = uint32_t(m * 100.0 / 13.0);  // 1.3 m a second, in tenths of a second
            rows.push_back({a, b, w});
            if (rnd_.chance(25)) rows.push_back({b, a, w});       // listed both ways
            if (rnd_.chance(8)) rows.push_back({a, b, w + 100});  // listed twice
        };
        for (const auto& [node, station] : metro_station_) {
            // A metro station on a node past the surface stops has no stop beside it to walk to.
            if (node < surface_) walk(station, surface_station_[node], 80.0 + rnd_.below(120));
        }
        // Looking only east and north considers each pair of neighbouring stops once. About a
        // fifth of them get a walk; 400 m comes to 3076 tenths of a second.
        for (uint32_t n = 0; n < surface_; ++n) {
            uint32_t east_node, north_node;
            if (moved(n, east, east_node) && rnd_.chance(20))
                walk(surface_station_[n], surface_station_[east_node], metres(n, east_node));
            if (moved(n, north, north_node) && rnd_.chance(20))
                walk(surface_station_[n], surface_station_[north_node], metres(n, north_node));
            // About one stop in a hundred gets a walk to itself of zero length.
            if (rnd_.chance(1)) rows.push_back({surface_station_[n], surface_station_[n], 0});
        }
        // Groups the walks by starting station; being stable, the sort keeps walks from the same
        // station in the order they were made.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.from < b.from; });
        m_.walks = std::move(rows);
    }

    city_model& m_;
    random_source& rnd_;
    // The total number of stations, surface and metro together.
    const uint32_t target_;
    int32_t width_ = 0, height_ = 0;
    // How many surface stops there are; nodes below this number have one.
    uint32_t surface_ = 0;
    std::vector<metro_line> metro_;
    // A station shared by several lines is held once, which keeps the count taken from target_
    // right. Its ascending order also fixes the order of the metro rows.
    std::set<uint32_t> metro_nodes_;
    std::vector<station_info> info_;              // by station row - 1
    std::vector<bool> served_;                    // by station row - 1: a route stops there
    std::vector<uint32_t> surface_station_;       // by node
    std::map<uint32_t, uint32_t> metro_station_;  // node -> station row
    // Keyed by lower node, higher node and line class. Map entries do not move when others are
    // added, so a reference returned by pieces() stays valid.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::vector<uint32_t>> pieces_;
};

}  // namespace

// One station for every 18 addresses, so 1800 addresses give 100, and no fewer than 12.
uint32_t default_station_count(uint32_t addresses) {
    return std::max<uint32_t>(12, addresses / 18);
}

// The model must come without stations: row numbers are taken from the size of its station list,
// while the builder's own arrays start empty and are indexed by those numbers. Routes and segments
// are appended, but the walks are replaced.
void generate_transport(city_model& model, uint32_t stations, random_source& rnd) {
    network_builder(model, stations, rnd).run();
}

}  // namespace citywriter
