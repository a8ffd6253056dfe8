/*
 * Keeps named variant values in a vector sorted by ordinal name, so that lookup is a binary search
 * and index order is name order. Cloning and the snapshot helper read their source only by count,
 * name and value, which lets them take a set of another implementation. Locking goes through an
 * extra interface that the sets here answer. The helper copies all values once, strikes a
 * criterion's family from a pending list when it is read, and reports everything used when that
 * list is empty.
 */
#include "directory/criteria_set.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "platform/com/variant_t.h"

namespace NorvUtil {

namespace {

// Ordinal order of UTF-16 names; a prefix comes first.
bool name_less(std::u16string_view a, std::u16string_view b) {
    return a < b;
}

// Answered by the sets made here: locks one in place.
struct ICriteriaSetLock : IUnknown {
    static constexpr IID iid = make_guid("{6E2B8F14-3C7A-4D59-A1E0-8B94C2D7F365}");
    using base = IUnknown;
    virtual void LockSet() = 0;
};

class CriteriaSet : public com_object<CriteriaSet, NorvCore::ICriteriaSet, ICriteriaSetLock> {
public:
    HRESULT get_Criterion(BSTR name, VARIANT* out) override {
        if (!out) return E_POINTER;
        // The variant is treated as uninitialised: what it held is not freed, and the caller finds
        // VT_EMPTY on S_FALSE or E_INVALIDARG.
        VariantInit(out);
        std::u16string_view n = bstr_view(name);
        if (n.empty()) return E_INVALIDARG;
        try {
            auto it = find(n);
            // find gives the first name not less than n, so equality must still be tested: with
            // "a" and "c" stored, "b" lands on "c". S_FALSE passes a SUCCEEDED test, so a caller
            // must compare the code to notice a miss.
            if (it == entries_.end() || it->name != n) return S_FALSE;
            return VariantCopy(out, &it->value);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT put_Criterion(BSTR name, VARIANT value) override {
        std::u16string_view n = bstr_view(name);
        if (n.empty()) return E_INVALIDARG;
        if (locked_) return E_FAIL;
        try {
            _variant_t copy;
            // The value is copied before the entries are touched, so a failed copy leaves the set
            // as it was.
            if (FAILED(VariantCopy(&copy, &value))) return E_FAIL;
            // One search serves both cases: an equal name is overwritten, and a new one goes in
            // exactly where the order wants it. Putting "b" into "a", "c" inserts before "c". An
            // empty variant is stored like any other value and does not remove the name.
            auto it = find(n);
            if (it != entries_.end() && it->name == n)
                it->value = std::move(copy);
            else
                entries_.insert(it, entry{std::u16string(n), std::move(copy)});
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_Empty(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = entries_.empty() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Count(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = static_cast<int32_t>(entries_.size());
        return S_OK;
    }
    HRESULT get_CriterionName(int32_t index, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The sign is tested before the cast, which would turn -1 into a huge index. An index
        // holds only until a new name is inserted before it.
        if (index < 0 || size_t(index) >= entries_.size()) return E_INVALIDARG;
        try {
            *out = _bstr_t(entries_[size_t(index)].name.c_str()).Detach();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_CriterionValue(int32_t index, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (index < 0 || size_t(index) >= entries_.size()) return E_INVALIDARG;
        return VariantCopy(out, &entries_[size_t(index)].value);
    }
    HRESULT get_Exists(BSTR name, VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        std::u16string_view n = bstr_view(name);
        if (n.empty()) return E_INVALIDARG;
        auto it = find(n);
        if (it != entries_.end() && it->name == n) *out = VARIANT_TRUE;
        return S_OK;
    }
    bool query_extra(REFIID, void**) { return false; }

    // Nothing in the class clears the flag, so a lock is final.
    void Lock() { locked_ = true; }
    void LockSet() override { locked_ = true; }
    bool IsLocked() const { return locked_; }

private:
    struct entry {
        std::u16string name;
        _variant_t value;
    };
    // Needs entries_ sorted by name_less. The iterator is end when every name is smaller, and the
    // next insertion may invalidate it.
    std::vector<entry>::iterator find(std::u16string_view n) {
        return std::lower_bound(
            entries_.begin(), entries_.end(), n,
            [](const entry& e, std::u16string_view key) { return name_less(e.name, key); });
    }

    module_lock lock_;  // a live set keeps the server
    std::vector<entry> entries_;
    bool locked_ = false;
};

class DirectoryCriteriaHelper
    : public com_object<DirectoryCriteriaHelper, NorvCore::IDirectoryCriteriaHelper> {
public:
    HRESULT get_Exists(BSTR name, VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        if (!name) return E_INVALIDARG;
        try {
            // Asking whether a criterion exists leaves pending_ alone; only reading its value
            // counts as use.
            if (criteria_.count(std::u16string(bstr_view(name)))) *out = VARIANT_TRUE;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_Criterion(BSTR name, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!name) return E_INVALIDARG;
        try {
            std::u16string n(bstr_view(name));
            auto it = criteria_.find(n);
            if (it == criteria_.end()) return S_FALSE;
            // The family is marked before the copy, so a read whose copy fails still counts, while
            // a name that is not there marks nothing.
            mark_used(CriterionFamily(n));
            return VariantCopy(out, &it->second);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_UsedAll(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = pending_.empty() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    bool query_extra(REFIID, void**) { return false; }

    void Fill(NorvCore::ICriteriaSet* set) {
        int32_t count = 0;
        check_hresult(set->get_Count(&count));
        for (int32_t i = 0; i < count; ++i) {
            _bstr_t name;
            check_hresult(set->get_CriterionName(i, name.GetAddress()));
            _variant_t value;
            check_hresult(set->get_CriterionValue(i, &value));
            std::u16string n(name.view());
            // The family is taken before the next line moves n away.
            pending_.push_back(CriterionFamily(n));
            criteria_[std::move(n)] = std::move(value);
        }
        // unique drops only neighbours that are equal, so the sort comes first: A, B, A becomes A,
        // A, B and then A, B. mark_used relies on this order too.
        std::sort(pending_.begin(), pending_.end());
        pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
    }

private:
    // The family and every pending family that begins with its text.
    void mark_used(const std::u16string& family) {
        // In sorted order the families that begin with this text stand together from here on. With
        // "ab", "abc", "b" pending, "ab" removes the first two, while "abc" would remove only
        // itself.
        auto it = std::lower_bound(pending_.begin(), pending_.end(), family);
        while (it != pending_.end() && it->compare(0, family.size(), family) == 0)
            it = pending_.erase(it);
    }

    std::map<std::u16string, _variant_t> criteria_;
    std::vector<std::u16string> pending_;
};

}  // namespace

NorvCore::ICriteriaSetPtr CreateCriteriaSet() {
    // With false the pointer takes over the reference from create instead of adding one.
    return NorvCore::ICriteriaSetPtr(CriteriaSet::create<NorvCore::ICriteriaSet>(), false);
}

NorvCore::ICriteriaSetPtr CloneCriteriaSet(NorvCore::ICriteriaSet* source, bool locked) {
    if (!source) return nullptr;
    CriteriaSet* made = new CriteriaSet;
    // The smart pointer holds the object while the calls below may throw; the plain one is kept to
    // reach Lock, which the interface lacks.
    NorvCore::ICriteriaSetPtr set(static_cast<NorvCore::ICriteriaSet*>(made));
    int32_t count = 0;
    check_hresult(source->get_Count(&count));
    for (int32_t i = 0; i < count; ++i) {
        _bstr_t name;
        check_hresult(source->get_CriterionName(i, name.GetAddress()));
        _variant_t value;
        check_hresult(source->get_CriterionValue(i, &value));
        check_hresult(set->put_Criterion(name.raw(), value));
    }
    // Locking comes last because put_Criterion refuses a locked set. Only the argument decides:
    // the lock of the source is not carried over.
    if (locked) made->Lock();
    return set;
}

void LockCriteriaSet(NorvCore::ICriteriaSet* set) {
    _com_ptr_t<ICriteriaSetLock> own(set);
    if (!own) throw std::invalid_argument("not a set of the program");
    own->LockSet();
}

bool IsCriteriaSetLocked(NorvCore::ICriteriaSet* set) {
    _com_ptr_t<ICriteriaSetLock> own(set);
    // The cast relies on CriteriaSet being the only class that answers ICriteriaSetLock; a second
    // one would break it.
    return own && static_cast<CriteriaSet*>(own.GetInterfacePtr())->IsLocked();
}

NorvCore::IDirectoryCriteriaHelperPtr CreateDirectoryCriteriaHelper(NorvCore::ICriteriaSet* set) {
    if (!set) throw std::invalid_argument("null criteria set");
    DirectoryCriteriaHelper* made = new DirectoryCriteriaHelper;
    NorvCore::IDirectoryCriteriaHelperPtr helper(
        static_cast<NorvCore::IDirectoryCriteriaHelper*>(made));
    made->Fill(set);
    return helper;
}

}  // namespace NorvUtil
