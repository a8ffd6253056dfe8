// The table view of the map database: tables by position, records by oid,
// fields by position, values as display texts, references followed through
// the table descriptions of the project.
#include <string>

#include "map/project/base_layer.h"
#include "map/project/map_project_impl.h"
#include "map/project/project_attributes.h"
#include "storage/mapdb/vl_exception.h"
#include "util/ansi.h"

namespace {
constexpr std::size_t kFieldTextUnits = 255;     // a 256-unit buffer with its zero
constexpr std::size_t kFieldCaptionUnits = 127;  // a 128-unit buffer with its zero
}  // namespace

// Gate for access by position: null while the database is closed, an exception for a position out
// of range, otherwise the table, opened on demand. Callers must handle both outcomes.
VLTable* VLMapProjectImpl::TableAt(int table) {
    if (!database_.is_open()) return nullptr;
    if (table < 0 || static_cast<std::size_t>(table) >= database_.table_count())
        throw std::out_of_range("invalid vector subscript");
    VLTable* t = database_.table(static_cast<std::size_t>(table));
    t->open();
    return t;
}

// Names are compared exactly, case included. The result is a position for TableAt, or -1, which
// TableAt would reject with an exception.
int VLMapProjectImpl::FindTable(const char* name) {
    if (!name || !database_.is_open()) return -1;
    for (std::size_t i = 0; i < database_.table_count(); ++i)
        if (database_.table(i)->name() == name) return static_cast<int>(i);
    return -1;
}

int VLMapProjectImpl::GetLayerTable(int32_t layer_id) {
    IVLMapLayer* layer = GetLayerById(layer_id);
    if (!layer || layer->GetTable().empty()) return -1;
    return FindTable(layer->GetTable().c_str());
}

int VLMapProjectImpl::GetFieldCount(int table) {
    VLTable* t = TableAt(table);
    return t ? static_cast<int>(t->field_count()) : 0;
}

int VLMapProjectImpl::GetRecordCount(int table) {
    VLTable* t = TableAt(table);
    return t ? static_cast<int>(t->record_count()) : 0;
}

// Fills the record before deciding the result, so it holds data even when false is returned for an
// undescribed "order3d_" field. For a described field the result is true and its visibility is in
// the record; without a description, out->visible is left as the caller had it.
bool VLMapProjectImpl::GetFieldInfo(int table, int field, FieldInfoRecord* out) {
    VLTable* t = TableAt(table);
    if (!t || !t->is_open()) return false;
    if (field < 0 || static_cast<uint32_t>(field) >= t->field_count())
        throw std::out_of_range("invalid vector subscript");
    const VLFieldEntry& f = t->field(static_cast<uint32_t>(field));
    out->table_name = t->name();
    out->field_name = f.name;
    out->caption = f.alias;
    out->type = f.type;
    out->value1 = f.attribute_a;
    out->value2 = f.attribute_b;
    out->value3 = f.attribute_c;
    auto info = tables_.find(t->name());
    if (info != tables_.end()) {
        if (const FieldsInfo* fi = info->second->Field(f.name)) {
            out->visible = fi->visible;
            return true;
        }
    }
    return f.name != "order3d_";
}

const void* VLMapProjectImpl::GetValue(int table, int32_t oid, int field, bool* is_null) {
    VLTable* t = TableAt(table);
    // Lets callers pass no flag. The flag starts as true, so each early return reports null, and a
    // non-null pointer is returned only together with a false flag.
    bool dummy = true;
    if (!is_null) is_null = &dummy;
    *is_null = true;
    if (!t || !t->is_open()) return nullptr;
    if (field < 0 || static_cast<uint32_t>(field) >= t->field_count())
        throw std::out_of_range("invalid vector subscript");
    const void* v = t->get_value(static_cast<uint32_t>(oid), field, is_null);
    if (!v) *is_null = true;
    return *is_null ? nullptr : v;
}

// Gives the stored value as text without following references. Null values and unlisted field
// types return false with an empty text, which FindRecordFrom uses to skip records.
bool VLMapProjectImpl::FieldRawText(int table, int32_t oid, int field, std::u16string* out) {
    out->clear();
    VLTable* t = TableAt(table);
    if (!t || !t->is_open()) return false;
    bool is_null = true;
    const void* v = GetValue(table, oid, field, &is_null);
    if (!v || is_null) return false;
    switch (t->field(static_cast<uint32_t>(field)).type) {
        case kFieldInteger:
        case kFieldOid: {
            std::string digits = std::to_string(*static_cast<const int32_t*>(v));
            out->assign(digits.begin(), digits.end());
            break;
        }
        case kFieldText: {
            std::u16string text = unicore::ansi_to_wide(static_cast<const char*>(v));
            if (text.size() > kFieldTextUnits) text.resize(kFieldTextUnits);
            *out = std::move(text);
            break;
        }
        case kFieldShape:
            *out = u"SHAPE";
            break;
        default:
            return false;
    }
    return true;
}

