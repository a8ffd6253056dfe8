/*
 * Keeps the registered commands in one vector and sorts it anew by object or by id, whichever the
 * next lookup needs. A command's path is Register, which takes an id from the shared pool, then
 * WM_COMMAND through WindowProc and ProcessWindowMessage to ExecuteCommand, and in the end Drop or
 * UnregisterAll, which hand the id back. Beside this runs the execution context: OnIdle marks it
 * and the next PreTranslateMessage releases it. Ids are taken and returned under the pool's mutex,
 * while the virtual hooks run outside it.
 */
#include "ui/commands/action_container.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "platform/com/com_error.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "ui/commands/com_query.h"
#include "ui/commands/command_id_pool.h"
#include "ui/commands/context_base.h"

namespace NorvUtil {
namespace {

constexpr const char16_t* kWindowClass = u"NorvActionContainer";

// COM promises the same IUnknown pointer for an object whichever of its interfaces is asked, so
// entries can be matched by comparing these pointers; other interface pointers of one object may
// differ.
_com_ptr_t<IUnknown> identity_of(IUnknown* object) {
    if (!object) _com_issue_error(E_POINTER);
    _com_ptr_t<IUnknown> id = OptionalInterface<IUnknown>(object);
    if (!id) _com_issue_error(E_NOINTERFACE);
    return id;
}

// The identity, or null when the object has none to give.
_com_ptr_t<IUnknown> identity_or_null(IUnknown* object) {
    try {
        return object ? identity_of(object) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void register_class(WNDPROC proc) {
    static std::once_flag once;
    std::call_once(once, [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = kWindowClass;
        RegisterClassExW(&wc);
    });
}

}  // namespace

ActionContainer::ActionContainer(message_pump* loop) : loop_(loop) {
    // The class must exist before CreateWindowExW, which sends WM_NCCREATE and WM_CREATE before it
    // returns: hwnd_ is set and the loop hooked during that call. The object is still a plain
    // ActionContainer then, so an override of ProcessWindowMessage does not see these messages.
    register_class(&ActionContainer::WindowProc);
    // A message-only window: never shown, but it takes the WM_COMMAND that
    // keyboard shortcuts produce.
    hwnd_ = CreateWindowExW(0, kWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                            this);
    if (!hwnd_) throw std::runtime_error("can't create the action container's window");
}

ActionContainer::~ActionContainer() {
    UnregisterAll();
    LeaveMessageLoop();
    if (hwnd_) {
        // With the slot cleared, WindowProc hands the messages of the destruction to
        // DefWindowProcW, and neither ProcessWindowMessage nor OnFinalMessage runs on the dying
        // object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    context_ = nullptr;
}

void ActionContainer::LeaveMessageLoop() {
    if (loop_) {
        if (filter_id_) loop_->remove_filter(filter_id_);
        if (idle_id_) loop_->remove_idle_handler(idle_id_);
    }
    filter_id_ = idle_id_ = 0;
    // AcceleratorTable reaches the loop through GetMessageLoop, so its filter must be gone before
    // this turns null.
    loop_ = nullptr;
}

LRESULT ActionContainer::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<ActionContainer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    if (msg == WM_NCCREATE) self->hwnd_ = hwnd;
    LRESULT result = 0;
    if (self->ProcessWindowMessage(hwnd, msg, wparam, lparam, result)) return result;
    result = DefWindowProcW(hwnd, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) self->OnFinalMessage(hwnd);
    return result;
}

bool ActionContainer::ProcessWindowMessage(HWND, UINT msg, WPARAM wparam, LPARAM, LRESULT& result) {
    switch (msg) {
        case WM_CREATE:
            if (loop_ && !filter_id_) {
                filter_id_ = loop_->add_filter([this](MSG& m) { return PreTranslateMessage(m); });
                idle_id_ = loop_->add_idle_handler([this](long) { return OnIdle(); });
            }
            result = 0;
            return true;
        case WM_COMMAND:
            // The high word tells a shortcut (1) from a menu (0) and is ignored: 0x00018905 runs
            // id 0x8905. An id in the range that has no entry still counts as handled.
            if (!IsCommandId(LOWORD(static_cast<DWORD>(wparam)))) return false;
            ExecuteCommand(LOWORD(static_cast<DWORD>(wparam)));
            result = 0;
            return true;
        default:
            return false;
    }
}

// A change of order moves the entries, so an iterator from FindObject does not outlive a FindById,
// nor the reverse. std::less gives unrelated pointers a total order, which a plain < does not
// promise.
void ActionContainer::SortByObject() {
    if (order_ == Order::by_object) return;
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return std::less<IUnknown*>()(a.object.GetInterfacePtr(), b.object.GetInterfacePtr());
    });
    order_ = Order::by_object;
}

void ActionContainer::SortById() {
    if (order_ == Order::by_id) return;
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.id < b.id; });
    order_ = Order::by_id;
}

