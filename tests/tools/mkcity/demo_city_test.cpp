// The bundled demo city (build/demo/demo.vldat, written at build time by
// norv-mkcity --demo): its geometry, the map tables the program looks for,
// the agreement of map and directory, its directory texts, its pictures and
// help files, and what its map shows at the three scales of demo/views.txt.
#include <gtest/gtest.h>

#include <chm_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

#include "data/advertising_tables.h"
#include "data/geography_indexes.h"
#include "data/org_indexes.h"
#include "data/stored_picture.h"
#include "data/transport_indexes.h"
#include "platform/image/picture.h"
#include "storage/base_file.h"
#include "storage/mapdb/database.h"
#include "storage/mapdb/table.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/default_styles.h"
#include "tools/citywriter/demo_city.h"

namespace {

// Declared here because the projection test calls it before its definition further down.
std::string run(const std::string& args);

// A map object copied out of the table, so that the geometry tests can hold a whole layer at once.
struct obj {
    uint32_t oid;
    int32_t layer;
    std::vector<std::pair<int32_t, std::vector<GeoPoint>>> parts;  // kind, points
};

// The demo city opened once for all tests.
class demo : public ::testing::Test {
protected:
    // The city file is opened first because its map block gives the offset and length at which the
    // map database lies inside that same file. The teardown goes in the reverse order, database
    // before file.
    static void SetUpTestSuite() {
        file_ = std::make_unique<NorvData::base_file>(u16path());
        unicore::file_view block = file_->map_block();
        db_ = std::make_unique<VLDatabase>(u16path());
        db_->open(u16path(), block.offset(), block.length());
    }
    static void TearDownTestSuite() {
        db_.reset();
        file_.reset();
    }
    // Widens the path byte by byte, which is exact for an ASCII path.
    static std::u16string u16path() {
        std::string p = NORV_DEMO_CITY;
        return std::u16string(p.begin(), p.end());
    }

    static VLTable* table(const char* name) { return db_->find_table(name, true); }

    // Reads a whole table through a rectangle query that spans the coordinate range up to one unit
    // from its limits. A table that does not exist gives an empty vector, not a failure, so a test
    // that relies on objects being there has to check the count itself.
    static std::vector<obj> objects(const char* name) {
        std::vector<obj> out;
        VLTable* t = table(name);
        if (!t) return out;
        t->open();
        t->set_rect_query(GeoRect(INT32_MIN + 1, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX - 1), -1);
        uint32_t oid = 0;
        // The query hands out one object at a time and sets oid alongside. Its points are copied
        // into vectors here, so the result does not depend on how long the returned object stays
        // valid.
        while (GeoObject* g = t->next_in_rect(&oid, -1)) {
            obj o{oid, g->layer_id, {}};
            for (int i = 0; i < g->PartCount(); ++i) {
                const GeoComplex* p = g->Part(i);
                o.parts.push_back(
                    {p->Kind(), std::vector<GeoPoint>(p->Points(), p->Points() + p->Count())});
            }
            out.push_back(std::move(o));
        }
        return out;
    }

