// criteria: a criteria set as the directory pane's search road normalises
// it.  Each KEY=VALUE puts VALUE (text, VT_BSTR) under KEY; the set is
// normalised from FILE's tables and printed, one line per criterion in the
// set's order:
//   <key> <type> <value>
// type is the VARIANT type's name (VT_INT, VT_UINT, VT_BSTR, VT_BOOL);
// Booleans print as true or false.  A value that does not convert ("abc"
// for an index) ends the command as the search would end.
#include <string>

#include "directory/criteria_normalise.h"
#include "directory/criteria_set.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "storage/base_file.h"
#include "tools/inspect/criteria_args.h"
#include "tools/inspect/inspect.h"
#include "util/utf8.h"

namespace norv_inspect {
namespace {

constexpr const char* kCriteriaUsage = "criteria FILE KEY=VALUE...";

std::string value_text(const VARIANT& v) {
    switch (v.vt) {
        case VT_BSTR:
            return unicore::to_utf8(bstr_view(v.bstrVal));
        case VT_BOOL:
            return v.boolVal != VARIANT_FALSE ? "true" : "false";
        case VT_INT:
        case VT_I4:
            return std::to_string(v.intVal);
        case VT_UINT:
        case VT_UI4:
            return std::to_string(v.uintVal);
        default: {
            _variant_t text;
            if (SUCCEEDED(VariantChangeType(&text, &v, 0, VT_BSTR)))
                return unicore::to_utf8(bstr_view(text.bstrVal));
            return "-";
        }
    }
}

int cmd_criteria(context& ctx) {
    if (ctx.args.size() < 2) usage_error(std::string("usage: norv-inspect ") + kCriteriaUsage);
    NorvCore::ICriteriaSetPtr set = criteria_from_args(ctx.args, 1);
    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    NorvDirectory::NormaliseCriteria(set, &file);
    int32_t count = 0;
    check_hresult(set->get_Count(&count));
    for (int32_t i = 0; i < count; ++i) {
        _bstr_t name;
        check_hresult(set->get_CriterionName(i, name.GetAddress()));
        _variant_t value;
        check_hresult(set->get_CriterionValue(i, &value));
        ctx.out << unicore::to_utf8(name.view()) << ' ' << NorvDirectory::VarTypeName(value.vt)
                << ' ' << value_text(value) << '\n';
    }
    return 0;
}

}  // namespace

NORV_INSPECT_COMMAND("criteria", cmd_criteria, kCriteriaUsage);

}  // namespace norv_inspect
