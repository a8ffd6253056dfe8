// Fuzz target: the input is one byte that picks the work (fuzz/fuzz_works.h),
// then the block "data" of a city file.  The block is put in a valid
// container and the organisation directory is opened and queried a bounded
// number of times: the search by parameters with each criterion (works 0
// and 1), the name search and listings (2), card scans (3), rubric walks
// (4), advertising and the first page (5).  Damaged sections may throw, but
// must not crash, hang or allocate without bound.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "data/advertising_tables.h"
#include "data/org_indexes.h"
#include "data/org_search.h"
#include "data/rubric_tables.h"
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
    // Counts before it compares, so budget{50} answers true 49 times and false from the 50th call
    // on. Callbacks must share one object by reference, as a copy would count on its own.
    bool operator()() { return --left > 0; }
};

using norv_fuzz::guarded;

// Runs one query by parameters. Criteria 0 to 9 each set their own fields; 7 and 9 set two on the
// same query, so that combined conditions are reached as well. Another number sets nothing and
// executes the query without a condition.
void search(const tbl_org& org, int criterion) {
    auto q = org.new_list_by_params();
    switch (criterion) {
        case 0:
            q->set_name(u"ро");
            break;
        case 1:
            q->set_rubric(1);
            break;
        case 2:
            q->set_street(1);
            break;
        case 3:
            q->set_address_elem(2);
            break;
        case 4:
            q->set_district(1);
            break;
        case 5:
            q->set_phone(u"23-4");
            break;
        case 6:
            q->set_eaddr(u"a");
            break;
        case 7:
            q->set_web(u"h"), q->set_email(u"i");
            break;
        case 8:
            q->set_spatial(make_circle_filter(100, 100, 1000));
            break;
        case 9:
            q->set_street(1), q->set_spatial(make_circle_filter(10, 10, 50));
            break;
        default:
            break;
    }
    // The count runs over the whole result, so the 50th row gets false.
    budget b{50};
    q->execute([&](const org_row_info&) { return b(); });
}

// Runs the one piece of work chosen by the input. A table pointer from the cache can be null, so
// each is tested before use.
void exercise(base_file& file, int work) {
    table_cache& t = file.tables();
    const auto* org = t.get<tbl_org>();
    switch (work) {
        case 0:
        case 1:
            // Six criteria go to each work: work 0 takes 0 to 5, and work 1 takes 6 to 10, cut off
            // by the min. Criterion 10 is the query without a condition. Each search has a guarded
            // call of its own.
            if (org)
                for (int c = work * 6; c <= std::min(10, work * 6 + 5); ++c)
                    guarded([&] { search(*org, c); });
            break;
        case 2:
            if (!org) break;
            guarded([&] {
                budget b{100};
                org->search_by_name([&](uint32_t, const std::u16string&) { return b(); }, u"а");
            });
            guarded([&] {
                // The row numbers are fixed and not compared with the table's size, so a small
                // table is also asked for rows past its end.
                for (uint32_t r = 0; r < 30; ++r) {
                    org->visit_row([](const org_row_info&) { return true; }, r);
                    org->article_of(r);
                }
            });
            break;
        case 3:
            if (const auto* fil = t.get<tbl_fil>())
                guarded([&] {
                    auto card = fil->new_query_cardscan();
                    for (uint32_t o = 0; o < 20; ++o) {
                        // A new budget for each organisation keeps one with many cards from using
                        // up the share of the next. As next() comes before b(), the 20th card is
                        // reached but its addresses are not read.
                        budget b{20};
                        if (card->seek_org(o))
                            while (card->next() && b()) card->addresses();
                    }
                });
            if (const auto* phones = t.get<tbl_fil_phone>())
                guarded([&] {
                    auto q = phones->new_query_cardscan();
                    for (uint32_t f = 0; f < 20; ++f) {
                        budget b{20};
                        if (q->seek_fil(f))
                            while (q->next() && b()) q->phone();
                    }
                });
            break;
        case 4:
            if (const auto* rub3 = t.get<tbl_rub3>()) {
                guarded([&] {
                    budget b{200};
                    // The generic callback takes whatever arguments the walk passes and ignores
                    // them, as only the number of calls matters here.
                    rub3->for_each_tree([&](auto...) { return b(); }, u"а", true);
                });
                guarded([&] {
                    for (uint32_t r = 0; r < 10; ++r) {
                        // Renewed for each r, whereas the tree walk above has one budget for the
                        // whole tree.
                        budget b{100};
                        rub3->for_each_in_rub1([&](auto...) { return b(); }, r);
                        rub3->logo_layer_of(r);
                    }
                });
            }
            break;
        // Takes work 5 and any number without a case of its own.
        default:
            if (org)
                guarded([&] {
                    budget b{50};
                    org->visit_firstpage([&](const org_row_info&) { return b(); });
                });
            // These four tables share one guarded call, so an exception from one skips those after
            // it. The index lookup below has a separate call for that reason.
            guarded([&] {
                if (const auto* m = t.get<tbl_banner_main>()) {
                    auto q = m->new_query();
                    for (uint32_t r = 0; r < 10; ++r)
                        if (q->seek(r)) q->pict();
                }
                if (const auto* f = t.get<tbl_front_splash>()) {
                    auto q = f->new_query();
                    budget b{20};
                    // The budget is asked before each picture, so at most 19 are read.
                    for (bool ok = q->first(); ok && b(); ok = q->next()) q->pict();
                }
                if (const auto* c = t.get<tbl_chm_store>()) {
                    auto q = c->new_query();
                    for (uint32_t r = 0; r < 10; ++r)
                        if (q->seek(r)) q->data();
                }
                if (const auto* o = t.get<tbl_org_banner>()) {
                    auto q = o->new_query_org();
                    for (uint32_t r = 0; r < 10; ++r)
                        if (q->seek_org(r)) q->pict();
                }
            });
            guarded([&] {
                if (const auto* i = t.get<idx_map_to_org>())
                    for (uint32_t oid = 0; oid < 200; oid += 7) i->count(oid);
            });
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int work = norv_fuzz::work_of(data, norv_fuzz::kOrgTablesWorks);
    // An input of one byte is still run, with an empty block.
    norv_fuzz::with_data_block(data + 1, size - 1,
                               [&](NorvData::base_file& base) { exercise(base, work); });
    return 0;
}
