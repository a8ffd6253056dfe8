// The keyboard shortcuts of a city window: commands with an accelerator
// become a Win32 accelerator table, applied by a message filter of the
// window's message loop.  A shortcut sends WM_COMMAND to the action
// container's window, which runs the command when its state allows.
//
// Records are kept in command-id order and the first matching record wins,
// so among commands with the same key combination the lower id wins.  The
// table is built at the first message after a change.
//
// A command without a shortcut (no accelerator interface, or the value 0)
// simply has none: adding or removing it answers S_FALSE and changes
// nothing, so that callers may hand every command of a window to the table.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "api/menus.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "platform/win32/accelerator.h"
#include "ui/commands/action_container.h"

namespace NorvUtil {

class AcceleratorTable : public com_object<AcceleratorTable, NorvCore::IAcceleratorTable> {
public:
    // A new table over the container, with one reference for the caller; its
    // message filter joins the container's message loop when there is one.
    // Throws _com_error(E_OUTOFMEMORY) or std::invalid_argument for a null
    // container.
    static AcceleratorTable* Create(std::shared_ptr<ActionContainer> container);

    // E_INVALIDARG: null, or not a command (no ICommandAction); S_FALSE: a
    // command without a shortcut; E_FAIL: a failed query or registration.
    // The same command added twice keeps one record and needs two removals.
    HRESULT AddControl(IUnknown* control) override;
    // E_INVALIDARG: null, or a command with a shortcut that was not added;
    // S_FALSE: a command without a shortcut that was not added.
    HRESULT RemoveControl(IUnknown* control) override;

    // Builds the table when needed and translates the message for the
    // container's window; true when a shortcut took it.
    bool PreTranslateMessage(MSG& msg);
    // The message loop is going before the table (a client holds it after
    // its window closed): the filter leaves it now.  Call before the
    // container leaves the loop.
    void LeaveMessageLoop();

    size_t RecordCount() const { return records_.size(); }
    bool IsBuilt() const { return built_ != nullptr; }
    const std::shared_ptr<ActionContainer>& Container() const { return container_; }

protected:
    friend class com_object<AcceleratorTable, NorvCore::IAcceleratorTable>;
    explicit AcceleratorTable(std::shared_ptr<ActionContainer> container);
    ~AcceleratorTable() override;

private:
    // The accelerator value of a command, 0 when it has none; throws
    // _com_error for a failed query or read.
    static int32_t ShortcutOf(IUnknown* control);
    void DropBuilt();

    std::shared_ptr<ActionContainer> container_;
    std::vector<ACCEL> records_;    // by command id
    std::map<uint16_t, int> uses_;  // AddControl calls not yet undone
    HACCEL built_ = nullptr;
    int filter_id_ = 0;
    module_lock module_lock_;
};

}  // namespace NorvUtil
