// The value files the city tables read their columns with (value_file.h):
// one name per storage kind and value type.
#pragma once

#include <cstdint>
#include <string>

#include "storage/column_service.h"
#include "storage/table_filter.h"
#include "storage/value_file.h"

namespace NorvData::columns {

using sep_text = srv_field_separate_val_file<std::u16string>;
using sep_uint = srv_field_separate_val_file<uint32_t>;
using sep_int = srv_field_separate_val_file<int32_t>;
using grp_uint = srv_field_grouped_val_file<uint32_t>;
using grp_flag = srv_field_grouped_val_file<bool>;
using grp_text = srv_field_grouped_val_file<std::u16string>;
// Indexed foreign keys, read through the reader that knows "idir".
using idx_grp_uint = srv_field_grouped_val_file<uint32_t, indexed_data_file>;
using idx_sep_uint = srv_field_separate_val_file<uint32_t, indexed_data_file>;

// Window sizes of the column readers.
inline constexpr uint32_t k64 = 65536, k32 = 32768, k16 = 16384, k8 = 8192;

}  // namespace NorvData::columns
