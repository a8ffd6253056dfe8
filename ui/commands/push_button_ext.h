// The private interface of commands whose ribbon push button acts while it
// is held down (the map's zoom-in and zoom-out repeat): the button calls
// BeginPress when pressed and EndPress when released or executed.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/types/win32_types.h"

namespace NorvUtil::Private {

struct INorvRibbonPushButtonExt : IUnknown {
    static constexpr IID iid = make_guid("{E8104DED-B049-42DC-813A-1AF7D2F85E18}");
    using base = IUnknown;
    virtual HRESULT BeginPress() = 0;
    // cancelled: the press ended away from the button.
    virtual HRESULT EndPress(BOOL cancelled) = 0;
};
_COM_SMARTPTR_TYPEDEF(INorvRibbonPushButtonExt);

}  // namespace NorvUtil::Private
