/*
 * Answers a row's named values from a store filled on demand, and finds live rows by index without
 * owning them. A request goes from get_Value to LookupValue, which reads the store, lets the
 * derived class load a group through FillValue and reads again. A WeakRowMap and its rows hold raw
 * pointers to each other, so whichever goes first must clear the other's pointer.
 */
#include "data/objects/data_rows.h"

#include "data/objects/object_context.h"
#include "platform/com/bstr.h"
#include "platform/com/com_guard.h"
#include "platform/com/variant.h"

namespace NorvObjects {

HRESULT NorvCOMDataRow::get_Type(BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocString(type_);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT NorvCOMDataRow::get_Index(int32_t* out) {
    if (!out) return E_POINTER;
    *out = static_cast<int32_t>(index_);
    return S_OK;
}

HRESULT NorvCOMDataRow::get_Value(BSTR name, VARIANT* out) {
    if (!out) return E_POINTER;
    VariantInit(out);
    if (!name) return E_INVALIDARG;
    return com_guarded([&] {
        HRESULT hr = LookupValue(std::u16string_view(name, SysStringLen(name)), out);
        // A failed lookup may have left something in the variant; the client gets it back empty.
        if (FAILED(hr)) VariantClear(out);
        return hr;
    });
}

HRESULT NorvCOMDataRow::LookupValue(std::u16string_view name, VARIANT* out) {
    const _variant_t* value = FindValue(name);
    // Loads at most once. If the name is still absent after the load, the answer is S_FALSE with
    // an empty variant.
    if (!value && FillValue(name)) value = FindValue(name);
    if (!value) return S_FALSE;
    return VariantCopy(out, value);
}

NorvCOMDataRow::~NorvCOMDataRow() { LeaveCache(); }

void NorvCOMDataRow::LeaveCache() {
    if (cache_) cache_->Forget(cache_key_, this);
    cache_ = nullptr;
    cache_key_ = 0;
}

std::shared_ptr<ObjectContext> NorvCOMDataRow::Context() const {
    auto c = context_.lock();
    if (!c) throw std::runtime_error("context is absent");
    return c;
}

_variant_t NorvCOMDataRow::TextValue(const std::u16string& text) {
    _variant_t v;
    v.bstrVal = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    if (!v.bstrVal) throw std::bad_alloc();
    // Set only once the allocation has succeeded, so that on the throw the variant is still empty
    // and its destructor frees nothing.
    v.vt = VT_BSTR;
    return v;
}

_variant_t NorvCOMDataRow::RowValue(NorvCore::IDataRow* row) {
    _variant_t v;
    v.vt = VT_UNKNOWN;
    v.punkVal = row;
    // The variant releases its pointer when destroyed, so it needs a reference of its own.
    row->AddRef();
    return v;
}

HRESULT NorvCOMDataRowWithParent::LookupValue(std::u16string_view name, VARIANT* out) {
    if (name != u"parent") return NorvCOMDataRow::LookupValue(name, out);
    // LiveRow has already added a reference; false makes the smart pointer adopt it without adding
    // another.
    NorvCore::IDataRowPtr parent(LiveRow(parent_), false);
    if (!parent) {
        parent = ResolveParent();
        if (!parent) return E_FAIL;
        // The cast requires ResolveParent to return a NorvCOMDataRow. Only a weak record is kept,
        // so a child does not keep its parent alive.
        SetParent(static_cast<NorvCOMDataRow*>(parent.GetInterfacePtr()));
    }
    out->vt = VT_UNKNOWN;
    out->punkVal = parent.Detach();
    return S_OK;
}

NorvCOMDataRow* LiveRow(const WeakRecord& record) {
    if (!record || !record->object) return nullptr;
    auto* row = static_cast<NorvCOMDataRow*>(record->object);
    row->AddRef();
    return row;
}

NorvCOMDataRow** WeakRowMap::Slot(uint32_t index) const {
    if (index == 0 || index > count_) return nullptr;
    // Index 1024 is the last slot of page 0 and index 1025 the first of page 1. A page not made
    // yet means no row is kept there.
    const uint32_t page = (index - 1) / kPageSize;
    if (page >= pages_.size() || !pages_[page]) return nullptr;
    return &(*pages_[page])[(index - 1) % kPageSize];
}

WeakRowMap::~WeakRowMap() {
    // Rows that outlive the map must not reach it.
    for (const std::unique_ptr<Page>& page : pages_)
        if (page)
            for (NorvCOMDataRow* row : *page)
                if (row) row->SetCache(nullptr, 0);
}

NorvCOMDataRow* WeakRowMap::Find(uint32_t index) const {
    NorvCOMDataRow** slot = Slot(index);
    if (!slot || !*slot) return nullptr;
    (*slot)->AddRef();
    return *slot;
}

void WeakRowMap::Put(uint32_t index, NorvCOMDataRow* row) {
    if (index == 0 || index > count_) return;
    const uint32_t page = (index - 1) / kPageSize;
    if (page >= pages_.size()) pages_.resize(page + 1);
    if (!pages_[page]) pages_[page] = std::make_unique<Page>(Page{});
    NorvCOMDataRow*& slot = (*pages_[page])[(index - 1) % kPageSize];
    // The displaced row may outlive this map, so it must drop its pointer to it.
    if (slot && slot != row) slot->SetCache(nullptr, 0);
    // Must come before the slot is filled: if the row already sits in this slot, leaving empties
    // it.
    row->LeaveCache();  // a row is kept in one place only
    slot = row;
    row->SetCache(this, index);
}

void WeakRowMap::Forget(uint32_t index, const NorvCOMDataRow* row) {
    NorvCOMDataRow** slot = Slot(index);
    // The slot may meanwhile hold a newer row for the same index, which must stay.
    if (slot && *slot == row) *slot = nullptr;
}

}  // namespace NorvObjects
