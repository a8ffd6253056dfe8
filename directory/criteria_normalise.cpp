/*
 * Brings the values of a search's criteria set to fixed types and fills in the missing members of
 * related keys, writing results straight back into the same set. NormaliseCriteria takes the key
 * groups in turn; the rubric, address and station groups convert their values with
 * CheckCriterionType before reading them, so the lookups can rely on the type. Ids and names come
 * from the city file through table<T>, which gives null for whatever the file lacks. A pair or
 * address lookup that finds nothing writes 0 and empty text over what the caller gave, while a
 * group with none of its keys present stays absent.
 */
#include "directory/criteria_normalise.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "api/directory.h"
#include "data/address_lookup.h"
#include "data/geography_indexes.h"
#include "data/rubric_tables.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_station_name.h"
#include "data/tbl_street.h"
#include "directory/criteria_keys.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "storage/base_file.h"
#include "util/utf8.h"

namespace NorvDirectory {

namespace K = NorvUtil::CriterionKey;

std::string VarTypeName(VARTYPE type) {
    switch (type) {
        case VT_EMPTY:
            return "VT_EMPTY";
        case VT_NULL:
            return "VT_NULL";
        case VT_I2:
            return "VT_I2";
        case VT_I4:
            return "VT_I4";
        case VT_R4:
            return "VT_R4";
        case VT_R8:
            return "VT_R8";
        case VT_DATE:
            return "VT_DATE";
        case VT_BSTR:
            return "VT_BSTR";
        case VT_DISPATCH:
            return "VT_DISPATCH";
        case VT_ERROR:
            return "VT_ERROR";
        case VT_BOOL:
            return "VT_BOOL";
        case VT_UNKNOWN:
            return "VT_UNKNOWN";
        case VT_UI1:
            return "VT_UI1";
        case VT_UI4:
            return "VT_UI4";
        case VT_INT:
            return "VT_INT";
        case VT_UINT:
            return "VT_UINT";
        default:
            // Types not listed show their number: an array of VT_I4 (8192 + 3) reads "VT_8195".
            return "VT_" + std::to_string(type);
    }
}

// The base class is built before text_, so its what() can already be quoted in the message. The
// text is a member because what() hands out a pointer into it, which has to live as long as the
// exception.
CriterionTypeError::CriterionTypeError(HRESULT hr, const std::u16string& key, VARTYPE type)
    : _com_error(hr),
      text_("the criterion " + unicore::to_utf8(key) + " does not convert to " + VarTypeName(type) +
            " (" + _com_error::what() + ")") {}

namespace {

// The keys as shared strings, made once (per thread) for each key; the
// result is used at once, by one call of the set.
BSTR key_of(const char16_t* key) {
    // One list per thread, so no lock is needed. Growing a deque at its end leaves the existing
    // elements where they are, so the stored views and the strings handed out earlier stay valid.
    thread_local std::deque<std::pair<std::u16string_view, _bstr_t>> keys;
    const std::u16string_view wanted(key);
    for (const auto& [k, b] : keys)
        if (k == wanted) return b.raw();
    // CheckCriterionType accepts arbitrary keys from outside, so the list stops growing at 64
    // entries; a further key is converted anew on each call.
    if (keys.size() >= 64) {
        // Not one of the known keys: valid until the next call.
        thread_local _bstr_t other;
        other = _bstr_t(key);
        return other.raw();
    }
    keys.emplace_back(std::u16string_view(), _bstr_t(key));
    // The view is set only after the string is in place, because it must point into the stored
    // copy: the caller's key may be gone by the next lookup.
    keys.back().first = keys.back().second.view();
    return keys.back().second.raw();
}

// The set as the steps read and write it.
class criteria {
public:
    explicit criteria(NorvCore::ICriteriaSet* set) : set_(set) {}

