#include "storage/table_scan.h"

namespace NorvData {

void qit_table_scan::adopt(field_scan_base* s, bool accessor) {
    owned_.push_back(s);
    if (accessor) accessors_.push_back(s);
}

bool qit_table_scan::seek(uint32_t row) {
    for (field_scan_base* s : accessors_)
        if (!s->seek(row)) return false;
    return true;
}

bool qit_table_scan::skip(uint32_t n) {
    for (field_scan_base* s : accessors_)
        if (!s->skip(n)) return false;
    return true;
}

}  // namespace NorvData
