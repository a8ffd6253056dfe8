// The criteria of a command line: each KEY=VALUE argument from `first` on is
// put into a new criteria set as text (VT_BSTR), as a search field would put
// it; a malformed argument ends the command with a usage error.
#pragma once

#include <string>
#include <vector>

#include "directory/criteria_set.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "tools/inspect/inspect.h"
#include "util/utf8.h"

namespace norv_inspect {

inline NorvCore::ICriteriaSetPtr criteria_from_args(const std::vector<std::string>& args,
                                                    size_t first) {
    NorvCore::ICriteriaSetPtr set = NorvUtil::CreateCriteriaSet();
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& item = args[i];
        size_t eq = item.find('=');
        if (eq == std::string::npos) usage_error("not KEY=VALUE: " + item);
        if (eq == 0) usage_error("a criterion without a name: " + item);
        std::u16string key = unicore::from_utf8(item.substr(0, eq));
        std::u16string value = unicore::from_utf8(item.substr(eq + 1));
        if (key.empty()) usage_error("a criterion name that is not UTF-8: " + item);
        _variant_t text{std::u16string_view(value)};
        if (FAILED(set->put_Criterion(_bstr_t(std::u16string_view(key)).raw(), text)))
            usage_error("the criterion cannot be stored: " + item.substr(0, eq));
    }
    return set;
}

}  // namespace norv_inspect
