// The row objects behind IDataRow and their caches (internal to the data
// objects; the public face is data_objects.h).
#pragma once

#include <cstdint>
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

// The row family: a type name, an index and named values, loaded in groups
// on first request and never changed once stored.
class NorvCOMDataRow : public com_object<NorvCOMDataRow, NorvCore::IDataRow>,
                       public NorvCOMUtil::COMWeakPtrSupport {
public:
    HRESULT get_Type(BSTR* out) override;
    HRESULT get_Index(int32_t* out) override;
    HRESULT get_Value(BSTR name, VARIANT* out) override;

    uint32_t Index() const { return index_; }

protected:
    NorvCOMDataRow(std::weak_ptr<ObjectContext> context, const char16_t* type, uint32_t index)
        : context_(std::move(context)), type_(type), index_(index) {}

    virtual HRESULT LookupValue(std::u16string_view name, VARIANT* out);
    // Loads the group the name belongs to; true when the lookup should be
    // repeated.
    virtual bool FillValue(std::u16string_view) { return false; }

    // The city's context; throws "context is absent" once the city closed.
    std::shared_ptr<ObjectContext> Context() const;

    bool Has(std::u16string_view name) const { return values_.find(name) != values_.end(); }
    void StoreText(std::u16string_view name, const std::u16string& text);
    void StoreInt(std::u16string_view name, int32_t value);
    void StoreRow(std::u16string_view name, NorvCore::IDataRow* row);
    void Put(std::u16string_view name, _variant_t&& value) {
        auto it = values_.find(name);
        if (it != values_.end())
            it->second = std::move(value);
        else
            values_.emplace(std::u16string(name), std::move(value));
    }

    module_lock module_;
    std::weak_ptr<ObjectContext> context_;
    const char16_t* type_;
    uint32_t index_;
    std::map<std::u16string, _variant_t, std::less<>> values_;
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

// Rows kept weakly by 1-based index.  Entries of rows that died are dropped
// as the map grows, so its size stays bounded by the live rows and the count.
class WeakRowMap {
public:
    explicit WeakRowMap(uint32_t count) : count_(count) {}
    uint32_t Count() const { return count_; }
    // Throws "invalid index" for 0 or above the count.
    void Check(uint32_t index) const {
        if (index == 0 || index > count_) throw std::out_of_range("invalid index");
    }
    NorvCOMDataRow* Find(uint32_t index) const;
    void Put(uint32_t index, NorvCOMDataRow* row);

private:
    uint32_t count_;
    std::unordered_map<uint32_t, WeakRecord> rows_;
    size_t prune_at_ = 1024;
};

}  // namespace NorvObjects
