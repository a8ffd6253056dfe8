// The row objects behind IDataRow and their caches (internal to the data
// objects; the public face is data_objects.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "api/database.h"
#include "api/sdk/norv_core.h"
#include "data/objects/data_objects.h"
#include "data/rubric_tables.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_fil.h"
#include "data/tbl_org.h"
#include "data/tbl_street.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "platform/com/variant_t.h"
#include "storage/base_file.h"
#include "storage/dictionary.h"
#include "util/com_weak_ptr.h"

namespace NorvObjects {

using WeakRecord = std::shared_ptr<NorvCOMUtil::Private::WeakPtrData>;
class WeakRowMap;

// The row family: a type name, an index and named values, loaded in groups
// on first request and never changed once stored.
class NorvCOMDataRow : public com_object<NorvCOMDataRow, NorvCore::IDataRow>,
                       public NorvCOMUtil::COMWeakPtrSupport {
public:
    HRESULT get_Type(BSTR* out) override;
    HRESULT get_Index(int32_t* out) override;
    HRESULT get_Value(BSTR name, VARIANT* out) override;
    ~NorvCOMDataRow() override;

    uint32_t Index() const { return index_; }
    // The cache that keeps the row under that key; the row leaves it when it
    // dies, and a cache that goes first lets its rows know.
    void SetCache(WeakRowMap* cache, uint32_t key) {
        cache_ = cache;
        cache_key_ = key;
    }
    void LeaveCache();

protected:
    NorvCOMDataRow(std::weak_ptr<ObjectContext> context, const char16_t* type, uint32_t index)
        : context_(std::move(context)), type_(type), index_(index) {}

    virtual HRESULT LookupValue(std::u16string_view name, VARIANT* out);
    // Loads the group the name belongs to; true when the lookup should be
    // repeated.
    virtual bool FillValue(std::u16string_view) { return false; }

    // The city's context; throws "context is absent" once the city closed.
    std::shared_ptr<ObjectContext> Context() const;

    bool Has(std::u16string_view name) const { return FindValue(name) != nullptr; }
    // The stored value of that name; null when there is none.
    const _variant_t* FindValue(std::u16string_view name) const {
        auto it = Position(name);
        return it != values_.end() && it->Name() == name ? &it->value : nullptr;
    }
    // Names given as string literals are kept as pointers to them; others
    // are copied.
    void StoreText(std::u16string_view name, const std::u16string& text) {
        Put(name, false, TextValue(text));
    }
    template <std::size_t N>
    void StoreText(const char16_t (&literal)[N], const std::u16string& text) {
        Put(std::u16string_view(literal, N - 1), true, TextValue(text));
    }
    void StoreInt(std::u16string_view name, int32_t value) {
        Put(name, false, _variant_t(value, VT_INT));
    }
    template <std::size_t N>
    void StoreInt(const char16_t (&literal)[N], int32_t value) {
        Put(std::u16string_view(literal, N - 1), true, _variant_t(value, VT_INT));
    }
    void StoreRow(std::u16string_view name, NorvCore::IDataRow* row) {
        Put(name, false, RowValue(row));
    }
    template <std::size_t N>
    void StoreRow(const char16_t (&literal)[N], NorvCore::IDataRow* row) {
        Put(std::u16string_view(literal, N - 1), true, RowValue(row));
    }

private:
    static _variant_t TextValue(const std::u16string& text);
    static _variant_t RowValue(NorvCore::IDataRow* row);

    // A row keeps a few values (a group of children at most some hundreds):
    // a sorted vector costs one allocation where a tree costs one a value.
    struct NamedValue {
        const char16_t* literal;  // null: the name is `owned`
        std::size_t literal_size;
        std::u16string owned;
        _variant_t value;
        std::u16string_view Name() const {
            return literal ? std::u16string_view(literal, literal_size) : std::u16string_view(owned);
        }
    };
    // Names are ordered by length, then by their bytes: only lookups need
    // an order, and this one seldom reads past the first unit.
    static bool Before(std::u16string_view a, std::u16string_view b) {
        if (a.size() != b.size()) return a.size() < b.size();
        return std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) < 0;
    }
    std::vector<NamedValue>::const_iterator Position(std::u16string_view name) const {
        return std::lower_bound(
            values_.begin(), values_.end(), name,
            [](const NamedValue& v, std::u16string_view n) { return Before(v.Name(), n); });
    }
    std::vector<NamedValue>::iterator Position(std::u16string_view name) {
        return std::lower_bound(
            values_.begin(), values_.end(), name,
            [](const NamedValue& v, std::u16string_view n) { return Before(v.Name(), n); });
    }
    // `literal`: the name points into a string literal, which outlives the row.
    void Put(std::u16string_view name, bool literal, _variant_t&& value) {
        if (values_.empty()) values_.reserve(4);
        auto it = Position(name);
        if (it != values_.end() && it->Name() == name) {
            it->value = std::move(value);
            return;
        }
        NamedValue entry{literal ? name.data() : nullptr, literal ? name.size() : 0,
                         literal ? std::u16string() : std::u16string(name), std::move(value)};
        values_.insert(it, std::move(entry));
    }

protected:
    module_lock module_;
    std::weak_ptr<ObjectContext> context_;
    const char16_t* type_;
    uint32_t index_;

private:
    WeakRowMap* cache_ = nullptr;
    uint32_t cache_key_ = 0;
    std::vector<NamedValue> values_;
};

// Rows that answer "parent" through a weak link, resolving it again when
// the parent has gone.
class NorvCOMDataRowWithParent : public NorvCOMDataRow {
public:
    void SetParent(NorvCOMDataRow* parent) {
        parent_ = parent ? parent->get_weak_data() : nullptr;
    }

protected:
    using NorvCOMDataRow::NorvCOMDataRow;
    HRESULT LookupValue(std::u16string_view name, VARIANT* out) override;
    // The parent row found anew (with a reference), or null.
    virtual NorvCore::IDataRowPtr ResolveParent() { return nullptr; }

    WeakRecord parent_;
};

// The live row of a weak record, with a new reference; null when it died.
NorvCOMDataRow* LiveRow(const WeakRecord& record);

// Rows kept weakly by 1-based index: the map holds no reference, and a row
// takes itself out when it dies.  Slots are kept in pages made as rows of
// the page are kept, so the memory stays bounded by the count.  An index
// above the count is not kept.
class WeakRowMap {
public:
    explicit WeakRowMap(uint32_t count) : count_(count) {}
    // Rows point at their map: it never moves.
    WeakRowMap(const WeakRowMap&) = delete;
    WeakRowMap& operator=(const WeakRowMap&) = delete;
    ~WeakRowMap();
    uint32_t Count() const { return count_; }
    // Throws "invalid index" for 0 or above the count.
    void Check(uint32_t index) const {
        if (index == 0 || index > count_) throw std::out_of_range("invalid index");
    }
    // The live row with a new reference, or null.
    NorvCOMDataRow* Find(uint32_t index) const;
    void Put(uint32_t index, NorvCOMDataRow* row);
    // The row's slot is emptied (when it still holds that row).
    void Forget(uint32_t index, const NorvCOMDataRow* row);

private:
    static constexpr uint32_t kPageSize = 1024;
    using Page = std::array<NorvCOMDataRow*, kPageSize>;
    NorvCOMDataRow** Slot(uint32_t index) const;

    uint32_t count_;
    std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace NorvObjects
