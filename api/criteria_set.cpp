/*
 * Keeps named VARIANT values in a vector sorted by name, so a lookup by name is a binary search
 * and a lookup by index follows name order. Both kinds of access share that one vector:
 * put_Criterion keeps it sorted and without duplicates, and the getters rely on this. The set owns
 * a copy of each value, and callers receive copies of their own.
 */
#include "api/criteria_set.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace {

using namespace NorvCore;

class CriteriaSet : public com_object<CriteriaSet, ICriteriaSet> {
public:
    bool query_extra(REFIID, void**) { return false; }
    ~CriteriaSet() override {
        for (auto& [name, value] : items_) VariantClear(&value);
    }

    HRESULT get_Criterion(BSTR name, VARIANT* out) override {
        if (!out) return E_POINTER;
        // The out value is initialised, not cleared, so whatever it held before is not released
        // here. An unknown name leaves it empty with S_FALSE, which a SUCCEEDED test does not tell
        // from a hit.
        VariantInit(out);
        auto* v = find(name);
        if (!v) return S_FALSE;
        return VariantCopy(out, v);
    }
    HRESULT put_Criterion(BSTR name, VARIANT value) override {
        std::u16string key(bstr_view(name));
        if (key.empty()) return E_INVALIDARG;
        VARIANT copy;
        VariantInit(&copy);
        // Copying before the vector is touched means that a failed copy leaves the set as it was.
        HRESULT hr = VariantCopy(&copy, &value);
        if (FAILED(hr)) return hr;
        // The position found serves both cases: replace on an equal name, otherwise insert there
        // to keep the order. With "a" and "c" stored, putting "b" finds "c" and inserts before it,
        // so the index of "c" moves from 1 to 2.
        auto it = lower_bound(key);
        if (it != items_.end() && it->first == key) {
            VariantClear(&it->second);
            // A plain structure assignment hands the copy's contents to the set, so `copy` must
            // not be cleared afterwards.
            it->second = copy;
        } else {
            items_.emplace(it, std::move(key), copy);
        }
        return S_OK;
    }
    HRESULT get_Empty(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = items_.empty() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Count(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = static_cast<int32_t>(items_.size());
        return S_OK;
    }
    HRESULT get_CriterionName(int32_t index, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_INVALIDARG;
        const std::u16string& n = items_[static_cast<size_t>(index)].first;
        *out = SysAllocStringLen(n.data(), static_cast<uint32_t>(n.size()));
        return S_OK;
    }
    HRESULT get_CriterionValue(int32_t index, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_INVALIDARG;
        return VariantCopy(out, &items_[static_cast<size_t>(index)].second);
    }
    HRESULT get_Exists(BSTR name, VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = find(name) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    using items = std::vector<std::pair<std::u16string, VARIANT>>;
    items::iterator lower_bound(std::u16string_view key) {
        return std::lower_bound(
            items_.begin(), items_.end(), key,
            [](const auto& item, std::u16string_view k) { return item.first < k; });
    }
    // The result points into the vector and holds only until the next insertion.
    VARIANT* find(BSTR name) {
        std::u16string_view key = bstr_view(name);
        auto it = lower_bound(key);
        return it != items_.end() && it->first == key ? &it->second : nullptr;
    }
    std::vector<std::pair<std::u16string, VARIANT>> items_;
};

}  // namespace

namespace NorvUtil {

NorvCore::ICriteriaSetPtr CreateCriteriaSet() {
    return NorvCore::ICriteriaSetPtr(CriteriaSet::create(), false);
}

}  // namespace NorvUtil
