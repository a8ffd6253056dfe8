// The root object of the program (class Norv): the program's dates, the
// collection of known city files, the city views (one window per city file)
// and the execution of command lines such as the one a second start of the
// program hands on.  At most one lives in a process; it lives on the main
// thread, and a call from another thread is carried over to it and waited
// for.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "api/norv.h"
#include "platform/com/module_lock.h"
#include "shell/collection/actual_singleton.h"

namespace NorvShell {

class BaseViewThreadContext;

class NorvRoot : public actual_singleton<NorvRoot, NorvCore::INorv> {
public:
    NorvRoot() = default;
    ~NorvRoot() override;

    HRESULT get_IssueDate(DATE* out) override;
    HRESULT get_MinBaseDate(DATE* out) override;
    HRESULT get_BaseCollection(NorvCore::IBaseCollection** out) override;
    HRESULT GetBaseView(NorvCore::IBaseReference* base_ref, VARIANT_BOOL run,
                        VARIANT_BOOL allow_change_from_ui,
                        NorvCore::IBaseViewThread** out) override;
    HRESULT get_ProcessId(int32_t* out) override;
    HRESULT get_MarkerWindow(OLE_HANDLE* out) override;
    HRESULT ExecuteCommandLine(NorvCore::ICommandLine* command_line, VARIANT* result) override;

    HRESULT final_construct() { return S_OK; }

    // The context of ref leaves the map of open views; it is handed back.
    std::shared_ptr<BaseViewThreadContext> RemoveView(NorvCore::IBaseReference* ref);
    // Something a waiting command line may wait for has changed: a city
    // start ended, or a closing window has gone.
    static void NotifyStateChanged();
    // The live root of this process, or null (no reference added).
    static NorvRoot* Live();
    // How many start-ups of one city GetBaseView makes before it gives up.
    static constexpr int kStartAttempts = 2;

private:
    HRESULT get_base_view(NorvCore::IBaseReference* base_ref, VARIANT_BOOL run,
                          VARIANT_BOOL allow_change_from_ui, NorvCore::IBaseViewThread** out);
    // why: the user's text of a failure (empty when the user has been told
    // already, or cancelled).  Busy (kBusy): a city start runs, or the
    // city's window is closing; the caller may wait and ask again.
    HRESULT execute_command_line(NorvCore::ICommandLine* command_line, VARIANT* result,
                                 std::u16string& why);
    NorvCore::IBaseReferencePtr find_last_used(NorvCore::IBaseCollection* collection);

    module_lock module_;
    bool in_get_base_view_ = false;
    struct view_entry {
        NorvCore::IBaseReferencePtr ref;  // holds the key's object
        std::shared_ptr<BaseViewThreadContext> context;
    };
    std::map<NorvCore::IBaseReference*, view_entry> views_;
    NorvCore::IBaseCollectionPtr collection_;
};

// Installs GetRootObject for this process (shell/collection/root_object.h):
// the separate root of this process, the registered class of a server, or
// the running instance of another process reached through its socket
// (started when none runs).
void InstallRootObjectAccess();

// The same GetRootObject, for the application's own use.
NorvCore::INorvPtr GetNorvRoot();

}  // namespace NorvShell
