/*
 * Makes and serves a hidden window whose handle is kept in an atomic, so that other threads can
 * look it up while its messages run on the thread that made it. GetMarkerWindow creates the window
 * when no live handle is stored. The procedure destroys it on request or registers the root object
 * and answers with the cookie, 0 meaning failure.
 */
#include "shell/app/marker_window.h"

#include <atomic>

#include "api/norv.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "shell/app/norv_module.h"
#include "shell/app/norv_root.h"

namespace NorvShell {
namespace {

std::atomic<HWND> marker{nullptr};

LRESULT marker_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_CLOSE:
            return 0;  // the marker cannot be closed this way
        case kMarkerDestroyMessage:
            // Windows lets only the thread that made a window destroy it, which is why this is
            // asked for by message.
            DestroyWindow(hwnd);
            return 0;
        case kMarkerRegisterRootMessage: {
            if (GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) return 0;
            try {
                NorvCore::INorvPtr root = GetNorvRoot();
                _com_ptr_t<IGlobalInterfaceTable> git;
                if (!root || FAILED(NorvModule::Instance().GetGITPtr(&git))) return 0;
                uint32_t cookie = 0;
                if (FAILED(git->RegisterInterfaceInGlobal(root, NorvCore::INorv::iid, &cookie)))
                    return 0;
                return cookie;
            } catch (...) {
                return 0;
            }
        }
        case WM_NCDESTROY: {
            HWND expected = hwnd;
            // Clears the handle only while it still names this window, so the handle of a newer
            // one is kept.
            marker.compare_exchange_strong(expected, nullptr);
            return DefWindowProcW(hwnd, msg, wparam, lparam);
        }
        default:
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

}  // namespace

HWND ExistingMarkerWindow() {
    HWND h = marker.load();
    return h && IsWindow(h) ? h : nullptr;
}

HWND GetMarkerWindow() {
    if (HWND h = ExistingMarkerWindow()) return h;
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = marker_proc;
        wc.lpszClassName = u"Norv_MarkerWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered) return nullptr;
    HWND h = CreateWindowExW(0, u"Norv_MarkerWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
    if (h) marker = h;
    return h;
}

}  // namespace NorvShell