std::vector<ActionContainer::Entry>::iterator ActionContainer::FindObject(IUnknown* identity) {
    SortByObject();
    auto it = std::lower_bound(entries_.begin(), entries_.end(), identity,
                               [](const Entry& e, IUnknown* key) {
                                   return std::less<IUnknown*>()(e.object.GetInterfacePtr(), key);
                               });
    return it != entries_.end() && it->object.GetInterfacePtr() == identity ? it : entries_.end();
}

std::vector<ActionContainer::Entry>::iterator ActionContainer::FindById(uint16_t id) {
    SortById();
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const Entry& e, uint16_t key) { return e.id < key; });
    return it != entries_.end() && it->id == id ? it : entries_.end();
}

uint16_t ActionContainer::Register(IUnknown* object) {
    Entry fresh;
    // The queries come before an id is taken, so a throw here leaves nothing to undo.
    fresh.object = identity_of(object);
    fresh.action = OptionalInterface<NorvCore::ICommandAction>(object);
    fresh.control_state = OptionalInterface<NorvCore::IControlState>(object);
    fresh.command_state = OptionalInterface<NorvCore::ICommandState>(object);

    IUnknown* identity = fresh.object.GetInterfacePtr();
    if (auto it = FindObject(identity); it != entries_.end()) {
        // The entry keeps the interfaces found the first time, and OnRegister is not called again.
        ++it->uses;
        return it->id;
    }
    fresh.uses = 1;
    SharedIdPool& pool = CommandIds();
    {
        std::lock_guard lock(pool.mutex);
        fresh.id = pool.pool.Allocate();
    }
    uint16_t id = fresh.id;
    auto give_back = [&] {
        std::lock_guard lock(pool.mutex);
        pool.pool.Release(id);
    };
    try {
        // FindObject has just sorted by object, so inserting at this place keeps order_ true.
        auto at = std::lower_bound(
            entries_.begin(), entries_.end(), identity, [](const Entry& e, IUnknown* key) {
                return std::less<IUnknown*>()(e.object.GetInterfacePtr(), key);
            });
        entries_.insert(at, std::move(fresh));
    } catch (...) {
        give_back();
        throw;
    }
    try {
        // The entry is already in the list, so the hook can look it up by id or object.
        OnRegister(identity, id);
    } catch (...) {
        // The entry may have moved if OnRegister touched the container.
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.id == id; });
        if (it != entries_.end()) entries_.erase(it);
        give_back();
        throw;
    }
    return id;
}

uint16_t ActionContainer::FindId(IUnknown* object) {
    _com_ptr_t<IUnknown> identity = identity_or_null(object);
    if (!identity) return 0;
    auto it = FindObject(identity.GetInterfacePtr());
    return it == entries_.end() ? 0 : it->id;
}