    static std::unique_ptr<NorvData::base_file> file_;
    static std::unique_ptr<VLDatabase> db_;
};
std::unique_ptr<NorvData::base_file> demo::file_;
std::unique_ptr<VLDatabase> demo::db_;

// Twice the signed area of the triangle: positive when c lies to the left of a to b with y
// upwards, zero when the three are in line. For (0,0), (10,0), (0,5) it is 50. The differences are
// widened to 64 bits because products of map distances, up to millions of units each way, do not
// fit in 32.
int64_t orient(GeoPoint a, GeoPoint b, GeoPoint c) {
    return (int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) -
           (int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
}
// Tests the bounding box alone, so it answers correctly only for a point already known to be in
// line with a and b; segments_meet calls it just where orient gave 0.
bool on_segment(GeoPoint a, GeoPoint b, GeoPoint p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}
// Closed test: touching counts.
bool segments_meet(GeoPoint a, GeoPoint b, GeoPoint c, GeoPoint d) {
    // Segments cross properly when the ends of each lie strictly on opposite sides of the other.
    // What is left is an end lying on the other segment, or overlap along one line; both give a
    // zero here and are settled by the box test.
    int64_t d1 = orient(a, b, c), d2 = orient(a, b, d), d3 = orient(c, d, a), d4 = orient(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && on_segment(a, b, c)) || (d2 == 0 && on_segment(a, b, d)) ||
           (d3 == 0 && on_segment(c, d, a)) || (d4 == 0 && on_segment(c, d, b));
}
// Even-odd rule: counts the edges that a ray from q towards larger x crosses, and an odd count
// means inside. Only edges whose ends lie on different sides of q.y are counted, so the division
// never meets a zero height. A ring may repeat its first point at the end or not: the extra edge
// has no height and is skipped. An empty ring contains nothing.
bool inside(const std::vector<GeoPoint>& ring, GeoPoint q) {
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        if ((ring[i].y > q.y) != (ring[j].y > q.y) &&
            double(q.x) < double(ring[j].x - ring[i].x) * double(q.y - ring[i].y) /
                                  double(ring[j].y - ring[i].y) +
                              ring[i].x)
            in = !in;
    return in;
}

struct box {
    // Starts inside out, so the first point added sets all four limits. A box without points
    // covers no cell of the grid.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    void add(GeoPoint p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
        y1 = std::max(y1, p.y);
    }
};

// Items by the 100 m cells their boxes cover.
struct grid {
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
    // Both numbers pass through uint32_t so that a negative one is not sign-extended: cy = -1
    // fills the low half only and leaves cx intact.
    static uint64_t key(int32_t cx, int32_t cy) {
        return (uint64_t(uint32_t(cx)) << 32) | uint32_t(cy);
    }
    void add(uint32_t item, const box& b) {
        // An item is entered in every cell its box touches: x from 9900 to 20100 covers columns 0,
        // 1 and 2. near() must use the same division, or items would be looked up in cells they
        // were not put in.
        for (int32_t cx = b.x0 / 10000; cx <= b.x1 / 10000; ++cx)
            for (int32_t cy = b.y0 / 10000; cy <= b.y1 / 10000; ++cy)
                cells[key(cx, cy)].push_back(item);
    }
    // Gives candidates, not hits: things that share a cell may still be far apart, so the caller
    // makes the exact test. The set removes the repeats of an item found in several cells.
    std::set<uint32_t> near(const box& b) const {
        std::set<uint32_t> out;
        for (int32_t cx = b.x0 / 10000; cx <= b.x1 / 10000; ++cx)
            for (int32_t cy = b.y0 / 10000; cy <= b.y1 / 10000; ++cy) {
                auto it = cells.find(key(cx, cy));
                if (it != cells.end()) out.insert(it->second.begin(), it->second.end());
            }
        return out;
    }
};

TEST_F(demo, NoBuildingTouchesAStreetOrAnotherBuilding) {
    std::vector<obj> houses = objects("UMLRHOUS");
    std::vector<obj> streets = objects("UMLRULIC");
    // The lower limits keep the test from passing on a missing or nearly empty table, where
    // nothing could collide.
    ASSERT_GT(houses.size(), 15000u);
    ASSERT_GT(streets.size(), 1000u);
    // Street centre lines as segments.
    std::vector<std::pair<GeoPoint, GeoPoint>> segs;
    grid street_grid;
    for (const obj& s : streets)
        for (const auto& [kind, pts] : s.parts) {
            // Parts of kind 1 are taken as open lines, point to point, while the buildings' parts
            // of kind 2 below are taken as closed rings.
            ASSERT_EQ(kind, 1) << "street " << s.oid;
            for (std::size_t i = 1; i < pts.size(); ++i) {
                box b;
                b.add(pts[i - 1]), b.add(pts[i]);
                // The item number is the index the segment is about to get in segs, so this has to
                // come before the emplace_back.
                street_grid.add(uint32_t(segs.size()), b);
                segs.emplace_back(pts[i - 1], pts[i]);
            }
        }
    std::vector<std::vector<GeoPoint>> rings;
    std::vector<box> boxes;
    grid house_grid;
    for (const obj& h : houses) {
        ASSERT_EQ(h.parts.size(), 1u) << "building " << h.oid;
        ASSERT_EQ(h.parts[0].first, 2);
        rings.push_back(h.parts[0].second);
        box b;
        for (GeoPoint p : rings.back()) b.add(p);
        boxes.push_back(b);
        // rings, boxes and houses run in parallel: the number stored in the grid is the index in
        // all three.
        house_grid.add(uint32_t(rings.size() - 1), b);
    }
    int street_hits = 0, building_hits = 0;
    // Stops after about ten failures, so that a badly placed layer does not flood the log.
    for (std::size_t k = 0; k < rings.size() && street_hits + building_hits < 10; ++k) {
        const auto& r = rings[k];
        for (uint32_t g : street_grid.near(boxes[k])) {
            auto [a, b] = segs[g];
            // An end inside the ring catches a segment that lies wholly within the building and
            // crosses no wall; the loop over the edges catches one that passes through or touches.
            bool hit = inside(r, a) || inside(r, b);
            for (std::size_t i = 0, j = r.size() - 1; i < r.size() && !hit; j = i++)
                hit = segments_meet(r[j], r[i], a, b);
            if (hit) {
                ADD_FAILURE() << "building " << houses[k].oid << " meets a street centre line at "
                              << a.x << "," << a.y;
                ++street_hits;
                break;
            }
        }
        for (uint32_t o : house_grid.near(boxes[k])) {
            // Skips the building itself and the pairs already tested from the other side, so each
            // pair is examined once.
            if (o <= k) continue;
            const auto& s = rings[o];
            // Sharing a cell of 100 m is common; boxes that do not overlap rule out most of the
            // costly comparison of every edge with every edge.
            if (boxes[o].x0 > boxes[k].x1 || boxes[o].x1 < boxes[k].x0 ||
                boxes[o].y0 > boxes[k].y1 || boxes[o].y1 < boxes[k].y0)
                continue;
            // One corner of each ring is enough: if no edges meet, either one ring lies entirely
            // within the other or they are apart.
            bool hit = inside(r, s[0]) || inside(s, r[0]);
            for (std::size_t i = 0, j = r.size() - 1; i < r.size() && !hit; j = i++)
                for (std::size_t m = 0, n = s.size() - 1; m < s.size() && !hit; n = m++)
                    hit = segments_meet(r[j], r[i], s[n], s[m]);
            if (hit) {
                ADD_FAILURE() << "buildings " << houses[k].oid << " and " << houses[o].oid
                              << " meet";
                ++building_hits;
            }
        }
    }
}

TEST_F(demo, SettlementsLieBetweenFiveAndThirtyKilometresAway) {
    std::vector<obj> places = objects("UMLRNPNT");
    int settlements = 0;
    for (const obj& p : places) {
        if (p.layer != 42) continue;  // the settlements, not the town's own area
        ++settlements;
        double sx = 0, sy = 0;
        // The settlement's place is the mean of its corner points, not the centre of its area;
        // that is close enough for limits this wide.
        for (GeoPoint q : p.parts[0].second) sx += q.x, sy += q.y;
        double n = double(p.parts[0].second.size());
        // 100000 map units make a kilometre, as a unit is a centimetre. The check below on single
        // points uses 3e6, which is 30 km, so no corner may stick out even where the mean is well
        // within the limit.
        double km =
            std::hypot(sx / n - citywriter::kDemoCentre, sy / n - citywriter::kDemoCentre) / 100000;
        EXPECT_GE(km, 5) << p.oid;
        EXPECT_LE(km, 30) << p.oid;
        for (GeoPoint q : p.parts[0].second)
            EXPECT_LE(std::hypot(double(q.x) - citywriter::kDemoCentre,
                                 double(q.y) - citywriter::kDemoCentre),
                      3e6);
    }
    EXPECT_GE(settlements, 5);
    // The project's extent holds them all, and no more than 30 km round.
    EXPECT_LT(std::abs(db_->extent().maxX - citywriter::kDemoCentre), 3200000);
}

// The districts tile the town: every point of the town's area lies in one
// district, and no point outside it in any.
TEST_F(demo, DistrictsTileTheTownEdgeToEdge) {
    std::vector<obj> districts = objects("UMLRADM0");
    ASSERT_GE(districts.size(), 4u);
    std::vector<std::vector<GeoPoint>> town;
    for (const obj& p : objects("UMLRNPNT"))
        if (p.layer == 41)
            for (const auto& part : p.parts) town.push_back(part.second);
    ASSERT_FALSE(town.empty());
    // Sums the rings that contain the point and takes an odd sum as inside. A point in a hole is
    // within the outer ring and the hole's ring, so it counts 2 and is outside; one in a separate
    // second area counts 1 and is inside.
    auto in_rings = [](const std::vector<std::vector<GeoPoint>>& rings, GeoPoint q) {
        int n = 0;
        for (const auto& r : rings) n += inside(r, q);
        return n % 2 == 1;  // holes count against their outer ring
    };
    int in_town = 0;
    // Samples about 79 m apart over 6 km by 6.4 km round the centre, 76 rows of 81 points, so a
    // gap or an overlap much narrower than that can slip between them.
    for (int32_t y = citywriter::kDemoCentre - 300000; y <= citywriter::kDemoCentre + 300000;
         y += 7919)
        for (int32_t x = citywriter::kDemoCentre - 320000; x <= citywriter::kDemoCentre + 320000;
             x += 7907) {
            GeoPoint q{x, y};
            int covering = 0;
            for (const obj& d : districts) {
                std::vector<std::vector<GeoPoint>> rings;
                for (const auto& part : d.parts) rings.push_back(part.second);
                // Counts districts, not rings: 0 at a town point means a gap, 2 an overlap, and 1
                // outside the town a district that spills over its edge.
                covering += in_rings(rings, q);
            }
            bool town_point = in_rings(town, q);
            in_town += town_point;
            EXPECT_EQ(covering, town_point ? 1 : 0) << "at " << x << "," << y;
        }
    // If the town's rings were misread and no sample fell inside, the comparisons would mostly run
    // on empty ground; this makes sure that a good share of the samples test the town itself.
    EXPECT_GT(in_town, 1000);
}

// Map units are centimetres: the projection record puts the town centre at
// the description's UTM place and a map unit at a hundredth of a metre.
TEST(DemoMap, UnitsAreCentimetresOfTheProjection) {
    std::string centre = run("utm " + std::string(NORV_DEMO_CITY) + " 5000000 5000000");
    EXPECT_EQ(centre, "37N 421400.000 6232600.000\n");
    // Moving 100 units along x must add one metre to the easting and leave the northing as it was,
    // so swapped axes would show as well as a wrong scale.
    std::string metre = run("utm " + std::string(NORV_DEMO_CITY) + " 5000100 5000000");
    EXPECT_EQ(metre, "37N 421401.000 6232600.000\n");
}

// The tables the program's windows look for, with their fields.
TEST_F(demo, MapTablesHaveTheFieldsTheProgramReads) {
    const std::map<std::string, std::vector<std::string>> wanted = {
        {"UMLRHOUS", {"OID", "SHAPE", "name", "street", "purpose", "floors", "district"}},
        {"UMLRULIC", {"OID", "SHAPE", "name", "kind", "district"}},
        {"UMLROSTP", {"OID", "SHAPE", "name", "label"}},
        {"UMLRZVEN", {"OID", "SHAPE", "name"}},
        {"UMLRJDST", {"OID", "SHAPE", "name"}},
        {"UMLRADM0", {"OID", "SHAPE", "name", "post"}},
        {"LOGO", {"OID", "SHAPE", "name"}},
        {"LOGOALLR", {"OID", "SHAPE", "name"}},
    };
    for (const auto& [name, fields] : wanted) {
        VLTable* t = table(name.c_str());
        ASSERT_NE(t, nullptr) << name;
        // A table is opened before its record count and fields are asked for. A negative field
        // index is taken as a missing field.
        t->open();
        EXPECT_GT(t->record_count(), 0u) << name;
        for (const std::string& f : fields)
            EXPECT_GE(t->field_index(f.c_str(), false), 0) << name << "." << f;
    }
    // The logo pictures of both logo tables.
    EXPECT_NE(db_->open_file("LOGO_LOGO"), nullptr);
    EXPECT_NE(db_->open_file("LOGOALLR_LOGO"), nullptr);
}

std::set<uint32_t> oids_of(const std::vector<obj>& v) {
    std::set<uint32_t> s;
    for (const obj& o : v) s.insert(o.oid);
    return s;
}

// Every index of the directory that names map objects names objects of the
// right table, and the map's objects have their directory rows.
TEST_F(demo, MapObjectsAgreeWithTheDirectory) {
    NorvData::table_cache& t = file_->tables();
    // Generic because every index has its own type; all that is needed is find_all, where null
    // means that the key has no rows. The fatal assertion leaves the lambda alone, so a missing
    // index is reported and the test goes on to the next one. Missing objects are totalled and
    // reported once for each index.
    auto check_keys = [&](auto* index, const std::set<uint32_t>& oids, const char* what) {
        ASSERT_NE(index, nullptr) << what;
        int missing = 0;
        for (uint32_t oid : oids) missing += index->find_all(oid) == nullptr;
        EXPECT_EQ(missing, 0) << what << ": map objects without directory rows";
    };
    check_keys(t.get<NorvData::idx_map_to_building>(), oids_of(objects("UMLRHOUS")),
               "map_to_building");
    check_keys(t.get<NorvData::idx_map_to_street>(), oids_of(objects("UMLRULIC")), "map_to_street");
    check_keys(t.get<NorvData::idx_map_to_district>(), oids_of(objects("UMLRADM0")),
               "map_to_district");
    check_keys(t.get<NorvData::idx_map_to_jdstan>(), oids_of(objects("UMLRJDST")), "map_to_jdstan");
    check_keys(t.get<NorvData::idx_map_to_station>(), oids_of(objects("UMLROSTP")),
               "map_to_station");
    check_keys(t.get<NorvData::idx_logo_to_fil>(), oids_of(objects("LOGO")), "logo_to_fil");
    check_keys(t.get<NorvData::idx_logoar_to_fil>(), oids_of(objects("LOGOALLR")), "logoar_to_fil");
    // The other way: the objects a directory row names exist.
    auto check_values = [&](auto* index, uint32_t rows, const std::set<uint32_t>& oids,
                            const char* what) {
        ASSERT_NE(index, nullptr) << what;
        int missing = 0, listed = 0;
        for (uint32_t r = 1; r <= rows; ++r)
            if (auto v = index->find_all(r))
                for (uint32_t oid : *v) ++listed, missing += !oids.count(oid);
        EXPECT_GT(listed, 0) << what;
        EXPECT_EQ(missing, 0) << what;
    };
    check_values(t.get<NorvData::idx_street_to_map>(), 2000, oids_of(objects("UMLRULIC")),
                 "street_to_map");
    check_values(t.get<NorvData::idx_station_to_map>(), 500, oids_of(objects("UMLROSTP")),
                 "station_to_map");
    check_values(t.get<NorvData::idx_segment_to_map>(), 2000, oids_of(objects("UMLRZVEN")),
                 "segment_to_map");
}

// ---- the directory's texts, through norv-inspect ---------------------------

std::string run(const std::string& args) {
    norv_test::temp_file out(".txt");
    std::string cmd = std::string(NORV_INSPECT) + " " + args + " >" + out.path() + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(out.path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of a section: one vector of columns per line, the header left out.
std::vector<std::vector<std::string>> rows(const std::string& section) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(run("rows " + std::string(NORV_DEMO_CITY) + " " + section));
    std::string line;
    // Drops the header line. When the tool prints nothing, this read fails, the loop does not
    // start and the result is empty.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::string c;
        // An empty column in the middle of a line is kept, but one at the very end is lost: "a",
        // tab, tab, "b" gives three columns, while "a" and a tab gives one. Callers therefore
        // check the number of columns before they use one.
        std::istringstream l(line);
        while (std::getline(l, c, '\t')) cols.push_back(c);
        out.push_back(cols);
    }
    return out;
}

// Works on the bytes of UTF-8 text: those of a Cyrillic letter all lie above the ASCII range, so
// none can be mistaken for a Latin letter.
bool has_latin(const std::string& s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

TEST(DemoDirectory, NamesArePlausibleRussian) {
    const std::string town = "Светлоярск";
    // The town's own name is put in first, so a settlement that repeats it fails like any other
    // repeat. It also counts towards the minimum of 6 below, which leaves at least five
    // settlements.
    std::set<std::string> places{town};
    for (const auto& r : rows("city")) {
        ASSERT_GE(r.size(), 2u);
        EXPECT_TRUE(places.insert(r[1]).second) << "the settlement name " << r[1] << " repeats";
    }
    EXPECT_GE(places.size(), 6u);
    const char* kinds[] = {"улица",      "переулок", "проспект", "площадь",
                           "набережная", "шоссе",    "проезд",   "автодорога"};
    std::set<std::pair<std::string, std::string>> streets;
    for (const auto& r : rows("street")) {
        ASSERT_GE(r.size(), 3u);
        const std::string& name = r[2];
        EXPECT_FALSE(has_latin(name)) << name;
        EXPECT_TRUE(std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) {
            return name.find(k) != std::string::npos;
        })) << name;
        EXPECT_EQ(name.find("-я "), std::string::npos) << "ordinals only for lanes: " << name;
        // The second column is part of the key, so the same street name may occur again under a
        // different value there.
        EXPECT_TRUE(streets.insert({r[1], name}).second) << "the street " << name << " repeats";
    }
    for (const auto& r : rows("rub3_keyword")) {
        ASSERT_GE(r.size(), 2u);
        EXPECT_EQ(r[1].find_first_of("0123456789"), std::string::npos) << r[1];
    }
    for (const auto& r : rows("org")) {
        ASSERT_GE(r.size(), 2u);
        EXPECT_FALSE(has_latin(r[1])) << r[1];
    }
}

