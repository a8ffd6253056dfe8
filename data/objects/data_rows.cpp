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
        if (FAILED(hr)) VariantClear(out);
        return hr;
    });
}

HRESULT NorvCOMDataRow::LookupValue(std::u16string_view name, VARIANT* out) {
    auto it = values_.find(name);
    if (it == values_.end() && FillValue(name)) it = values_.find(name);
    if (it == values_.end()) return S_FALSE;
    return VariantCopy(out, &it->second);
}

std::shared_ptr<ObjectContext> NorvCOMDataRow::Context() const {
    auto c = context_.lock();
    if (!c) throw std::runtime_error("context is absent");
    return c;
}

void NorvCOMDataRow::StoreText(std::u16string_view name, const std::u16string& text) {
    _variant_t v;
    v.bstrVal = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    if (!v.bstrVal) throw std::bad_alloc();
    v.vt = VT_BSTR;
    Put(name, std::move(v));
}

void NorvCOMDataRow::StoreInt(std::u16string_view name, int32_t value) {
    Put(name, _variant_t(value, VT_INT));
}

void NorvCOMDataRow::StoreRow(std::u16string_view name, NorvCore::IDataRow* row) {
    _variant_t v;
    v.vt = VT_UNKNOWN;
    v.punkVal = row;
    row->AddRef();
    Put(name, std::move(v));
}

HRESULT NorvCOMDataRowWithParent::LookupValue(std::u16string_view name, VARIANT* out) {
    if (name != u"parent") return NorvCOMDataRow::LookupValue(name, out);
    NorvCore::IDataRowPtr parent(LiveRow(parent_), false);
    if (!parent) {
        parent = ResolveParent();
        if (!parent) return E_FAIL;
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

NorvCOMDataRow* WeakRowMap::Find(uint32_t index) const {
    auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : LiveRow(it->second);
}

void WeakRowMap::Put(uint32_t index, NorvCOMDataRow* row) {
    if (rows_.size() >= prune_at_) {
        for (auto it = rows_.begin(); it != rows_.end();)
            it = it->second->object ? std::next(it) : rows_.erase(it);
        prune_at_ = std::max<size_t>(1024, rows_.size() * 2);
    }
    rows_[index] = row->get_weak_data();
}

}  // namespace NorvObjects
