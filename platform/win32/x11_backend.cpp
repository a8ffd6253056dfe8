#include "platform/win32/x11_backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "util/utf8.h"

namespace {

// Virtual-key codes of X key symbols.
UINT vk_of(KeySym s) {
    if (s >= XK_a && s <= XK_z) return static_cast<UINT>('A' + (s - XK_a));
    if (s >= XK_A && s <= XK_Z) return static_cast<UINT>('A' + (s - XK_A));
    if (s >= XK_0 && s <= XK_9) return static_cast<UINT>('0' + (s - XK_0));
    if (s >= XK_F1 && s <= XK_F12) return static_cast<UINT>(VK_F1 + (s - XK_F1));
    if (s >= XK_KP_0 && s <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (s - XK_KP_0));
    switch (s) {
        case XK_BackSpace:
            return VK_BACK;
        case XK_Tab:
            return VK_TAB;
        case XK_Return:
        case XK_KP_Enter:
            return VK_RETURN;
        case XK_Escape:
            return VK_ESCAPE;
        case XK_space:
            return VK_SPACE;
        case XK_Prior:
            return VK_PRIOR;
        case XK_Next:
            return VK_NEXT;
        case XK_End:
            return VK_END;
        case XK_Home:
            return VK_HOME;
        case XK_Left:
            return VK_LEFT;
        case XK_Up:
            return VK_UP;
        case XK_Right:
            return VK_RIGHT;
        case XK_Down:
            return VK_DOWN;
        case XK_Insert:
            return VK_INSERT;
        case XK_Delete:
            return VK_DELETE;
        case XK_Shift_L:
            return VK_LSHIFT;
        case XK_Shift_R:
            return VK_RSHIFT;
        case XK_Control_L:
            return VK_LCONTROL;
        case XK_Control_R:
            return VK_RCONTROL;
        case XK_Alt_L:
            return VK_LMENU;
        case XK_Alt_R:
            return VK_RMENU;
        case XK_Caps_Lock:
            return VK_CAPITAL;
        case XK_minus:
            return VK_OEM_MINUS;
        case XK_equal:
            return VK_OEM_PLUS;
        case XK_comma:
            return VK_OEM_COMMA;
        case XK_period:
            return VK_OEM_PERIOD;
        default:
            break;
    }
    // Letters of other layouts (Cyrillic and the rest) come as text.
    return VK_PACKET;
}

unsigned int x_cursor_shape(UINT id) {
    switch (id) {
        case IDC_IBEAM:
            return XC_xterm;
        case IDC_WAIT:
            return XC_watch;
        case IDC_CROSS:
            return XC_crosshair;
        case IDC_SIZEWE:
            return XC_sb_h_double_arrow;
        case IDC_SIZENS:
            return XC_sb_v_double_arrow;
        case IDC_SIZEALL:
            return XC_fleur;
        case IDC_HAND:
            return XC_hand2;
        case IDC_NO:
            return XC_X_cursor;
        default:
            return XC_left_ptr;
    }
}

class x11_backend final : public window_backend {
public:
    explicit x11_backend(Display* d) : dpy_(d) {
        im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
        if (!im_) {
            XSetLocaleModifiers("@im=none");
            im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
        }
        delete_atom_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        // A lost connection stops the backend instead of ending the process:
        // windows go on without a display.
        XSetIOErrorExitHandler(
            dpy_, [](Display*, void* self) { static_cast<x11_backend*>(self)->lost_ = true; },
            this);
        events_ = std::thread([this] { read_events(); });
        events_.detach();
    }

    const char* name() const override { return "x11"; }

