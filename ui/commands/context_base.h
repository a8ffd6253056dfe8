// The execution context's property bag: custom information by text key.
//
// Keys compare exactly (case-sensitive, unit by unit, embedded zeros
// included); a null or empty key is refused.  There is no removal: storing
// an empty VARIANT keeps the key with an empty value.
#pragma once

#include <map>
#include <string>

#include "api/menus.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "platform/com/variant_t.h"

namespace NorvUtil {

class ContextBase : public com_object<ContextBase, NorvCore::IContextBase> {
public:
    // null out: E_POINTER; the out VARIANT is emptied first; null or empty
    // key: E_INVALIDARG; absent key: S_FALSE with an empty VARIANT.
    HRESULT get_CustomInfo(BSTR key, VARIANT* out) override;
    // null or empty key: E_INVALIDARG; a failed copy: E_FAIL.
    HRESULT put_CustomInfo(BSTR key, VARIANT value) override;

protected:
    friend class com_object<ContextBase, NorvCore::IContextBase>;
    ContextBase() = default;
    // More interfaces of a derived bag (see com_object).
    virtual bool query_extra(REFIID, void**) { return false; }

private:
    std::map<std::u16string, _variant_t> info_;
    module_lock module_lock_;
};

// A new empty bag with one reference for the caller; throws
// _com_error(E_OUTOFMEMORY).
NorvCore::IContextBase* CreateContextBase();

// The text key of the popup menu being shown (an IUnknown in a VARIANT),
// which keeps the menu object alive while its commands run.
inline constexpr const char16_t* kPopupMenuPreserveKey = u"Norv.PopupMenuPreserve";

}  // namespace NorvUtil
