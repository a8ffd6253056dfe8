// The action container of a city window: the one place where command
// objects become Win32 command ids.
//
// Registering a command gives it a 16-bit id from the process-wide command-id
// pool (the same object registered again gets the same id and one more use;
// identity is compared through IUnknown).  WM_COMMAND messages with an id of
// 0x8900..0xD7FF that reach the container's hidden window run the command,
// but only when its state allows.  The container also owns the window's
// execution context, a property bag that popup menus and commands use to
// hand information to each other: it is dropped at the first message after
// the window has gone idle with no popup menu open.  It hooks itself into
// the window's message loop as a message filter and an idle handler.
//
// Everything runs on the window's thread; only the id pool is shared (under
// its mutex).
#pragma once

#include <cstdint>
#include <vector>

#include "api/commands.h"
#include "api/menus.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/window_types.h"

namespace NorvUtil {

class ActionContainer {
public:
    // loop: the window's message loop, or null (no filter, no idle handler:
    // the context is then only dropped by SetExecContext).
    explicit ActionContainer(message_pump* loop);
    // Unregisters every command (see UnregisterAll), leaves the message
    // loop, destroys the window and releases the context.
    virtual ~ActionContainer();
    ActionContainer(const ActionContainer&) = delete;
    ActionContainer& operator=(const ActionContainer&) = delete;

    // The id of the command (see above).  Throws _com_error when a query of
    // the object fails otherwise than with E_NOINTERFACE, std::runtime_error
    // "no more command ids" when the pool is exhausted, and whatever
    // OnRegister throws (the registration is then undone).
    uint16_t Register(IUnknown* object);
    // The id registered for the object, 0 when there is none.
    uint16_t FindId(IUnknown* object);
    // Undo one Register; the remaining use count, 0 when the entry went (or
    // there was none, which changes nothing).
    int Unregister(IUnknown* object);
    int UnregisterById(uint16_t id);
    // Drops every entry and returns every id.  A derived container whose
    // OnUnregister matters calls it from its own destructor: by the time the
    // base destructor runs, the derived part is gone.
    void UnregisterAll();
    // The registered object with one added reference, or null.
    IUnknown* GetCommand(uint16_t id);
    size_t CommandCount() const { return entries_.size(); }

    // Runs the command registered under id when its state allows: with
    // ICommandState when Available and Enabled are both true, with only
    // IControlState when Available is true.  Every failure is swallowed.
    void ExecuteCommand(uint16_t id);

    // The execution context (borrowed); with create, an empty bag is made
    // first when there is none.
    NorvCore::IContextBase* GetExecContext(bool create);
    // Replaces the context (null clears it) and cancels a pending reset.
    void SetExecContext(NorvCore::IContextBase* context);

    // Popup menus of the window that are being tracked keep the context
    // alive across idle periods.
    void AddOpenPopup() { ++open_popups_; }
    void RemoveOpenPopup() {
        if (open_popups_ > 0) --open_popups_;
    }
    int OpenPopupCount() const { return open_popups_; }

    // The message filter: performs a pending context reset; never consumes
    // the message.
    bool PreTranslateMessage(MSG& msg);
    // The idle handler: marks the context for reset; wants no more idle time.
    bool OnIdle();

    HWND GetWindow() const { return hwnd_; }
    message_pump* GetMessageLoop() const { return loop_; }
    // The message loop is going before the container (its window closed
    // while a client still holds the container): the filter and the idle
    // handler leave it now, and the container has no loop from then on.
    void LeaveMessageLoop();

protected:
    // The hidden window's messages: true when handled (result set).
    virtual bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
                                      LRESULT& result);
    virtual void OnFinalMessage(HWND) {}
    virtual void OnRegister(IUnknown* object, uint16_t id) {}
    virtual void OnUnregister(IUnknown* object, uint16_t id) {}

private:
    struct Entry {
        uint16_t id = 0;
        int uses = 0;
        _com_ptr_t<IUnknown> object;  // the identity
        NorvCore::ICommandActionPtr action;
        NorvCore::IControlStatePtr control_state;
        NorvCore::ICommandStatePtr command_state;
    };
    enum class Order { unsorted, by_id, by_object };

    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    void SortByObject();
    void SortById();
    std::vector<Entry>::iterator FindObject(IUnknown* identity);
    std::vector<Entry>::iterator FindById(uint16_t id);
    int Drop(std::vector<Entry>::iterator it);

    HWND hwnd_ = nullptr;
    message_pump* loop_;
    int filter_id_ = 0;
    int idle_id_ = 0;
    std::vector<Entry> entries_;
    Order order_ = Order::unsorted;
    bool pending_reset_ = false;
    NorvCore::IContextBasePtr context_;
    int open_popups_ = 0;
};

}  // namespace NorvUtil