// A town's directory: thousands of organisations in a three-level tree, chains
// of several branches, organisations in two rubrics, unique names, sites and
// e-mail under the reserved test domain only, offices and comments.
TEST(DemoDirectory, IsATownsDirectory) {
    auto orgs = rows("org");
    EXPECT_GE(orgs.size(), 2500u);
    EXPECT_GE(rows("rub3").size(), 150u);
    std::set<std::string> names;
    for (const auto& r : orgs) {
        ASSERT_GE(r.size(), 2u);
        EXPECT_TRUE(names.insert(r[1]).second) << "the name " << r[1] << " repeats";
    }
    std::map<std::string, int> rubrics_of;
    for (const auto& r : rows("org_rub")) {
        ASSERT_GE(r.size(), 3u);
        // Rows are counted by their second column, and a count of 2 or more stands for an
        // organisation listed in several rubrics.
        ++rubrics_of[r[1]];
    }
    EXPECT_GE(std::count_if(rubrics_of.begin(), rubrics_of.end(),
                            [](const auto& e) { return e.second >= 2; }),
              20);
    std::map<std::string, int> branches_of;
    // Holds the first organisation seen with each site. emplace leaves an existing entry alone, so
    // a later branch is compared with that first one: branches of one organisation may share a
    // site, two organisations may not.
    std::map<std::string, std::string> org_of_site;
    int offices = 0, floors = 0, comments = 0, sites = 0;
    auto ends_with = [](const std::string& s, const std::string& e) {
        return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
    };
    for (const auto& r : rows("fil")) {
        ASSERT_GE(r.size(), 2u);
        ++branches_of[r[1]];
        // Trailing empty columns do not come through rows(), so a short row means empty values
        // here rather than an error.
        std::string http = r.size() > 2 ? r[2] : "", mail = r.size() > 3 ? r[3] : "";
        std::string office = r.size() > 4 ? r[4] : "", comment = r.size() > 5 ? r[5] : "";
        if (!http.empty()) {
            ++sites;
            EXPECT_TRUE(ends_with(http, ".example")) << http;
            auto [at, fresh] = org_of_site.emplace(http, r[1]);
            EXPECT_EQ(at->second, r[1]) << "two organisations share the site " << http;
        }
        if (!mail.empty()) {
            EXPECT_TRUE(ends_with(mail, ".example")) << mail;
        }
        // A find anchored at position 0 is a test of the beginning. Offices and floors are told
        // apart by the wording of one and the same column: the first starts with its word, the
        // second ends with it.
        offices += office.rfind("офис ", 0) == 0;
        floors += ends_with(office, " этаж");
        comments += !comment.empty();
    }
    EXPECT_GE(std::count_if(branches_of.begin(), branches_of.end(),
                            [](const auto& e) { return e.second >= 3; }),
              50);
    EXPECT_GE(sites, 1000);
    EXPECT_GE(offices, 50);
    EXPECT_GE(floors, 50);
    EXPECT_GE(comments, 200);
}

