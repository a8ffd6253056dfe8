/*
 * Registers scanners: owned_ deletes them, while accessors_ merely points to them.
 */
#include "storage/table_scan.h"

namespace NorvData {

void qit_table_scan::adopt(field_scan_base* s, bool accessor) {
    owned_.push_back(s);
    if (accessor) accessors_.push_back(s);
}

}  // namespace NorvData
