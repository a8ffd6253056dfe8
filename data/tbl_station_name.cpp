/*
 * Adds to the station dictionary a forward scan that gives the row, name and weight of each
 * station. A scan begins with start and moves with next; the readers may be used only after one of
 * these has returned true.
 */
#include "data/tbl_station_name.h"

#include "data/column_kinds.h"
#include "data/row_cursor.h"

namespace NorvData {

using namespace columns;

class tbl_station_name::query_scan_tr : public tbl_station_name::i_query_scan_tr {
public:
    // Both columns are attached to one cursor, so name and weight belong to the same row. The name
    // column is inherited from the dictionary base.
    explicit query_scan_tr(const tbl_station_name& t) {
        weight_ = scan_.add_column<sep_uint>(t.av_weight_, k16);
        name_ = scan_.add_column<sep_text>(t.name_, k64);
    }
    bool start() override { return scan_.start(); }
    uint32_t row() const override { return scan_.row(); }
    bool next() override { return scan_.next(); }
    const char16_t* name() override { return name_->value(); }
    uint32_t av_weight() override { return weight_->value(); }

private:
    row_cursor scan_;
    qit_table_scan::data_field_base<uint32_t>* weight_ = nullptr;
    qit_table_scan::data_field_base<std::u16string>* name_ = nullptr;
};

tbl_station_name::tbl_station_name(const block_directory& columns, table_cache* cache)
    : srv_dictionary_impl(columns, cache),
      is_metro_(column_directory(columns, "is_metro")),
      av_weight_(column_directory(columns, "av_weight")) {}

std::unique_ptr<tbl_station_name::i_query_scan_tr> tbl_station_name::new_query_scan_tr() const {
    return std::make_unique<query_scan_tr>(*this);
}

}  // namespace NorvData