TEST(DemoDirectory, PhonesAreLocalNumbersOfTheTown) {
    auto phones = rows("fil_phone");
    ASSERT_GT(phones.size(), 100u);
    for (const auto& r : phones) {
        ASSERT_GE(r.size(), 3u);
        const std::string& p = r[2];
        EXPECT_EQ(p.size(), 5u) << p;
        EXPECT_EQ(p.find_first_not_of("0123456789"), std::string::npos) << p;
        // The size check does not stop the test, so p may be empty here; its first character then
        // reads as NUL and this check fails too.
        EXPECT_GE(p[0], '2') << p;
    }
}

// ---- pictures and help files -----------------------------------------------

TEST_F(demo, PicturesHaveTheirRealSizes) {
    NorvData::table_cache& q = file_->quick_tables();
    auto* front = q.get<NorvData::tbl_front_splash>();
    ASSERT_NE(front, nullptr);
    ASSERT_EQ(front->size(), 4u);  // the start-up shows one or four
    auto fq = front->new_query();
    // The loop below looks at a row before it moves on, so the query has to stand on its first row
    // already.
    ASSERT_TRUE(fq->first());
    int n = 0;
    do {
        auto pic = NorvData::image_from_blob(fq->pict());
        ASSERT_TRUE(pic) << "front splash " << fq->row();
        EXPECT_EQ(pic->width, 265);
        EXPECT_EQ(pic->height, 162);
        EXPECT_GT(fq->org(), 0u);
        ++n;
    } while (fq->next());
    EXPECT_EQ(n, 4);
    NorvData::table_cache& t = file_->tables();
    auto* back = t.get<NorvData::tbl_back_splash>();
    ASSERT_NE(back, nullptr);
    EXPECT_GE(back->size(), 1u);
    // Both tables are cast to their common base so that one loop serves them; the picture limits
    // are the same for the main banner and the toolbar's.
    for (auto* banners :
         {static_cast<NorvData::banner_table*>(t.get<NorvData::tbl_banner_main>()),
          static_cast<NorvData::banner_table*>(t.get<NorvData::tbl_banner_toolbar>())}) {
        ASSERT_NE(banners, nullptr);
        ASSERT_GE(banners->size(), 2u);
        auto bq = banners->new_query();
        // Rows are numbered from 1, so the last one is size() itself.
        for (uint32_t r = 1; r <= banners->size(); ++r) {
            ASSERT_TRUE(bq->seek(r));
            auto pic = NorvData::image_from_blob(bq->pict());
            ASSERT_TRUE(pic);
            EXPECT_GE(pic->width, 200);
            EXPECT_GE(pic->height, 40);
            // Not a blank: the picture has a text's worth of colours.
            std::set<uint32_t> colours(pic->pixels.begin(), pic->pixels.end());
            EXPECT_GT(colours.size(), 8u);
        }
    }
}

