/*
 * Prints the values of a table column without the caller knowing their type. open_column_printer()
 * turns a column kind into a printer for the matching value file, and the type of the value then
 * picks the print_value() overload. A caller seeks to a row before printing it.
 */
#include "tools/inspect/table_rows.h"

#include "storage/column_service.h"
#include "storage/value_file.h"

namespace norv_inspect {
namespace {

void print_value(std::ostream& out, const std::u16string& v) {
    out << escape(v);
}
void print_value(std::ostream& out, uint32_t v) {
    out << v;
}
void print_value(std::ostream& out, int32_t v) {
    out << v;
}
void print_value(std::ostream& out, bool v) {
    out << (v ? 1 : 0);
}
void print_value(std::ostream& out, const NorvData::byte_vector& v) {
    out << hex(v);
}

// One template serves separate and grouped files alike, as both offer seek() and value().
template <class ValueFile>
class printer : public column_printer {
public:
    explicit printer(const NorvData::block_directory& column)
        : service_(column), file_(service_.open_data_file_64k()) {}
    bool seek(uint32_t row) override { return file_.seek(row); }
    void print(std::ostream& out) override { print_value(out, file_.value()); }
    uint32_t first_row() const override { return service_.first_key(); }
    uint32_t end_row() const override { return service_.end_key(); }

private:
    // Must stay declared before file_: members are built in this order, and file_ is opened
    // through service_.
    NorvData::srv_fld_data_file_gen service_;
    ValueFile file_;
};

}  // namespace

std::unique_ptr<column_printer> open_column_printer(const NorvData::block_directory& column,
                                                    column_kind kind) {
    using namespace NorvData;
    // A new column_kind needs a case here, and a print_value() overload if its value type is new.
    switch (kind) {
        case column_kind::separate_text:
            return std::make_unique<printer<srv_field_separate_val_file<std::u16string>>>(column);
        case column_kind::separate_uint:
            return std::make_unique<printer<srv_field_separate_val_file<uint32_t>>>(column);
        case column_kind::separate_int:
            return std::make_unique<printer<srv_field_separate_val_file<int32_t>>>(column);
        case column_kind::separate_bytes:
            return std::make_unique<printer<srv_field_separate_val_file<byte_vector>>>(column);
        case column_kind::grouped_uint:
            return std::make_unique<printer<srv_field_grouped_val_file<uint32_t>>>(column);
        case column_kind::grouped_flag:
            return std::make_unique<printer<srv_field_grouped_val_file<bool>>>(column);
        case column_kind::grouped_text:
            return std::make_unique<printer<srv_field_grouped_val_file<std::u16string>>>(column);
    }
    // Reached only by a value outside the cases above.
    return nullptr;
}

// Needs no column kind, because the count comes from the column service and no value file is
// opened here.
uint32_t column_row_count(const NorvData::block_directory& column) {
    return NorvData::srv_fld_data_file_gen(column).row_count();
}

}  // namespace norv_inspect
