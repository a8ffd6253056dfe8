// Map tables stored in a spatial order: every rectangle query and every
// lookup by OID answers as it did with the records stored by OID, while the
// blocks' rectangles cover much less of the map.
#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "mapdb_fixture.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/map_tables_writer.h"

using namespace mapdb_test;

namespace {

struct object {
    int32_t layer;
    std::vector<std::vector<GeoPoint>> parts;
    bool operator==(const object&) const = default;
};

object copy_of(const GeoObject& g) {
    object o{g.layer_id, {}};
    for (int i = 0; i < g.PartCount(); ++i)
        o.parts.emplace_back(g.Part(i)->Points(), g.Part(i)->Points() + g.Part(i)->Count());
    return o;
}

std::set<uint32_t> query(VLTable& t, const GeoRect& r) {
    t.set_rect_query(r, -1);
    std::set<uint32_t> out;
    uint32_t oid = 0;
    while (t.next_in_rect(&oid, -1)) out.insert(oid);
    return out;
}

double covered(const std::vector<GeoRect>& rects) {
    double a = 0;
    for (const GeoRect& r : rects) a += (double(r.maxX) - r.minX) * (double(r.maxY) - r.minY);
    return a;
}

TEST(SpatialOrder, QueriesAndLookupsAnswerAsWithRecordsStoredByOid) {
    for (uint32_t size : {400u, 6000u}) {
        citywriter::city_params p;
        p.seed = 11;
        p.size = size;
        citywriter::city_model model = citywriter::city_model_of(p);
        citywriter::arrange_city_grid(model);
        citywriter::city_map spatial = citywriter::city_map_of(model);
        citywriter::city_map by_oid = spatial;
        for (auto& t : by_oid.tables) {
            t.block_size = 50;
            citywriter::order_records_by_oid(t);
        }
        for (auto& t : spatial.tables) t.block_size = 50;
        auto a = open_bytes(spatial.database());
        auto b = open_bytes(by_oid.database());
        std::mt19937 rng(size);
        for (const auto& written : spatial.tables) {
            VLTable* s = a->find_table(written.name.c_str(), true);
            VLTable* o = b->find_table(written.name.c_str(), true);
            ASSERT_TRUE(s && o) << written.name;
            s->open();
            o->open();
            ASSERT_EQ(s->record_count(), o->record_count());
            GeoRect e = o->extent();
            ASSERT_EQ(s->extent().minX, e.minX);
            ASSERT_EQ(s->extent().maxY, e.maxY);
            // Rectangles: the whole extent, each block of the other order,
            // random ones (also far outside and of no area), and ones
            // touching the extent along an edge.
            std::vector<GeoRect> rects = {e, o->block_rects().empty() ? e : o->block_rects()[0]};
            for (const GeoRect& r : o->block_rects()) rects.push_back(r);
            // Random ones near the objects (the satellite towns lie far from
            // the city): around a point of a random record, small and large,
            // some of no width or height.
            std::vector<GeoPoint> points;
            for (const auto& f : written.fields)
                for (const auto& g : f.shapes)
                    if (g)
                        for (const auto& part : g->parts)
                            for (const auto& q : part.points) points.push_back({q.x, q.y});
            ASSERT_FALSE(points.empty()) << written.name;
            for (int k = 0; k < 300; ++k) {
                GeoPoint c = points[rng() % points.size()];
                int32_t reach = k % 3 == 0 ? 2000 : 150;
                int32_t dx = int32_t(rng() % uint32_t(reach)),
                        dy = int32_t(rng() % uint32_t(reach));
                rects.push_back(GeoRect(c.x - dx, c.y - dy, k % 7 ? c.x + dx : c.x - dx,
                                        k % 11 ? c.y + dy : c.y - dy));
            }
            rects.push_back(GeoRect(e.maxX, e.minY, e.maxX + 100, e.maxY));
            rects.push_back(GeoRect(e.minX - 100, e.maxY, e.maxX, e.maxY + 100));
            int found = 0;
            for (const GeoRect& r : rects) {
                std::set<uint32_t> want = query(*o, r);
                found += !want.empty();
                ASSERT_EQ(query(*s, r), want) << written.name << " size " << size;
            }
            EXPECT_GT(found * 2, int(rects.size())) << written.name;
            // Every value of every object by its OID.
            for (uint32_t oid = 1; oid <= o->oid_index()->max(); ++oid)
                for (uint32_t f = 0; f < o->field_count(); ++f) {
                    bool null_o = true, null_s = true;
                    const void* vo = o->get_value(oid, int(f), &null_o);
                    const void* vs = s->get_value(oid, int(f), &null_s);
                    ASSERT_EQ(null_s, null_o) << written.name << " oid " << oid;
                    if (null_o) continue;
                    uint16_t type = o->field(f).type;
                    if (type == kFieldShape)
                        ASSERT_EQ(copy_of(*static_cast<const GeoObject*>(vs)),
                                  copy_of(*static_cast<const GeoObject*>(vo)))
                            << written.name << " oid " << oid;
                    else if (type == kFieldText)
                        ASSERT_STREQ(static_cast<const char*>(vs), static_cast<const char*>(vo))
                            << written.name << " oid " << oid;
                    else
                        ASSERT_EQ(std::memcmp(vs, vo, 4), 0) << written.name << " oid " << oid;
                }
            // The point of the order: blocks of the large tables are tight.
            if (o->block_rects().size() >= 8) {
                EXPECT_LT(covered(s->block_rects()) * 4, covered(o->block_rects()))
                    << written.name << " size " << size;
            }
        }
    }
}

}  // namespace
