/*
 * Serves lookups with ready query objects over the tables of one data file. Each accessor pairs a
 * table type with a slot and an error text; cached fills the slot through table and the accessor's
 * lambda, then hands out a reference to what the slot holds. Callers own nothing and must drop
 * their references before the cache goes. Nothing here locks, so one cache needs its calls one at
 * a time.
 */
#include "shell/city/base_query_cache.h"

#include "shell/city/base_view_thread_context.h"
#include "util/exception.h"

namespace NorvShell {
namespace {

// The table T of the context's data file; throws `missing` when absent.
template <class T>
T& table(BaseViewThreadContext& context, const char* missing) {
    T* t = context.GetBaseFile()->tables().get<T>();
    if (!t) throw unicore::exception(missing);
    return *t;
}

// The query in slot, made by make(table) on the first call.
template <class T, class Q, class Make>
Q& cached(std::unique_ptr<Q>& slot, BaseViewThreadContext& context, const char* missing,
          Make make) {
    // T can't be deduced from the arguments, so callers name it; Q follows from the slot and Make
    // from the lambda. The table is looked up only while the slot is empty, and if that throws,
    // the slot stays empty and the next call looks again.
    if (!slot) slot = make(table<T>(context, missing));
    // A table that yields no query is reported with the same text as a missing table.
    if (!slot) throw unicore::exception(missing);
    return *slot;
}

}  // namespace

using namespace NorvData;

srv_dictionary_impl::i_query& BaseQueryCache::rub1_query_name() {
    return cached<tbl_rub1>(rub1_name_, context_, "rub1::query_name is unaccessible",
                            [](tbl_rub1& t) { return t.create_query(); });
}

tbl_rub2::i_query_rub1& BaseQueryCache::rub2_query_rub1() {
    return cached<tbl_rub2>(rub2_rub1_, context_, "rub2::query_rub1 is unaccessible",
                            [](tbl_rub2& t) { return t.new_query_rub1(); });
}

// The name queries of rub1, rub2, rub3 and city share one type, so the compiler won't notice a
// wrong slot: with rub1_name_ here, this accessor would return rub1's query whenever that one was
// made first.
srv_dictionary_impl::i_query& BaseQueryCache::rub2_query_name() {
    return cached<tbl_rub2>(rub2_name_, context_, "rub2::query_name is unaccessible",
                            [](tbl_rub2& t) { return t.create_query(); });
}

tbl_rub3::i_query_rub2& BaseQueryCache::rub3_query_rub2() {
    return cached<tbl_rub3>(rub3_rub2_, context_, "rub3::query_rub2 is unaccessible",
                            [](tbl_rub3& t) { return t.new_query_rub2(); });
}

srv_dictionary_impl::i_query& BaseQueryCache::rub3_query_name() {
    return cached<tbl_rub3>(rub3_name_, context_, "rub3::query_name is unaccessible",
                            [](tbl_rub3& t) { return t.create_query(); });
}

srv_idx_impl& BaseQueryCache::idx_id_to_org() {
    // The table itself is the result, not a query over it, so the slot is a plain pointer that
    // frees nothing. When table throws, the pointer stays null and the next call tries again.
    if (!id_to_org_)
        id_to_org_ = &table<NorvData::idx_id_to_org>(context_, "idx_id_to_org is unaccessible");
    return *id_to_org_;
}

tbl_org::i_query_cardscan& BaseQueryCache::org_query_cardscan() {
    return cached<tbl_org>(org_cardscan_, context_, "org::query_cardscan is unaccessible",
                           [](tbl_org& t) { return t.new_query_cardscan(); });
}

rub_link_table::i_query_rub& BaseQueryCache::org_rub_query() {
    return cached<tbl_org_rub>(org_rub_, context_, "org_rub::query is unaccessible",
                               [](tbl_org_rub& t) { return t.new_query(); });
}

tbl_fil::i_query_org& BaseQueryCache::fil_org_query() {
    return cached<tbl_fil>(fil_org_, context_, "fil::org_query is unaccessible",
                           [](tbl_fil& t) { return t.new_query_org(); });
}

tbl_fil::i_query_cardscan& BaseQueryCache::fil_query_cardscan() {
    return cached<tbl_fil>(fil_cardscan_, context_, "fil::query_cardscan is unaccessible",
                           [](tbl_fil& t) { return t.new_query_cardscan(); });
}

rub_link_table::i_query_rub& BaseQueryCache::fil_rub_query() {
    return cached<tbl_fil_rub>(fil_rub_, context_, "fil_rub::query is unaccessible",
                               [](tbl_fil_rub& t) { return t.new_query(); });
}

tbl_fil_phone::i_query_cardscan& BaseQueryCache::fil_phone_query() {
    return cached<tbl_fil_phone>(fil_phone_, context_, "fil_phone::query is unaccessible",
                                 [](tbl_fil_phone& t) { return t.new_query_cardscan(); });
}

srv_dictionary_impl::i_query& BaseQueryCache::city_query() {
    return cached<tbl_city>(city_, context_, "city::query is unaccessible",
                            [](tbl_city& t) { return t.create_query(); });
}

tbl_street::i_query_street_name& BaseQueryCache::street_query() {
    return cached<tbl_street>(street_, context_, "street::query is unaccessible",
                              [](tbl_street& t) { return t.new_query_street_name(); });
}

tbl_address_elem::i_query_address& BaseQueryCache::address_query() {
    return cached<tbl_address_elem>(address_, context_, "address::query is unaccessible",
                                    [](tbl_address_elem& t) { return t.new_query_address(); });
}

// A second kind of query over the table that address_query uses; each has its own slot, so making
// one leaves the other in place.
tbl_address_elem::i_query_mapoid& BaseQueryCache::address_map_query() {
    return cached<tbl_address_elem>(address_map_, context_, "address::map_query is unaccessible",
                                    [](tbl_address_elem& t) { return t.new_query_mapoid(); });
}

}  // namespace NorvShell
