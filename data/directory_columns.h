// Value files and column windows of the organisation directory's tables.
//
// Windows: 64 KB for organisation names, 32 KB for the other texts, 16 KB
// for unsigned columns, 8 KB for flags; byte columns are read whole with a
// minimal window.
#pragma once

#include <string>

#include "storage/column_service.h"
#include "storage/free_filters.h"
#include "storage/table_filter.h"
#include "storage/value_file.h"

namespace NorvData::directory_columns {

using text_sep = srv_field_separate_val_file<std::u16string>;
using text_grp = srv_field_grouped_val_file<std::u16string>;
using uint_sep = srv_field_separate_val_file<uint32_t>;
using uint_grp = srv_field_grouped_val_file<uint32_t>;
using flag_grp = srv_field_grouped_val_file<bool>;
using bytes_sep = srv_field_separate_val_file<byte_vector>;
using fk_grp = srv_field_grouped_val_file<uint32_t, indexed_data_file>;

using idxfilter = qit_table_idxfilter::data_field_idxfilter<fk_grp>;
using idxstart = qit_table_idxfilter::data_field_idxstart<fk_grp>;

inline constexpr uint32_t name_window = 65536;
inline constexpr uint32_t text_window = 32768;
inline constexpr uint32_t uint_window = 16384;
inline constexpr uint32_t flag_window = 8192;
inline constexpr uint32_t bytes_window = 1;

}  // namespace NorvData::directory_columns