    void top_created(HWND top, const RECT& r, const std::u16string& title) override {
        if (lost_) return;
        XLockDisplay(dpy_);
        int w = std::max<LONG>(1, r.right - r.left), h = std::max<LONG>(1, r.bottom - r.top);
        Window xw = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), r.left, r.top, w, h, 0, 0,
                                        WhitePixel(dpy_, DefaultScreen(dpy_)));
        XSelectInput(dpy_, xw,
                     ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                         ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                         FocusChangeMask);
        Atom protocols[] = {delete_atom_};
        XSetWMProtocols(dpy_, xw, protocols, 1);
        std::string t = unicore::to_utf8(title);
        Xutf8SetWMProperties(dpy_, xw, t.c_str(), t.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
        XIC ic = nullptr;
        if (im_)
            ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                           xw, XNFocusWindow, xw, nullptr);
        GC gc = XCreateGC(dpy_, xw, 0, nullptr);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
        std::lock_guard lock(m_);
        tops_[top] = entry{xw, ic, gc, r};
        by_x_[xw] = top;
    }

    void top_destroyed(HWND top) override {
        entry e;
        {
            // The event thread takes the display lock before this one: never
            // hold both in the other order.
            std::lock_guard lock(m_);
            auto it = tops_.find(top);
            if (it == tops_.end()) return;
            e = it->second;
            by_x_.erase(it->second.xw);
            tops_.erase(it);
        }
        if (lost_) return;
        XLockDisplay(dpy_);
        if (e.ic) XDestroyIC(e.ic);
        XFreeGC(dpy_, e.gc);
        XDestroyWindow(dpy_, e.xw);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void top_shown(HWND top, bool shown) override {
        if (lost_) return;
        Window xw = x_window(top);
        if (!xw) return;
        XLockDisplay(dpy_);
        if (shown)
            XMapRaised(dpy_, xw);
        else
            XUnmapWindow(dpy_, xw);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void top_moved(HWND top, const RECT& r) override {
        Window xw;
        {
            std::lock_guard lock(m_);
            auto it = tops_.find(top);
            if (it == tops_.end()) return;
            RECT old = it->second.rect;
            it->second.rect = r;
            if (std::memcmp(&old, &r, sizeof r) == 0) return;  // the X window moved itself
            xw = it->second.xw;
        }
        if (lost_) return;
        XLockDisplay(dpy_);
        XMoveResizeWindow(dpy_, xw, r.left, r.top, std::max<LONG>(1, r.right - r.left),
                          std::max<LONG>(1, r.bottom - r.top));
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void top_title(HWND top, const std::u16string& title) override {
        if (lost_) return;
        Window xw = x_window(top);
        if (!xw) return;
        std::string t = unicore::to_utf8(title);
        XLockDisplay(dpy_);
        Xutf8SetWMProperties(dpy_, xw, t.c_str(), t.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void present(HWND top, const RECT& dirty) override {
        if (lost_) return;
        Window xw;
        GC gc;
        {
            std::lock_guard lock(m_);
            auto it = tops_.find(top);
            if (it == tops_.end()) return;
            xw = it->second.xw;
            gc = it->second.gc;
        }
        frame_buffer_view f = window_frame_buffer(top);
        if (!f.pixels) return;
        int x0 = std::max<LONG>(0, dirty.left), y0 = std::max<LONG>(0, dirty.top);
        int x1 = std::min<LONG>(f.width, dirty.right), y1 = std::min<LONG>(f.height, dirty.bottom);
        if (x1 <= x0 || y1 <= y0) return;
        XLockDisplay(dpy_);
        Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
        int depth = DefaultDepth(dpy_, DefaultScreen(dpy_));
        // The frame's rows are 32-bit 0x00RRGGBB, the layout of a 24-bit TrueColor visual.
        XImage* img = XCreateImage(dpy_, visual, depth, ZPixmap, 0,
                                   reinterpret_cast<char*>(const_cast<uint32_t*>(f.pixels)),
                                   f.width, f.height, 32, f.stride * 4);
        if (img) {
            XPutImage(dpy_, xw, gc, img, x0, y0, x0, y0, x1 - x0, y1 - y0);
            img->data = nullptr;  // the frame buffer is not X's to free
            XDestroyImage(img);
        }
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void cursor_changed(HCURSOR cursor) override {
        if (lost_) return;
        UINT id = cursor_standard_id(cursor);
        std::vector<Window> all;
        {
            std::lock_guard lock(m_);
            for (auto& [h, e] : tops_) all.push_back(e.xw);
        }
        int w = 0, h = 0, hx = 0, hy = 0;
        std::vector<uint32_t> px;
        bool made = !id && cursor_pixels(cursor, &w, &h, &hx, &hy, &px);
        XLockDisplay(dpy_);
        Cursor c = made ? pixmap_cursor(w, h, hx, hy, px) : 0;
        if (!c) c = XCreateFontCursor(dpy_, x_cursor_shape(id ? id : IDC_ARROW));
        for (Window w : all) XDefineCursor(dpy_, w, c);
        XFreeCursor(dpy_, c);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    Display* dpy() const { return dpy_; }

    // A two-colour X cursor of BGRA pixels: opaque dark pixels black, other
    // opaque pixels white, transparent ones left out (under the display lock).
    Cursor pixmap_cursor(int w, int h, int hx, int hy, const std::vector<uint32_t>& px) {
        int row = (w + 7) / 8;
        std::vector<char> shape(static_cast<std::size_t>(row) * h), mask(shape.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = px[static_cast<std::size_t>(y) * w + x];
                if ((p >> 24) < 128) continue;
                int lum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                char bit = static_cast<char>(1 << (x % 8));
                mask[y * row + x / 8] |= bit;
                if (lum < 384) shape[y * row + x / 8] |= bit;
            }
        Window root = DefaultRootWindow(dpy_);
        Pixmap sp = XCreateBitmapFromData(dpy_, root, shape.data(), w, h);
        Pixmap mp = XCreateBitmapFromData(dpy_, root, mask.data(), w, h);
        XColor black{}, white{};
        white.red = white.green = white.blue = 0xFFFF;
        Cursor c = XCreatePixmapCursor(dpy_, sp, mp, &black, &white,
                                       static_cast<unsigned>(std::clamp(hx, 0, w - 1)),
                                       static_cast<unsigned>(std::clamp(hy, 0, h - 1)));
        XFreePixmap(dpy_, sp);
        XFreePixmap(dpy_, mp);
        return c;
    }

    Window x_window(HWND top) {
        std::lock_guard lock(m_);
        auto it = tops_.find(top);
        return it == tops_.end() ? 0 : it->second.xw;
    }

private:
    struct entry {
        Window xw;
        XIC ic;
        GC gc;
        RECT rect;
    };

    struct pending {
        HWND top;
        XEvent ev;
        std::u16string text;
        KeySym sym;
    };

    void read_events() {
        int fd = ConnectionNumber(dpy_);
        while (!lost_) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 50);
            std::vector<pending> batch;
            XLockDisplay(dpy_);
            while (!lost_ && XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (XFilterEvent(&ev, None)) continue;
                if (ev.type == MappingNotify) {
                    // A layout switch or a new key map: key lookups must see it.
                    XRefreshKeyboardMapping(&ev.xmapping);
                    continue;
                }
                HWND top = nullptr;
                XIC ic = nullptr;
                {
                    std::lock_guard lock(m_);
                    auto it = by_x_.find(ev.xany.window);
                    if (it == by_x_.end()) continue;
                    top = it->second;
                    ic = tops_[top].ic;
                }
                pending item{top, ev, {}, NoSymbol};
                if (ev.type == KeyPress) {
                    char buf[64];
                    KeySym sym = NoSymbol;
                    Status st = 0;
                    int n = ic ? Xutf8LookupString(ic, &ev.xkey, buf, sizeof buf - 1, &sym, &st)
                               : XLookupString(&ev.xkey, buf, sizeof buf - 1, &sym, nullptr);
                    if (n < 0) n = 0;
                    if (ic && st != XLookupChars && st != XLookupBoth) n = 0;
                    item.text = unicore::from_utf8(std::string(buf, static_cast<std::size_t>(n)));
                    item.sym = sym;
                } else if (ev.type == KeyRelease) {
                    item.sym = XLookupKeysym(&ev.xkey, 0);
                } else if (ev.type == FocusIn && ic) {
                    XSetICFocus(ic);
                } else if (ev.type == FocusOut && ic) {
                    XUnsetICFocus(ic);
                }
                batch.push_back(std::move(item));
            }
            XUnlockDisplay(dpy_);
            // The window system is called without the display lock, so that
            // a window's thread may present while this thread delivers.
            for (auto& item : batch) deliver(item);
        }
    }

    void deliver(const pending& item) {
        const XEvent& ev = item.ev;
        using win32_input::button;
        switch (ev.type) {
            case Expose: {
                RECT r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                       ev.xexpose.y + ev.xexpose.height};
                InvalidateRect(item.top, &r, FALSE);
                break;
            }
            case MotionNotify:
                win32_input::mouse_move(item.top, ev.xmotion.x, ev.xmotion.y);
                break;
            case ButtonPress:
            case ButtonRelease: {
                bool down = ev.type == ButtonPress;
                int x = ev.xbutton.x, y = ev.xbutton.y;
                switch (ev.xbutton.button) {
                    case Button1:
                        win32_input::mouse_button(item.top, button::left, down, x, y);
                        break;
                    case Button2:
                        win32_input::mouse_button(item.top, button::middle, down, x, y);
                        break;
                    case Button3:
                        win32_input::mouse_button(item.top, button::right, down, x, y);
                        break;
                    case Button4:
                        if (down) win32_input::mouse_wheel(item.top, 120, x, y);
                        break;
                    case Button5:
                        if (down) win32_input::mouse_wheel(item.top, -120, x, y);
                        break;
                    default:
                        break;
                }
                break;
            }
            case KeyPress:
                if (GetFocus() == nullptr) SetFocus(item.top);
                win32_input::key(vk_of(item.sym), true, item.text);
                break;
            case KeyRelease:
                win32_input::key(vk_of(item.sym), false);
                break;
            case ConfigureNotify: {
                RECT r{ev.xconfigure.x, ev.xconfigure.y, ev.xconfigure.x + ev.xconfigure.width,
                       ev.xconfigure.y + ev.xconfigure.height};
                {
                    std::lock_guard lock(m_);
                    auto it = tops_.find(item.top);
                    if (it == tops_.end()) break;
                    if (std::memcmp(&it->second.rect, &r, sizeof r) == 0) break;
                    it->second.rect = r;
                }
                SetWindowPos(item.top, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                break;
            }
            case ClientMessage:
                if (static_cast<Atom>(ev.xclient.data.l[0]) == delete_atom_)
                    PostMessageW(item.top, WM_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }

    Display* dpy_;
    std::atomic<bool> lost_{false};
    XIM im_ = nullptr;
    Atom delete_atom_;
    std::mutex m_;
    std::map<HWND, entry> tops_;
    std::map<Window, HWND> by_x_;
    std::thread events_;
};

std::atomic<x11_backend*> the_backend{nullptr};

}  // namespace

namespace win32_x11 {

bool install(const std::string& display_name, std::string* error) {
    static std::once_flag threads;
    std::call_once(threads, [] { XInitThreads(); });
    // XIM needs a locale whose texts the input method can hand over.
    if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale()) std::setlocale(LC_CTYPE, "C.UTF-8");
    XSetLocaleModifiers("");
    // A failed request (a window the server has already dropped, say) must
    // not end the process, as Xlib's default handler does: it is ignored.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* d = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (!d) {
        if (error) *error = "cannot open the X display";
        return false;
    }
    auto b = std::make_unique<x11_backend>(d);
    the_backend = b.get();
    win32_clock::use_virtual(false);
    win32_backend::install(std::move(b));
    return true;
}

void* display() {
    x11_backend* b = the_backend.load();
    return b ? b->dpy() : nullptr;
}

unsigned long x_window_of(HWND top) {
    x11_backend* b = the_backend.load();
    return b ? b->x_window(top) : 0;
}

}  // namespace win32_x11