TEST_F(demo, AdvertisingArticlesAreHelpFilesChmlibReads) {
    auto* store = file_->tables().get<NorvData::tbl_chm_store>();
    ASSERT_NE(store, nullptr);
    ASSERT_GE(store->size(), 3u);
    auto q = store->new_query();
    int read = 0;
    // Row 1 is not read as an article. The size of at least 3 asserted above leaves rows 2 and 3
    // at the least, which is what the final count asks for.
    for (uint32_t r = 2; r <= store->size(); ++r) {
        ASSERT_TRUE(q->seek(r));
        const auto& data = q->data();
        // chmlib opens files by path, so the stored bytes are written out to a temporary file
        // first.
        norv_test::temp_file f(citywriter::bytes(data.begin(), data.end()), ".chm");
        chmFile* chm = chm_open(f.path().c_str());
        ASSERT_NE(chm, nullptr) << "help file " << r;
        chmUnitInfo ui;
        // Every article has to contain this page under this exact path; the heading looked for
        // below shows that real content was unpacked and not just a run of bytes of the right
        // length.
        ASSERT_EQ(chm_resolve_object(chm, "/contacts.htm", &ui), CHM_RESOLVE_SUCCESS);
        std::string page(ui.length, '\0');
        EXPECT_EQ(chm_retrieve_object(chm, &ui, reinterpret_cast<unsigned char*>(page.data()), 0,
                                      LONGINT64(ui.length)),
                  LONGINT64(ui.length));
        EXPECT_NE(page.find("<h1>"), std::string::npos);
        chm_close(chm);
        ++read;
    }
    EXPECT_GE(read, 2);
}

