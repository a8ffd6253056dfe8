// What the shell's dialogs need of the city window that opens them.  The
// per-city service context implements it; tests give their own.
#pragma once

#include "api/base_collection.h"
#include "platform/win32/window.h"

namespace NorvShell {

class IDialogContext {
public:
    virtual ~IDialogContext() = default;
    // The city file of the window (null when there is none).
    virtual NorvCore::IBaseReferencePtr GetDialogBaseReference() = 0;
    // The window the dialogs are modal to and centred over (null: none).
    virtual HWND GetDialogOwner() = 0;
};

}  // namespace NorvShell