int ActionContainer::Drop(std::vector<Entry>::iterator it) {
    if (it == entries_.end()) return 0;
    if (--it->uses > 0) return it->uses;
    uint16_t id = it->id;
    // The entry leaves the vector before anything of the command runs, so a
    // command that re-enters the container finds a consistent list.
    Entry gone = std::move(*it);
    entries_.erase(it);
    // A throwing hook must not keep the id from going back. The id is released only after the
    // hook, so no other container can be given it meanwhile.
    try {
        OnUnregister(gone.object.GetInterfacePtr(), id);
    } catch (...) {
    }
    SharedIdPool& pool = CommandIds();
    {
        // This lock ends before gone is destroyed, so the last release of a command, which may run
        // its destructor, happens without the mutex.
        std::lock_guard lock(pool.mutex);
        pool.pool.Release(id);
    }
    return 0;
}

int ActionContainer::Unregister(IUnknown* object) {
    _com_ptr_t<IUnknown> identity = identity_or_null(object);
    if (!identity) return 0;
    return Drop(FindObject(identity.GetInterfacePtr()));
}

int ActionContainer::UnregisterById(uint16_t id) {
    return Drop(FindById(id));
}

void ActionContainer::UnregisterAll() {
    if (entries_.empty()) return;
    // Each entry goes whatever its use count, with one OnUnregister. The first callback finds an
    // empty list, and what a callback registers stays.
    std::vector<Entry> all = std::move(entries_);
    entries_.clear();
    for (Entry& e : all) {
        try {
            OnUnregister(e.object.GetInterfacePtr(), e.id);
        } catch (...) {
        }
    }
    // The ids go back under one hold of the pool's mutex, after the
    // callbacks, so that a callback that registers something cannot block.
    SharedIdPool& pool = CommandIds();
    // The vector all is declared earlier and so destroyed after this lock: the commands are
    // released with the mutex free.
    std::lock_guard lock(pool.mutex);
    for (Entry& e : all) pool.pool.Release(e.id);
}

IUnknown* ActionContainer::GetCommand(uint16_t id) {
    auto it = FindById(id);
    if (it == entries_.end()) return nullptr;
    IUnknown* p = it->object.GetInterfacePtr();
    p->AddRef();
    return p;
}

void ActionContainer::ExecuteCommand(uint16_t id) {
    try {
        auto it = FindById(id);
        if (it == entries_.end() || !it->action) return;
        // Local references: the command may unregister itself while it runs.
        NorvCore::ICommandActionPtr action = it->action;
        NorvCore::ICommandStatePtr command_state = it->command_state;
        NorvCore::IControlStatePtr control_state = it->control_state;
        // ICommandState is preferred and covers Available too. A command with neither state
        // interface runs without a question.
        if (command_state) {
            if (!AnswersTrue(&NorvCore::IControlState::get_Available,
                             command_state.GetInterfacePtr()))
                return;
            VARIANT_BOOL enabled = VARIANT_FALSE;
            check_hresult(command_state->get_Enabled(&enabled));
            if (enabled == VARIANT_FALSE) return;
        } else if (control_state) {
            if (!AnswersTrue(&NorvCore::IControlState::get_Available,
                             control_state.GetInterfacePtr()))
                return;
        }
        check_hresult(action->OnCommand());
    } catch (...) {
        // A command that fails simply has no effect.
    }
}

NorvCore::IContextBase* ActionContainer::GetExecContext(bool create) {
    if (!context_ && create) context_ = NorvCore::IContextBasePtr(CreateContextBase(), false);
    return context_;
}

void ActionContainer::SetExecContext(NorvCore::IContextBase* context) {
    context_ = context;
    // Otherwise a context set after an idle period would be lost at the very next message.
    pending_reset_ = false;
}

bool ActionContainer::PreTranslateMessage(MSG&) {
    if (pending_reset_) {
        pending_reset_ = false;
        // The mark is spent even when a popup is open: the context then stays until a later idle
        // period sets it again. AcceleratorTable calls this for a message too; a second call for
        // the same message finds the mark cleared.
        if (open_popups_ == 0) context_ = nullptr;
    }
    return false;
}

bool ActionContainer::OnIdle() {
    pending_reset_ = true;
    return false;
}

}  // namespace NorvUtil