// ---- what the map shows ----------------------------------------------------

struct view {
    std::string name;
    int32_t x0, y0, x1, y1;
    int w, h;
    imaging::picture pic;
    // Maps the extent onto the picture: x0 gives 0 and x1 gives w. With x0 = 0, x1 = 1000 and w =
    // 500, x = 200 lands at 100. The extent must not be empty, or the division has no meaning.
    double px(int32_t x) const { return double(x - x0) * w / (x1 - x0); }
    // Map y grows upwards and picture rows grow downwards, so y1, the top of the extent, becomes
    // row 0.
    double py(int32_t y) const { return double(y1 - y) * h / (y1 - y0); }
    // The mask drops the top byte, so that comparisons see the three colour channels alone.
    uint32_t at(int x, int y) const { return pic.at(x, y) & 0xFFFFFF; }
};

std::vector<view>& views() {
    // Rendering is slow, so it happens once, at the first call, and the tests that follow share
    // the pictures.
    static std::vector<view> v = [] {
        std::vector<view> out;
        std::ifstream in(NORV_DEMO_VIEWS);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            view w;
            char name[32];
            // Seven values must be read, or the line is skipped. The width of 31 leaves room for
            // the terminating NUL in the buffer of 32.
            if (std::sscanf(line.c_str(), "%31s %d,%d,%d,%d %dx%d", name, &w.x0, &w.y0, &w.x1,
                            &w.y1, &w.w, &w.h) != 7)
                continue;
            w.name = name;
            norv_test::temp_file png(".png");
            run("render " + std::string(NORV_DEMO_CITY) + " --extent " + std::to_string(w.x0) +
                "," + std::to_string(w.y0) + "," + std::to_string(w.x1) + "," +
                std::to_string(w.y1) + " --size " + std::to_string(w.w) + "x" +
                std::to_string(w.h) + " --aa --out " + png.path());
            std::ifstream p(png.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(p)),
                                       std::istreambuf_iterator<char>());
            // The result is not looked at here; the tests that take a view assert first that its
            // picture is not empty.
            imaging::decode(bytes.data(), bytes.size(), w.pic);
            out.push_back(std::move(w));
        }
        return out;
    }();
    return v;
}

const view& view_named(const std::string& name) {
    for (const view& v : views())
        if (v.name == name) return v;
    // Static, so the returned reference stays valid after an unknown name. The picture in it is
    // empty, which stops the caller at its own assertion.
    static view none;
    ADD_FAILURE() << "no view " << name;
    return none;
}

