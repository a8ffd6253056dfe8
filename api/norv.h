// The root of the object model: `INorv`, the interface of the one root object
// of the running program (class `Norv`, the only class other programs
// create), and the identifiers of the class and its event interface.
#pragma once

#include <cstdint>

#include "api/base_collection.h"
#include "api/base_view.h"
#include "api/command_line.h"
#include "platform/com/com_ptr.h"
#include "platform/com/date.h"
#include "platform/com/ole_types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvCore {

// "The root object"
constexpr CLSID CLSID_Norv = make_guid("{1FE40EA0-BCD0-4235-B5F1-72123E3BA724}");
// "_INorvEvents Interface": the source interface of the class; it has no
// members and the root offers no connection point for it.
constexpr IID DIID__INorvEvents = make_guid("{ABF3428A-1E4C-4B79-81C0-60838E620A4E}");

// "The root interface for the program"
struct INorv : IUnknown {
    static constexpr IID iid = make_guid("{060EA9BC-5E81-49F0-AD1E-4CE9CB5022BF}");
    using base = IUnknown;
    // "Program issue date"
    virtual HRESULT get_IssueDate(DATE* out) = 0;
    // "Required version of data file"
    virtual HRESULT get_MinBaseDate(DATE* out) = 0;
    // "BaseCollection contains the references to all known city data files"
    virtual HRESULT get_BaseCollection(IBaseCollection** out) = 0;
    // The city view of a city file; run and allow_change_from_ui default to
    // VARIANT_TRUE for automation clients.
    virtual HRESULT GetBaseView(IBaseReference* base_ref, VARIANT_BOOL run,
                                VARIANT_BOOL allow_change_from_ui, IBaseViewThread** out) = 0;
    virtual HRESULT get_ProcessId(int32_t* out) = 0;
    virtual HRESULT get_MarkerWindow(OLE_HANDLE* out) = 0;
    // "Execute command line"
    virtual HRESULT ExecuteCommandLine(ICommandLine* command_line, VARIANT* result) = 0;
};
_COM_SMARTPTR_TYPEDEF(INorv);

}  // namespace NorvCore
