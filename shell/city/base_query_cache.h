// The directory queries of a city window, kept between two idle passes: a
// burst of lookups from one user action shares them, and they go as soon as
// the window is idle.  Each accessor makes its query over the data file's
// table on the first call and returns the same one until the cache goes; a
// table missing from the file throws unicore::exception with the query's
// text ("rub1::query_name is unaccessible", ...) on every call.
#pragma once

#include <memory>

#include "data/org_indexes.h"
#include "data/rubric_tables.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_fil.h"
#include "data/tbl_org.h"
#include "data/tbl_street.h"
#include "storage/dictionary.h"

namespace NorvShell {

class BaseViewThreadContext;

class BaseQueryCache {
public:
    explicit BaseQueryCache(BaseViewThreadContext& context) : context_(context) {}
    BaseQueryCache(const BaseQueryCache&) = delete;
    BaseQueryCache& operator=(const BaseQueryCache&) = delete;

    NorvData::srv_dictionary_impl::i_query& rub1_query_name();
    NorvData::tbl_rub2::i_query_rub1& rub2_query_rub1();
    NorvData::srv_dictionary_impl::i_query& rub2_query_name();
    NorvData::tbl_rub3::i_query_rub2& rub3_query_rub2();
    NorvData::srv_dictionary_impl::i_query& rub3_query_name();
    NorvData::srv_idx_impl& idx_id_to_org();
    NorvData::tbl_org::i_query_cardscan& org_query_cardscan();
    NorvData::rub_link_table::i_query_rub& org_rub_query();
    NorvData::tbl_fil::i_query_org& fil_org_query();
    NorvData::tbl_fil::i_query_cardscan& fil_query_cardscan();
    NorvData::rub_link_table::i_query_rub& fil_rub_query();
    NorvData::tbl_fil_phone::i_query_cardscan& fil_phone_query();
    NorvData::srv_dictionary_impl::i_query& city_query();
    NorvData::tbl_street::i_query_street_name& street_query();
    NorvData::tbl_address_elem::i_query_address& address_query();
    NorvData::tbl_address_elem::i_query_mapoid& address_map_query();

private:
    BaseViewThreadContext& context_;
    std::unique_ptr<NorvData::srv_dictionary_impl::i_query> rub1_name_, rub2_name_, rub3_name_,
        city_;
    std::unique_ptr<NorvData::tbl_rub2::i_query_rub1> rub2_rub1_;
    std::unique_ptr<NorvData::tbl_rub3::i_query_rub2> rub3_rub2_;
    NorvData::srv_idx_impl* id_to_org_ = nullptr;
    std::unique_ptr<NorvData::tbl_org::i_query_cardscan> org_cardscan_;
    std::unique_ptr<NorvData::rub_link_table::i_query_rub> org_rub_, fil_rub_;
    std::unique_ptr<NorvData::tbl_fil::i_query_org> fil_org_;
    std::unique_ptr<NorvData::tbl_fil::i_query_cardscan> fil_cardscan_;
    std::unique_ptr<NorvData::tbl_fil_phone::i_query_cardscan> fil_phone_;
    std::unique_ptr<NorvData::tbl_street::i_query_street_name> street_;
    std::unique_ptr<NorvData::tbl_address_elem::i_query_address> address_;
    std::unique_ptr<NorvData::tbl_address_elem::i_query_mapoid> address_map_;
};

}  // namespace NorvShell
