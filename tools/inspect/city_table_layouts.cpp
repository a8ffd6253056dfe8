// Column layouts of the geography and transport tables, in the order their
// columns are described next to the tables in data/.
#include "tools/inspect/table_layout.h"

namespace norv_inspect {
namespace {

// Short names for the column kinds, private to this file; uint here is a kind of column, not an
// integer type.
constexpr column_kind text = column_kind::separate_text;
constexpr column_kind uint = column_kind::separate_uint;
constexpr column_kind sint = column_kind::separate_int;
constexpr column_kind g_uint = column_kind::grouped_uint;
constexpr column_kind g_flag = column_kind::grouped_flag;
constexpr column_kind g_text = column_kind::grouped_text;

NORV_INSPECT_TABLE("city", {{"name", text}});
NORV_INSPECT_TABLE("street",
                   {{"city", g_uint}, {"name", text}, {"is_map", g_flag}, {"is_dir", g_flag}});
// map_x and map_y are the only signed columns in these layouts; a negative coordinate taken as
// unsigned would turn into a huge number.
NORV_INSPECT_TABLE("address_elem", {{"street", g_uint},
                                    {"building", text},
                                    {"priority", uint},
                                    {"map_oid", uint},
                                    {"is_map", g_flag},
                                    {"is_dir", g_flag},
                                    {"map_x", sint, false},
                                    {"map_y", sint, false}});
// purpose and name are numbers here, although name is text in other tables; bld_purpose and
// bld_name below hold one text column each.
NORV_INSPECT_TABLE("building", {{"post_index", g_text}, {"purpose", uint}, {"name", uint}});
NORV_INSPECT_TABLE("bld_purpose", {{"name", text}});
NORV_INSPECT_TABLE("bld_name", {{"name", text}});
NORV_INSPECT_TABLE("bld_info",
                   {{"map_oid", uint}, {"elev_min", g_uint}, {"elev_add", g_uint, false}});
NORV_INSPECT_TABLE("district", {{"name", text}, {"map_oid", uint}});
NORV_INSPECT_TABLE("jdstan", {{"name", text}, {"map_oid", uint}});

NORV_INSPECT_TABLE("station_name", {{"name", text}, {"is_metro", g_flag}, {"av_weight", uint}});
NORV_INSPECT_TABLE("tr_route",
                   {{"name", g_text}, {"type", g_uint}, {"first", uint}, {"last", uint}});
// A row gives only the bay where a hop ends; no column tells where it starts. Weights are tenths
// of a second, so 900 is a minute and a half.
NORV_INSPECT_TABLE("tr_segment", {{"route", g_uint},
                                  {"endbay", uint},
                                  {"weight_std", uint},
                                  {"weight_avg", uint}});
// A pair may occur twice or in both directions, and from may equal to, so the two columns together
// are no unique key.
NORV_INSPECT_TABLE("tr_st_dist", {{"from", g_uint}, {"to", uint}, {"weight", uint}});

}  // namespace
}  // namespace norv_inspect