    bool exists(const char16_t* key) const {
        VARIANT_BOOL yes = VARIANT_FALSE;
        check_hresult(set_->get_Exists(key_of(key), &yes));
        return yes != VARIANT_FALSE;
    }
    _variant_t get(const char16_t* key) const {
        _variant_t v;
        check_hresult(set_->get_Criterion(key_of(key), &v));
        return v;
    }
    void put(const char16_t* key, const _variant_t& value) {
        check_hresult(set_->put_Criterion(key_of(key), value));
    }
    // VT_INT is named explicitly because CheckCriterionType compares types exactly and counts
    // VT_I4 as a different one.
    void put_int(const char16_t* key, int32_t v) { put(key, _variant_t(v, VT_INT)); }
    void put_uint(const char16_t* key, uint32_t v) {
        _variant_t value;
        value.vt = VT_UINT;
        value.uintVal = v;
        put(key, value);
    }
    void put_text(const char16_t* key, const std::u16string& text) {
        put(key, _variant_t(std::u16string_view(text)));
    }
    // The value (already of an integer type) read as unsigned.
    uint32_t get_unsigned(const char16_t* key) const {
        _variant_t v = get(key);
        // Signed values are reinterpreted, not converted, so that ids above the signed range
        // survive being stored by put_int: 3000000000 is kept as -1294967296 and read back here as
        // 3000000000. VariantChangeType would refuse the negative number.
        if (v.vt == VT_INT || v.vt == VT_I4) return static_cast<uint32_t>(v.intVal);
        if (v.vt == VT_UINT || v.vt == VT_UI4) return v.uintVal;
        _variant_t u;
        HRESULT hr = VariantChangeType(&u, &v, 0, VT_UINT);
        if (FAILED(hr)) throw CriterionTypeError(hr, key, VT_UINT);
        return u.uintVal;
    }
    std::u16string get_text(const char16_t* key) const {
        _variant_t v = get(key);
        if (v.vt != VT_BSTR) return {};
        return std::u16string(bstr_view(v.bstrVal));
    }
    NorvCore::ICriteriaSet* raw() const { return set_; }

private:
    // Borrowed, with no reference taken: the caller's set must outlive this object, which lasts
    // for one call.
    NorvCore::ICriteriaSet* set_;
};

NorvData::table_cache* tables_of(NorvData::base_file* file) {
    if (!file) return nullptr;
    try {
        return &file->tables();
    } catch (const std::exception&) {
        // A file without tables is thus treated like no file at all, and the steps write their
        // not-found results instead of failing the search.
        return nullptr;  // no table block
    }
}

template <class T>
T* table(NorvData::base_file* file) {
    NorvData::table_cache* tables = tables_of(file);
    return tables ? tables->get<T>() : nullptr;
}

// The row of a dictionary whose name holds the text, when exactly one does;
// 0 otherwise (also without the table).
uint32_t single_match(const NorvData::srv_dictionary_impl* dictionary, const std::u16string& text) {
    if (!dictionary) return 0;
    uint32_t row = 0, matches = 0;
    // The callback returns true even after a second match so that the walk goes on and the count
    // is complete. With matches at rows 4 and 9, row ends as 9 but matches is 2, so the result is
    // 0: an ambiguous text is not resolved.
    dictionary->for_each(
        [&](uint32_t r, const std::u16string&) {
            row = r;
            ++matches;
            return true;
        },
        text);
    return matches == 1 ? row : 0;
}

void check_spatial(criteria& c) {
    if (!c.exists(K::spatial)) return;
    _variant_t v = c.get(K::spatial);
    auto answers = [](const VARIANT& value) {
        // The type decides which union member is read. A null pointer of either type yields no
        // filter and ends in the same error as a foreign object.
        IUnknown* object =
            value.vt == VT_DISPATCH ? reinterpret_cast<IUnknown*>(value.pdispVal) : value.punkVal;
        NorvCore::ISpatialFilterPtr filter(object);
        return filter != nullptr;
    };
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
        if (answers(v)) return;
        throw std::runtime_error("Invalid spatial filter");
    }
    // The converted object serves only this test; the set keeps its original value. A failed
    // conversion to VT_DISPATCH throws at once, so VT_UNKNOWN is tried only when the first
    // conversion worked but its object was no spatial filter.
    for (VARTYPE type : {VARTYPE(VT_DISPATCH), VARTYPE(VT_UNKNOWN)}) {
        _variant_t object;
        HRESULT hr = VariantChangeType(&object, &v, 0, type);
        if (FAILED(hr)) throw CriterionTypeError(hr, K::spatial, type);
        if (answers(object)) return;
    }
    throw std::runtime_error("Invalid spatial filter");
}

void normalise_rubric(criteria& c, NorvData::base_file* file) {
    CheckCriterionType(c.raw(), K::rubric_name, VT_BSTR);
    CheckCriterionType(c.raw(), K::rubric_idx, VT_INT);
    const bool has_name = c.exists(K::rubric_name), has_idx = c.exists(K::rubric_idx);
    // Only a missing half is derived. When both keys are given they are type-checked but not
    // compared, and a name that matches one row stays as the caller wrote it.
    if (has_name && !has_idx) {
        uint32_t row = single_match(table<NorvData::tbl_rub3>(file), c.get_text(K::rubric_name));
        c.put_int(K::rubric_idx, static_cast<int32_t>(row));
        if (row == 0) c.put_text(K::rubric_name, u"");
    } else if (has_idx && !has_name) {
        std::u16string name;
        if (auto* rub3 = table<NorvData::tbl_rub3>(file))
            name = rub3->name(c.get_unsigned(K::rubric_idx));
        // Leading blanks are cut, so "  Cafe" becomes "Cafe". A name of blanks alone becomes
        // empty, and the index is then reset to 0 like that of an unknown row.
        const size_t first = name.find_first_not_of(u' ');
        name.erase(0, first == std::u16string::npos ? name.size() : first);
        c.put_text(K::rubric_name, name);
        if (name.empty()) c.put_int(K::rubric_idx, 0);
    }
}

void clear_street(criteria& c) {
    c.put_int(K::street_idx, 0);
    c.put_text(K::street_name, u"");
    c.put_text(K::street_city_name, u"");
}

void clear_address(criteria& c) {
    c.put_int(K::address_mapidx, 0);
    c.put_int(K::address_idx, 0);
    c.put_text(K::building_name, u"");
    clear_street(c);
}

// The first address element of the building that holds the element.
void fill_from_element(criteria& c, NorvData::base_file* file, uint32_t element) {
    auto* elements = table<NorvData::tbl_address_elem>(file);
    if (element == 0 || !elements) return clear_address(c);
    // The list covers the whole building, so the caller's element may be replaced: if 17 is given
    // and the list starts with 12, address_idx becomes 12. Elements of one building therefore end
    // up with the same criteria.
    NorvData::tbl_address_elem::address_list list = elements->addresses_of_same_building(element);
    if (list.empty()) return clear_address(c);
    const auto& first = list.front();
    c.put_int(K::address_mapidx, static_cast<int32_t>(elements->map_oid_of(first.address_id)));
    c.put_int(K::address_idx, static_cast<int32_t>(first.address_id));
    c.put_text(K::building_name, first.building);
    c.put_uint(K::street_idx, first.street.street_id);
    c.put_text(K::street_name, first.street.street_name);
    c.put_text(K::street_city_name, first.street.city_name);
}

void fill_from_map_object(criteria& c, NorvData::base_file* file, uint32_t object) {
    auto* index = table<NorvData::idx_map_to_addrelem>(file);
    if (object == 0 || !index) return clear_address(c);
    // The index may answer with null or with an empty list; both count as not found. Otherwise the
    // first element stands for the object, and address_mapidx is written again from the element
    // finally chosen.
    std::unique_ptr<std::vector<uint32_t>> elements = index->find_all(object);
    if (!elements || elements->empty()) return clear_address(c);
    fill_from_element(c, file, elements->front());
}

uint32_t find_street(criteria& c, NorvData::base_file* file) {
    // An index that is present wins over the names, even when it is 0; the names are then not
    // looked up.
    if (c.exists(K::street_idx)) return c.get_unsigned(K::street_idx);
    // Without a street name there is nothing to look up (an empty name
    // would read every street of the file on every search).
    std::u16string street = c.get_text(K::street_name);
    if (street.empty() || !file || !tables_of(file)) return 0;
    std::u16string city = c.get_text(K::street_city_name);
    try {
        return NorvData::FindStreetByName(*file, city, street);
    } catch (const std::exception&) {
        return 0;  // a table the lookup needs is absent
    }
}

void normalise_address(criteria& c, NorvData::base_file* file) {
    for (const char16_t* key : {K::street_city_name, K::street_name, K::building_name})
        CheckCriterionType(c.raw(), key, VT_BSTR);
    for (const char16_t* key : {K::street_idx, K::address_idx, K::address_mapidx})
        CheckCriterionType(c.raw(), key, VT_INT);
    // The most specific key decides: address element, then map object, then street with house,
    // then street alone. The first one present settles the result even if it fails, so an
    // address_idx of 0 clears the address although a valid street was given too.
    if (c.exists(K::address_idx)) return fill_from_element(c, file, c.get_unsigned(K::address_idx));
    if (c.exists(K::address_mapidx))
        return fill_from_map_object(c, file, c.get_unsigned(K::address_mapidx));
    const uint32_t street = find_street(c, file);
    const bool has_building = c.exists(K::building_name);
    // A house not found on a known street leaves element at 0, and fill_from_element then clears
    // the street along with the rest.
    if (street != 0 && has_building) {
        NorvData::table_cache* tables = tables_of(file);
        uint32_t element = 0;
        if (tables && tables->get<NorvData::tbl_address_elem>())
            element = NorvData::FindAddressElement(*tables, street, c.get_text(K::building_name));
        return fill_from_element(c, file, element);
    }
    // A street alone fills only the three street keys; the house, element and map object keys are
    // absent here and stay so.
    if (street != 0) {
        if (auto* streets = table<NorvData::tbl_street>(file)) {
            auto query = streets->new_query_street_name();
            const auto& record = query->read(street);
            // The record counts only if it carries the id asked for; otherwise the street is
            // unknown and its keys are cleared.
            if (record.street_id == street) {
                c.put_int(K::street_idx, static_cast<int32_t>(street));
                c.put_text(K::street_name, record.street_name);
                c.put_text(K::street_city_name, record.city_name);
                return;
            }
        }
        return clear_street(c);
    }
    // A house without a known street identifies nothing, so all the address keys are reset.
    if (has_building) return clear_address(c);
    // Reached with no usable street. Without this test, a search that never mentioned an address
    // would gain empty street keys.
    if (c.exists(K::street_idx) || c.exists(K::street_city_name) || c.exists(K::street_name))
        clear_street(c);
}

// Completes one index and name pair, and serves the plain, start and end stops alike. With both
// keys present, or neither, nothing is derived; without the table, the half that was given is
// reset as well.
void normalise_station_pair(criteria& c, NorvData::base_file* file, const char16_t* idx_key,
                            const char16_t* name_key) {
    CheckCriterionType(c.raw(), idx_key, VT_INT);
    CheckCriterionType(c.raw(), name_key, VT_BSTR);
    const bool has_idx = c.exists(idx_key), has_name = c.exists(name_key);
    auto* names = table<NorvData::tbl_station_name>(file);
    if (has_idx && !has_name) {
        std::u16string name = names ? names->name(c.get_unsigned(idx_key)) : std::u16string();
        c.put_text(name_key, name);
        if (name.empty()) c.put_int(idx_key, 0);
    } else if (has_name && !has_idx) {
        uint32_t row = single_match(names, c.get_text(name_key));
        c.put_int(idx_key, static_cast<int32_t>(row));
        if (row == 0) c.put_text(name_key, u"");
    }
}

void normalise_station(criteria& c, NorvData::base_file* file) {
    if (c.exists(K::station_bay)) {
        CheckCriterionType(c.raw(), K::station_bay, VT_INT);
        // A bay only supplies a missing stop index, and the first stop listed for it is taken.
        // This has to come before the pair step, which converts the index to VT_INT and looks up
        // the name. If the bay leads to no stop, the index stays absent and a given name can still
        // supply it.
        if (!c.exists(K::station_idx)) {
            uint32_t bay = c.get_unsigned(K::station_bay);
            auto* index = table<NorvData::idx_map_to_station>(file);
            if (bay != 0 && index)
                if (auto stations = index->find_all(bay); stations && !stations->empty())
                    c.put_uint(K::station_idx, stations->front());
        }
    }
    normalise_station_pair(c, file, K::station_idx, K::station_name);
}

}  // namespace

