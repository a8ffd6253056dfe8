/*
 * Implements global memory blocks and the clipboard built on them, with one mutex over both.
 * Blocks live in a map by handle number, and the clipboard holds only handles, by format. A writer
 * opens the clipboard, empties it to become owner, sets data and closes it, at which point the
 * backend is told. Reads are served from content while owned_here is true and otherwise go to the
 * backend, which is called with the mutex released.
 */
#include "platform/win32/clipboard.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win32/backend.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "platform/win32/window_system.h"

namespace {

struct block {
    std::vector<uint8_t> bytes;
    int locks = 0;
};

struct clipboard_state {
    std::mutex m;
    std::map<uintptr_t, std::shared_ptr<block>> blocks;
    uintptr_t next_block = 0x50000;
    // The clipboard: who has it open, its owner and its content by format.
    bool open = false;
    DWORD open_thread = 0;
    HWND opener = nullptr;
    HWND owner = nullptr;
    bool owned_here = false;  // false: the content belongs to another program
    std::map<UINT, HGLOBAL> content;
    std::map<std::u16string, UINT> formats;
    UINT next_format = 0xC000;
};

clipboard_state& C() {
    static auto* s = new clipboard_state;
    return *s;
}

// Folds only A to Z, so names that differ in the case of other letters count as different formats.
std::u16string lower(const char16_t* s) {
    std::u16string out;
    for (; *s; ++s) out.push_back(*s >= u'A' && *s <= u'Z' ? char16_t(*s - u'A' + u'a') : *s);
    return out;
}

std::shared_ptr<block> find_block(HGLOBAL mem) {
    auto it = C().blocks.find(reinterpret_cast<uintptr_t>(mem));
    return it == C().blocks.end() ? nullptr : it->second;
}

void free_content_locked() {
    for (auto& [fmt, mem] : C().content) C().blocks.erase(reinterpret_cast<uintptr_t>(mem));
    C().content.clear();
}

// Being open belongs to a thread, not to a window: another thread of the process is refused even
// while the clipboard is open.
bool opened_by_caller() { return C().open && C().open_thread == GetCurrentThreadId(); }

HGLOBAL alloc_locked(std::vector<uint8_t> bytes) {
    auto b = std::make_shared<block>();
    b->bytes = std::move(bytes);
    uintptr_t h = C().next_block++;
    C().blocks[h] = b;
    return reinterpret_cast<HGLOBAL>(h);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    if (bytes > kMaxGlobalBlock) {
        win32_detail::set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard l(C().m);
    return alloc_locked(std::vector<uint8_t>(bytes, 0));
}

// The pointer lasts as long as the block stays in the map; the lock count only feeds GlobalUnlock
// and does not hold the block there.
void* GlobalLock(HGLOBAL mem) {
    std::lock_guard l(C().m);
    auto b = find_block(mem);
    if (!b) {
        win32_detail::set_last_error(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++b->locks;
    // A zero-sized block still gives a usable (empty) pointer.
    if (b->bytes.empty()) b->bytes.reserve(1);
    return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
    std::lock_guard l(C().m);
    auto b = find_block(mem);
    if (!b || b->locks == 0) return FALSE;
    // TRUE means still locked: after two GlobalLock calls the first unlock returns TRUE and the
    // second FALSE.
    return --b->locks > 0;
}

size_t GlobalSize(HGLOBAL mem) {
    std::lock_guard l(C().m);
    auto b = find_block(mem);
    return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    std::lock_guard l(C().m);
    if (!C().blocks.erase(reinterpret_cast<uintptr_t>(mem))) {
        win32_detail::set_last_error(ERROR_INVALID_HANDLE);
        return mem;
    }
    return nullptr;
}

BOOL OpenClipboard(HWND owner) {
    if (owner && !IsWindow(owner)) return FALSE;
    std::lock_guard l(C().m);
    // The same thread may open again without closing; the new window then replaces the opener, and
    // a single close ends it.
    if (C().open && C().open_thread != GetCurrentThreadId()) {
        win32_detail::set_last_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    C().open = true;
    C().open_thread = GetCurrentThreadId();
    C().opener = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    bool changed = false;
    {
        std::lock_guard l(C().m);
        if (!opened_by_caller()) return FALSE;
        C().open = false;
        // The opener is compared before it is cleared below. A reader whose window is not the
        // owner tells the backend nothing.
        changed = C().owned_here && C().owner == C().opener;
        C().opener = nullptr;
    }
    // The backend learns of the new content once the writer is done.
    if (changed) win32_backend::current().clipboard_changed();
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard l(C().m);
    if (!opened_by_caller()) return FALSE;
    free_content_locked();
    C().owner = C().opener;
    C().owned_here = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem) {
    std::lock_guard l(C().m);
    // Without EmptyClipboard first, owned_here may be false and the data is refused. A null mem
    // names no block and is refused as well.
    if (!opened_by_caller() || !C().owned_here || !find_block(mem)) return nullptr;
    auto it = C().content.find(format);
    // Setting the same handle again must not free it, hence the comparison.
    if (it != C().content.end() && it->second != mem)
        C().blocks.erase(reinterpret_cast<uintptr_t>(it->second));
    C().content[format] = mem;
    return mem;
}

HANDLE GetClipboardData(UINT format) {
    {
        std::lock_guard l(C().m);
        if (!opened_by_caller()) return nullptr;
        if (C().owned_here) {
            auto it = C().content.find(format);
            return it == C().content.end() ? nullptr : it->second;
        }
    }
    // Another program holds the clipboard: ask the backend (without our lock,
    // as it may wait for the other program).
    std::vector<uint8_t> bytes;
    if (!win32_backend::current().clipboard_fetch(format, bytes)) return nullptr;
    if (bytes.size() > kMaxGlobalBlock) return nullptr;
    std::lock_guard l(C().m);
    // The fetched bytes become a block held by content, so the next emptying frees them. Fetching
    // one format twice frees the block of the first fetch, and its handle goes dead.
    auto it = C().content.find(format);
    if (it != C().content.end()) C().blocks.erase(reinterpret_cast<uintptr_t>(it->second));
    HGLOBAL mem = alloc_locked(std::move(bytes));
    C().content[format] = mem;
    return mem;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    {
        std::lock_guard l(C().m);
        if (C().owned_here) return C().content.count(format) != 0;
    }
    return win32_backend::current().clipboard_offers(format);
}

HWND GetClipboardOwner() {
    std::lock_guard l(C().m);
    return C().owned_here && IsWindow(C().owner) ? C().owner : nullptr;
}

UINT RegisterClipboardFormatW(const char16_t* name) {
    if (!name || !*name) return 0;
    std::lock_guard l(C().m);
    auto key = lower(name);
    auto it = C().formats.find(key);
    if (it != C().formats.end()) return it->second;
    // Registered numbers run from 0xC000 to 0xFFFF, 16384 in all; after that new names get 0,
    // while known ones still resolve.
    if (C().next_format > 0xFFFF) return 0;
    return C().formats[key] = C().next_format++;
}

namespace win32_clipboard {

// Copies the bytes under the mutex, so the result stays usable after the blocks are freed.
content snapshot() {
    std::lock_guard l(C().m);
    content out;
    if (!C().owned_here) return out;
    for (auto& [fmt, mem] : C().content)
        if (auto b = find_block(mem)) out.formats.emplace_back(fmt, b->bytes);
    return out;
}

void lost_to_other_program() {
    std::lock_guard l(C().m);
    // Blocks lent to an open reader stay valid until it closes the clipboard.
    if (C().open) return;
    free_content_locked();
    C().owned_here = false;
    C().owner = nullptr;
}

}  // namespace win32_clipboard
