// The private face of the program's map devices: the device context a
// drawing call hands to plug-in code can be set on the device.
#pragma once

#include "api/sdk/norv_core.h"
#include "platform/com/com_ptr.h"

namespace NorvHidden {

struct IMapDevicePriv : NorvCore::IMapDevice {
    static constexpr IID iid = make_guid("{2BB42D61-72FD-41D1-8B68-C7E7AA977071}");
    using base = NorvCore::IMapDevice;
    virtual HRESULT put_SafeDC(HDC dc) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapDevicePriv);

}  // namespace NorvHidden
