// Window classes, creation and destruction, properties, geometry and the
// window tree.
#include "platform/win32/window.h"

#include <algorithm>

#include "platform/win32/backend.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window_system.h"

using namespace win32_detail;

namespace {

// Keeps windows and their classes in shared state and carries out the Win32 window calls on it.
// State is read and changed under S().mutex, mostly in inner blocks that end before a window
// procedure or the backend is called, since such a call may come back into these functions. A
// window may be gone after such a call, so code looks its handle up again or holds a shared
// reference. Moves and sizes pass through reposition, and destruction through destroy_tree and
// remove_window. Sibling and top-level lists run from front to back, an order that hit tests,
// GetWindow and z-order changes rely on.
std::u16string fold(std::u16string_view s) {
    std::u16string r(s);
    for (auto& c : r) {
        if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
        if (c >= u'А' && c <= u'Я') c = c - u'А' + u'а';
        // This letter lies outside the contiguous А to Я range, so the shift above does not reach
        // it.
        if (c == u'Ё') c = u'ё';
    }
    return r;
}

// Turns a null pointer into an empty string, so optional window texts need no test at the call.
std::u16string text_of(const char16_t* s) {
    return s ? std::u16string(s) : std::u16string();
}

// Class names may be atoms (a number below 0x10000) as in Win32.
bool is_atom(const char16_t* name) {
    // Null passes this test too, so find_class and RegisterClassExW test for null separately.
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// Needs the state's lock. Names match without regard to Latin or Russian letter case, since the
// table is keyed by the folded name.
std::shared_ptr<window_class> find_class(const char16_t* name) {
    if (!name) return nullptr;
    auto& cs = S().classes;
    if (is_atom(name)) {
        ATOM a = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        // The table is keyed by name, so an atom is found by walking through it.
        for (auto& [k, c] : cs)
            if (c->wc.cbSize == a) return c;  // cbSize holds the atom once registered
        return nullptr;
    }
    auto it = cs.find(fold(name));
    return it == cs.end() ? nullptr : it->second;
}

ATOM next_atom = 0xC000;

// A window belongs to the thread whose queue it was created with; DestroyWindow refuses other
// threads on this test.
bool owned_by_caller(const window& w) {
    return w.queue->thread_id == GetCurrentThreadId();
}

// For calls where a bad handle is an error to report; plain find is used where a missing window is
// an ordinary outcome. The lock must be held, and the pointer is good only while it is.
window* checked(HWND hwnd) {
    window* w = find(hwnd);
    if (!w) set_last_error(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Right and bottom are exclusive: x 10 with width 100 gives right 110.
RECT make_rect(int x, int y, int cx, int cy) {
    return RECT{x, y, x + cx, y + cy};
}

// The last step of destruction. The caller's shared reference keeps the record usable after it has
// left the table.
void remove_window(const window_ptr& w) {
    bool top = false;
    {
        lock_t lock(S().mutex);
        // Tells those who still hold a reference, such as DestroyWindow's scan for owned windows,
        // that the window is gone.
        w->destroyed = true;
        S().windows.erase(reinterpret_cast<uintptr_t>(w->hwnd));
        std::erase(S().tops, w->hwnd);
        if (w->parent)
            if (window* p = find(w->parent)) {
                std::erase(p->children, w->hwnd);
                // The parent shows again what the child covered.
                RECT r = w->rect;
                if (w->visible()) invalidate_locked(*p, &r, true, true);
            }
        // Balances the count made in CreateWindowExW; UnregisterClassW refuses the class until it
        // reaches zero.
        if (w->cls) --w->cls->windows;
        std::erase_if(w->queue->timers, [&](const timer& t) { return t.hwnd == w->hwnd; });
        // Focus and activation must not keep a handle that no longer resolves.
        if (S().focus == w->hwnd) S().focus = nullptr;
        if (S().active == w->hwnd) S().active = nullptr;
        input_window_gone(lock, w->hwnd);
        // Worked out under the lock for the backend call below, which is made after the lock is
        // released.
        top = w->top_level() && !w->message_only;
        frame_free(*w);
        wake_all();
    }
    if (top) win32_backend::current().top_destroyed(w->hwnd);
}

// Sends WM_DESTROY to the parent before its children, but WM_NCDESTROY only after the children are
// gone, and then removes the record. So a parent can still reach its children in WM_DESTROY.
void destroy_tree(const window_ptr& w) {
    {
        lock_t lock(S().mutex);
        // A handler that destroys the same window again, for example from WM_DESTROY, ends here
        // instead of recursing.
        if (w->destroying) return;
        w->destroying = true;
    }
    // Capture is given up while the window still exists and can hear of it.
    if (GetCapture() == w->hwnd) ReleaseCapture();
    call_proc(w->hwnd, WM_DESTROY, 0, 0);
    // Taken after WM_DESTROY, whose handler may have added or destroyed children, and copied
    // because remove_window erases from the parent's list during the loop below.
    std::vector<window_ptr> children;
    {
        lock_t lock(S().mutex);
        for (HWND c : w->children)
            if (auto cw = find_shared(c)) children.push_back(cw);
    }
    for (auto& c : children) destroy_tree(c);
    call_proc(w->hwnd, WM_NCDESTROY, 0, 0);
    remove_window(w);
}

// Moves and sizes a window; sends WM_WINDOWPOSCHANGED (whose default
// handling sends WM_MOVE and WM_SIZE) when something changed.
BOOL reposition(HWND hwnd, HWND after, RECT r, UINT flags) {
    bool moved = false, sized = false, top = false;
    RECT screen{};
    {
        lock_t lock(S().mutex);
        window* w = checked(hwnd);
        if (!w) return FALSE;
        RECT old = w->rect;
        // Keeps the old corner but the new size. With old corner (10, 10) and a request of (0,
        // 0)-(200, 80), right becomes 210 and bottom 90 before left and top become 10. Right and
        // bottom must come first, because they use the requested left and top.
        if (flags & SWP_NOMOVE) {
            r.right += old.left - r.left;
            r.bottom += old.top - r.top;
            r.left = old.left;
            r.top = old.top;
        }
        // Runs after the corner is settled, so that with both flags set r equals the old rectangle
        // and nothing counts as moved or sized.
        if (flags & SWP_NOSIZE) {
            r.right = r.left + (old.right - old.left);
            r.bottom = r.top + (old.bottom - old.top);
        }
        // A negative width or height becomes an empty rectangle rather than an inverted one.
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
        moved = r.left != old.left || r.top != old.top;
        sized = (r.right - r.left) != (old.right - old.left) ||
                (r.bottom - r.top) != (old.bottom - old.top);
        w->rect = r;
        // Siblings share their parent's list, and windows without a parent share the top-level
        // list; the front of either is the topmost window.
        if (!(flags & SWP_NOZORDER)) {
            std::vector<HWND>* list = nullptr;
            if (w->parent) {
                if (window* p = find(w->parent)) list = &p->children;
            } else {
                list = &S().tops;
            }
            if (list) {
                std::erase(*list, hwnd);
                if (after == HWND_BOTTOM)
                    list->push_back(hwnd);
                else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST)
                    list->insert(list->begin(), hwnd);
                else {
                    // The window goes directly below `after`. If `after` is not in this list, it
                    // goes to the front.
                    auto it = std::find(list->begin(), list->end(), after);
                    list->insert(it == list->end() ? list->begin() : it + 1, hwnd);
                }
            }
        }
        top = w->top_level() && !w->message_only;
        // The frame buffer takes its new size before the invalidation below asks for painting into
        // it.
        if (sized && top) frame_resize(*w);
        // A change of z-order alone also repaints, as it may cover or uncover siblings.
        if ((moved || sized || !(flags & SWP_NOZORDER)) && !(flags & SWP_NOREDRAW)) {
            if (w->parent)
                if (window* p = find(w->parent)) {
                    // A child's rectangle is in its parent's client coordinates, so both the old
                    // and the new place can be invalidated there directly.
                    invalidate_locked(*p, &old, true, true);
                    invalidate_locked(*p, &r, true, true);
                    // What the window uncovers paints again with the
                    // parent's other children there (a parent that clips
                    // its children would leave their part alone).
                    const RECT pieces[4] = {
                        {old.left, old.top, old.right, std::min(old.bottom, r.top)},
                        {old.left, std::max(old.top, r.bottom), old.right, old.bottom},
                        {old.left, std::max(old.top, r.top), std::min(old.right, r.left),
                         std::min(old.bottom, r.bottom)},
                        {std::max(old.left, r.right), std::max(old.top, r.top), old.right,
                         std::min(old.bottom, r.bottom)}};
                    // The four pieces are the old rectangle minus the new one: above, below, left
                    // and right. For old (0, 0)-(100, 100) and new (30, 20)-(130, 120) they are
                    // (0, 0)-(100, 20) and (0, 20)-(30, 100); the other two come out inverted and
                    // are skipped.
                    for (const RECT& piece : pieces)
                        if (piece.right > piece.left && piece.bottom > piece.top)
                            invalidate_locked(*p, &piece, true, children_all);
                }
            // Nothing copies a moved window's pixels: at its new place the
            // window and all its children paint again.
            invalidate_locked(*w, nullptr, true, moved ? children_all : children_default);
        }
        screen = screen_rect(*w);
    }
    // SW_SHOWNA is not among the commands that activate in ShowWindow, so showing a window this
    // way leaves the active window as it is.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    if (moved || sized) {
        if (top) win32_backend::current().top_moved(hwnd, screen);
        // Carries the settled rectangle, after SWP_NOMOVE and SWP_NOSIZE were applied, and the
        // caller's flags, which the default handling reads to choose between WM_MOVE and WM_SIZE.
        WINDOWPOS pos{hwnd, after, r.left, r.top, r.right - r.left, r.bottom - r.top, flags};
        SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    }
    return TRUE;
}

}  // namespace

// ---- classes ----------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    // A class must be registered under a string; an atom is accepted only for lookups afterwards.
    if (!wc || !wc->lpszClassName || is_atom(wc->lpszClassName) || wc->cbWndExtra < 0 ||
        wc->cbWndExtra > 40000) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lock_t lock(S().mutex);
    std::u16string key = fold(wc->lpszClassName);
    if (S().classes.count(key)) {
        set_last_error(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<window_class>();
    c->name = wc->lpszClassName;
    c->key = key;
    c->wc = *wc;
    // The caller's strings may not outlive this call, so their pointers are dropped. The class
    // name lives on in c->name.
    c->wc.lpszClassName = nullptr;
    c->wc.lpszMenuName = nullptr;
    ATOM atom = next_atom++;
    c->wc.cbSize = atom;
    S().classes.emplace(key, c);
    return atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc) return 0;
    // The values follow the field order of WNDCLASSEXW; the last one, the small icon, has no
    // counterpart in WNDCLASSW.
    WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(const char16_t* name, HINSTANCE) {
    lock_t lock(S().mutex);
    auto c = find_class(name);
    if (!c) {
        set_last_error(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Counts the living windows of the class, hidden ones included.
    if (c->windows > 0) {
        set_last_error(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    S().classes.erase(c->key);
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, const char16_t* name, WNDCLASSEXW* out) {
    lock_t lock(S().mutex);
    auto c = find_class(name);
    if (!c || !out) {
        set_last_error(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out = c->wc;
    // Replaces the atom stored in this field, so the caller gets back an ordinary structure.
    out->cbSize = sizeof(WNDCLASSEXW);
    // Points into the class record, so it is valid only as long as the class stays registered.
    out->lpszClassName = c->name.c_str();
    return TRUE;
}

int GetClassNameW(HWND hwnd, char16_t* buffer, int size) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    // Leaves room for the terminator: with size 4, \"Button\" is cut to \"But\" and 3 is returned.
    int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
    std::copy_n(w->cls->name.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

// ---- creation and destruction -------------------------------------------------

HWND CreateWindowExW(DWORD ex_style, const char16_t* class_name, const char16_t* window_name,
                     DWORD style, int x, int y, int cx, int cy, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param) {
    // Obtained before the lock is taken, as wait in threading.cpp does.
    queue_ptr q = current_queue();
    window_ptr w = std::make_shared<window>();
    {
        lock_t lock(S().mutex);
        auto cls = find_class(class_name);
        if (!cls) {
            set_last_error(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        bool message_only = parent == HWND_MESSAGE;
        // From here on a message-only window looks parentless; the flag alone tells it from a
        // top-level window and keeps it out of the top-level list, the frame buffers and the
        // backend.
        if (message_only) parent = nullptr;
        if (parent && !find(parent)) {
            set_last_error(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && !parent && !message_only) {
            set_last_error(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A default x sets y as well, whatever the caller passed for y.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (cx == CW_USEDEFAULT) {
            cx = 800;
            cy = 600;
        }
        w->hwnd = reinterpret_cast<HWND>(S().next_handle);
        S().next_handle += 4;
        w->queue = q;
        w->cls = cls;
        w->proc = cls->wc.lpfnWndProc;
        // Visibility is held back, so the creation messages reach a hidden window. ShowWindow at
        // the end sets the bit and sends WM_SHOWWINDOW.
        w->style = style & ~WS_VISIBLE;
        w->ex_style = ex_style;
        w->message_only = message_only;
        w->instance = instance;
        w->text = text_of(window_name);
        // Extra bytes are rounded up to whole LONG_PTR slots: 12 bytes with 8-byte slots give (12
        // + 7) / 8 = 2. They start as zero.
        w->extra.assign((cls->wc.cbWndExtra + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
        w->rect = make_rect(x, y, std::max(cx, 0), std::max(cy, 0));
        if ((style & WS_CHILD) && parent) {
            w->parent = parent;
            // For a child the menu argument carries its control id, which GetDlgItem searches for.
            w->id = reinterpret_cast<LONG_PTR>(menu);
            find(parent)->children.push_back(w->hwnd);  // new children go below their siblings
        } else {
            // Without WS_CHILD the given parent becomes an owner, and its top-level window is
            // taken, so a child passed here is never the owner itself.
            w->owner = parent ? top_of(parent) : nullptr;
            if (!message_only) S().tops.insert(S().tops.begin(), w->hwnd);
        }
        ++cls->windows;
        // The window must be in the table before the first message, since handlers look it up by
        // handle.
        S().windows.emplace(reinterpret_cast<uintptr_t>(w->hwnd), w);
        if (w->top_level() && !message_only) frame_resize(*w);
    }
    if (w->top_level() && !w->message_only)
        win32_backend::current().top_created(w->hwnd, w->rect, w->text);

    // Holds the style as requested, with WS_VISIBLE, and the position and size after defaults were
    // filled in.
    CREATESTRUCTW cs{
        param,       instance,   menu,    parent, cy, cx, y, x, static_cast<LONG>(style),
        window_name, class_name, ex_style};
    // WM_CREATE is skipped when WM_NCCREATE returns zero. Either refusal takes the normal
    // destruction path, so the handler still gets WM_DESTROY and WM_NCDESTROY.
    if (!call_proc(w->hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        call_proc(w->hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        destroy_tree(w);
        return nullptr;
    }
    if (!IsWindow(w->hwnd)) return nullptr;  // destroyed during its creation
    RECT r;
    GetClientRect(w->hwnd, &r);
    // Sent even though nothing changed size, so a window that lays itself out in WM_SIZE does so
    // once before it is shown.
    SendMessageW(w->hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
    SendMessageW(w->hwnd, WM_MOVE, 0,
                 MAKELPARAM(static_cast<WORD>(w->rect.left), static_cast<WORD>(w->rect.top)));
    if (style & WS_VISIBLE) ShowWindow(w->hwnd, SW_SHOW);
    // The size, move and show handlers may have destroyed the window too.
    return IsWindow(w->hwnd) ? w->hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    window_ptr w;
    std::vector<window_ptr> owned;
    {
        lock_t lock(S().mutex);
        // A shared reference, because the record leaves the table before this function is finished
        // with it.
        w = find_shared(hwnd);
        if (!w) {
            set_last_error(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (!owned_by_caller(*w)) {
            set_last_error(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A repeated call during destruction succeeds and leaves the work to the one in progress.
        if (w->destroying) return TRUE;
        // Collected under the lock and destroyed after it, because destroying sends messages and
        // changes this table.
        for (auto& [h, o] : S().windows)
            if (o->owner == hwnd && !o->destroyed) owned.push_back(o);
    }
    // Hiding first sends WM_SHOWWINDOW, clears a focus held inside the window and tells the
    // backend, all while the window is still whole.
    if (w->visible()) ShowWindow(hwnd, SW_HIDE);
    // Owned windows go before their owner. Those of another thread are passed over, by the same
    // rule that guards the window itself.
    for (auto& o : owned)
        if (owned_by_caller(*o)) destroy_tree(o);
    destroy_tree(w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    lock_t lock(S().mutex);
    return find(hwnd) != nullptr;
}

// Calls the procedure directly on the current thread, with no lookup of the window. A replaced
// procedure, as returned by SetWindowLongPtrW, can be called on through it.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wparam, lparam);
}

// ---- attributes ---------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            // The parent for a child, otherwise the owner, just as GetParent answers.
            return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
        case GWLP_ID:
            return w->id;
        case GWL_STYLE:
            // The cast to LONG comes before the widening, so a style with its top bit set, such as
            // WS_POPUP, reads as a negative number.
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->ex_style);
        case GWLP_USERDATA:
            return w->user_data;
        default:
            // Other indexes are byte offsets into the extra slots and must be aligned: with 8-byte
            // slots, 8 reads slot 1, and 12 is refused.
            if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
                static_cast<std::size_t>(index) / sizeof(LONG_PTR) < w->extra.size())
                return w->extra[index / sizeof(LONG_PTR)];
            set_last_error(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w) return 0;
    // The previous value is returned, so zero can mean either a failure or an old value of zero.
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            // Takes effect for messages that arrive later; the returned pointer lets the new
            // procedure call the old one.
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_ID:
            old = w->id;
            w->id = value;
            return old;
        case GWL_STYLE:
            old = static_cast<LONG>(w->style);
            // Visibility changes go through ShowWindow.
            w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->ex_style);
            w->ex_style = static_cast<DWORD>(value);
            return old;
        case GWLP_USERDATA:
            old = w->user_data;
            w->user_data = value;
            return old;
        default:
            // The named indexes are negative, so those without a case above, such as
            // GWLP_HWNDPARENT, are refused here even though they can be read.
            if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
                static_cast<std::size_t>(index) / sizeof(LONG_PTR) < w->extra.size()) {
                old = w->extra[index / sizeof(LONG_PTR)];
                w->extra[index / sizeof(LONG_PTR)] = value;
                return old;
            }
            set_last_error(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

BOOL SetPropW(HWND hwnd, const char16_t* name, HANDLE value) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w || !name) return FALSE;
    // Setting an existing name replaces its value. Names are folded as class names are, so letter
    // case does not matter.
    w->props[fold(name)] = value;
    return TRUE;
}

HANDLE GetPropW(HWND hwnd, const char16_t* name) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w || !name) return nullptr;
    auto it = w->props.find(fold(name));
    // Null stands both for a missing property and for one stored as null.
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, const char16_t* name) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w || !name) return nullptr;
    auto it = w->props.find(fold(name));
    if (it == w->props.end()) return nullptr;
    // The value is handed back to the caller; erasing the entry frees nothing behind it.
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

BOOL SetWindowTextW(HWND hwnd, const char16_t* text) {
    // Goes through a message, so a window procedure can store or refuse the text in its own way.
    // DefWindowProcW holds the default handling.
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, char16_t* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // The size includes the terminator, which the WM_GETTEXT handling subtracts.
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- visibility and geometry ----------------------------------------------------

BOOL ShowWindow(HWND hwnd, int command) {
    bool was, show = command != SW_HIDE, top = false, activate = false, maximize = false;
    {
        lock_t lock(S().mutex);
        window* w = checked(hwnd);
        if (!w) return FALSE;
        // The window's own bit, not that of its ancestors; it is also what the function returns.
        was = w->visible();
        if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE)
            w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        else if (command == SW_MAXIMIZE)
            w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        else if (command == SW_RESTORE || command == SW_SHOWNORMAL)
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        top = w->top_level() && !w->message_only;
        // Activation goes with a change from hidden to shown; showing a visible window again does
        // not activate it.
        activate = top && show && !was &&
                   (command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE ||
                    command == SW_MAXIMIZE) &&
                   !(w->ex_style & WS_EX_NOACTIVATE);
        // A maximised top-level window with a caption takes the screen.
        maximize = command == SW_MAXIMIZE && top && (w->style & WS_CAPTION) == WS_CAPTION;
        // The minimise and maximise bits are already updated here. A window whose visibility stays
        // the same goes on only to take the screen.
        if (was == show && !maximize) return was ? TRUE : FALSE;
    }
    // The window is shown first and then takes its maximised size, so that
    // it lays itself out as a visible window.
    auto take_screen = [&] {
        if (maximize)
            SetWindowPos(hwnd, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                         GetSystemMetrics(SM_CYSCREEN), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    if (was == show) {
        take_screen();
        return was ? TRUE : FALSE;
    }
    // Sent before the style changes, so a handler still sees the old visibility. It may destroy
    // the window, hence the new lookup below.
    SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    {
        lock_t lock(S().mutex);
        window* w = find(hwnd);
        if (!w) return was ? TRUE : FALSE;
        if (show) {
            w->style |= WS_VISIBLE;
            // Everything the window holds comes into view with it, also the
            // children that a window with WS_CLIPCHILDREN does not paint.
            invalidate_locked(*w, nullptr, true, children_all);
        } else {
            w->style &= ~WS_VISIBLE;
            // The hidden window's place is repainted by the parent, in whose coordinates the
            // rectangle already is.
            if (w->parent)
                if (window* p = find(w->parent)) invalidate_locked(*p, &w->rect, true, true);
            // A hidden window must not keep the keyboard, and neither must anything inside it.
            if (S().focus && (S().focus == hwnd || is_descendant(hwnd, S().focus)))
                S().focus = nullptr;
        }
    }
    if (top) win32_backend::current().top_shown(hwnd, show);
    take_screen();
    // Comes last, because activate_window tells the display only about a window that is already
    // visible.
    if (activate) SetActiveWindow(hwnd);
    return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    lock_t lock(S().mutex);
    window* w = find(hwnd);
    // The window and each ancestor up to the top must be visible. A message-only window at the top
    // makes the answer FALSE.
    while (w) {
        if (!w->visible()) return FALSE;
        if (!w->parent) return w->message_only ? FALSE : TRUE;
        w = find(w->parent);
    }
    return FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool was_disabled;
    {
        lock_t lock(S().mutex);
        window* w = checked(hwnd);
        if (!w) return FALSE;
        was_disabled = (w->style & WS_DISABLED) != 0;
        // Nothing changes and no WM_ENABLE is sent when the state already fits: for an enabled
        // window and enable TRUE, both sides are false.
        if (was_disabled == !enable) return was_disabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
        if (!enable && S().focus == hwnd) S().focus = nullptr;
    }
    // A disabled window gives up the mouse as it does the focus. This follows the block because
    // both calls work without the lock held here.
    if (!enable && GetCapture() == hwnd) ReleaseCapture();
    SendMessageW(hwnd, WM_ENABLE, enable, 0);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    lock_t lock(S().mutex);
    window* w = find(hwnd);
    // Tests the window's own bit; a disabled parent does not show here.
    return w && !(w->style & WS_DISABLED);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // Without repaint, SWP_NOREDRAW skips the invalidation, but the size and move messages are
    // still sent.
    return reposition(hwnd, nullptr, make_rect(x, y, width, height),
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    return reposition(hwnd, after, make_rect(x, y, cx, cy), flags);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    // The desktop's rectangle starts at (0, 0) and spans the screen, so its client rectangle
    // serves as its window rectangle.
    if (hwnd == GetDesktopWindow()) return GetClientRect(hwnd, rect);
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w || !rect) return FALSE;
    *rect = screen_rect(*w);
    return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    // The rectangles are copied out first, since this call takes the region over and deletes it on
    // the failing path as well.
    std::vector<RECT> rects = gdi::region_rectangles(region);
    bool top = false;
    {
        lock_t lock(S().mutex);
        window* w = checked(hwnd);
        if (!w) {
            if (region) DeleteObject(region);
            return 0;
        }
        // Tells no region, which leaves the window its full rectangle, from an empty one, in which
        // WindowFromPoint finds no hit.
        w->has_region = region != nullptr;
        w->region = rects;
        top = w->top_level() && !w->message_only;
    }
    if (region) DeleteObject(region);
    if (top) win32_backend::current().top_region(hwnd, region ? &rects : nullptr);
    if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN out) {
    std::vector<RECT> rects;
    {
        lock_t lock(S().mutex);
        window* w = checked(hwnd);
        if (!w || !w->has_region || !out) return 0;
        rects = w->region;
    }
    // Whatever the caller's region held is emptied first, and then the stored rectangles are
    // joined into it one by one.
    SetRectRgn(out, 0, 0, 0, 0);
    for (const RECT& r : rects) {
        HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(out, out, part, RGN_OR);
        DeleteObject(part);
    }
    return rects.size() <= 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (hwnd == GetDesktopWindow() && rect) {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w || !p) return FALSE;
    // As the client area starts at the window's own corner, the screen rectangle gives the client
    // origin as well.
    RECT r = screen_rect(*w);
    p->x += r.left;
    p->y += r.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w || !p) return FALSE;
    RECT r = screen_rect(*w);
    p->x -= r.left;
    p->y -= r.top;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    lock_t lock(S().mutex);
    // A null window leaves its origin at (0, 0), which stands for screen coordinates.
    POINT a{0, 0}, b{0, 0};
    if (from) {
        window* w = checked(from);
        if (!w) return 0;
        RECT r = screen_rect(*w);
        a = {r.left, r.top};
    }
    if (to) {
        window* w = checked(to);
        if (!w) return 0;
        RECT r = screen_rect(*w);
        b = {r.left, r.top};
    }
    // From a window at (100, 50) to one at (30, 20) each point moves by (70, 30).
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The shift is packed with x in the low word and y in the high word, so zero can mean a
    // failure or no shift at all.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// ---- the tree -----------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w) return nullptr;
    // Falls back to the owner, unlike GetAncestor with GA_PARENT, which reports a true parent
    // only.
    return w->parent ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND parent) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    // Works on windows that already have a parent; a top-level window cannot be turned into a
    // child this way.
    if (!w || !w->parent || !parent || !find(parent) || parent == hwnd) return nullptr;
    // Walks up from the new parent. If A holds B, putting A into B meets A on the way up and is
    // refused, as the loop would otherwise make endless walks up the tree.
    for (HWND p = parent; p;) {  // no cycles
        if (p == hwnd) return nullptr;
        window* pw = find(p);
        p = pw ? pw->parent : nullptr;
    }
    HWND old = w->parent;
    if (window* o = find(old)) {
        std::erase(o->children, hwnd);
        // What the window covered in its old parent shows that parent again.
        if (w->visible()) invalidate_locked(*o, &w->rect, true, true);
    }
    // The rectangle is kept as it is and now counts from the new parent's corner.
    w->parent = parent;
    // Goes in above its new siblings, whereas a newly created child goes below them.
    find(parent)->children.insert(find(parent)->children.begin(), hwnd);
    // The window comes into its new parent with everything it holds, also
    // the children a window with WS_CLIPCHILDREN does not paint itself.
    invalidate_locked(*w, nullptr, true, children_all);
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w) return nullptr;
    if (flags == GA_PARENT) return w->parent;
    HWND root = top_of(hwnd);
    // Climbs from the root through its owners as long as they still exist, to the last one in the
    // chain.
    if (flags == GA_ROOTOWNER) {
        window* r = find(root);
        while (r && r->owner && find(r->owner)) r = find(r->owner);
        return r ? r->hwnd : root;
    }
    return root;
}

HWND GetWindow(HWND hwnd, UINT command) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    if (!w) return nullptr;
    // The front of the list is the topmost child.
    if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (command == GW_OWNER) return w->owner;
    const std::vector<HWND>* list = &S().tops;
    if (w->parent) {
        window* p = find(w->parent);
        if (!p) return nullptr;
        list = &p->children;
    }
    auto it = std::find(list->begin(), list->end(), hwnd);
    // A message-only window is not put into the top-level list at creation, so it has no siblings
    // to report.
    if (it == list->end()) return nullptr;
    switch (command) {
        case GW_HWNDFIRST:
            return list->front();
        case GW_HWNDLAST:
            return list->back();
        // Next means lower in the z-order, towards the back.
        case GW_HWNDNEXT:
            return it + 1 == list->end() ? nullptr : *(it + 1);
        case GW_HWNDPREV:
            return it == list->begin() ? nullptr : *(it - 1);
        default:
            return nullptr;
    }
}

HWND GetDlgItem(HWND parent, int id) {
    lock_t lock(S().mutex);
    window* p = checked(parent);
    if (!p) return nullptr;
    // Searches direct children alone, from front to back, so the topmost of several with the same
    // id is found.
    for (HWND c : p->children)
        if (window* cw = find(c); cw && cw->id == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    return w && w->parent ? static_cast<int>(w->id) : 0;
}

// Needs the state's lock. A window does not count as its own descendant, so ShowWindow compares
// the window itself separately.
bool win32_detail::is_descendant(HWND parent, HWND hwnd) {
    window* w = find(hwnd);
    while (w && w->parent) {
        if (w->parent == parent) return true;
        w = find(w->parent);
    }
    return false;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    lock_t lock(S().mutex);
    return is_descendant(parent, hwnd) ? TRUE : FALSE;
}

HWND GetDesktopWindow() {
    // A fixed number; GetClientRect and GetWindowRect recognise it and answer from the screen
    // size.
    return reinterpret_cast<HWND>(0x10000);
}

// Needs the state's lock. Finds the deepest visible child under a point, front to back, and
// returns `parent` itself when no child is hit.
HWND win32_detail::hit_child(HWND parent, POINT client) {
    window* p = find(parent);
    if (!p) return nullptr;
    for (HWND c : p->children) {
        window* cw = find(c);
        if (!cw || !cw->visible()) continue;
        if (client.x >= cw->rect.left && client.x < cw->rect.right && client.y >= cw->rect.top &&
            client.y < cw->rect.bottom) {
            // A disabled child gives the hit to its parent and ends the search, so siblings
            // beneath it are not tried.
            if (cw->style & WS_DISABLED) return parent;
            // Moves the point into the child's coordinates: (15, 12) in a child at (10, 10)
            // becomes (5, 2).
            POINT inner{client.x - cw->rect.left, client.y - cw->rect.top};
            return hit_child(c, inner);
        }
    }
    return parent;
}

HWND WindowFromPoint(POINT p) {
    lock_t lock(S().mutex);
    for (HWND t : S().tops) {
        window* w = find(t);
        if (!w || !w->visible() || w->message_only) continue;
        if (p.x >= w->rect.left && p.x < w->rect.right && p.y >= w->rect.top &&
            p.y < w->rect.bottom) {
            // The shape's rectangles count from the window's corner, so the screen point is
            // shifted before it is tested against them.
            POINT c{p.x - w->rect.left, p.y - w->rect.top};
            if (w->has_region && std::none_of(w->region.begin(), w->region.end(),
                                              [&](const RECT& r) { return PtInRect(&r, c); }))
                continue;  // outside the window's shape
            return hit_child(t, c);
        }
    }
    return nullptr;
}

// Looks one level down and, unlike hit_child, also returns hidden and disabled children. A point
// outside the parent gives null.
HWND ChildWindowFromPoint(HWND parent, POINT p) {
    lock_t lock(S().mutex);
    window* w = checked(parent);
    if (!w) return nullptr;
    if (p.x < 0 || p.y < 0 || p.x >= w->rect.right - w->rect.left ||
        p.y >= w->rect.bottom - w->rect.top)
        return nullptr;
    for (HWND c : w->children) {
        window* cw = find(c);
        if (cw && p.x >= cw->rect.left && p.x < cw->rect.right && p.y >= cw->rect.top &&
            p.y < cw->rect.bottom)
            return c;
    }
    return parent;
}

HWND FindWindowW(const char16_t* class_name, const char16_t* window_name) {
    lock_t lock(S().mutex);
    // A null class or title matches anything, but a class name that is not registered fails at
    // once. Titles must match exactly, including case.
    auto cls = class_name ? find_class(class_name) : nullptr;
    if (class_name && !cls) return nullptr;
    for (auto& [h, w] : S().windows) {
        if (w->destroyed || w->parent) continue;
        if (cls && w->cls != cls) continue;
        if (window_name && w->text != window_name) continue;
        return w->hwnd;
    }
    return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
    lock_t lock(S().mutex);
    window* w = checked(hwnd);
    // Matches GetCurrentProcessId for an existing window and is zero otherwise.
    if (process_id) *process_id = w ? 1 : 0;
    return w ? w->queue->thread_id : 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    std::vector<HWND> all;
    {
        lock_t lock(S().mutex);
        std::vector<HWND> stack;
        // Pushed in reverse so that the front child is popped first. With children A, which holds
        // A1, and B, the order is A, A1, B.
        if (window* p = checked(parent)) stack.assign(p->children.rbegin(), p->children.rend());
        while (!stack.empty()) {
            HWND h = stack.back();
            stack.pop_back();
            all.push_back(h);
            if (window* w = find(h))
                stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
        }
    }
    // The callback runs without the lock and may destroy windows, so each handle is tested again
    // before its turn.
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, param)) return FALSE;
    return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param) {
    std::vector<HWND> all;
    {
        lock_t lock(S().mutex);
        // Windows without a parent count here, owned ones included; their handles are collected
        // first because the callback may change the table.
        for (auto& [h, w] : S().windows)
            if (!w->destroyed && !w->parent && w->queue->thread_id == thread_id)
                all.push_back(w->hwnd);
    }
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, param)) return FALSE;
    return TRUE;
}

// ---- activation -----------------------------------------------------------------------

HWND win32_detail::activate_window(HWND hwnd, WORD how, bool tell_display) {
    bool shown;
    {
        lock_t lock(S().mutex);
        window* w = checked(hwnd);
        if (!w) return nullptr;
        // Activation belongs to top-level windows, so a child stands for the one that contains it.
        hwnd = top_of(hwnd);
        if (S().active == hwnd) return hwnd;
        window* t = find(hwnd);
        shown = t && t->visible() && !t->message_only;
    }
    // The display hears first, so that focus news it still sends from before
    // this change are known to be old.
    if (shown && tell_display) win32_backend::current().top_activated(hwnd);
    HWND old;
    {
        lock_t lock(S().mutex);
        // The lock was released for the backend call, so both the window and the active one are
        // checked again.
        if (!find(hwnd)) return nullptr;
        old = S().active;
        if (old == hwnd) return old;
        S().active = hwnd;
        std::erase(S().tops, hwnd);
        S().tops.insert(S().tops.begin(), hwnd);
    }
    // A window of another thread hears of the change through its queue: that
    // thread may itself be waiting for this one (a request it made), so
    // waiting for its answer could stop both for ever.
    const DWORD self = GetCurrentThreadId();
    auto tell = [self](HWND to, WPARAM state, HWND other) {
        if (GetWindowThreadProcessId(to, nullptr) == self)
            SendMessageW(to, WM_ACTIVATE, state, reinterpret_cast<LPARAM>(other));
        else
            SendNotifyMessageW(to, WM_ACTIVATE, state, reinterpret_cast<LPARAM>(other));
    };
    // The new state is already in place, so a handler that asks for the active window gets the new
    // one. The old window hears first.
    if (old && IsWindow(old)) tell(old, WA_INACTIVE, hwnd);
    tell(hwnd, how, old);
    return old;
}

HWND SetActiveWindow(HWND hwnd) {
    return activate_window(hwnd, WA_ACTIVE);
}

HWND GetActiveWindow() {
    lock_t lock(S().mutex);
    // A handle that no longer resolves is reported as no active window.
    return find(S().active) ? S().active : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
    // SetActiveWindow returns the previously active window, which is null when there was none. The
    // second test recognises success in that case.
    bool ok = SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == top_of(hwnd);
    // The window may be active here and still lie under other programs'
    // windows: the display brings it up in any case.
    if (ok && IsWindowVisible(hwnd)) {
        HWND top;
        {
            lock_t lock(S().mutex);
            top = top_of(hwnd);
        }
        win32_backend::current().top_to_front(top);
    }
    return ok;
}
HWND GetForegroundWindow() {
    return GetActiveWindow();
}
BOOL BringWindowToTop(HWND hwnd) {
    // Changes the z-order alone; reposition does not activate the window.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL IsIconic(HWND hwnd) {
    lock_t lock(S().mutex);
    window* w = find(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
    lock_t lock(S().mutex);
    window* w = find(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

// Input is shared by all threads here, so attaching changes nothing.
BOOL AttachThreadInput(DWORD, DWORD, BOOL) {
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN: {
            // These sizes stand if the backend leaves them untouched.
            int w = 1920, h = 1080;
            win32_backend::current().screen_size(&w, &h);
            return index == SM_CXSCREEN ? w : h;
        }
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 4;
        case SM_CXDRAG:
        case SM_CYDRAG:
            return 4;
        case SM_MOUSEWHEELPRESENT:
            return 1;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return 17;
        default:
            return 0;
    }
}

// ---- default handling -------------------------------------------------------------------

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            // A procedure may have changed the name in the structure before passing it on, and
            // that name is the one stored.
            if (cs && cs->lpszName) {
                lock_t lock(S().mutex);
                if (window* w = find(hwnd)) w->text = cs->lpszName;
            }
            // Must not be zero, or CreateWindowExW gives up and destroys the window.
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SETTEXT: {
            std::u16string t = text_of(reinterpret_cast<const char16_t*>(lparam));
            bool top;
            {
                lock_t lock(S().mutex);
                window* w = find(hwnd);
                if (!w) return FALSE;
                w->text = t;
                top = w->top_level() && !w->message_only;
            }
            if (top) win32_backend::current().top_title(hwnd, t);
            return TRUE;
        }
        case WM_GETTEXT: {
            lock_t lock(S().mutex);
            window* w = find(hwnd);
            auto* buf = reinterpret_cast<char16_t*>(lparam);
            if (!w || !buf || wparam == 0) return 0;
            // The count in wparam includes the terminator: 5 with the text \"Window\" copies
            // \"Wind\" and returns 4.
            std::size_t n = std::min<std::size_t>(wparam - 1, w->text.size());
            std::copy_n(w->text.begin(), n, buf);
            buf[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: {
            lock_t lock(S().mutex);
            window* w = find(hwnd);
            return w ? static_cast<LRESULT>(w->text.size()) : 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The pair runs even though nothing is drawn: beginning a paint is what clears the
            // invalid part, and without it WM_PAINT would keep coming.
            if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            uintptr_t brush;
            {
                lock_t lock(S().mutex);
                window* w = find(hwnd);
                if (!w) return 0;
                brush = w->cls->wc.hbrBackground;
            }
            // Zero says that the background was not erased, which leaves it to the painting code.
            if (!brush) return 0;
            // Small values are a system colour index plus one, so 6 means colour 5; the offset
            // keeps zero free for no brush.
            HBRUSH b = brush <= 31 ? GetSysColorBrush(static_cast<int>(brush) - 1)
                                   : reinterpret_cast<HBRUSH>(brush);
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wparam), &r, b);
            return 1;
        }
        case WM_SETCURSOR: {
            // The parent may choose first; then the class cursor in the client area.
            HWND parent = GetAncestor(hwnd, GA_PARENT);
            if (parent && SendMessageW(parent, WM_SETCURSOR, wparam, lparam)) return TRUE;
            if (static_cast<SHORT>(LOWORD(static_cast<DWORD>(lparam))) == HTCLIENT) {
                HCURSOR c;
                {
                    lock_t lock(S().mutex);
                    window* w = find(hwnd);
                    c = w ? w->cls->wc.hCursor : nullptr;
                }
                if (c) {
                    SetCursor(c);
                    return TRUE;
                }
            }
            return FALSE;
        }
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            HWND parent = GetAncestor(hwnd, GA_PARENT);
            // An unhandled wheel message climbs from parent to parent until a procedure does not
            // pass it on.
            return parent ? SendMessageW(parent, msg, wparam, lparam) : 0;
        }
        case WM_RBUTTONUP: {
            // A right click asks the window for its context menu, at the
            // click's screen point.
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // The button message carries client coordinates, while WM_CONTEXTMENU expects a screen
            // point.
            ClientToScreen(hwnd, &p);
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                         MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
            return 0;
        }
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_KEYDOWN:
            // The menu key, or Shift+F10: a context menu without a point.
            if ((msg == WM_KEYUP && wparam == VK_APPS) ||
                (msg != WM_KEYUP && wparam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000))) {
                SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), LPARAM(-1));
                return 0;
            }
            return 0;
        case WM_CONTEXTMENU: {
            // A child that shows no menu lets its parent show one.
            HWND parent = GetAncestor(hwnd, GA_PARENT);
            return parent ? SendMessageW(parent, msg, wparam, lparam) : 0;
        }
        case WM_WINDOWPOSCHANGED: {
            auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
            if (!pos) return 0;
            RECT r;
            GetClientRect(hwnd, &r);
            // WM_MOVE and WM_SIZE come from here, so a procedure that handles WM_WINDOWPOSCHANGED
            // without passing it on does not get them for that change.
            if (!(pos->flags & SWP_NOMOVE))
                SendMessageW(hwnd, WM_MOVE, 0,
                             MAKELPARAM(static_cast<WORD>(pos->x), static_cast<WORD>(pos->y)));
            if (!(pos->flags & SWP_NOSIZE))
                SendMessageW(hwnd, WM_SIZE,
                             IsIconic(hwnd)   ? SIZE_MINIMIZED
                             : IsZoomed(hwnd) ? SIZE_MAXIMIZED
                                              : SIZE_RESTORED,
                             MAKELPARAM(static_cast<WORD>(r.right), static_cast<WORD>(r.bottom)));
            return 0;
        }
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_MOUSEACTIVATE: {
            // A child lets its parent decide first.
            HWND parent = GetAncestor(hwnd, GA_PARENT);
            // Zero from the parent means it has not decided, and the default answer is used.
            if (parent)
                if (LRESULT r = SendMessageW(parent, WM_MOUSEACTIVATE, wparam, lparam)) return r;
            return MA_ACTIVATE;
        }
        case WM_ACTIVATE:
            // An activated window takes the keyboard focus, unless minimized.
            if (LOWORD(static_cast<DWORD>(wparam)) != WA_INACTIVE && !IsIconic(hwnd))
                SetFocus(hwnd);
            return 0;
        default:
            return 0;
    }
}
