/*
 * Turns commands that carry a shortcut into ACCEL records and tries the resulting Win32 table on
 * the messages of the container's loop. Two collections move together: records_ holds one record
 * per command id, uses_ how many AddControl calls stand for it. Each of those calls also holds one
 * registration in the container, which RemoveControl or the destructor gives back. The handle in
 * built_ is only a cache of records_: a change of the records drops it and PreTranslateMessage
 * makes it anew.
 */
#include "ui/commands/accelerator_table.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/com/com_guard.h"
#include "platform/win32/window_constants.h"
#include "ui/commands/com_query.h"

namespace NorvUtil {
namespace {

bool is_key_message(UINT m) {
    return m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_SYSCHAR;
}

}  // namespace

AcceleratorTable* AcceleratorTable::Create(std::shared_ptr<ActionContainer> container) {
    if (!container) throw std::invalid_argument("no action container");
    AcceleratorTable* table;
    try {
        table = new AcceleratorTable(std::move(container));
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    table->AddRef();
    return table;
}

AcceleratorTable::AcceleratorTable(std::shared_ptr<ActionContainer> container)
    : container_(std::move(container)) {
    // The filter captures this, so it has to be removed while the container still knows the loop;
    // LeaveMessageLoop asks the container for it again.
    if (message_pump* loop = container_->GetMessageLoop())
        filter_id_ = loop->add_filter([this](MSG& m) { return PreTranslateMessage(m); });
}

AcceleratorTable::~AcceleratorTable() {
    LeaveMessageLoop();
    for (auto& [id, uses] : uses_) {
        try {
            // One call for each counted AddControl. The try sits inside the outer loop so that a
            // throw for one id leaves the others to be given back, and none escapes the
            // destructor.
            for (int i = 0; i < uses; ++i) container_->UnregisterById(id);
        } catch (...) {
        }
    }
    DropBuilt();
}

void AcceleratorTable::LeaveMessageLoop() {
    if (message_pump* loop = container_->GetMessageLoop(); loop && filter_id_)
        loop->remove_filter(filter_id_);
    filter_id_ = 0;
}

void AcceleratorTable::DropBuilt() {
    if (built_) DestroyAcceleratorTable(built_);
    built_ = nullptr;
}

int32_t AcceleratorTable::ShortcutOf(IUnknown* control) {
    NorvCore::ICommandAcceleratorPtr held =
        OptionalInterface<NorvCore::ICommandAccelerator>(control);
    if (!held) return 0;
    int32_t value = 0;
    check_hresult(held->get_Accelerator(&value));
    return value;
}

HRESULT AcceleratorTable::AddControl(IUnknown* control) {
    if (!control) return E_INVALIDARG;
    HRESULT hr = com_guarded([&]() -> HRESULT {
        if (!OptionalInterface<NorvCore::ICommandAction>(control)) return E_INVALIDARG;
        int32_t value = ShortcutOf(control);
        if (value == 0) return S_FALSE;
        uint16_t id = container_->Register(control);
        if (id == 0) return E_FAIL;
        try {
            auto use = uses_.find(id);
            if (use == uses_.end()) {
                ACCEL record;
                // Bits 16 to 23 are the ACCEL flags and the low word is the key: 0x00090053 gives
                // fVirt 0x09 (FVIRTKEY and FCONTROL) and key 0x53, which is Ctrl+S.
                record.fVirt = static_cast<BYTE>((static_cast<uint32_t>(value) >> 16) & 0xFF);
                record.key = static_cast<WORD>(value & 0xFFFF);
                record.cmd = id;
                auto at =
                    std::lower_bound(records_.begin(), records_.end(), id,
                                     [](const ACCEL& a, uint16_t key) { return a.cmd < key; });
                records_.insert(at, record);
                DropBuilt();
                try {
                    // Starts at 0 because the increment below counts the first add too.
                    use = uses_.emplace(id, 0).first;
                } catch (...) {
                    // A record without a count could not be taken out by RemoveControl, which
                    // looks in uses_ first.
                    records_.erase(std::find_if(records_.begin(), records_.end(),
                                                [&](const ACCEL& a) { return a.cmd == id; }));
                    throw;
                }
            }
            ++use->second;
        } catch (...) {
            container_->UnregisterById(id);
            throw;
        }
        return S_OK;
    });
    return FAILED(hr) && hr != E_INVALIDARG ? E_FAIL : hr;
}

HRESULT AcceleratorTable::RemoveControl(IUnknown* control) {
    if (!control) return E_INVALIDARG;
    HRESULT hr = com_guarded([&]() -> HRESULT {
        uint16_t id = container_->FindId(control);
        // The container may know the object through another caller's Register; only an id in uses_
        // was added here.
        auto use = id ? uses_.find(id) : uses_.end();
        if (use == uses_.end()) {
            // Never added: fine for a command without a shortcut.
            return ShortcutOf(control) == 0 ? S_FALSE : E_INVALIDARG;
        }
        if (--use->second == 0) {
            uses_.erase(use);
            auto it = std::find_if(records_.begin(), records_.end(),
                                   [&](const ACCEL& a) { return a.cmd == id; });
            if (it == records_.end()) return E_FAIL;
            records_.erase(it);
            DropBuilt();
        }
        container_->Unregister(control);
        return S_OK;
    });
    return FAILED(hr) && hr != E_INVALIDARG ? E_FAIL : hr;
}

bool AcceleratorTable::PreTranslateMessage(MSG& msg) {
    // A shortcut's command must not see a context left over from before the
    // window went idle: the container's own filter may never see a message
    // this one takes, so the pending reset is done here first.
    container_->PreTranslateMessage(msg);
    if (!built_) {
        if (records_.empty()) return false;
        built_ = CreateAcceleratorTableW(records_.data(), static_cast<int>(records_.size()));
        if (!built_) return false;
    }
    if (!is_key_message(msg.message)) return false;
    // TranslateAcceleratorW sends WM_COMMAND straight to the window, so the command has already
    // run or been refused when it returns.
    return TranslateAcceleratorW(container_->GetWindow(), built_, &msg) != 0;
}

}  // namespace NorvUtil
