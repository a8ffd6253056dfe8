/*
 * Lays out a whole town from its description: water and railway, streets, settlements, buildings
 * with house numbers, district outlines and block shapes. plan_town() makes one planner, whose
 * run() works through its steps in a fixed order on one shared plan, and finish() hands the plan
 * over. Early steps fill the spatial indexes and the lattices (the street grids) that later steps
 * query, so a step moved forward would see half-built data. The town centre is at (0, 0). Chance
 * comes from seeded sources and hashes, so a description gives the same plan again.
 */
#include "tools/citywriter/town_plan.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/citywriter/random_source.h"

namespace citywriter {

// Full width from edge to edge; callers halve it for setbacks, index boxes and clearances. A new
// value moves the buildings along such streets and with them the later random draws. A kind
// outside the enumerators gets 10.
double plan_street::width() const {
    switch (kind) {
        case road_kind::highway:
            return 11;
        case road_kind::avenue:
            return 24;
        case road_kind::main:
            return 17;
        case road_kind::street:
            return 12;
        case road_kind::lane:
            return 8;
        case road_kind::square:
            return 12;
        case road_kind::driveway:
            return 5;
    }
    return 10;
}

// The adjective and the ordinal's ending follow the gender of kind: шоссе is neuter, the five
// listed words are masculine, and other words are taken as feminine. An ordinal of 0 means no
// prefix. Ordinal 3 with проезд gives the prefix 3-й, with улица 3-я. A name without an adjective
// form puts kind first, then the genitive.
std::u16string street_full_name(const street_name& n, const std::u16string& kind, int ordinal) {
    bool neuter = kind == u"шоссе";
    bool masculine = kind == u"переулок" || kind == u"проезд" || kind == u"проспект" ||
                     kind == u"бульвар" || kind == u"тупик";
    std::u16string prefix;
    if (ordinal > 0) {
        std::string o = std::to_string(ordinal);
        prefix = std::u16string(o.begin(), o.end()) + (masculine ? u"-й "
                                                       : neuter  ? u"-е "
                                                                 : u"-я ");
    }
    if (!n.adjective()) return prefix + kind + u" " + n.genitive;
    const std::u16string& adj = neuter ? n.neuter : masculine ? n.masculine : n.feminine;
    return prefix + adj + u" " + kind;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

double rad(double degrees) {
    return degrees * kPi / 180;
}

// The angle of a direction in [0, 2 pi).
double angle_of(vec2 v) {
    // atan2(0, 0) is 0, so the centre itself has an angle too, and in_town and sector_at work
    // there.
    double a = std::atan2(v.y, v.x);
    return a < 0 ? a + 2 * kPi : a;
}

// The counter-clockwise turn from angle a to angle b, in [0, 2 pi).
double ccw_turn(double a, double b) {
    // fmod keeps the sign of its first argument. From 350 to 10 degrees the difference is -340,
    // and one full turn added gives 20.
    double t = std::fmod(b - a, 2 * kPi);
    return t < 0 ? t + 2 * kPi : t;
}

// Adds the waves to a radius as it goes round the centre. A whole number as count makes the curve
// meet itself after a full turn; a fraction would leave a step at angle 0.
double waves_at(const std::vector<wave>& waves, double theta) {
    double r = 0;
    for (const wave& w : waves) r += w.amplitude * std::sin(w.count * theta + w.phase);
    return r;
}

// Mixes 64 bits with the shifts and multipliers of the splitmix64 finalizer. It is one-to-one and
// maps 0 to 0, which is why noise() adds constants to b and c before mixing them.
uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A number in [-1, 1) that depends only on its arguments.
double noise(uint64_t seed, int64_t a, int64_t b, int64_t c = 0) {
    // The three numbers go through different constants, so swapping two of them gives another
    // value. No state is read or advanced: a lattice node can be asked for again in a later step
    // and lands on the same spot.
    uint64_t h = mix64(seed ^ mix64(uint64_t(a) * 0x9E3779B97F4A7C15ull ^
                                    mix64(uint64_t(b) + 0x632BE59BD9B4E019ull) ^
                                    mix64(uint64_t(c) * 3 + 17)));
    // The top 53 bits divided by 2^52 lie in [0, 2). h = 0 gives -1, and the largest value stays
    // just below 1.
    return double(h >> 11) / double(1ull << 52) - 1;
}

// Takes exactly one number from r, so the order and count of calls are part of the result: a draw
// added in place_along changes what comes after it on that stream.
double uniform(random_source& r, double a, double b) {
    return a + (b - a) * (double(r.next() >> 11) / double(1ull << 53));
}

std::u16string number_text(long long n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Building sizes and spacing of a street pattern.
struct profile {
    building_kind kind;
    double w0, w1, d0, d1;  // frontage and depth
    double gap0, gap1;      // between neighbours along the street
    double set0, set1;      // from the street's edge
    int floors0, floors1;
    // One draw decides the footprint: with 0.25 and 0.05, a draw below 0.25 gives an L, one from
    // 0.25 to 0.30 a U, and the rest a plain rectangle. The two must not add up to more than 1.
    double l_shape, u_shape;  // chances of L and U footprints
    double shed;              // chance of an outbuilding behind
};

// Values come in field order. floors_for reads the floor range just for kOldFlats and kIndustry;
// for the other profiles it has its own odds. In kFlats the upper floor of 9 still matters,
// because a value above 6 is what selects the odds for tall flats.
const profile kOld{building_kind::old, 12, 30, 10, 15, 0.8, 6, 1.5, 3.5, 2, 4, 0.25, 0.05, 0};
const profile kOldFlats{building_kind::flats, 36, 68, 12, 14, 6, 14, 4, 8, 4, 6, 0.15, 0, 0};
const profile kFlats{building_kind::flats, 55, 105, 11.5, 13.5, 18, 40, 14, 24, 5, 9, 0.15, 0, 0};
const profile kHouse{building_kind::house, 7, 11, 7, 10.5, 9, 17, 3, 6, 1, 2, 0.12, 0, 0.5};
const profile kIndustry{
    building_kind::industrial, 30, 110, 18, 48, 12, 35, 10, 20, 1, 2, 0.2, 0.05, 0};
const profile kVillage{building_kind::house, 7, 11, 7, 10, 12, 24, 5, 9, 1, 2, 0.1, 0, 0.6};

// A displaced street grid for one district or one of its zones. Node (i, j) is a crossing, rows
// run along u and columns along v, and cell (i, j) lies between nodes (i, j) and (i + 1, j + 1). A
// removed edge merges the two cells beside it. The grid covers more than its own part of the town;
// lattice_at decides which points belong to it.
struct lattice {
    int district = -1;
    int zone = -1;  // -1: the district's own pattern
    street_pattern pattern = street_pattern::houses;
    // lattice_at sets u and v as unit vectors at right angles, v to the left of u. cell_of relies
    // on this when it projects with dot().
    vec2 origin, u, v;
    double a = 100, b = 100, jitter = 0;
    uint64_t seed = 0;
    int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    std::set<std::pair<int, int>> removed_rows,
        removed_cols;  // edges (i,j)->(i+1,j) / (i,j)->(i,j+1)
    std::set<std::pair<int, int>> special_cells;
    // Points into the description, at the zone's names or the district's, so the description must
    // outlive the lattice. name_streets also uses the address as the key of the pool.
    const std::vector<street_name>* names = nullptr;

    // Starts from the even grid and shifts by hashed noise, a fraction of the spacing: a = 100 and
    // jitter = 0.1 move a node by up to 10 along u before the swing. The result depends on the
    // lattice's fields alone, so neighbouring cells and streets share exact corners.
    vec2 node(int i, int j) const {
        vec2 p = origin + u * (a * i) + v * (b * j);
        p = p + u * (jitter * a * noise(seed, i, j, 1)) + v * (jitter * b * noise(seed, i, j, 2));
        // A gentle swing of whole streets, so that blocks are not all alike.
        double bend = jitter * 1.2;
        // Both terms read p before it changes. With jitter 0.1 the bend is 0.12, so a spacing of
        // 100 swings by up to 12. The remainders of the seed let lattices swing at different
        // places.
        p = p + v * (bend * b * std::sin(p.x / 370.0 + seed % 7)) +
            u * (bend * a * std::sin(p.y / 410.0 + seed % 5));
        return p;
    }
};

// Tells where a street came from. The default marks a street laid outside the lattices; lattice
// and row have a meaning only while lattice_street is true, so test that first.
struct street_source {
    uint32_t lattice = 0;
    bool row = true;  // along u
    bool lattice_street = false;
};

// Holds the plan and the working data its steps share. Use it once: run(), then finish(), which
// moves the plan out. Distances are in metres. City 0 is the town and k + 1 is settlement k;
// district numbers in the plan are likewise one higher than the index, with 0 for none.
class planner {
public:
    explicit planner(const demo_description& d) : d_(d), rnd_(d.town.seed) {}

    void run() {
        plan_.name = d_.town.name;
        // The river must come first: district_at uses its course to tell the southern bank, and
        // the steps below ask for districts.
        build_water_and_rail();
        build_major_streets();
        build_lattices();
        // Special blocks are marked before the lattice streets are cut, because they change which
        // grid edges are removed and add polygons that blocked_for_streets keeps clear.
        mark_special_blocks();
        build_lattice_streets();
        // Ends are carried on first, so a short street that gains a connection this way counts as
        // joined in drop_isolated_stubs.
        snap_dead_ends();
        drop_isolated_stubs();
        build_settlements();
        // Bridges are stored as distances from a street's start, so its direction must be settled
        // before find_bridges. A later reversal would put them at the wrong end.
        orient_streets();
        find_bridges();
        // Naming can turn a street into a lane or a main street and so change its width. It
        // therefore has to come before index_streets, whose boxes are grown by half that width.
        name_streets();
        index_streets();
        place_special_areas();
        // Landmarks and the station have given places and throw when they do not fit, so they take
        // their room before the frontage is filled.
        place_landmarks();
        place_station_buildings();
        place_frontage();
        place_interiors();
        // Numbers depend on the neighbours and on the distance from the street's start, so
        // buildings and street directions must be final here.
        number_buildings();
        trace_districts();
        assign_districts();
        outline_blocks();
        compute_extent();
    }

private:
    const demo_description& d_;
    // Drawn from in place_along and what it calls. Block interiors and house numbers make their
    // own sources, and the other steps use noise(), so they take nothing from this stream.
    random_source rnd_;
    town_plan plan_;

    polyline river_;
    // Strictly rising in x, which build_water_and_rail checks. south() does a binary search in
    // them and divides by the difference of two neighbours.
    std::vector<double> river_xs_, river_ys_;  // the course as y(x)
    // Holds river and streams, with boxes grown to the banks; river_index_ holds the river's
    // centre line alone.
    grid_index water_index_{150};
    grid_index river_index_{150};
    std::vector<std::pair<vec2, vec2>> river_segments_;
    std::vector<std::pair<vec2, vec2>> water_segments_;
    std::vector<double> water_half_;  // half width of each segment's water
    grid_index rail_index_{150};
    std::vector<std::pair<vec2, vec2>> rail_segments_;
    polyline ring_;
    std::vector<polyline> avenues_;
    std::vector<lattice> lattices_;
    std::map<std::tuple<int, int, int, int>, uint32_t> lattice_of_key_;
    // Runs parallel to plan_.streets; add_street and compact_streets change both together.
    std::vector<street_source> sources_;  // one per street
    std::vector<polygon> special_polys_;  // special blocks
    std::vector<uint32_t> special_area_;  // area index of each
    grid_index street_index_{60};
    // Entry (s, i) is the stretch from point i - 1 to point i of street s, and its position in
    // this list is the id used in street_index_.
    std::vector<std::pair<uint32_t, uint32_t>> street_segments_;  // street, point index
    grid_index building_index_{60};
    grid_index area_index_{200};
    // The ids in area_index_ are positions in this list, not area numbers, so a hit has to be
    // looked up here first.
    std::vector<uint32_t> indexed_areas_;  // areas buildings must keep out of
    std::vector<vec2> settlement_centres_;
    std::vector<double> settlement_radius_;

    // ---- frame -----------------------------------------------------------

    double edge_radius(double theta) const {
        return d_.town.edge + waves_at(d_.town.edge_waves, theta);
    }
    double ring_radius(double theta) const {
        return d_.ring.radius + waves_at(d_.ring.waves, theta);
    }
    // The wobble is a sideways shift in metres, and dividing by r turns it into an angle: a shift
    // of 20 at r = 200 is 0.1 radian. It grows from nothing at the centre to its full size at 400,
    // and k * 1.7 keeps neighbouring avenues from swinging in step.
    double avenue_angle(std::size_t k, double r) const {
        const avenue_desc& a = d_.avenues[k];
        double side = a.wobble * std::sin(r / 650.0 + double(k) * 1.7) * std::min(1.0, r / 400.0);
        return rad(a.angle) + side / std::max(r, 1.0);
    }
    bool in_town(vec2 p) const { return length(p) < edge_radius(angle_of(p)); }
    // Tests whether p is below the river's centre line. Points west or east of the course count as
    // north. With x at 0, 25 and 50 and p.x = 30, the search gives i = 2 and t = 0.2, a fifth of
    // the way along the second stretch. The first test keeps i - 1 and i in range.
    bool south(vec2 p) const {
        if (p.x <= river_xs_.front() || p.x >= river_xs_.back()) return false;
        std::size_t i = std::size_t(std::upper_bound(river_xs_.begin(), river_xs_.end(), p.x) -
                                    river_xs_.begin());
        double t = (p.x - river_xs_[i - 1]) / (river_xs_[i] - river_xs_[i - 1]);
        return p.y < river_ys_[i - 1] + t * (river_ys_[i] - river_ys_[i - 1]);
    }
    // The sector between avenue k and the next one counter-clockwise.
    int sector_at(vec2 p) const {
        // The avenue with the smallest counter-clockwise turn to p wins. With avenues at 10 and
        // 100 degrees, a point at 50 has turns of 40 and 310 and falls in sector 0. Avenue angles
        // are taken at p's own radius, so the sector borders follow the wobble.
        double r = length(p), th = angle_of(p);
        int best = 0;
        double best_turn = 1e9;
        for (std::size_t k = 0; k < d_.avenues.size(); ++k) {
            double t = ccw_turn(avenue_angle(k, r), th);
            if (t < best_turn) best_turn = t, best = int(k);
        }
        return best;
    }
    bool inside_ring(vec2 p) const { return length(p) < ring_radius(angle_of(p)); }
    // Returns an index into the description's districts, or -1. The order of the tests is the
    // rule: outside the town first, then the southern bank, then the centre inside the ring road,
    // then the sectors. A southern point gets -1 if there is no south district, even inside the
    // ring.
    int district_at(vec2 p) const {
        if (!in_town(p)) return -1;
        bool s = south(p);
        bool ring = inside_ring(p);
        int sector = sector_at(p);
        for (std::size_t i = 0; i < d_.districts.size(); ++i) {
            const district_desc& x = d_.districts[i];
            if (x.area == "south" && s) return int(i);
        }
        if (s) return -1;
        for (std::size_t i = 0; i < d_.districts.size(); ++i)
            if (d_.districts[i].area == "centre" && ring) return int(i);
        for (std::size_t i = 0; i < d_.districts.size(); ++i) {
            const district_desc& x = d_.districts[i];
            if (x.area != "sector") continue;
            // The walk wraps round and leaves out the end: with 6 avenues, from 4 to 1 covers
            // sectors 4, 5 and 0. Equal ends cover no sector.
            int from = avenue_index(x.from_avenue), to = avenue_index(x.to_avenue);
            // Sectors from..to counter-clockwise: avenue k starts sector k.
            for (int k = from; k != to; k = (k + 1) % int(d_.avenues.size()))
                if (k == sector) return int(i);
        }
        return -1;
    }
    int avenue_index(const std::u16string& name) const {
        for (std::size_t k = 0; k < d_.avenues.size(); ++k)
            if (d_.avenues[k].name == name) return int(k);
        return 0;
    }

    // Distance to the water's edge, negative in the water, for river and streams alike. If nothing
    // is found within reach the result is 1e300 and half is 0, so compare it just with limits
    // below reach. half belongs to the nearest water and lets callers tell a river from a brook.
    double water_distance(vec2 p, double reach, double* half = nullptr) const {
        double best = 1e300, best_half = 0;
        for (uint32_t s : water_index_.query(box{p.x, p.y, p.x, p.y}.grown(reach))) {
            double d = distance_to_segment(p, water_segments_[s].first, water_segments_[s].second) -
                       water_half_[s];
            if (d < best) best = d, best_half = water_half_[s];
        }
        if (half) *half = best_half;
        return best;
    }
    // Measured to the centre line, unlike water_distance, so callers add half the river's width
    // themselves. 1e300 means nothing was found within reach.
    double river_distance(vec2 p, double reach) const {
        double best = 1e300;
        for (uint32_t s : river_index_.query(box{p.x, p.y, p.x, p.y}.grown(reach)))
            best = std::fmin(
                best, distance_to_segment(p, river_segments_[s].first, river_segments_[s].second));
        return best;
    }
    double rail_distance(vec2 p, double reach) const {
        double best = 1e300;
        for (uint32_t s : rail_index_.query(box{p.x, p.y, p.x, p.y}.grown(reach)))
            best = std::fmin(
                best, distance_to_segment(p, rail_segments_[s].first, rail_segments_[s].second));
        return best;
    }

    // ---- water, railway --------------------------------------------------

    void add_water(const polyline& line, double width, bool main) {
        // The half width is stored under the same id as the segment. The box is grown by it too,
        // so a query at the bank finds a wide river whose centre line is farther off.
        for (std::size_t i = 1; i < line.size(); ++i) {
            uint32_t id = uint32_t(water_segments_.size());
            water_segments_.emplace_back(line[i - 1], line[i]);
            water_half_.push_back(width / 2);
            box b = bounds({line[i - 1], line[i]}).grown(width / 2);
            water_index_.add(id, b);
        }
        // The outline runs along the left bank and back along the right, and is then turned
        // counter-clockwise if needed.
        polygon ring = offset_line(line, width / 2);
        polyline right = offset_line(line, -width / 2);
        ring.insert(ring.end(), right.rbegin(), right.rend());
        if (signed_area(ring) < 0) std::reverse(ring.begin(), ring.end());
        plan_area a;
        a.kind = area_kind::water;
        a.name = main ? d_.river.name : u"";
        a.ring = simplified(ring, 0.5);
        plan_.areas.push_back(a);
    }

    void build_water_and_rail() {
        river_ = smooth_curve(d_.river.points, 25);
        // south() reads the course as one y for an x, so a bend back to the west, or two points
        // with the same x, is refused.
        for (std::size_t i = 1; i < river_.size(); ++i)
            if (river_[i].x <= river_[i - 1].x)
                throw std::runtime_error("the river's course must run from west to east");
        for (vec2 p : river_) river_xs_.push_back(p.x), river_ys_.push_back(p.y);
        plan_.river = river_;
        plan_.river_width = d_.river.width;
        plan_.river_label = d_.river.label;
        add_water(river_, d_.river.width, true);
        for (std::size_t i = 1; i < river_.size(); ++i) {
            river_index_.add(uint32_t(river_segments_.size()), bounds({river_[i - 1], river_[i]}));
            river_segments_.emplace_back(river_[i - 1], river_[i]);
        }
        for (const water_line& s : d_.streams) {
            polyline l = smooth_curve(s.points, 15);
            plan_.streams.emplace_back(l, s.width);
            plan_.stream_labels.push_back(s.label);
            add_water(l, s.width, false);
        }
        plan_.railway = smooth_curve(d_.railway.points, 30);
        for (std::size_t i = 1; i < plan_.railway.size(); ++i) {
            uint32_t id = uint32_t(rail_segments_.size());
            rail_segments_.emplace_back(plan_.railway[i - 1], plan_.railway[i]);
            rail_index_.add(id, bounds({plan_.railway[i - 1], plan_.railway[i]}));
        }
    }

    // ---- streets ---------------------------------------------------------

    uint32_t add_street(const std::u16string& name, road_kind kind, polyline line,
                        street_source src = {}) {
        plan_street s;
        s.name = name;
        s.kind = kind;
        s.line = std::move(line);
        plan_.streets.push_back(std::move(s));
        sources_.push_back(src);
        // The index holds until compact_streets renumbers. A reference to the street might not
        // outlast the next push_back.
        return uint32_t(plan_.streets.size() - 1);
    }

    void build_major_streets() {
        // The central square: a ring street round it.
        polyline square;
        double rs = d_.town.square_radius;
        // 49 points, with the last one back at the first, so the ring street closes.
        for (int k = 0; k <= 48; ++k) {
            double th = 2 * kPi * k / 48;
            square.push_back({rs * std::cos(th), rs * std::sin(th)});
        }
        add_street(d_.town.square, road_kind::square, square);
        {
            plan_area a;
            a.kind = area_kind::square;
            a.name = d_.town.square;
            // The area's ring leaves out the repeated last point. Scaling moves its edge 6
            // outwards, half the width of the square's street: a radius of 60 becomes 66.
            polygon ring(square.begin(), square.end() - 1);
            for (vec2& p : ring) p = p * ((rs + 6) / rs);
            a.ring = ring;
            plan_.areas.push_back(a);
        }
        // The ring road.
        for (int k = 0; k <= 360; ++k) {
            double th = rad(k);
            double r = ring_radius(th);
            ring_.push_back({r * std::cos(th), r * std::sin(th)});
        }
        add_street(d_.ring.name, road_kind::avenue, ring_);
        // Radial avenues from the square to the town's edge, then on as
        // highways to their settlements (laid out with the settlements).
        for (std::size_t k = 0; k < d_.avenues.size(); ++k) {
            polyline l;
            // Steps of 25 from the square's edge up to the first point outside the town, which is
            // kept, so an avenue ends just past the edge. The bound of 40000 ends the loop if the
            // edge is not met.
            for (double r = rs;; r += 25) {
                double th = avenue_angle(k, r);
                vec2 p{r * std::cos(th), r * std::sin(th)};
                l.push_back(p);
                if (!in_town(p) || r > 40000) break;
            }
            // Kept for build_settlements, which starts a highway at the last point and in the
            // direction of the last stretch.
            avenues_.push_back(l);
            add_street(d_.avenues[k].name, road_kind::avenue, l);
        }
        // Embankments: along both banks within the town.
        auto embankment = [&](const std::u16string& name, double side) {
            if (name.empty()) return;
            // The line runs 25 outside the bank, the same distance at which blocked_for_streets
            // stops lattice streets, so those end close to the embankment. The river runs from
            // west to east, so side 1, its left, is north.
            polyline off = offset_line(river_, side * (d_.river.width / 2 + 25));
            polyline piece;
            auto flush = [&] {
                if (polyline_length(piece) > 150) add_street(name, road_kind::main, piece);
                piece.clear();
            };
            for (vec2 p : densified(off, 20)) {
                // A point outside the chosen range of x, outside the districts or near the square
                // cuts the line, and flush keeps the piece if it is longer than 150. One
                // embankment can thus become several streets of the same name.
                bool ok = p.x >= d_.river.embankment_from && p.x <= d_.river.embankment_to &&
                          district_at(p) >= 0 && length(p) > rs + 20;
                if (ok)
                    piece.push_back(p);
                else
                    flush();
            }
            flush();
        };
        embankment(d_.river.north_embankment, 1);
        embankment(d_.river.south_embankment, -1);
    }

    // ---- lattices --------------------------------------------------------

    // The lattice a point belongs to; creates it on first use.  -1 outside.
    int lattice_at(vec2 p) {
        int dist = district_at(p);
        if (dist < 0) return -1;
        // The first zone that holds the point wins, so their order matters where zones overlap. A
        // zone without a district name applies in whichever district the point lies.
        int zone = -1;
        for (std::size_t z = 0; z < d_.zones.size(); ++z) {
            const zone_desc& zd = d_.zones[z];
            if (!zd.district.empty() && zd.district != d_.districts[dist].name) continue;
            if (contains(zd.area, p)) {
                zone = int(z);
                break;
            }
        }
        auto key = std::make_tuple(dist, zone, 0, 0);
        auto it = lattice_of_key_.find(key);
        if (it != lattice_of_key_.end()) return int(it->second);
        // Reached when this district and zone have no lattice yet. A zone replaces the district's
        // angle, spacing, jitter and pattern, but uses the district's street names if it has none
        // of its own.
        lattice l;
        l.district = dist;
        l.zone = zone;
        const district_desc& dd = d_.districts[dist];
        double angle = dd.grid_angle;
        vec2 grid = dd.grid;
        double jitter = dd.jitter;
        l.pattern = dd.pattern;
        l.names = &dd.streets;
        if (zone >= 0) {
            const zone_desc& zd = d_.zones[zone];
            angle = zd.grid_angle, grid = zd.grid, jitter = zd.jitter, l.pattern = zd.pattern;
            if (!zd.streets.empty()) l.names = &zd.streets;
        }
        l.u = {std::cos(rad(angle)), std::sin(rad(angle))};
        l.v = left_of(l.u);
        l.a = grid.x, l.b = grid.y, l.jitter = jitter;
        // The seed comes from the town's seed, the district and the zone, not from the order of
        // creation, so a lattice looks the same whichever point asks first. zone + 1 turns the -1
        // of the district's own pattern into 0.
        l.seed =
            mix64(d_.town.seed * 1000003ull + uint64_t(dist) * 7919 + uint64_t(zone + 1) * 104729);
        l.origin =
            l.u * (noise(l.seed, 0, 0, 9) * l.a * 0.5) + l.v * (noise(l.seed, 0, 0, 8) * l.b * 0.5);
        // The nodes reach 1.6 times the town's edge radius, which leaves room for the shifted
        // origin and for an edge that waves outwards. With edge = 1000 and a spacing of 100, 1600
        // / 100 gives 16, and two more make i run from -18 to 18.
        double reach = d_.town.edge * 1.6;
        l.i0 = -int(reach / l.a) - 2, l.i1 = int(reach / l.a) + 2;
        l.j0 = -int(reach / l.b) - 2, l.j1 = int(reach / l.b) + 2;
        // Checked before the loops below fill the sets. A range of 36 by 36 gives 1296 and passes;
        // the limit equals a grid of 500 by 500.
        if (double(l.i1 - l.i0) * double(l.j1 - l.j0) > 250000)
            throw std::runtime_error("the street grid of the district " + utf8_of(dd.name) +
                                     " is too fine for the town's size");
        // Blocks merged here and there (an edge left out); private houses
        // keep only some of the cross lanes, each for its whole length.
        double p_rows = 0.015, p_cols = 0.03, p_lanes = 0;
        if (l.pattern == street_pattern::houses) p_rows = 0.012, p_cols = 0.05, p_lanes = 0.5;
        if (l.pattern == street_pattern::blocks) p_rows = 0.06, p_cols = 0.06;
        if (l.pattern == street_pattern::industry) p_rows = 0.25, p_cols = 0.25;
        for (int i = l.i0; i <= l.i1; ++i) {
            // The noise takes i but a fixed 0 for j, so one decision holds for the column's full
            // length. With p_lanes = 0.5 about half of the cross lanes go.
            bool lane_gone = (noise(l.seed, i, 0, 5) + 1) / 2 < p_lanes;
            for (int j = l.j0; j <= l.j1; ++j) {
                // (noise + 1) / 2 lies in [0, 1), so it can be compared with a chance directly.
                // Rows and columns use different last arguments, which keeps their gaps
                // independent.
                if ((noise(l.seed, i, j, 3) + 1) / 2 < p_rows) l.removed_rows.insert({i, j});
                if (lane_gone || (noise(l.seed, i, j, 4) + 1) / 2 < p_cols)
                    l.removed_cols.insert({i, j});
            }
        }
        // Growing the vector can move the lattices, so what stays valid is the index returned
        // here, not a reference to an element.
        lattices_.push_back(std::move(l));
        lattice_of_key_[key] = uint32_t(lattices_.size() - 1);
        return int(lattices_.size() - 1);
    }

    // Grid lines are cut where this is true. Lattice streets stop about 28 from the railway on
    // either side, so their ends lie at least some 56 apart across it, more than the 55 by which
    // snap_dead_ends can carry one on.
    bool blocked_for_streets(vec2 p) const {
        if (length(p) < d_.town.square_radius + 35) return true;
        if (river_distance(p, 120) < d_.river.width / 2 + 25) return true;  // river and embankment
        if (rail_distance(p, 60) < 28) return true;
        for (const polygon& sp : special_polys_)
            if (contains(sp, p)) return true;
        return false;
    }

    void build_lattices() {
        // Every district's lattices are made on first use by lattice_at; walk
        // the town on a coarse grid so they exist before blocks are marked.
        double e = d_.town.edge * 1.6;
        for (double x = -e; x <= e; x += 40)
            for (double y = -e; y <= e; y += 40) lattice_at({x, y});
    }

    // The cell of a lattice whose quad holds the point.
    bool cell_of(const lattice& l, vec2 p, int& ci, int& cj) const {
        // Projection on u and v gives the cell of the even grid. The nodes are displaced, so the
        // eight cells round it are tried too: 250 along u with a = 100 gives i = 2, and 1 to 3 are
        // tested. On false, ci and cj stay unset, so check the result before using them.
        vec2 q = p - l.origin;
        int i = int(std::floor(dot(q, l.u) / l.a)), j = int(std::floor(dot(q, l.v) / l.b));
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj) {
                polygon quad = {l.node(i + di, j + dj), l.node(i + di + 1, j + dj),
                                l.node(i + di + 1, j + dj + 1), l.node(i + di, j + dj + 1)};
                if (contains(quad, p)) {
                    ci = i + di, cj = j + dj;
                    return true;
                }
            }
        return false;
    }

    void mark_special_blocks() {
        for (const block_desc& b : d_.blocks) {
            int li = lattice_at(b.at);
            if (li < 0)
                throw std::runtime_error("the block " + utf8_of(b.name) + " lies outside the town");
            lattice& l = lattices_[li];
            int ci, cj;
            if (!cell_of(l, b.at, ci, cj))
                throw std::runtime_error("the block " + utf8_of(b.name) + " fits no block");
            // Cells run up to but not including i1, while nodes include it: ci = 3 with
            // cells_along = 2 takes cells 3 and 4 and nodes 3, 4 and 5.
            int i0 = ci, i1 = ci + b.cells_along, j0 = cj, j1 = cj + b.cells_across;
            // Its corners must lie in its own district part.
            for (int i = i0; i <= i1; ++i)
                for (int j = j0; j <= j1; ++j)
                    if (lattice_at(l.node(i, j)) != li)
                        throw std::runtime_error("the block " + utf8_of(b.name) +
                                                 " reaches beyond its part of the town");
            for (int i = i0; i < i1; ++i)
                for (int j = j0; j < j1; ++j) {
                    // Keeps place_interiors and outline_blocks out of the cell. Edges between two
                    // cells of the block are removed so that no street runs through it: for cells
                    // 3 and 4 that is column edge 4.
                    l.special_cells.insert({i, j});
                    if (i + 1 < i1) l.removed_cols.insert({i + 1, j});
                    if (j + 1 < j1) l.removed_rows.insert({i, j + 1});
                }
            // Streets round it stay: the edges on its border.
            for (int i = i0; i < i1; ++i)
                l.removed_rows.erase({i, j0}), l.removed_rows.erase({i, j1});
            // A border edge may have been removed at random when the lattice was made; erasing it
            // from the removed set brings the street back.
            for (int j = j0; j < j1; ++j)
                l.removed_cols.erase({i0, j}), l.removed_cols.erase({i1, j});
            // The four loops walk once round the border. Each stops before its last node, which
            // the next loop adds, so no corner appears twice.
            polygon ring;
            for (int i = i0; i < i1; ++i) ring.push_back(l.node(i, j0));
            for (int j = j0; j < j1; ++j) ring.push_back(l.node(i1, j));
            for (int i = i1; i > i0; --i) ring.push_back(l.node(i, j1));
            for (int j = j1; j > j0; --j) ring.push_back(l.node(i0, j));
            if (signed_area(ring) < 0) std::reverse(ring.begin(), ring.end());
            // Stored at full size, up to the street lines, to keep streets out. The area in the
            // plan is moved in by 9, which is 3 more than half of a street 12 wide.
            special_polys_.push_back(ring);
            plan_area a;
            static const area_kind kinds[] = {
                area_kind::park,    area_kind::square, area_kind::forest, area_kind::cemetery,
                area_kind::stadium, area_kind::market, area_kind::garden};
            // Picked by the enumerator's number, so the table must keep the order of the block
            // kinds.
            a.kind = kinds[int(b.kind)];
            a.name = b.name;
            a.ring = inset(ring, 9);
            special_area_.push_back(uint32_t(plan_.areas.size()));
            plan_.areas.push_back(a);
        }
    }

    // A ring moved inwards by d (edges offset and rejoined).
    static polygon inset(const polygon& ring, double d) {
        // Corners move along the bisector m, and k is the cosine between m and an edge's normal.
        // At a right angle k is 0.71, so for d = 9 the corner moves 12.7 and both edges move 9.
        // The floor of 0.3 limits the move at sharp corners to about 3.3 times d. The ring must be
        // counter-clockwise for left_of to point inwards; a negative d grows it.
        polygon out;
        std::size_t n = ring.size();
        for (std::size_t i = 0; i < n; ++i) {
            vec2 a = ring[(i + n - 1) % n], b = ring[i], c = ring[(i + 1) % n];
            vec2 n1 = left_of(unit(b - a)), n2 = left_of(unit(c - b));
            vec2 m = unit(n1 + n2);
            double k = dot(m, n1);
            out.push_back(b + m * (d / std::max(k, 0.3)));
        }
        return out;
    }

    // The pieces of one lattice line: rows run along u (fixed j), columns
    // along v (fixed i).
    void lattice_line(uint32_t li, bool row, int fixed) {
        // Follows one grid line and turns the parts that belong to this lattice and are clear of
        // obstacles into streets. piece collects points while the line is inside; a removed edge,
        // a border or the end of the line flushes it.
        const lattice& l = lattices_[li];
        int from = row ? l.i0 : l.j0, to = row ? l.i1 : l.j1;
        polyline piece;
        auto member = [&](vec2 p) { return lattice_at(p) == int(li) && !blocked_for_streets(p); };
        auto flush = [&] {
            // Scraps of 45 or less are dropped. The name stays empty until name_streets, which
            // finds these streets by lattice_street.
            if (piece.size() >= 2 && polyline_length(piece) > 45) {
                street_source src;
                src.lattice = li;
                src.row = row;
                src.lattice_street = true;
                road_kind kind = road_kind::street;
                if (l.pattern == street_pattern::houses && !row) kind = road_kind::lane;
                add_street(u"", kind, simplified(piece, 0.05), src);
            }
            piece.clear();
        };
        for (int k = from; k < to; ++k) {
            int i = row ? k : fixed, j = row ? fixed : k;
            bool removed =
                row ? l.removed_rows.count({i, j}) > 0 : l.removed_cols.count({i, j}) > 0;
            vec2 a = l.node(i, j), b = row ? l.node(i + 1, j) : l.node(i, j + 1);
            if (removed) {
                flush();
                continue;
            }
            // Samples lie less than 20 apart. A gap that falls between two samples goes unnoticed.
            int steps = std::max(1, int(length(b - a) / 10));
            bool prev = member(a);
            // A piece that goes on from the previous edge already ends in this point, so it is
            // added just to an empty one.
            if (prev && piece.empty()) piece.push_back(a);
            for (int s = 1; s <= steps; ++s) {
                vec2 p = a + (b - a) * (double(s) / steps);
                bool now = member(p);
                if (now != prev) {
                    vec2 lo = a + (b - a) * (double(s - 1) / steps), hi = p;
                    // lo keeps the state of the previous sample and hi the other one. 14 halvings
                    // of a stretch shorter than 20 place the border to within about 0.001.
                    for (int it = 0; it < 14; ++it) {
                        vec2 mid = (lo + hi) * 0.5;
                        if (member(mid) == prev)
                            lo = mid;
                        else
                            hi = mid;
                    }
                    // Takes the side that is inside, so the street's end still belongs to the
                    // lattice and is not blocked.
                    vec2 edge = prev ? lo : hi;
                    if (prev) {
                        piece.push_back(edge);
                        flush();
                    } else {
                        piece.push_back(edge);
                    }
                }
                prev = now;
            }
            if (prev) piece.push_back(b);
        }
        flush();
    }

    void build_lattice_streets() {
        for (uint32_t li = 0; li < lattices_.size(); ++li) {
            const lattice& l = lattices_[li];
            for (int j = l.j0; j <= l.j1; ++j) lattice_line(li, true, j);
            for (int i = l.i0; i <= l.i1; ++i) lattice_line(li, false, i);
        }
        // Lines of one lattice that only touch the town at a corner.
    }

    // Ends of streets that stop short of another street are carried on to
    // it when it is near ahead, so the blocks close.
    void snap_dead_ends() {
        // Avenues, ring road and embankments go into the index as targets too, although the loop
        // below carries on lattice streets alone.
        grid_index idx(80);
        std::vector<std::pair<uint32_t, uint32_t>> segs;
        for (uint32_t s = 0; s < plan_.streets.size(); ++s) {
            const polyline& l = plan_.streets[s].line;
            for (uint32_t i = 1; i < l.size(); ++i) {
                idx.add(uint32_t(segs.size()), bounds({l[i - 1], l[i]}));
                segs.emplace_back(s, i);
            }
        }
        for (uint32_t s = 0; s < plan_.streets.size(); ++s) {
            if (!sources_[s].lattice_street) continue;
            for (int end = 0; end < 2; ++end) {
                polyline& l = plan_.streets[s].line;
                if (l.size() < 2) continue;
                vec2 e = end ? l.back() : l.front();
                vec2 prev = end ? l[l.size() - 2] : l[1];
                vec2 dir = unit(e - prev);
                double best = 1e300;
                vec2 hit;
                bool touching = false;
                std::vector<uint32_t> near = idx.query(box{e.x, e.y, e.x, e.y}.grown(60));
                for (uint32_t g : near) {
                    auto [t, i] = segs[g];
                    if (t == s) continue;
                    const polyline& o = plan_.streets[t].line;
                    vec2 a = o[i - 1], b = o[i];
                    // Within 1 of another street the end counts as joined and is left as it is.
                    if (distance_to_segment(e, a, b) < 1.0) {
                        touching = true;
                        break;
                    }
                    // The ray from e along dir against segment ab.
                    vec2 ab = b - a;
                    // Solves e + dir * tr = a + ab * ts. With e = (0, 0), dir = (1, 0), a = (30,
                    // -10) and b = (30, 10), den is 20, tr is 30 and ts is 0.5, so the hit is (30,
                    // 0). A den near 0 means parallel lines, which give no usable crossing.
                    double den = cross(dir, ab);
                    if (std::fabs(den) < 1e-9) continue;
                    double tr = cross(a - e, ab) / den;
                    double ts = cross(a - e, dir) / den;
                    // The nearest hit ahead wins. The limit of 55 is below the 60 that the query
                    // reaches; a larger limit needs a larger query.
                    if (tr > 0 && tr < 55 && ts >= 0 && ts <= 1 && tr < best)
                        best = tr, hit = e + dir * tr;
                }
                if (touching || best > 1e299) continue;
                if (end)
                    l.push_back(hit);
                else
                    l.insert(l.begin(), hit);
            }
        }
    }

    // Short lattice streets that end nowhere at both ends are left out.
    void drop_isolated_stubs() {
        // keep is read while it is being changed: a street already dropped no longer counts as a
        // connection for those after it. There is one pass, so earlier streets are not looked at
        // again.
        std::vector<bool> keep(plan_.streets.size(), true);
        grid_index idx(80);
        for (uint32_t s = 0; s < plan_.streets.size(); ++s)
            idx.add(s, bounds(plan_.streets[s].line).grown(2));
        for (uint32_t s = 0; s < plan_.streets.size(); ++s) {
            if (!sources_[s].lattice_street) continue;
            const polyline& l = plan_.streets[s].line;
            double len = polyline_length(l);
            if (len > 140) continue;
            int joined = 0;
            for (vec2 e : {l.front(), l.back()}) {
                for (uint32_t t :
                     std::vector<uint32_t>(idx.query(box{e.x, e.y, e.x, e.y}.grown(2)))) {
                    if (t == s || !keep[t]) continue;
                    if (distance_to_line(e, plan_.streets[t].line) < 1.5) {
                        ++joined;
                        break;
                    }
                }
            }
            // A stub of 100 joined at one end stays, one of 60 joined at one end goes, and one
            // joined at neither end goes whatever its length up to 140.
            if (joined == 0 || (joined == 1 && len < 70)) keep[s] = false;
        }
        compact_streets(keep);
    }

    // Closes the gaps and so renumbers the streets. It has to run before street numbers are stored
    // in street_segments_, in a building's front or in addresses.
    void compact_streets(const std::vector<bool>& keep) {
        std::vector<plan_street> streets;
        std::vector<street_source> sources;
        for (uint32_t s = 0; s < plan_.streets.size(); ++s)
            if (keep[s])
                streets.push_back(std::move(plan_.streets[s])), sources.push_back(sources_[s]);
        plan_.streets = std::move(streets);
        sources_ = std::move(sources);
    }

    // ---- settlements -----------------------------------------------------

    void build_settlements() {
        // Where each settlement's main street starts: the side facing the town.
        std::vector<vec2> entrance(d_.settlements.size()), far_end(d_.settlements.size());
        std::vector<vec2> along(d_.settlements.size());
        for (std::size_t k = 0; k < d_.settlements.size(); ++k) {
            const settlement_desc& s = d_.settlements[k];
            vec2 c = s.at;
            vec2 dir = unit(c);  // away from the town
            // A little turned, so not every village points at the centre.
            dir = rotated(dir, noise(d_.town.seed, int64_t(k), 5) * 0.5);
            // 40 houses give a main street of 300 + 140 = 440 and a radius of 220 + 260 = 480.
            // Within that radius profile_for counts a point as part of the village, and fits()
            // keeps the village's buildings inside it.
            double len = 300 + s.houses * 3.5;
            entrance[k] = c - dir * (len / 2);
            far_end[k] = c + dir * (len / 2);
            along[k] = dir;
            settlement_centres_.push_back(c);
            settlement_radius_.push_back(len / 2 + 260);
            plan_settlement ps;
            ps.name = s.name;
            ps.kind = s.kind;
            ps.postcode = s.postcode;
            ps.centre = c;
            plan_.settlements.push_back(ps);
        }
        auto settlement_index = [&](const std::u16string& name) {
            for (std::size_t k = 0; k < d_.settlements.size(); ++k)
                if (d_.settlements[k].name == name) return int(k);
            return -1;
        };
        // Highways: each avenue's end at the town's edge on to its settlement.
        for (std::size_t a = 0; a < d_.avenues.size(); ++a) {
            const avenue_desc& av = d_.avenues[a];
            // An avenue without a highway name or a settlement ends at the town's edge.
            if (av.highway.empty() || av.settlement.empty()) continue;
            int k = settlement_index(av.settlement);
            vec2 start = avenues_[a].back();
            // The avenue's last direction. A control point up to 600 out along it pulls the start
            // of the highway that way; for a distance of 4000, min(600, 1000) gives 600.
            vec2 out = unit(avenues_[a].back() - avenues_[a][avenues_[a].size() - 2]);
            vec2 goal = entrance[k];
            double dist = length(goal - start);
            // The middle is pushed sideways by up to 8 percent of the distance, so by up to 320
            // for 4000.
            vec2 mid =
                (start + goal) * 0.5 +
                left_of(unit(goal - start)) * (dist * 0.08 * noise(d_.town.seed, int64_t(a), 11));
            std::vector<vec2> control = {start, start + out * std::min(600.0, dist / 4), mid, goal};
            polyline road = smooth_curve(control, 40);
            street_source src;
            uint32_t id = add_street(av.highway, road_kind::highway, road, src);
            (void)id;
        }
        // Roads between settlements: from the far end of one to the nearer
        // end of the other.
        for (const road_desc& r : d_.roads) {
            int a = settlement_index(r.from), b = settlement_index(r.to);
            // Takes the end of the first village nearer to the second one's centre, then the end
            // of the second nearer to that point, so the road joins the ends that face each other.
            vec2 pa = length(far_end[a] - settlement_centres_[b]) <
                              length(entrance[a] - settlement_centres_[b])
                          ? far_end[a]
                          : entrance[a];
            vec2 pb = length(far_end[b] - pa) < length(entrance[b] - pa) ? far_end[b] : entrance[b];
            double dist = length(pb - pa);
            vec2 mid = (pa + pb) * 0.5 + left_of(unit(pb - pa)) * (dist * 0.1);
            add_street(r.name, road_kind::highway, smooth_curve({pa, mid, pb}, 40));
        }
        // Village streets: the main street, then side streets across it.
        for (std::size_t k = 0; k < d_.settlements.size(); ++k) {
            const settlement_desc& s = d_.settlements[k];
            // 0 is the town, so settlement k is city k + 1. The first name goes to the main
            // street, so the list needs at least one; the others become side streets.
            uint32_t city = uint32_t(k + 1);
            vec2 dir = along[k];
            polyline main = smooth_curve(
                {entrance[k], (entrance[k] + far_end[k]) * 0.5 + left_of(dir) * 25.0, far_end[k]},
                20);
            uint32_t m =
                add_street(street_full_name(s.streets[0], u"улица"), road_kind::street, main);
            plan_.streets[m].city = city;
            double len = polyline_length(main);
            std::size_t sides = s.streets.size() - 1;
            for (std::size_t i = 0; i < sides; ++i) {
                // Evenly spaced and clear of both ends: three side streets on a main street of 440
                // stand at 110, 220 and 330.
                double at = len * (i + 1) / (sides + 1);
                vec2 dd;
                vec2 p = point_at(main, at, &dd);
                // noise() lies in [-1, 1), so half is between 100 and 180 and the lean below is at
                // most about 14 degrees. p is the middle of the side street, which therefore
                // crosses the main one.
                double half = 140 + 40 * noise(d_.town.seed, int64_t(k), int64_t(i), 3);
                double lean = 0.25 * noise(d_.town.seed, int64_t(k), int64_t(i), 4);
                vec2 n = rotated(left_of(dd), lean);
                polyline side = {p - n * half, p, p + n * half};
                uint32_t id = add_street(street_full_name(s.streets[i + 1], u"улица"),
                                         road_kind::street, densified(side, 30));
                plan_.streets[id].city = city;
            }
        }
    }

    // ---- bridges, names --------------------------------------------------

    void find_bridges() {
        for (plan_street& s : plan_.streets) {
            if (s.kind == road_kind::lane || s.kind == road_kind::driveway) continue;
            double arc = 0;
            bool in = false;
            double start = 0;
            polyline l = densified(s.line, 2);
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (i > 0) arc += length(l[i] - l[i - 1]);
                double half;
                double wd = water_distance(l[i], 40, &half);
                // In the water, and the water wider than 10: narrower streams get no bridge.
                bool now = wd < 0 && half > 5;
                if (now && !in) start = arc;
                // The first dry sample closes the bridge, with 10 added at both ends: wet samples
                // from 100 to 130 and a dry one at 132 give 90 to 142. A bridge near the street's
                // beginning starts at 0 instead of a negative distance.
                if (!now && in) s.bridges.emplace_back(std::max(0.0, start - 10), arc + 10);
                in = now;
            }
            // A street that ends over water keeps its bridge up to its own end.
            if (in) s.bridges.emplace_back(std::max(0.0, start - 10), arc);
        }
    }

    // Names from the pools, longest streets first; short lanes of private
    // houses often share the name of the street they leave, with an ordinal.
    void name_streets() {
        // A name handed out below is not used again, and those of avenues, embankments and village
        // streets count as taken from the start.
        std::set<std::u16string> used;
        for (const plan_street& s : plan_.streets)
            if (!s.name.empty()) used.insert(s.name);
        std::vector<uint32_t> order;
        for (uint32_t s = 0; s < plan_.streets.size(); ++s)
            if (sources_[s].lattice_street) order.push_back(s);
        // Long streets choose first, so the streets from which a short lane borrows tend to be
        // named by then. The stable sort keeps equal lengths in street order, so the result
        // repeats.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return polyline_length(plan_.streets[a].line) > polyline_length(plan_.streets[b].line);
        });
        // Keyed by the pool's address: lattices that share a district's names go on where the last
        // one stopped.
        std::map<const std::vector<street_name>*, std::size_t> next;
        std::map<std::u16string, int> ordinals;  // adjective -> last ordinal given
        std::vector<const street_name*> name_of(plan_.streets.size(), nullptr);
        for (uint32_t s : order) {
            plan_street& st = plan_.streets[s];
            const lattice& l = lattices_[sources_[s].lattice];
            double len = polyline_length(st.line);
            std::u16string kind = u"улица";
            bool lane = false;
            // Pattern and length decide whether a street is a lane and which word it gets. The
            // word also sets the gender in street_full_name, so a new one may have to be added
            // there.
            switch (l.pattern) {
                case street_pattern::old_town:
                    lane = len < 260;
                    kind = lane ? u"переулок" : u"улица";
                    break;
                case street_pattern::blocks:
                    lane = len < 300;
                    kind = lane ? u"проезд" : u"улица";
                    // A main street is 17 wide instead of 12, so the buildings along it stand back
                    // farther from its centre line.
                    if (len > 1500) st.kind = road_kind::main;
                    break;
                case street_pattern::houses:
                    lane = len < 300 && !sources_[s].row;
                    kind = lane ? u"переулок" : u"улица";
                    break;
                case street_pattern::industry:
                    lane = true;
                    kind = u"проезд";
                    break;
            }
            if (lane && st.kind == road_kind::street && len < 200) st.kind = road_kind::lane;
            // A lane after a neighbouring adjective street: "2-й Садовый переулок".
            if (lane &&
                (l.pattern == street_pattern::houses || l.pattern == street_pattern::industry) &&
                (noise(l.seed, int64_t(s), 7) + 1) / 2 < 0.45) {
                // About 45 percent of such lanes come here. Without a named neighbour, or if the
                // name is taken, the lane goes on to the pool below. The ordinal is counted by
                // adjective and kind, and it is used up even when the name turns out to be taken.
                const street_name* n = nearest_adjective_name(s, name_of);
                if (n) {
                    int o = ++ordinals[n->masculine + kind];
                    std::u16string full = street_full_name(*n, kind, o);
                    if (!used.count(full)) {
                        st.name = full;
                        used.insert(full);
                        name_of[s] = n;
                        continue;
                    }
                }
            }
            const std::vector<street_name>& pool = *l.names;
            std::size_t& k = next[&pool];
            bool named = false;
            // k goes through the pool up to three times. Round 0 gives plain names; rounds 1 and 2
            // serve lanes with adjective names and add the ordinal. With 40 names, k = 47 is name
            // 7 in round 1. An entry passed over is used up, since k moves on before the tests. An
            // empty pool ends in the throw below.
            while (k < pool.size() * 3) {
                const street_name& n = pool[k % pool.size()];
                int round = int(k / pool.size());
                ++k;
                if (round > 0 && !n.adjective()) continue;
                if (round > 0 && !lane) continue;
                std::u16string full = street_full_name(n, kind, round);
                if (used.count(full)) continue;
                st.name = full;
                used.insert(full);
                name_of[s] = &n;
                named = true;
                break;
            }
            if (!named)
                throw std::runtime_error("the district " + utf8_of(d_.districts[l.district].name) +
                                         " needs more street names");
        }
    }

    const street_name* nearest_adjective_name(
        uint32_t s, const std::vector<const street_name*>& name_of) const {
        const polyline& l = plan_.streets[s].line;
        const street_name* best = nullptr;
        // An end of the lane must lie within 8 of the other street's centre line. name_of is set
        // just for streets named from the pools, so avenues and embankments do not lend their
        // names.
        double best_d = 8;
        for (uint32_t t = 0; t < plan_.streets.size(); ++t) {
            if (t == s || !name_of[t] || !name_of[t]->adjective()) continue;
            if (plan_.streets[t].kind == road_kind::lane) continue;
            double dd = std::fmin(distance_to_line(l.front(), plan_.streets[t].line),
                                  distance_to_line(l.back(), plan_.streets[t].line));
            if (dd < best_d) best_d = dd, best = name_of[t];
        }
        return best;
    }

    void index_streets() {
        // Boxes are grown by half the width, so a query finds a wide street by its edge. Lines and
        // widths must not change after this.
        for (uint32_t s = 0; s < plan_.streets.size(); ++s) {
            const polyline& l = plan_.streets[s].line;
            double half = plan_.streets[s].width() / 2;
            for (uint32_t i = 1; i < l.size(); ++i) {
                street_index_.add(uint32_t(street_segments_.size()),
                                  bounds({l[i - 1], l[i]}).grown(half));
                street_segments_.emplace_back(s, i);
            }
        }
    }

    // ---- buildings -------------------------------------------------------

    void place_special_areas() {
        // Water is left out because fits() measures it through water_distance. At this point the
        // list holds the square and the special blocks; the forests are added below.
        for (uint32_t a = 0; a < plan_.areas.size(); ++a) {
            area_kind k = plan_.areas[a].kind;
            if (k == area_kind::water) continue;
            indexed_areas_.push_back(a);
            area_index_.add(uint32_t(indexed_areas_.size() - 1), bounds(plan_.areas[a].ring));
        }
        for (std::size_t k = 0; k < d_.forests.size(); ++k) {
            const polygon& f = d_.forests[k];
            plan_area a;
            a.kind = area_kind::forest;
            a.ring = natural_edge(signed_area(f) < 0 ? polygon(f.rbegin(), f.rend()) : f, k);
            plan_.areas.push_back(a);
            indexed_areas_.push_back(uint32_t(plan_.areas.size() - 1));
            area_index_.add(uint32_t(indexed_areas_.size() - 1), bounds(a.ring));
        }
    }

    // A forest's edge: the corners of its outline rounded off (corner
    // cutting, three times) and the edge made to wander a little.
    polygon natural_edge(polygon ring, std::size_t k) const {
        // Each pass puts two points on every edge, at a quarter and at three quarters, and drops
        // the corners, so the count doubles: 5 corners become 40.
        for (int pass = 0; pass < 3; ++pass) {
            polygon out;
            for (std::size_t i = 0; i < ring.size(); ++i) {
                vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
                out.push_back(a * 0.75 + b * 0.25);
                out.push_back(a * 0.25 + b * 0.75);
            }
            ring = out;
        }
        vec2 c = centroid(ring);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            vec2 d = unit(ring[i] - c);
            // The edge moves by up to 55 in or out along the ray from the centroid: a wave that
            // runs from point to point, plus noise.
            double wander = 35 * std::sin(i * 0.9 + double(k)) +
                            20 * noise(d_.town.seed, int64_t(k), int64_t(i), 6);
            ring[i] = ring[i] + d * wander;
        }
        return ring;
    }

    // What varies between buildings when fits() checks a footprint; the clearances from water and
    // railway are fixed in fits() itself. Village buildings set town to false and name their
    // settlement instead.
    struct fit_rules {
        double street_gap = 1.5;    // from a street's edge
        double building_gap = 0.8;  // from another building
        bool town = true;           // inside the town's districts
        int settlement = -1;        // inside this settlement's reach
        int allowed_area = -1;      // an area it may stand in
    };

    // True if the footprint may stand here beside what is placed so far. It changes nothing, so a
    // caller that gets true must call add_building before the next test, or two footprints could
    // claim the same ground. The first conflict ends the check.
    bool fits(const polygon& p, const fit_rules& r) const {
        if (p.size() < 3) return false;
        box b = bounds(p);
        for (vec2 q : p) {
            if (r.town && district_at(q) < 0) return false;
            if (r.settlement >= 0 &&
                length(q - settlement_centres_[r.settlement]) > settlement_radius_[r.settlement])
                return false;
        }
        // The largest need in use is 24: half of an avenue's 24 plus a gap of 12. The reach of 30
        // covers it, but bigger gaps or widths need a bigger reach.
        for (uint32_t g : street_index_.query(b.grown(30))) {
            auto [s, i] = street_segments_[g];
            const plan_street& st = plan_.streets[s];
            double need = st.width() / 2 + r.street_gap;
            if (polygon_segment_distance(p, st.line[i - 1], st.line[i]) < need) return false;
        }
        for (vec2 q : p) {
            double half;
            // Keeps 10 from water wider than 10 and 4 from narrower streams. With no water near,
            // half is 0 and the distance 1e300, which passes.
            if (water_distance(q, 80, &half) < (half > 5 ? 10 : 4)) return false;
            if (rail_distance(q, 60) < 22) return false;
        }
        // The corners alone can straddle a narrow stream, some on either bank, so the centre is
        // tested as well.
        vec2 c = centroid(p);
        {
            double half;
            if (water_distance(c, 80, &half) < (half > 5 ? 10 : 4)) return false;
        }
        for (uint32_t g : area_index_.query(b.grown(2))) {
            uint32_t a = indexed_areas_[g];
            // Lets a landmark stand in the park or square in which it was placed.
            if (int(a) == r.allowed_area) continue;
            if (polygon_distance(p, plan_.areas[a].ring) < 1.0) return false;
        }
        for (uint32_t g : building_index_.query(b.grown(r.building_gap + 1))) {
            if (polygon_distance(p, plan_.buildings[g].ring) < r.building_gap) return false;
        }
        return true;
    }

    // Adds without checking for room, so call fits() first. The building enters the index at once
    // and counts in the next fits(). City 0 is the town.
    uint32_t add_building(polygon p, building_kind kind, int floors, uint32_t city = 0) {
        if (signed_area(p) < 0) std::reverse(p.begin(), p.end());
        plan_building b;
        b.ring = std::move(p);
        b.kind = kind;
        b.floors = floors;
        b.city = city;
        plan_.buildings.push_back(std::move(b));
        uint32_t id = uint32_t(plan_.buildings.size() - 1);
        building_index_.add(id, bounds(plan_.buildings[id].ring));
        return id;
    }

    // A footprint in the frame of origin o, frontage direction u and depth
    // direction n: a rectangle w x d, or an L or U with wings at the back.
    static polygon footprint(vec2 o, vec2 u, vec2 n, double w, double d, int shape, double ww,
                             double wd) {
        std::vector<vec2> local;
        // Wings of width ww reach wd beyond the depth d. For w = 20, d = 10, ww = 6 and wd = 8 the
        // L goes out to (20, 18), over to (14, 18), back in to (14, 10) and on to (0, 10). For a
        // U, ww must be below half of w, or the wings meet.
        if (shape == 1) {
            local = {{0, 0}, {w, 0}, {w, d + wd}, {w - ww, d + wd}, {w - ww, d}, {0, d}};
        } else if (shape == 2) {
            local = {{0, 0},      {w, 0},  {w, d + wd},  {w - ww, d + wd},
                     {w - ww, d}, {ww, d}, {ww, d + wd}, {0, d + wd}};
        } else {
            local = {{0, 0}, {w, 0}, {w, d}, {0, d}};
        }
        polygon out;
        for (vec2 q : local) out.push_back(o + u * q.x + n * q.y);
        // On the right side of a street the depth direction points right of u, which makes the
        // ring clockwise; this turns it back.
        if (signed_area(out) < 0) std::reverse(out.begin(), out.end());
        return out;
    }

    static int floors_for(const profile& pr, random_source& r) {
        if (pr.kind == building_kind::flats) {
            // Drawn before the branch, so low flats use up this number too although the range
            // decides their floors. Moving the draw would change what follows on the stream.
            uint32_t k = r.below(10);
            if (pr.floors1 <= 6)
                return pr.floors0 + int(r.below(uint32_t(pr.floors1 - pr.floors0 + 1)));
            // Half of the tall flats get 5 floors, four in ten get 9 and one in ten gets 12.
            return k < 5 ? 5 : k < 9 ? 9 : 12;
        }
        if (pr.kind == building_kind::old) {
            uint32_t k = r.below(10);
            return k < 4 ? 2 : k < 7 ? 3 : k < 9 ? 4 : 5;
        }
        if (pr.kind == building_kind::house) return r.below(4) == 0 ? 2 : 1;
        return pr.floors0 + int(r.below(uint32_t(pr.floors1 - pr.floors0 + 1)));
    }

    // Settlements are looked at first, and the first whose radius holds p wins; settlement stays
    // -1 for the town. There the pattern of the lattice at p decides, except that avenues (and
    // main streets in the old town) get low flats in place of old buildings or houses. A point
    // outside the lattices gets kHouse.
    const profile& profile_for(vec2 p, road_kind road, int& settlement) {
        settlement = -1;
        for (std::size_t k = 0; k < settlement_centres_.size(); ++k)
            if (length(p - settlement_centres_[k]) < settlement_radius_[k]) {
                settlement = int(k);
                return kVillage;
            }
        int li = lattice_at(p);
        if (li < 0) return kHouse;
        switch (lattices_[li].pattern) {
            case street_pattern::old_town:
                return road == road_kind::avenue || road == road_kind::main ? kOldFlats : kOld;
            case street_pattern::blocks:
                return kFlats;
            case street_pattern::houses:
                return road == road_kind::avenue ? kOldFlats : kHouse;
            case street_pattern::industry:
                return kIndustry;
        }
        return kHouse;
    }

    // Streets are filled in index order, and earlier ones claim the corners: square, ring road,
    // avenues and embankments come first, then lattice streets, then the roads and streets of the
    // settlements.
    void place_frontage() {
        for (uint32_t s = 0; s < plan_.streets.size(); ++s) {
            const plan_street& st = plan_.streets[s];
            if (st.kind == road_kind::driveway) continue;
            for (int side : {1, -1}) place_along(s, side);
        }
    }

    void place_along(uint32_t s, int side) {
        // Walks one side of a street (1 left, -1 right) and sets buildings next to each other. t
        // is the distance along the line at which the next frontage starts. It must grow on every
        // way through the loop, placed or not, or the loop would not end.
        const polyline line = plan_.streets[s].line;
        const road_kind road = plan_.streets[s].kind;
        const double half = plan_.streets[s].width() / 2;
        const double len = polyline_length(line);
        double t = 6 + uniform(rnd_, 0, 6);
        int misses = 0;
        while (t < len - 6) {
            // The profile is taken 8 beyond the street's edge on the building's side, so the two
            // sides of a street on a border can differ.
            vec2 probe_dir;
            vec2 probe = point_at(line, t, &probe_dir);
            int settlement;
            const profile& pr =
                profile_for(probe + left_of(probe_dir) * (side * (half + 8)), road, settlement);
            bool town = settlement < 0;
            // Highways get buildings just where they pass within a settlement's radius.
            if (road == road_kind::highway && town) {
                t += 40;
                continue;
            }
            if (town && district_at(probe) < 0) {
                t += 20;
                continue;
            }
            double w = uniform(rnd_, pr.w0, pr.w1);
            double dpt = uniform(rnd_, pr.d0, pr.d1);
            double setback = uniform(rnd_, pr.set0, pr.set1);
            bool placed = false;
            // A failed try cuts the frontage to 70 percent and the depth to 85; a bend cuts the
            // frontage to 60 percent. For kOld the limit is 12 * 0.6 = 7.2, so a frontage of 12
            // goes to 8.4 and then to 5.88, which gives up.
            for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
                if (t + w > len - 3) w = len - 3 - t;
                if (w < pr.w0 * 0.6) break;
                vec2 p0 = point_at(line, t), p1 = point_at(line, t + w);
                vec2 u = unit(p1 - p0);
                vec2 n = left_of(u) * double(side);
                // How far the street bends towards the building over its frontage.
                double bulge = 0;
                // Five points between the ends show how far the street bows towards the building.
                // Up to 6, the building moves back by that much and its front stays clear of the
                // curve; beyond that a shorter frontage is tried.
                for (int k = 1; k < 6; ++k) {
                    vec2 q = point_at(line, t + w * k / 6.0);
                    bulge = std::fmax(bulge, dot(q - p0, n));
                }
                if (bulge > 6) {
                    w *= 0.6;
                    continue;
                }
                double off = half + setback + bulge;
                double chord = length(p1 - p0);
                int shape = 0;
                double r = uniform(rnd_, 0, 1);
                if (r < pr.l_shape)
                    shape = 1;
                else if (r < pr.l_shape + pr.u_shape)
                    shape = 2;
                // A wing takes at most 35 percent of the front, so two of them leave at least 30
                // percent between them.
                double ww = std::min(chord * 0.35, dpt * 0.9), wd = dpt * uniform(rnd_, 0.5, 1.1);
                polygon fp = footprint(p0 + n * off, u, n, chord, dpt, shape, ww, wd);
                fit_rules rules;
                rules.town = town;
                rules.settlement = settlement;
                rules.building_gap = pr.kind == building_kind::old ? 0.6 : 2.0;
                if (fits(fp, rules)) {
                    uint32_t b = add_building(fp, pr.kind, floors_for(pr, rnd_),
                                              town ? 0 : uint32_t(settlement + 1));
                    // Makes number_buildings put this street first, even if another one is nearer.
                    plan_.buildings[b].front = int32_t(s);
                    // Profiles with no chance of a shed stop at the first test and draw nothing. A
                    // shed that does not fit is left out without a second try, and the main
                    // building stays.
                    if (pr.shed > 0 && uniform(rnd_, 0, 1) < pr.shed) {
                        double sw = uniform(rnd_, 3.5, 6), sd = uniform(rnd_, 3, 5);
                        vec2 so = p0 + n * (off + dpt + uniform(rnd_, 3, 8)) +
                                  u * uniform(rnd_, 0, std::max(0.5, chord - sw));
                        polygon shed = footprint(so, u, n, sw, sd, 0, 0, 0);
                        fit_rules sr = rules;
                        sr.building_gap = 1.5;
                        if (fits(shed, sr))
                            add_building(shed, building_kind::shed, 1, plan_.buildings[b].city);
                    }
                    placed = true;
                    t += chord + uniform(rnd_, pr.gap0, pr.gap1);
                    misses = 0;
                } else {
                    w *= 0.7;
                    dpt *= 0.85;
                }
            }
            if (!placed) {
                // The step grows from 4 after the first failure to 14 after the 21st in a row, so
                // short gaps are searched finely and long blocked stretches are passed faster.
                t += 4 + std::min(20, misses) * 0.5;
                ++misses;
            }
        }
    }

    // Buildings inside the blocks: rows of flats in blocks of flats,
    // courtyard buildings in the old town, sheds of industry.
    void place_interiors() {
        for (uint32_t li = 0; li < lattices_.size(); ++li) {
            const lattice& l = lattices_[li];
            for (int i = l.i0; i < l.i1; ++i)
                for (int j = l.j0; j < l.j1; ++j) {
                    if (l.special_cells.count({i, j})) continue;
                    vec2 c = (l.node(i, j) + l.node(i + 1, j + 1)) * 0.5;
                    if (lattice_at(c) != int(li)) continue;
                    // The cell has its own source, seeded from the lattice and the cell's indices,
                    // so a change in one block does not shift the draws of the next. Adding 10000
                    // lifts the usual negative indices above zero before they are shifted and
                    // mixed.
                    random_source r(
                        mix64(l.seed ^ (uint64_t(i + 10000) << 20) ^ uint64_t(j + 10000)));
                    switch (l.pattern) {
                        case street_pattern::blocks:
                            fill_flats_block(l, i, j, r);
                            break;
                        case street_pattern::old_town:
                            fill_courtyards(l, i, j, r, 3, building_kind::old, 6, 15, 6, 10, 1, 2);
                            break;
                        case street_pattern::industry:
                            fill_courtyards(l, i, j, r, 6, building_kind::industrial, 20, 70, 14,
                                            36, 1, 2);
                            break;
                        case street_pattern::houses:
                            break;
                    }
                }
        }
    }

    void fill_courtyards(const lattice& l, int i, int j, random_source& r, int tries,
                         building_kind kind, double w0, double w1, double d0, double d1, int f0,
                         int f1) {
        vec2 a = l.node(i, j), b = l.node(i + 1, j), c = l.node(i, j + 1);
        for (int k = 0; k < tries; ++k) {
            vec2 p = a + (b - a) * uniform(r, 0.2, 0.7) + (c - a) * uniform(r, 0.2, 0.7);
            double w = uniform(r, w0, w1), dd = uniform(r, d0, d1);
            vec2 u = unit(b - a);
            if (r.below(3) == 0) u = left_of(u);
            polygon fp =
                footprint(p, u, left_of(u), w, dd, r.below(4) == 0 ? 1 : 0, w * 0.3, dd * 0.7);
            fit_rules rules;
            rules.street_gap = kind == building_kind::industrial ? 8 : 4;
            rules.building_gap = 3;
            // tries is an upper bound: a footprint that does not fit is dropped, not moved. The
            // floors are drawn just for a building that is placed.
            if (fits(fp, rules)) add_building(fp, kind, f0 + int(r.below(uint32_t(f1 - f0 + 1))));
        }
    }

    void fill_flats_block(const lattice& l, int i, int j, random_source& r) {
        vec2 a = l.node(i, j), b = l.node(i + 1, j), c = l.node(i, j + 1);
        vec2 u = unit(b - a), v = unit(c - a);
        double wa = length(b - a), wb = length(c - a);
        fit_rules rules;
        rules.street_gap = 12;
        rules.building_gap = 14;
        // A school or a kindergarten in some blocks.
        uint32_t pick = r.below(10);
        // Of ten values, 0 and 1 give a school, 2 to 4 a kindergarten, 9 a row of garages and 5 to
        // 8 nothing. These go in before the rows of flats, which then keep 14 away from them.
        if (pick < 2) {
            vec2 o = a + u * (wa * 0.3) + v * (wb * 0.35);
            polygon fp = footprint(o, u, v, 64, 15, 2, 15, 26);
            if (fits(fp, rules)) {
                uint32_t id = add_building(fp, building_kind::school, 3);
                (void)id;
            }
        } else if (pick < 5) {
            vec2 o = a + u * (wa * 0.55) + v * (wb * 0.4);
            polygon fp = footprint(o, u, v, 38, 12, 1, 12, 18);
            if (fits(fp, rules)) add_building(fp, building_kind::kindergarten, 2);
        } else if (pick == 9) {
            // Garages in a row.
            vec2 o = a + u * (wa * 0.2) + v * (wb * 0.6);
            polygon fp = footprint(o, u, v, 60, 6, 0, 0, 0);
            fit_rules gr = rules;
            gr.building_gap = 4;
            if (fits(fp, gr)) add_building(fp, building_kind::garage, 1);
        }
        // Rows of flats across the block.
        bool turned = r.below(3) == 0;
        // In one block of three the rows run along v instead of u. along is the room for one row,
        // across the room over which the rows are spread.
        vec2 ru = turned ? v : u, rv = turned ? u : v;
        double along = turned ? wb : wa, across = turned ? wa : wb;
        // Rows start 30 in and follow 42 to 55 apart, so a block 200 across has three or four.
        for (double y = 30; y < across - 30; y += uniform(r, 42, 55)) {
            double x = 22 + uniform(r, 0, 10);
            while (x < along - 40) {
                double w = uniform(r, 50, 100);
                // The last building is cut so that 22 stay free at the end: along = 120, x = 25
                // and w = 90 give 120 - 22 - 25 = 73. Below 40 the row ends.
                if (x + w > along - 22) w = along - 22 - x;
                if (w < 40) break;
                polygon fp = footprint(a + ru * x + rv * y, ru, rv, w, 12.5,
                                       r.below(6) == 0 ? 1 : 0, 14, 16);
                if (fits(fp, rules)) {
                    profile pr = kFlats;
                    add_building(fp, building_kind::flats, floors_for(pr, r));
                }
                // Moves on whether or not the building fitted, which leaves a gap where a school
                // or a street is in the way.
                x += w + uniform(r, 20, 35);
            }
        }
    }

    // Landmarks stand where the description puts them, moved a little and
    // turned square to the street grid or across it until they fit.
    void place_landmarks() {
        for (const landmark_desc& lm : d_.landmarks) {
            vec2 u{1, 0}, v{0, 1};
            // On the square a landmark keeps its exact place and is set along the coordinate axes.
            // Elsewhere it is squared to the cell that holds it, or to the lattice's even axes if
            // no cell does.
            bool on_square = length(lm.at) < d_.town.square_radius - 5;
            if (!on_square) {
                int li = lattice_at(lm.at);
                if (li < 0)
                    throw std::runtime_error("the landmark " + utf8_of(lm.name) +
                                             " lies outside the town");
                const lattice& l = lattices_[li];
                int ci, cj;
                if (cell_of(l, lm.at, ci, cj)) {
                    u = unit(l.node(ci + 1, cj) - l.node(ci, cj));
                    v = left_of(u);
                } else {
                    u = l.u, v = l.v;
                }
            }
            fit_rules rules;
            rules.street_gap = 2;
            rules.building_gap = 2;
            // A landmark placed in a park or on the square may stand in that area; if several
            // areas hold the point, the last one counts.
            for (uint32_t a = 0; a < plan_.areas.size(); ++a)
                if (plan_.areas[a].kind != area_kind::water && contains(plan_.areas[a].ring, lm.at))
                    rules.allowed_area = int(a);
            int shape =
                lm.kind == building_kind::school || lm.kind == building_kind::hospital ? 2 : 0;
            polygon found;
            // Searches outwards in steps of 6 up to 90, in 12 directions and both ways round, so
            // the first fit is also close to the nearest. That makes at most 2 * (1 + 15 * 12) =
            // 362 footprints before it gives up.
            for (double r = 0; r <= (on_square ? 0 : 90) && found.empty(); r += 6) {
                int steps = r == 0 ? 1 : 12;
                for (int k = 0; k < steps && found.empty(); ++k) {
                    vec2 at = lm.at + rotated({r, 0}, 2 * kPi * k / steps);
                    for (int turn = 0; turn < 2 && found.empty(); ++turn) {
                        vec2 a = turn ? v : u, b = turn ? u * -1.0 : v;
                        // Centres the main part on the point; the wings of a school or hospital
                        // reach another 0.8 of the depth behind it.
                        polygon fp = footprint(at - a * (lm.size.x / 2) - b * (lm.size.y / 2), a, b,
                                               lm.size.x, lm.size.y, shape, lm.size.x * 0.25,
                                               lm.size.y * 0.8);
                        if (fits(fp, rules)) found = fp;
                    }
                }
            }
            if (found.empty())
                throw std::runtime_error("the landmark " + utf8_of(lm.name) +
                                         " does not fit where it is placed");
            uint32_t id = add_building(found, lm.kind, lm.floors);
            plan_.buildings[id].name = lm.name;
            plan_.buildings[id].purpose = lm.purpose;
            plan_.buildings[id].tag = lm.tag;
        }
    }

    void place_station_buildings() {
        const polyline& rail = plan_.railway;
        for (const railway_station& st : d_.railway.stations) {
            double arc;
            distance_to_line(st.at, rail, &arc);
            vec2 dir;
            vec2 on = point_at(rail, arc, &dir);
            // The platform on the side of the town centre.
            vec2 n = left_of(dir);
            // The town centre is the origin, so vec2{} - on points towards it, and n is flipped if
            // it looks the other way.
            if (dot(vec2{} - on, n) < 0) n = n * -1.0;
            plan_station ps;
            ps.name = st.name;
            ps.main = st.main;
            ps.at = on;
            // The platform is about 180 long and 6 deep, from 4.5 to 10.5 off the track.
            vec2 p0 = point_at(rail, arc - 90), p1 = point_at(rail, arc + 90);
            polygon platform = {p0 + n * 4.5, p1 + n * 4.5, p1 + n * 10.5, p0 + n * 10.5};
            if (signed_area(platform) < 0) std::reverse(platform.begin(), platform.end());
            ps.platform = platform;
            plan_.stations.push_back(ps);
            // This area comes after place_special_areas has filled the index, so fits() does not
            // look it up. Buildings stay off the platform because fits() asks for 22 from the
            // track.
            plan_area a;
            a.kind = area_kind::platform;
            a.name = st.name;
            a.ring = platform;
            plan_.areas.push_back(a);
            if (!st.main) continue;
            // The station building beside the main platform.
            bool done = false;
            // Tries 28 to 88 from the track, nearest first, and at each distance the middle before
            // shifts of 30 and 60 to either side. The near wall lies at off, so 28 leaves some
            // room above the 22 that fits() asks for.
            for (double off = 28; off < 90 && !done; off += 4)
                for (double shift : {0.0, 30.0, -30.0, 60.0, -60.0}) {
                    vec2 c = point_at(rail, arc + shift) + n * off;
                    polygon fp = footprint(c - dir * 22.0, dir, n, 44, 15, 0, 0, 0);
                    fit_rules rules;
                    rules.street_gap = 3;
                    if (fits(fp, rules)) {
                        uint32_t id = add_building(fp, building_kind::station, 2);
                        plan_.buildings[id].name = u"Железнодорожный вокзал";
                        plan_.buildings[id].tag = "station";
                        done = true;
                        break;
                    }
                }
            if (!done) throw std::runtime_error("no room for the station building");
        }
    }

    // Streets run from the end nearer the town centre (in a settlement:
    // nearer its centre), so that house numbers grow outwards.
    void orient_streets() {
        for (plan_street& s : plan_.streets) {
            // The square's street is a closed loop, so it has no outer end.
            if (s.kind == road_kind::square) continue;
            vec2 ref = s.city == 0 ? vec2{} : settlement_centres_[s.city - 1];
            if (length(s.line.back() - ref) < length(s.line.front() - ref))
                std::reverse(s.line.begin(), s.line.end());
        }
    }

    // ---- addresses -------------------------------------------------------

    struct frontage {
        uint32_t building;
        double arc, dist;
        // Set back behind the front row. Such a building takes the number of a front neighbour
        // with a suffix, if its side has one.
        bool interior;
    };

    static bool addressed(building_kind k) {
        return k != building_kind::shed && k != building_kind::garage;
    }

    void number_buildings() {
        // Buildings by street and side (1 left, -1 right of its direction). The lists are filled
        // for the whole plan before numbering starts, because a number depends on the order along
        // the street.
        std::map<std::pair<uint32_t, int>, std::vector<frontage>> sides;
        for (uint32_t b = 0; b < plan_.buildings.size(); ++b) {
            plan_building& bl = plan_.buildings[b];
            if (!addressed(bl.kind)) continue;
            vec2 c = centroid(bl.ring);
            struct cand {
                uint32_t street;
                double dist, arc;
                int side;
            };
            std::map<uint32_t, cand> best;
            // The reach of 130 covers the limit of 125 tested below.
            for (uint32_t g : street_index_.query(bounds(bl.ring).grown(130))) {
                auto [s, i] = street_segments_[g];
                const plan_street& st = plan_.streets[s];
                if (st.name.empty() || st.kind == road_kind::highway) continue;
                if (st.city != bl.city) continue;
                // Measured from the street's edge. best keeps the nearest stretch of each street,
                // while arc and side are taken from the building's centroid against the whole
                // line.
                double dd =
                    polygon_segment_distance(bl.ring, st.line[i - 1], st.line[i]) - st.width() / 2;
                auto it = best.find(s);
                if (it != best.end() && it->second.dist <= dd) continue;
                double arc;
                distance_to_line(c, st.line, &arc);
                vec2 dir;
                vec2 on = point_at(st.line, arc, &dir);
                // With dir = (1, 0) and the building 5 above the street the cross product is 5, so
                // it is on the left.
                int side = cross(dir, c - on) >= 0 ? 1 : -1;
                best[s] = {s, dd, arc, side};
            }
            if (best.empty()) continue;
            std::vector<cand> order;
            for (auto& [s, c2] : best) order.push_back(c2);
            // The street it stands along comes first, then the nearest.
            std::sort(order.begin(), order.end(), [&](const cand& x, const cand& y) {
                bool fx = int32_t(x.street) == bl.front, fy = int32_t(y.street) == bl.front;
                if (fx != fy) return fx;
                return x.dist < y.dist || (x.dist == y.dist && x.street < y.street);
            });
            const cand& main = order[0];
            if (main.dist > 125) continue;
            // Flats stand 14 to 24 back by their profile, so their front row reaches to 30; other
            // buildings count as front up to 16.
            const double front = bl.kind == building_kind::flats ? 30 : 16;
            // Landmarks always have a number of their own.
            bool interior = main.dist > front && bl.tag.empty();
            sides[{main.street, main.side}].push_back({b, main.arc, main.dist, interior});
            // The number stays blank until set_number finds this entry by its street.
            bl.addresses.push_back({main.street, u"", main.arc});
            // A corner building has an address on the other street too.
            if (!interior && order.size() > 1 && order[1].dist < front &&
                bl.kind != building_kind::house) {
                const cand& second = order[1];
                sides[{second.street, second.side}].push_back({b, second.arc, second.dist, false});
                bl.addresses.push_back({second.street, u"", second.arc});
            }
        }
        // A square is numbered round, both sides in one sequence.
        for (uint32_t s = 0; s < plan_.streets.size(); ++s) {
            if (plan_.streets[s].kind != road_kind::square) continue;
            // Both sides of the square go into one list before numbering. The map keeps this
            // iterator valid while the entry for side 1 is created.
            auto other = sides.find({s, -1});
            if (other == sides.end()) continue;
            auto& one = sides[{s, 1}];
            one.insert(one.end(), other->second.begin(), other->second.end());
            sides.erase({s, -1});
        }
        for (auto& [key, list] : sides) {
            auto [street, side] = key;
            std::sort(list.begin(), list.end(), [](const frontage& a, const frontage& b) {
                return a.arc < b.arc || (a.arc == b.arc && a.building < b.building);
            });
            // On a side without a front building, those set back are numbered as if they stood in
            // front.
            bool any_front = std::any_of(list.begin(), list.end(),
                                         [](const frontage& f) { return !f.interior; });
            bool square = plan_.streets[street].kind == road_kind::square;
            // The left side counts 1, 3, 5 and the right side 2, 4, 6; a square counts 1, 2, 3.
            int next = side > 0 ? 1 : 2;
            std::vector<std::pair<double, std::u16string>> fronts;  // arc, number
            double last_arc = -1e9;
            random_source r(mix64(uint64_t(street) * 31 + uint64_t(side + 1)));
            for (const frontage& f : list) {
                if (f.interior && any_front) continue;
                std::u16string num;
                // A building less than 14 after the last one takes that number with а once in 12
                // times, and next stays as it is: 1, 3, 3а, 5.
                if (!fronts.empty() && f.arc - last_arc < 14 && r.below(12) == 0) {
                    num = fronts.back().second + u"а";
                } else {
                    num = number_text(next);
                    next += square ? 1 : 2;
                }
                fronts.emplace_back(f.arc, num);
                last_arc = f.arc;
                set_number(f.building, street, num);
            }
            std::map<std::u16string, int> corps;
            for (const frontage& f : list) {
                if (!(f.interior && any_front)) continue;
                // A building set back takes the number of the front building nearest along the
                // street and counts up from there: 12к1, 12к2.
                auto nearest =
                    std::min_element(fronts.begin(), fronts.end(), [&](auto& a, auto& b) {
                        return std::fabs(a.first - f.arc) < std::fabs(b.first - f.arc);
                    });
                std::u16string base = nearest->second;
                int k = ++corps[base];
                set_number(f.building, street, base + u"к" + number_text(k));
            }
        }
        // Addresses that got no number (none should) are dropped.
        for (plan_building& b : plan_.buildings) {
            std::vector<plan_address> kept;
            for (const plan_address& a : b.addresses)
                if (!a.number.empty()) kept.push_back(a);
            b.addresses = std::move(kept);
        }
    }

    // Fills the first blank address on that street. number_buildings gives a building at most one
    // entry per street, so there is no doubt which one is meant.
    void set_number(uint32_t building, uint32_t street, const std::u16string& number) {
        for (plan_address& a : plan_.buildings[building].addresses)
            if (a.street == street && a.number.empty()) {
                a.number = number;
                return;
            }
    }

    // ---- districts -------------------------------------------------------

    // The districts as rings that tile the town: the district of every
    // cell of a 10 m raster, small islands merged into their surroundings,
    // the boundaries between each pair of districts traced once, simplified
    // once and shared by both sides.
    void trace_districts() {
        const double cell = 10;
        double e = 0;
        // The largest radius, sampled every half degree, plus 30, so that cells outside the town
        // surround it and the outlines can close.
        for (int k = 0; k < 720; ++k) e = std::fmax(e, edge_radius(rad(k * 0.5)));
        e += 30;
        const int n = int(2 * e / cell) + 2;
        const vec2 origin{-e, -e};
        std::vector<int> lab(std::size_t(n) * n);
        // Label 0 is outside and district i has label i + 1. Beyond the raster counts as outside.
        auto at = [&](int x, int y) -> int {
            if (x < 0 || y < 0 || x >= n || y >= n) return 0;
            return lab[std::size_t(y) * n + x];
        };
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                lab[std::size_t(y) * n + x] =
                    district_at(origin + vec2{(x + 0.5) * cell, (y + 0.5) * cell}) + 1;
        // Islands of fewer than 300 cells take the label around them.
        for (int pass = 0; pass < 3; ++pass) {
            // Merging changes what surrounds other patches, so the components are found afresh in
            // each pass.
            std::vector<int> comp(lab.size(), -1);
            int next = 0;
            std::vector<int> stack;
            for (int start = 0; start < n * n; ++start) {
                if (comp[start] >= 0) continue;
                int l = lab[start];
                std::vector<int> cells;
                stack.push_back(start);
                comp[start] = next;
                std::map<int, int> around;
                while (!stack.empty()) {
                    int c = stack.back();
                    stack.pop_back();
                    cells.push_back(c);
                    int cx = c % n, cy = c / n;
                    const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
                    for (int k = 0; k < 4; ++k) {
                        int x = cx + dx[k], y = cy + dy[k];
                        if (x < 0 || y < 0 || x >= n || y >= n) {
                            ++around[0];
                            continue;
                        }
                        int o = y * n + x;
                        if (lab[o] != l) {
                            // Counts the cell sides shared with each other label, so the longest
                            // common border decides where an island goes.
                            ++around[lab[o]];
                        } else if (comp[o] < 0) {
                            comp[o] = next;
                            stack.push_back(o);
                        }
                    }
                }
                ++next;
                // 300 cells are 30000 square metres. On a tie the lowest label wins, as the map
                // runs upwards. Label 0 takes part too, so small holes inside the town are filled.
                if (cells.size() < 300 && !around.empty()) {
                    int best = around.begin()->first, count = -1;
                    for (auto [k, c] : around)
                        if (c > count) best = k, count = c;
                    for (int c : cells) lab[c] = best;
                }
            }
        }
        // Directed boundary edges with the district on their left.
        using vtx = std::pair<int, int>;
        struct edge {
            vtx to;
            int other;
        };
        std::map<int, std::multimap<vtx, edge>> out;  // label -> from -> edge
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                int l = at(x, y);
                if (l == 0) continue;
                auto& m = out[l];
                // The lower side runs towards growing x, with the cell above it on the left, and
                // the other three follow counter-clockwise. A side between two cells of the same
                // label gives no edge.
                if (at(x, y - 1) != l) m.insert({{x, y}, {{x + 1, y}, at(x, y - 1)}});
                if (at(x + 1, y) != l) m.insert({{x + 1, y}, {{x + 1, y + 1}, at(x + 1, y)}});
                if (at(x, y + 1) != l) m.insert({{x + 1, y + 1}, {{x, y + 1}, at(x, y + 1)}});
                if (at(x - 1, y) != l) m.insert({{x, y + 1}, {{x, y}, at(x - 1, y)}});
            }
        auto junction = [&](vtx v) {
            // Looks at the four cells round a vertex. Three labels, or two that touch across the
            // corner, mean that different borders meet here, so chains are cut at this point.
            int a = at(v.first - 1, v.second - 1), b = at(v.first, v.second - 1);
            int c = at(v.first, v.second), d = at(v.first - 1, v.second);
            std::set<int> s{a, b, c, d};
            if (s.size() >= 3) return true;
            return s.size() == 2 && a == c && b == d && a != b;  // cells touching at a corner
        };
        // Chains already simplified, stored in their canonical direction. The district on the
        // other side looks up the same chain and gets the very same points; simplifying each side
        // on its own could leave gaps or overlaps.
        std::map<std::vector<vtx>, polyline> simplified_chains;
        auto world = [&](vtx v) { return origin + vec2{v.first * cell, v.second * cell}; };
        auto chain_points = [&](std::vector<vtx> chain) {
            // The canonical direction: from the smaller end.
            bool flip = chain.back() < chain.front() ||
                        (chain.back() == chain.front() && chain.size() > 2 &&
                         chain[chain.size() - 2] < chain[1]);
            if (flip) std::reverse(chain.begin(), chain.end());
            auto it = simplified_chains.find(chain);
            if (it == simplified_chains.end()) {
                polyline pts;
                for (vtx v : chain) pts.push_back(world(v));
                it = simplified_chains.emplace(chain, simplified(pts, 11)).first;
            }
            polyline p = it->second;
            // Back to the caller's direction, so the ring goes on in order.
            if (flip) std::reverse(p.begin(), p.end());
            return p;
        };
        plan_.districts.clear();
        for (const district_desc& dd : d_.districts) {
            plan_district pd;
            pd.name = dd.name;
            pd.postcode = dd.postcode;
            pd.exchange = dd.exchange;
            plan_.districts.push_back(pd);
        }
        for (auto& [label, edges] : out) {
            while (!edges.empty()) {
                // One loop, turning left wherever a vertex offers a choice.
                auto first = edges.begin();
                std::vector<vtx> loop{first->first};
                vtx cur = first->second.to, prev = first->first;
                edges.erase(first);
                // Edges are erased as they are walked, so each belongs to one loop and the outer
                // while comes to an end.
                while (cur != loop.front() || loop.size() < 2) {
                    loop.push_back(cur);
                    auto range = edges.equal_range(cur);
                    if (range.first == range.second) break;
                    auto pick = range.first;
                    double best = -3;
                    vec2 din{double(cur.first - prev.first), double(cur.second - prev.second)};
                    for (auto it = range.first; it != range.second; ++it) {
                        vec2 dout{double(it->second.to.first - cur.first),
                                  double(it->second.to.second - cur.second)};
                        // Left scores 1, straight on 0 and right -1. Two edges leave a vertex
                        // where cells of one district touch at a corner; the left turn stays with
                        // the same cell, so the two parts do not run together in a figure of
                        // eight.
                        double score = cross(din, dout) > 0 ? 1 : cross(din, dout) == 0 ? 0 : -1;
                        if (score > best) best = score, pick = it;
                    }
                    prev = cur;
                    cur = pick->second.to;
                    edges.erase(pick);
                }
                // Split at junctions.
                std::vector<std::size_t> cuts;
                for (std::size_t i = 0; i < loop.size(); ++i)
                    if (junction(loop[i])) cuts.push_back(i);
                polygon ring;
                if (cuts.empty()) {
                    // A loop without junctions starts at its smallest vertex, so both districts
                    // cut the closed chain at the same place and share one entry in
                    // simplified_chains.
                    std::size_t m =
                        std::size_t(std::min_element(loop.begin(), loop.end()) - loop.begin());
                    std::vector<vtx> chain(loop.begin() + long(m), loop.end());
                    chain.insert(chain.end(), loop.begin(), loop.begin() + long(m) + 1);
                    polyline p = chain_points(chain);
                    ring.assign(p.begin(), p.end() - 1);
                } else {
                    for (std::size_t k = 0; k < cuts.size(); ++k) {
                        std::size_t a = cuts[k], b = cuts[(k + 1) % cuts.size()];
                        std::vector<vtx> chain;
                        // With a single junction both ends are the same vertex; the size test lets
                        // the walk go once round instead of stopping where it begins.
                        for (std::size_t i = a;; i = (i + 1) % loop.size()) {
                            chain.push_back(loop[i]);
                            if (i == b && chain.size() > 1) break;
                        }
                        polyline p = chain_points(chain);
                        // The last point is left out, as the next chain begins with it.
                        ring.insert(ring.end(), p.begin(), p.end() - 1);
                    }
                }
                // Slivers of up to 1000 square metres are dropped. The absolute value keeps
                // clockwise rings, which outline holes in a district.
                if (ring.size() >= 3 && std::fabs(signed_area(ring)) > 1000)
                    plan_.districts[label - 1].rings.push_back(ring);
            }
        }
    }

    // The blocks of every street grid, each a cell of its lattice moved in
    // from the streets round it (not from edges that are no street), for the
    // map's small scales.
    void outline_blocks() {
        for (uint32_t li = 0; li < lattices_.size(); ++li) {
            const lattice& l = lattices_[li];
            // Indexed by the pattern's number, so the table must follow the order of
            // street_pattern.
            static const area_kind kinds[] = {area_kind::block_old, area_kind::block_flats,
                                              area_kind::block_houses, area_kind::block_industry};
            for (int i = l.i0; i < l.i1; ++i)
                for (int j = l.j0; j < l.j1; ++j) {
                    if (l.special_cells.count({i, j})) continue;
                    vec2 q[4] = {l.node(i, j), l.node(i + 1, j), l.node(i + 1, j + 1),
                                 l.node(i, j + 1)};
                    int members = 0;
                    // Three corners and the centre must belong to the lattice and be clear, so a
                    // block that loses one corner to a border is still drawn.
                    for (vec2 p : q) members += lattice_at(p) == int(li) && !blocked_for_streets(p);
                    vec2 c = (q[0] + q[1] + q[2] + q[3]) * 0.25;
                    if (members < 3 || lattice_at(c) != int(li) || blocked_for_streets(c)) continue;
                    // Edge k runs from corner k to the next: lower row, right column, upper row,
                    // left column.
                    bool street[4] = {
                        !l.removed_rows.count({i, j}), !l.removed_cols.count({i + 1, j}),
                        !l.removed_rows.count({i, j + 1}), !l.removed_cols.count({i, j})};
                    polygon ring;
                    for (int k = 0; k < 4; ++k) {
                        // Corner k: the edges k - 1 and k moved inwards.
                        int a = (k + 3) % 4;
                        vec2 ea = unit(q[k] - q[a]), eb = unit(q[(k + 1) % 4] - q[k]);
                        vec2 pa = q[a] + left_of(ea) * (street[a] ? 8.0 : 0.0);
                        vec2 pb = q[k] + left_of(eb) * (street[k] ? 8.0 : 0.0);
                        // The corner is where the two moved edges cross. A cell of 100 by 80 with
                        // streets all round gives 84 by 64. Nearly parallel edges have no useful
                        // crossing, so the moved corner itself is taken.
                        double den = cross(ea, eb);
                        ring.push_back(
                            std::fabs(den) < 1e-6 ? pb : pa + ea * (cross(pb - pa, eb) / den));
                    }
                    // Also drops a ring that the move has turned inside out, as its area is
                    // negative.
                    if (signed_area(ring) < 200) continue;
                    plan_area a;
                    a.kind = kinds[int(l.pattern)];
                    a.ring = ring;
                    plan_.areas.push_back(a);
                }
        }
    }

    void assign_districts() {
        // Goes by the centroid and district_at, not by the traced rings, whose simplified borders
        // can differ a little.
        for (plan_building& b : plan_.buildings)
            if (b.city == 0) b.district = uint32_t(district_at(centroid(b.ring)) + 1);
        for (plan_street& s : plan_.streets) {
            if (s.city != 0) continue;
            // Points along the street vote for their district. Those outside vote for 0, which
            // cannot win, so a street with no point in a district gets 0. On a tie the lower
            // number wins.
            std::map<int, int> votes;
            for (vec2 p : densified(s.line, 30)) ++votes[district_at(p) + 1];
            int best = 0, count = 0;
            for (auto [k, c] : votes)
                if (k > 0 && c > count) best = k, count = c;
            s.district = uint32_t(best);
        }
    }

    void compute_extent() {
        // town covers just the town's own buildings, while all also takes in streets, villages and
        // areas. Water does not count, so a river that runs on far past the town does not widen
        // the extent.
        box all, town;
        for (const plan_street& s : plan_.streets)
            for (vec2 p : s.line) all.add(p);
        for (const plan_building& b : plan_.buildings)
            for (vec2 p : b.ring) {
                all.add(p);
                if (b.city == 0) town.add(p);
            }
        for (const plan_area& a : plan_.areas)
            if (a.kind != area_kind::water)
                for (vec2 p : a.ring) all.add(p);
        plan_.extent = all.grown(800);
        plan_.town = town;
    }

    void add_settlement_areas() {
        for (std::size_t k = 0; k < plan_.settlements.size(); ++k) {
            std::vector<vec2> pts;
            for (const plan_building& b : plan_.buildings)
                if (b.city == k + 1)
                    for (vec2 p : b.ring) pts.push_back(p);
            if (pts.size() < 3) continue;
            // The convex hull, grown by a garden's depth.
            std::sort(pts.begin(), pts.end(),
                      [](vec2 a, vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
            std::vector<vec2> hull;
            // Pass 0 builds the lower side from left to right and pass 1 the upper side back; base
            // stops the second pass from removing points of the first. Points without a left turn
            // go, so the ring is counter-clockwise, which inset needs for -25 to grow it.
            for (int pass = 0; pass < 2; ++pass) {
                std::size_t base = hull.size();
                for (std::size_t i = 0; i < pts.size(); ++i) {
                    vec2 p = pass == 0 ? pts[i] : pts[pts.size() - 1 - i];
                    while (hull.size() >= base + 2 && cross(hull.back() - hull[hull.size() - 2],
                                                            p - hull[hull.size() - 2]) <= 0)
                        hull.pop_back();
                    hull.push_back(p);
                }
                // The last point of one pass is the first of the other, so it is left out here.
                hull.pop_back();
            }
            plan_area a;
            a.kind = area_kind::settlement;
            a.name = plan_.settlements[k].name;
            a.ring = inset(hull, -25);
            plan_.areas.push_back(a);
        }
    }

public:
    // Call it once, after run(), as it moves the plan out of the planner. The settlement outlines
    // come after compute_extent, but they stay close round buildings already counted there, well
    // inside its margin of 800.
    town_plan finish() {
        add_settlement_areas();
        return std::move(plan_);
    }
};

}  // namespace

// Throws when the description cannot be carried out, for example when a landmark has no room or a
// district has too few street names; a partly built plan is not returned.
town_plan plan_town(const demo_description& d) {
    planner p(d);
    p.run();
    return p.finish();
}

}  // namespace citywriter