// Replaces a reference by the name of the record it points to. If the field holds 12 and its
// table_ref names a table whose name_field is "title", the result is the "title" of record 12. If
// the description, table or name field is missing, the plain value is kept and the result is true.
bool VLMapProjectImpl::GetFieldText(int table, int32_t oid, int field, std::u16string* out) {
    if (!FieldRawText(table, oid, field, out) || out->empty()) return false;
    FieldInfoRecord info;
    if (!GetFieldInfo(table, field, &info)) return false;
    auto ti = tables_.find(info.table_name);
    const FieldsInfo* fi = ti != tables_.end() ? ti->second->Field(info.field_name) : nullptr;
    if (!fi || fi->table_ref.empty() || fi->name.empty()) return true;
    std::string digits(out->begin(), out->end());
    int32_t r = ParseProjectInt(digits);
    auto ref = tables_.find(fi->table_ref);
    if (ref == tables_.end() || ref->second->name_field.empty()) return true;
    int position = FindTable(fi->table_ref.c_str());
    if (position < 0) return true;
    // TableAt also opens the referenced table, which may not have been used yet, before its field
    // is looked up.
    VLTable* t = TableAt(position);
    int name_field = t->field_index(ref->second->name_field.c_str(), false);
    if (name_field < 0) return true;
    std::u16string named;
    // Only one step is followed: a name field that is itself a reference gives its raw value. If
    // the record has no such text the result is false, and *out still holds the original number.
    if (!FieldRawText(position, r, name_field, &named)) return false;
    *out = std::move(named);
    return true;
}

// With follow set, a reference field takes the caption of the name field in the table it refers
// to, matching what GetFieldText shows. If any link of that chain is missing, the field's own
// caption is used.
bool VLMapProjectImpl::GetFieldCaption(std::u16string* out, int table, int field, int,
                                       bool follow) {
    FieldInfoRecord info;
    if (!GetFieldInfo(table, field, &info)) return false;
    if (follow) {
        auto ti = tables_.find(info.table_name);
        const FieldsInfo* fi = ti != tables_.end() ? ti->second->Field(info.field_name) : nullptr;
        if (fi && !fi->table_ref.empty() && !fi->name.empty()) {
            auto ref = tables_.find(fi->table_ref);
            int position = FindTable(fi->table_ref.c_str());
            if (ref != tables_.end() && !ref->second->name_field.empty() && position >= 0) {
                int nf = TableAt(position)->field_index(ref->second->name_field.c_str(), false);
                FieldInfoRecord named;
                if (nf >= 0) {
                    GetFieldInfo(position, nf, &named);
                    info = named;
                }
            }
        }
    }
    std::u16string caption = unicore::ansi_to_wide(info.caption);
    if (caption.size() > kFieldCaptionUnits) caption.resize(kFieldCaptionUnits);
    *out = std::move(caption);
    return true;
}

int32_t VLMapProjectImpl::FindRecord(int table, const std::u16string& text, int field, bool exact,
                                     int32_t first) {
    // Both 0 and -1 mean a search from the start. The search begins after the given oid, hence the
    // subtraction: first = 5 passes 4 and tests record 5 first.
    if (first == 0 || first == -1) first = 1;
    return FindRecordFrom(table, text, field, first - 1, exact, 0);
}

int32_t VLMapProjectImpl::FindRecordFrom(int table, const std::u16string& text, int field,
                                         int32_t after, bool exact, int) {
    auto latin_lower = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
    };
    // Any exception ends the search with 0, the value for no match. Only a VlException is
    // reported; a table or field position out of range is not.
    try {
        VLTable* t = TableAt(table);
        if (!t || t->field_count() == 0 || !t->oid_index()) return 0;
        int64_t n = t->oid_index()->max();
        std::u16string value;
        // The 64-bit counter can step past the highest 32-bit oid, so the loop ends even if the
        // index reaches that limit.
        for (int64_t r = int64_t(after) + 1; r <= n; ++r) {
            if (!FieldRawText(table, static_cast<int32_t>(r), field, &value)) continue;
            // Without exact, the text needs to match only the beginning: "main" finds "Main
            // Street", and an empty text finds the first record with a value. The length test also
            // keeps value[i] below within bounds.
            if (value.size() < text.size() || (exact && value.size() != text.size())) continue;
            bool equal = true;
            // Only A to Z are folded; other letters must match in case. Raw values are compared,
            // so a reference field is searched by its number, not by the name displayed for it.
            for (std::size_t i = 0; i < text.size() && equal; ++i)
                equal = latin_lower(value[i]) == latin_lower(text[i]);
            if (equal) return static_cast<int32_t>(r);
        }
    } catch (const vlcmp::VlException& e) {
        ReportDrawingError(e.wide_message(), u" Error! ");
    } catch (...) {
    }
    return 0;
}