// Swaps the outer two bytes and keeps the middle one: 0x112233 becomes 0x332211. Pixels from
// view::at are compared in this order.
uint32_t rgb_of(uint32_t colorref) {  // COLORREF (0xBBGGRR) to 0xRRGGBB
    return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

bool near_colour(uint32_t p, uint32_t c, int tolerance) {
    // Every channel has to be within the tolerance, limits included. With 14, a channel of 160
    // accepts 146 to 174.
    for (int s : {0, 8, 16})
        if (std::abs(int((p >> s) & 255) - int((c >> s) & 255)) > tolerance) return false;
    return true;
}

TEST_F(demo, StreetNamesAndHouseNumbersAreReadableAtStreetScale) {
    const view& v = view_named("street");
    ASSERT_FALSE(v.pic.empty());
    // The street names of the view, written nearly level: the glyph box
    // of their first letters, measured from the line they are written on.
    const uint32_t name_colour = rgb_of(citywriter::city_style::kStreetNameColour);
    int measured = 0;
    for (const obj& o : objects("UMLRNADP")) {
        if (o.layer != 93) continue;  // names at street scales
        const auto& pts = o.parts[0].second;
        if (pts.size() < 2) continue;
        double x = v.px(pts[0].x), y = v.py(pts[0].y);
        double dx = v.px(pts[1].x) - x, dy = v.py(pts[1].y) - y;
        // The margins keep the scan below inside the picture. A slope of at most 0.3 shifts the
        // line by some 6 rows over 21 columns; with 28 rows above or 10 below, that stays within
        // the 40 and 20 rows required here.
        if (x < 20 || y < 40 || x > v.w - 60 || y > v.h - 20 || dx < 30 || std::fabs(dy) > 0.3 * dx)
            continue;
        double slope = dy / dx;
        int top = INT32_MAX, bottom = INT32_MIN;
        for (int px = int(x) + 1; px < int(x) + 22; ++px) {
            double base = y + slope * (px - x);
            for (int py = int(base) - 28; py <= int(base) + 10; ++py)
                if (py >= 0 && py < v.h && near_colour(v.at(px, py), name_colour, 40)) {
                    // Measured from the sloping line, not from a fixed row. Otherwise a slope of
                    // 0.3 alone would add about 6 rows to the height over the columns scanned.
                    int off = int(std::lround(py - base));
                    top = std::min(top, off), bottom = std::max(bottom, off);
                }
        }
        // No pixel of the colour was found, so this name is not counted. The minimum of three
        // measured names keeps the test from passing when none is drawn.
        if (top > bottom) continue;
        int h = bottom - top + 1;
        EXPECT_GE(h, 11) << "the street name at " << x << "," << y;
        EXPECT_LE(h, 32) << "the street name at " << x << "," << y;
        ++measured;
    }
    EXPECT_GE(measured, 3);
    // House numbers: the glyph box of the ink (pixels darker than half-way
    // from the building's fill to the number's colour) well inside plain
    // rectangular buildings, away from their outlines.
    std::vector<int> heights;
    for (const obj& o : objects("UMLRHOUS")) {
        auto ring = o.parts[0].second;
        // Some rings repeat the first point as the last. Without it, four points are left for a
        // plain quadrilateral, and other shapes are passed over.
        if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
        if (ring.size() != 4) continue;
        box b;
        for (GeoPoint p : ring) b.add(p);
        // The rows come from the opposite map limits because y is flipped: the largest y gives the
        // top row.
        int x0 = int(v.px(b.x0)), x1 = int(v.px(b.x1)), y0 = int(v.py(b.y1)), y1 = int(v.py(b.y0));
        if (x0 < 5 || y0 < 5 || x1 > v.w - 5 || y1 > v.h - 5 || x1 - x0 < 30 || y1 - y0 < 24)
            continue;
        // The inverse of px and py, taken at the middle of the pixel, hence the half added to both
        // numbers.
        auto map_of = [&](int x, int y) {
            return GeoPoint{int32_t(v.x0 + (x + 0.5) * (v.x1 - v.x0) / v.w),
                            int32_t(v.y1 - (y + 0.5) * (v.y1 - v.y0) / v.h)};
        };
        // Looks 4 pixels to the left, right, up and down. If one of these points is outside the
        // ring, the pixel is near a wall, where the dark outline would be taken for a digit.
        auto well_inside = [&](int x, int y) {
            for (int d : {-4, 4})
                if (!inside(ring, map_of(x + d, y)) || !inside(ring, map_of(x, y + d)))
                    return false;
            return true;
        };
        int top = INT32_MAX, bottom = INT32_MIN;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                uint32_t p = v.at(x, y);
                // Brightness with red, green and blue weighted 3, 6 and 1 in ten: white gives 255,
                // pure red 76.
                int lum = (int((p >> 16) & 255) * 3 + int((p >> 8) & 255) * 6 + int(p & 255)) / 10;
                if (lum < 150 && well_inside(x, y))
                    top = std::min(top, y), bottom = std::max(bottom, y);
            }
        if (top > bottom) continue;
        heights.push_back(bottom - top + 1);
        if (heights.size() == 30) break;
    }
    ASSERT_GE(heights.size(), 10u);
    std::sort(heights.begin(), heights.end());
    // In the sorted list this is the height that a fifth of the numbers may fall below: with 30
    // heights it is index 6, so six may be smaller and 24 have to reach 9.
    EXPECT_GE(heights[heights.size() / 5], 9)
        << "four house numbers in five are at least 9 px high";
    EXPECT_LE(heights.back(), 24);
}

TEST_F(demo, RoadsWidenAsTheMapIsZoomedIn) {
    // Проспект Ленина, 380 m north of the centre: where its centre line is.
    const int32_t y = citywriter::kDemoCentre + 38000;
    // Stays 0 unless a street segment passes the height y within 80 m of the town's centre and
    // runs steeply, more than three up for one across. Its x at that height is then interpolated:
    // a segment that goes 100 across over 1000 up and passes y after 400 adds 40. The segment's
    // ends lie on different sides of y, so the divisor is not zero.
    int32_t x = 0;
    for (const obj& o : objects("UMLRULIC"))
        for (const auto& [kind, pts] : o.parts)
            for (std::size_t i = 1; i < pts.size(); ++i)
                if ((pts[i - 1].y <= y) != (pts[i].y <= y) &&
                    std::abs(pts[i].x - citywriter::kDemoCentre) < 8000 &&
                    std::abs(pts[i].y - pts[i - 1].y) > 3 * std::abs(pts[i].x - pts[i - 1].x))
                    x = pts[i - 1].x + int32_t(double(pts[i].x - pts[i - 1].x) *
                                               (y - pts[i - 1].y) / (pts[i].y - pts[i - 1].y));
    ASSERT_NE(x, 0);
    const uint32_t fill = 0xFFEAA0;  // the avenue's fill
    std::vector<int> widths;
    // The order is from far to near, and the checks at the end rely on it by index.
    for (const char* name : {"town", "district", "street"}) {
        const view& v = view_named(name);
        ASSERT_FALSE(v.pic.empty());
        int cx = int(v.px(x)), cy = int(v.py(y));
        // The run of fill colour across the avenue through its centre.
        int best = 0;
        // Five neighbouring rows are tried and the widest run wins, so that one row broken by
        // something drawn on the avenue does not decide the result.
        for (int dy = -2; dy <= 2; ++dy) {
            int left = cx, right = cx;
            while (left > 0 && near_colour(v.at(left - 1, cy + dy), fill, 14)) --left;
            while (right < v.w - 1 && near_colour(v.at(right + 1, cy + dy), fill, 14)) ++right;
            // The run was grown from the neighbours of the centre pixel, so it counts only if that
            // pixel has the fill colour too. If no row qualifies, the width stays 0 and the checks
            // below fail.
            if (near_colour(v.at(cx, cy + dy), fill, 14)) best = std::max(best, right - left + 1);
        }
        widths.push_back(best);
    }
    EXPECT_GE(widths[0], 3) << "town";
    EXPECT_GT(widths[1], widths[0]) << "district wider than town";
    EXPECT_GT(widths[2], 2 * widths[1]) << "street wider than district";
}

}  // namespace

