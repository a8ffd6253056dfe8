// Fuzz target: the input is one byte that picks the tables to query
// (fuzz/fuzz_works.h), then the block "data" of a city file.  The block is
// put in a valid container and the picked geography or transport tables are
// opened and queried a bounded number of times; damaged sections may throw,
// but must not crash, hang or allocate without bound.
#include <cstdint>
#include <memory>
#include <string>

#include "data/address_lookup.h"
#include "data/geography_indexes.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_building.h"
#include "data/tbl_district.h"
#include "data/tbl_station_name.h"
#include "data/tbl_street.h"
#include "data/tbl_tr_route.h"
#include "data/tbl_tr_segment.h"
#include "data/tbl_tr_st_dist.h"
#include "data/transport_indexes.h"
#include "fuzz/data_block_input.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_works.h"
#include "storage/base_file.h"
#include "tools/citywriter/city_file_writer.h"

namespace {

using namespace NorvData;

// Calls back at most n times.
struct budget {
    int left;
    // The decrement comes before the test, so budget{200} answers true 199 times and false from
    // the 200th call on. A loop that asks before each read therefore reads at most 199 rows.
    bool operator()() { return --left > 0; }
};

using norv_fuzz::guarded;

// Work 0 to 3 each return from their own block and 4 falls through to the last two tables, so the
// branches must agree with kCityTablesWorks. Each guarded call stands alone: a query that throws a
// std::exception ends only itself, and the next one still runs. The get() calls stay outside
// guarded, so a std::exception from one of them leaves this function and is caught in
// with_data_block, which ends the run.
void exercise(base_file& file, int work) {
    table_cache& t = file.tables();
    if (work == 0) {
        if (auto* s = t.get<tbl_street>()) {
            guarded([&] {
                budget b{200};
                s->search_all([&](const auto&) { return b(); }, u"а", tbl_street::any_city);
            });
            guarded([&] {
                auto q = s->new_query_street_name();
                for (uint32_t id = 0; id < 50; ++id) q->read(id);
            });
            guarded([&] { s->streets_by_map_oid(13); });
        }
        // Outside the null check, so the lookup by name runs even when get() gave no street table.
        guarded([&] { street_id_by_name(file, u"", u"Ленина"); });
        return;
    }
    if (work == 1) {
        if (auto* a = t.get<tbl_address_elem>()) {
            guarded([&] {
                for (uint32_t street = 0; street < 20; ++street) {
                    // Each street gets a fresh budget, so one with many matches cannot use up the
                    // share of the next. A throw still ends the loop for all the streets left.
                    budget b{100};
                    a->search_all([&](uint32_t, const auto&) { return b(); }, street, u"1");
                }
            });
            guarded([&] {
                for (uint32_t id = 0; id < 50; ++id) a->addresses_of_same_building(id);
            });
            guarded([&] {
                if (auto q = a->new_query_mapcoord_scan(false)) {
                    budget b{200};
                    // b() is asked only once the scan has a row, so a short table ends the loop
                    // through ok and a long one after 199 reads.
                    for (bool ok = q->first(); ok && b(); ok = q->next()) q->map_x();
                }
            });
        }
        return;
    }
    if (work == 2) {
        if (auto* b = t.get<tbl_building>())
            guarded([&] {
                for (uint32_t oid = 0; oid < 200; oid += 7) b->info_by_map_oid(oid);
            });
        if (auto* i = t.get<tbl_bld_info>())
            guarded([&] {
                auto q = i->new_query_info();
                // One query object serves all 67 ids (0, 3, up to 198), and elev_max is read only
                // after find has succeeded for that id.
                for (uint32_t oid = 0; oid < 200; oid += 3)
                    if (q->find(oid)) q->elev_max();
            });
        return;
    }
    if (work == 3) {
        if (auto* r = t.get<tbl_tr_route>()) {
            guarded([&] {
                budget b{100};
                r->search_by_name([&](uint32_t, const char16_t*, uint32_t) { return b(); }, u"1");
            });
            guarded([&] {
                for (uint32_t s = 0; s < 20; ++s) r->count_routes_of_station(s);
            });
            guarded([&] {
                auto q = r->new_query_route_info();
                for (uint32_t id = 0; id < 20; ++id)
                    if (q->go_to(id)) q->first_name();
            });
        }
        if (auto* g = t.get<tbl_tr_segment>())
            guarded([&] {
                auto q = g->new_query_route_segments();
                for (uint32_t route = 0; route < 10; ++route) {
                    budget b{100};
                    if (!q->select_route(route)) continue;
                    // The body runs once before next() is called, and b() is asked after each
                    // pass, so a route gets at most 100 passes.
                    do {
                        // The step comes before the count here: the 20th object is moved to but
                        // not read, which leaves at most 19 map_object calls per pass.
                        budget pieces{20};
                        if (q->start_map_objects())
                            while (q->next_map_object() && pieces()) q->map_object();
                    } while (q->next() && b());
                }
            });
        return;
    }
    if (auto* s = t.get<tbl_station_name>())
        guarded([&] {
            auto q = s->new_query_scan_tr();
            budget b{500};
            for (bool ok = q->start(); ok && b(); ok = q->next()) q->name();
        });
    if (auto* w = t.get<tbl_tr_st_dist>())
        guarded([&] {
            auto q = w->new_query_scan_tr();
            budget b{500};
            for (bool ok = q->start(); ok && b(); ok = q->next()) q->weight();
        });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // work_of reads data[0] without a check, so an empty input must leave here. A single byte goes
    // on, and with_data_block returns at once for the empty block.
    if (size < 1) return 0;
    // The remainder keeps the choice in 0 to 4: a first byte of 7 gives 2, the building tables.
    int work = norv_fuzz::work_of(data, norv_fuzz::kCityTablesWorks);
    norv_fuzz::with_data_block(data + 1, size - 1,
                               [&](NorvData::base_file& base) { exercise(base, work); });
    return 0;
}
