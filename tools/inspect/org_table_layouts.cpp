// Column layouts of the organisation directory, advertising and help tables,
// in the order their columns are described next to the tables in data/.
#include "tools/inspect/table_layout.h"

namespace norv_inspect {
namespace {

// Short names for the column kinds used below. The kind must match how the column is stored, since
// it selects the class that reads the values.
constexpr column_kind text = column_kind::separate_text;
constexpr column_kind uint = column_kind::separate_uint;
constexpr column_kind bytes = column_kind::separate_bytes;
constexpr column_kind g_uint = column_kind::grouped_uint;
constexpr column_kind g_flag = column_kind::grouped_flag;
constexpr column_kind g_text = column_kind::grouped_text;

// Each use defines a static object that registers the layout before main() runs. Its name contains
// the line number, so two uses cannot share a line. The false after ad_level marks the column as
// optional.
NORV_INSPECT_TABLE("org", {{"name", text},
                           {"id", uint},
                           {"ad_listpos", uint},
                           {"adv", g_flag},
                           {"ad_comment", g_text},
                           {"ad_file", g_uint},
                           {"ad_article", g_text},
                           {"ad_banner", g_uint},
                           {"ad_level", g_uint, false}});
NORV_INSPECT_TABLE("fil", {{"org", g_uint},
                           {"http", g_text},
                           {"mailto", g_text},
                           {"office", g_text},
                           {"ad_comment", g_text}});
// One table may mix both storage forms: here fil and comment are grouped, phone and type are
// separate.
NORV_INSPECT_TABLE("fil_phone",
                   {{"fil", g_uint}, {"phone", text}, {"type", uint}, {"comment", g_text}});
NORV_INSPECT_TABLE("rub1", {{"name", text}});
NORV_INSPECT_TABLE("rub2", {{"name", text}, {"rub1", g_uint}});
NORV_INSPECT_TABLE("rub3", {{"name", text}, {"rub2", g_uint}, {"logo_layer", uint, false}});
NORV_INSPECT_TABLE("rub3_keyword", {{"kwd", text}, {"rub3", uint}});
NORV_INSPECT_TABLE("org_rub", {{"org", g_uint}, {"rub", uint}});
NORV_INSPECT_TABLE("fil_rub", {{"fil", g_uint}, {"rub", uint}});
// The kind belongs to the column of this table, not to its name: org is separate here but grouped
// in org_rub.
NORV_INSPECT_TABLE("org_firstpage", {{"org", uint}});

// Layouts are found by exact section name, so tables with equal columns are still registered one
// by one.
NORV_INSPECT_TABLE("banner_main", {{"org", uint}, {"pict", bytes}});
NORV_INSPECT_TABLE("banner_toolbar", {{"org", uint}, {"pict", bytes}});
NORV_INSPECT_TABLE("org_banner", {{"pict", bytes}});
NORV_INSPECT_TABLE("back_splash", {{"ad_file", uint}, {"ad_article", text}, {"pict", bytes}});
NORV_INSPECT_TABLE("front_splash",
                   {{"org", uint}, {"ad_file", uint}, {"ad_article", text}, {"pict", bytes}});
NORV_INSPECT_TABLE("chm_store", {{"data", bytes}});

}  // namespace
}  // namespace norv_inspect