namespace {

// Distance from a point to a segment, in pixels.
double segment_gap(double px, double py, double ax, double ay, double bx, double by) {
    // t is the place on the segment nearest to the point, held between its two ends. For the
    // segment (0,0) to (10,0), the point (5,3) gives t = 0.5 and a distance of 3, while (13,4) is
    // held at t = 1 and gives 5. A segment without length is treated as its first point.
    double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

// The railway never crosses a station's name: the name is drawn beside the
// line, its ink clear of the railway's drawn width, at a far and a near scale.
TEST_F(demo, StationNamesAreDrawnClearOfTheRailway) {
    std::vector<obj> railway = objects("UMLRJDLN");
    ASSERT_FALSE(railway.empty());
    int checked = 0;
    for (const obj& o : objects("UMLRNADP")) {
        if (o.layer != 97 && o.layer != 98) continue;  // station names, far and near
        ASSERT_FALSE(o.parts.empty());
        GeoPoint at = o.parts[0].second.at(0);
        // 1:20000 for the far band, 1:3000 for the near one: centimetres a pixel.
        double cm = o.layer == 97 ? 20000 * 2.54 / 96 : 3000 * 2.54 / 96;
        view v;
        v.w = 400, v.h = 300;
        // Extends 200 pixels to each side and 150 up and down, so the name's point lands at pixel
        // (200, 150), the middle of the picture. The search for ink starts from there.
        v.x0 = int32_t(at.x - 200 * cm), v.x1 = int32_t(at.x + 200 * cm);
        v.y0 = int32_t(at.y - 150 * cm), v.y1 = int32_t(at.y + 150 * cm);
        norv_test::temp_file png(".png");
        run("render " + std::string(NORV_DEMO_CITY) + " --extent " + std::to_string(v.x0) + "," +
            std::to_string(v.y0) + "," + std::to_string(v.x1) + "," + std::to_string(v.y1) +
            " --size 400x300 --aa --out " + png.path());
        std::ifstream p(png.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(p)),
                                   std::istreambuf_iterator<char>());
        ASSERT_TRUE(imaging::decode(bytes.data(), bytes.size(), v.pic));
        // The name's ink: dark pixels right of and below its point.
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (int y = 150; y < 175; ++y)
            for (int x = 200; x < 330; ++x) {
                uint32_t c = v.at(x, y);
                int lum = (int((c >> 16) & 255) * 3 + int((c >> 8) & 255) * 6 + int(c & 255)) / 10;
                // The box grows round every dark pixel in the window of 130 by 25. If nothing is
                // dark it stays inside out, and the assertion below stops the test.
                if (lum < 100) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x),
                               y1 = std::max(y1, y);
            }
        ASSERT_LE(x0, x1) << "no station name drawn at " << at.x << "," << at.y;
        EXPECT_GE(x1 - x0, 25) << "a station name is a word";
        // The railway's centre line keeps clear of the ink box by more than
        // half its drawn width (about 6 px at the near scale).
        double gap = 1e9;
        for (const obj& r : railway)
            for (const auto& part : r.parts)
                for (std::size_t i = 0; i + 1 < part.second.size(); ++i) {
                    double ax = v.px(part.second[i].x), ay = v.py(part.second[i].y);
                    double bx = v.px(part.second[i + 1].x), by = v.py(part.second[i + 1].y);
                    // Measures from the four sides of the ink box, pixel by pixel. A line that
                    // runs through the box has to cross a side, where the distance falls to about
                    // a pixel or less, so the inside need not be scanned.
                    for (int y = y0; y <= y1; ++y)
                        for (int x : {x0, x1}) gap = std::min(gap, segment_gap(x, y, ax, ay, bx, by));
                    for (int x = x0; x <= x1; ++x)
                        for (int y : {y0, y1}) gap = std::min(gap, segment_gap(x, y, ax, ay, bx, by));
                }
        // The distance is in pixels of the picture, so the same limit covers 8 times 529 cm of
        // ground at the far scale but 8 times 79 at the near one.
        EXPECT_GT(gap, 8) << "the railway runs through the name at " << at.x << "," << at.y;
        ++checked;
    }
    // An exact number, so a name missing from one of the two bands fails here even though the loop
    // would simply not visit it.
    EXPECT_EQ(checked, 6);  // three stations, two bands each
}

// The first page shows each of its organisations by the banner of its card
// alone: an organisation there without that banner would be an empty row.
TEST(DemoDirectory, EveryOrganisationOfTheFirstPageHasItsCardsBanner) {
    auto first = rows("org_firstpage");
    EXPECT_GE(first.size(), 4u);
    for (const auto& r : first) {
        ASSERT_GE(r.size(), 2u);
        // The second column is passed to the tool as the organisation whose card it should print,
        // and the banner is then looked for in the card's markup by its image source.
        std::string card = run("card " + std::string(NORV_DEMO_CITY) + " " + r[1] + " --mode 1");
        EXPECT_NE(card.find("src=\"norv:banner\""), std::string::npos) << "organisation " << r[1];
    }
}
