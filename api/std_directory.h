// What plug-ins add to the organisation directory's cards: a registered
// custom controller makes a personal controller for each card and is handed
// the card's cell info (IStdDirectoryCellInfo).  Members in vtable order.
#pragma once

#include <cstdint>

#include "api/database.h"
#include "api/directory.h"
#include "api/directory_view.h"
#include "api/sdk/norv_core.h"

namespace NorvCore {

// A personal controller that also adds to the card's title line (outside
// the type library).
struct IStdDirectoryCellCustomTitle : IUnknown {
    static constexpr IID iid = make_guid("{65C56EB3-FF31-4C31-A652-1DF1D635A71E}");
    using base = IUnknown;
    virtual HRESULT MakeTitleContent(CellAdditionalContentType kind, IStdDirectoryCellInfo* info,
                                     IDataRow* record, BSTR* out) = 0;
};

_COM_SMARTPTR_TYPEDEF(IStdDirectoryCellCustomTitle);

}  // namespace NorvCore