void CheckCriterionType(NorvCore::ICriteriaSet* set, const char16_t* key, VARTYPE type) {
    criteria c(set);
    if (!c.exists(key)) return;
    _variant_t v = c.get(key);
    if (v.vt == type) return;
    // Converts in place, for example the text "12" to the number 12. The set is written only after
    // success, so a value that does not convert, such as "abc" for VT_INT, stays in the set
    // unchanged.
    HRESULT hr = VariantChangeType(&v, &v, 0, type);
    if (FAILED(hr)) throw CriterionTypeError(hr, key, type);
    c.put(key, v);
}

// The groups share no keys, so their order affects only which error is raised first and how much
// has been written by then.
void NormaliseCriteria(NorvCore::ICriteriaSet* set, NorvData::base_file* file) {
    if (!set) throw std::exception();
    criteria c(set);
    CheckCriterionType(set, K::initial, VT_BOOL);
    for (const char16_t* key : {K::name, K::phone, K::eaddr}) CheckCriterionType(set, key, VT_BSTR);
    // Has its own check because an area may arrive as either of two object types and must also
    // answer a particular interface, which a plain type conversion cannot tell.
    check_spatial(c);
    CheckCriterionType(set, K::org_idx, VT_INT);
    normalise_rubric(c, file);
    normalise_address(c, file);
    CheckCriterionType(set, K::route, VT_BSTR);
    normalise_station(c, file);
    normalise_station_pair(c, file, K::start_station_idx, K::start_station_name);
    normalise_station_pair(c, file, K::end_station_idx, K::end_station_name);
}

}  // namespace NorvDirectory
