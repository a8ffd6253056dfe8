#include "platform/win32/x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_clipboard.h"
#include "platform/win32/x11_keys.h"
#include "platform/win32/x11_pixels.h"
#include "util/utf8.h"

namespace {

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

std::mutex& startup_mutex() {
    static std::mutex m;
    return m;
}
std::string& startup_id() {
    static std::string id;
    return id;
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
        net_wm_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
        net_wm_icon_name_ = XInternAtom(dpy_, "_NET_WM_ICON_NAME", False);
        utf8_string_ = XInternAtom(dpy_, "UTF8_STRING", False);
        int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        xkb_ = XkbQueryExtension(dpy_, &opcode, &event, &error, &major, &minor);
        // A held key repeats as presses only, as on Windows.
        if (xkb_) XkbSetDetectableAutoRepeat(dpy_, True, nullptr);
        num_lock_mask_ = find_num_lock_mask();
        choose_visual();
        // The clipboard's own window (never shown) owns the CLIPBOARD
        // selection for the process and receives what others send.
        clip_window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
        targets_ = XInternAtom(dpy_, "TARGETS", False);
        text_plain_utf8_ = XInternAtom(dpy_, "text/plain;charset=utf-8", False);
        text_html_ = XInternAtom(dpy_, "text/html", False);
        incr_ = XInternAtom(dpy_, "INCR", False);
        clip_property_ = XInternAtom(dpy_, "NORV_CLIPBOARD", False);
        // A lost connection stops the backend instead of ending the process:
        // windows go on without a display.
        XSetIOErrorExitHandler(
            dpy_, [](Display*, void* self) { static_cast<x11_backend*>(self)->lost_ = true; },
            this);
        events_ = std::thread([this] { read_events(); });
        events_.detach();
    }

    const char* name() const override { return "x11"; }

    // ---- the clipboard ------------------------------------------------------------
    void clipboard_changed() override {
        if (lost_) return;
        win32_clipboard::content snap = win32_clipboard::snapshot();
        UINT html = RegisterClipboardFormatW(u"HTML Format");
        std::map<Atom, std::vector<uint8_t>> offered;
        for (const auto& [format, bytes] : snap.formats) {
            if (format == CF_UNICODETEXT) {
                std::string text = win32_x11::unicode_text_to_utf8(bytes);
                offered[utf8_string_] = std::vector<uint8_t>(text.begin(), text.end());
                offered[text_plain_utf8_] = offered[utf8_string_];
            } else if (format == html) {
                std::string text = win32_x11::html_format_to_html(bytes);
                offered[text_html_] = std::vector<uint8_t>(text.begin(), text.end());
            }
        }
        {
            std::lock_guard lock(clip_m_);
            offered_ = std::move(offered);
            owner_ = true;
        }
        XLockDisplay(dpy_);
        XSetSelectionOwner(dpy_, clipboard_, clip_window_, CurrentTime);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    bool clipboard_fetch(UINT format, std::vector<uint8_t>& out) override {
        std::vector<uint8_t> bytes;
        std::vector<Atom> atoms;
        if (format == CF_UNICODETEXT) {
            for (Atom target : {utf8_string_, text_plain_utf8_})
                if (request(target, bytes, atoms)) {
                    out = win32_x11::utf8_to_unicode_text(std::string(bytes.begin(), bytes.end()));
                    return true;
                }
            return false;
        }
        if (format == RegisterClipboardFormatW(u"HTML Format") &&
            request(text_html_, bytes, atoms)) {
            out = win32_x11::html_to_html_format(std::string(bytes.begin(), bytes.end()));
            return true;
        }
        return false;
    }

    bool clipboard_offers(UINT format) override {
        std::vector<uint8_t> bytes;
        std::vector<Atom> atoms;
        if (!request(targets_, bytes, atoms)) return false;
        auto has = [&](Atom a) { return std::find(atoms.begin(), atoms.end(), a) != atoms.end(); };
        if (format == CF_UNICODETEXT) return has(utf8_string_) || has(text_plain_utf8_);
        if (format == RegisterClipboardFormatW(u"HTML Format")) return has(text_html_);
        return false;
    }

    void top_created(HWND top, const RECT& r, const std::u16string& title) override {
        if (lost_) return;
        // Pop-up windows without a caption (menus, lists, tips) are placed by
        // the program, not the window manager.
        DWORD style = static_cast<DWORD>(GetWindowLongPtrW(top, GWL_STYLE));
        bool popup = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
        XLockDisplay(dpy_);
        int w = std::max<LONG>(1, r.right - r.left), h = std::max<LONG>(1, r.bottom - r.top);
        XSetWindowAttributes a{};
        a.background_pixel = white_pixel_;
        a.border_pixel = 0;
        a.colormap = colormap_;
        a.override_redirect = popup ? True : False;
        Window xw = XCreateWindow(
            dpy_, DefaultRootWindow(dpy_), r.left, r.top, w, h, 0, depth_, InputOutput, visual_,
            CWBackPixel | CWBorderPixel | CWColormap | CWOverrideRedirect, &a);
        XSelectInput(dpy_, xw,
                     ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                         ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                         FocusChangeMask);
        Atom protocols[] = {delete_atom_};
        XSetWMProtocols(dpy_, xw, protocols, 1);
        set_title(xw, title);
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
        DWORD style = static_cast<DWORD>(GetWindowLongPtrW(top, GWL_STYLE));
        // The window manager is told the least size the window takes
        // (WM_GETMINMAXINFO) and whether it is maximised.
        MINMAXINFO info{};
        if (shown && (style & WS_CAPTION) == WS_CAPTION)
            SendMessageW(top, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        XLockDisplay(dpy_);
        if (shown && (info.ptMinTrackSize.x > 0 || info.ptMinTrackSize.y > 0)) {
            XSizeHints* hints = XAllocSizeHints();
            if (hints) {
                hints->flags = PMinSize;
                hints->min_width = std::max<LONG>(1, info.ptMinTrackSize.x);
                hints->min_height = std::max<LONG>(1, info.ptMinTrackSize.y);
                XSetWMNormalHints(dpy_, xw, hints);
                XFree(hints);
            }
        }
        if (shown && (style & WS_MAXIMIZE)) {
            Atom state = XInternAtom(dpy_, "_NET_WM_STATE", False);
            Atom both[2] = {XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                            XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
            XChangeProperty(dpy_, xw, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(both), 2);
        }
        if (shown)
            XMapRaised(dpy_, xw);
        else
            XUnmapWindow(dpy_, xw);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void top_moved(HWND top, const RECT& r) override {
        // The place and the number of the request that moves the X window
        // there change together: the server's notices of moves made before
        // this one are stale from then on (they would move the window back
        // to an older place), and the event thread tells them apart by that
        // number.  The display lock comes first, as on the event thread.
        const bool live = !lost_;
        if (live) XLockDisplay(dpy_);
        Window xw = 0;
        {
            std::lock_guard lock(m_);
            auto it = tops_.find(top);
            if (it != tops_.end()) {
                RECT old = it->second.rect;
                it->second.rect = r;
                // Unchanged: the X window moved itself.
                if (live && std::memcmp(&old, &r, sizeof r) != 0) {
                    xw = it->second.xw;
                    it->second.move_serial = NextRequest(dpy_);
                }
            }
        }
        if (xw) {
            XMoveResizeWindow(dpy_, xw, r.left, r.top, std::max<LONG>(1, r.right - r.left),
                              std::max<LONG>(1, r.bottom - r.top));
            XFlush(dpy_);
        }
        if (live) XUnlockDisplay(dpy_);
    }

    void top_title(HWND top, const std::u16string& title) override {
        if (lost_) return;
        Window xw = x_window(top);
        if (!xw) return;
        XLockDisplay(dpy_);
        set_title(xw, title);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void top_region(HWND top, const std::vector<RECT>* region) override {
        if (lost_) return;
        Window xw = x_window(top);
        if (!xw) return;
        XLockDisplay(dpy_);
        int event_base = 0, error_base = 0;
        if (XShapeQueryExtension(dpy_, &event_base, &error_base)) {
            if (!region) {
                XShapeCombineMask(dpy_, xw, ShapeBounding, 0, 0, 0L, ShapeSet);
            } else {
                std::vector<XRectangle> rects;
                rects.reserve(region->size());
                for (const RECT& r : *region)
                    if (r.right > r.left && r.bottom > r.top)
                        rects.push_back(XRectangle{static_cast<short>(r.left),
                                                   static_cast<short>(r.top),
                                                   static_cast<unsigned short>(r.right - r.left),
                                                   static_cast<unsigned short>(r.bottom - r.top)});
                XShapeCombineRectangles(dpy_, xw, ShapeBounding, 0, 0, rects.data(),
                                        static_cast<int>(rects.size()), ShapeSet, YXBanded);
            }
        }
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void top_activated(HWND top) override {
        if (lost_) return;
        Window xw = x_window(top);
        if (!xw) return;
        XLockDisplay(dpy_);
        // Only a viewable window may take the focus; one still waiting for
        // the window manager gets it from the manager.
        XWindowAttributes attrs;
        if (XGetWindowAttributes(dpy_, xw, &attrs) && attrs.map_state == IsViewable) {
            // Focus news the server made before this request are old.
            focus_serial_ = NextRequest(dpy_);
            XSetInputFocus(dpy_, xw, RevertToParent, CurrentTime);
        }
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void top_to_front(HWND top) override {
        if (lost_) return;
        Window xw = x_window(top);
        if (!xw) return;
        std::string id;
        {
            std::lock_guard<std::mutex> lock(startup_mutex());
            id.swap(startup_id());
        }
        XLockDisplay(dpy_);
        Window root = DefaultRootWindow(dpy_);
        XRaiseWindow(dpy_, xw);
        // The launch's time ("..._TIME<server time>") lets the window
        // manager tell this request from focus stealing.
        Time stamp = CurrentTime;
        if (std::size_t at = id.rfind("_TIME"); at != std::string::npos) {
            char* end = nullptr;
            unsigned long long t = std::strtoull(id.c_str() + at + 5, &end, 10);
            if (end && *end == '\0' && end != id.c_str() + at + 5) stamp = static_cast<Time>(t);
        }
        if (!id.empty())
            XChangeProperty(dpy_, xw, XInternAtom(dpy_, "_NET_STARTUP_ID", False), utf8_string_,
                            8, PropModeReplace, reinterpret_cast<const unsigned char*>(id.data()),
                            static_cast<int>(id.size()));
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = xw;
        ev.xclient.message_type = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;  // from an application
        ev.xclient.data.l[1] = static_cast<long>(stamp);
        ev.xclient.data.l[2] = 0;
        XSendEvent(dpy_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        if (!id.empty()) {
            // The launch is answered: its feedback (a busy pointer, a task
            // button) ends.  The message goes in chunks of 20 bytes, with
            // its terminating NUL.
            std::string message = "remove: ID=\"";
            for (char c : id) {
                if (c == '"' || c == '\\') message += '\\';
                message += c;
            }
            message += '"';
            message.push_back('\0');
            Atom begin = XInternAtom(dpy_, "_NET_STARTUP_INFO_BEGIN", False);
            Atom more = XInternAtom(dpy_, "_NET_STARTUP_INFO", False);
            for (std::size_t at = 0; at < message.size(); at += 20) {
                XEvent chunk{};
                chunk.xclient.type = ClientMessage;
                chunk.xclient.window = xw;
                chunk.xclient.message_type = at == 0 ? begin : more;
                chunk.xclient.format = 8;
                std::size_t n = std::min<std::size_t>(20, message.size() - at);
                std::memcpy(chunk.xclient.data.b, message.data() + at, n);
                XSendEvent(dpy_, root, False, PropertyChangeMask, &chunk);
            }
        }
        XWindowAttributes attrs;
        if (XGetWindowAttributes(dpy_, xw, &attrs) && attrs.map_state == IsViewable) {
            focus_serial_ = NextRequest(dpy_);
            XSetInputFocus(dpy_, xw, RevertToParent, CurrentTime);
        }
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    bool screen_size(int* width, int* height) override {
        if (lost_) return false;
        XLockDisplay(dpy_);
        *width = DisplayWidth(dpy_, DefaultScreen(dpy_));
        *height = DisplayHeight(dpy_, DefaultScreen(dpy_));
        XUnlockDisplay(dpy_);
        return true;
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
        // Counted before the frame is read: a copy of the frame taken for
        // an uncovered area before this count may miss what this paint drew.
        ++presents_;
        frame_buffer_view f = window_frame_buffer(top);
        if (!f.pixels) return;
        int x0 = std::max<LONG>(0, dirty.left), y0 = std::max<LONG>(0, dirty.top);
        int x1 = std::min<LONG>(f.width, dirty.right), y1 = std::min<LONG>(f.height, dirty.bottom);
        if (x1 <= x0 || y1 <= y0) return;
        XLockDisplay(dpy_);
        put_pixels(xw, gc, f, x0, y0, x1, y1);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    // Shows a part of a top-level window again from a copy of its frame
    // buffer (an area another window uncovered).
    void show_from_frame(HWND top, const RECT& area) {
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
        std::vector<uint32_t> copy;
        RECT got{};
        // The window's thread may paint and show a part between the copy and
        // its showing here: the older copy would then cover what that paint
        // showed, for good.  A copy overtaken by a paint shown meanwhile is
        // taken again (a window that shows paints without pause gets its
        // area from the last copy: its next paints show themselves).
        for (int attempt = 0;; ++attempt) {
            const uint64_t before = presents_.load();
            if (!copy_frame_pixels(top, area, &copy, &got)) return;
            const int w = got.right - got.left, h = got.bottom - got.top;
            frame_buffer_view f{copy.data(), w, h, w};
            XLockDisplay(dpy_);
            if (presents_.load() != before && attempt < 16) {
                XUnlockDisplay(dpy_);
                continue;
            }
            put_pixels(xw, gc, f, 0, 0, w, h, got.left, got.top);
            XFlush(dpy_);
            XUnlockDisplay(dpy_);
            return;
        }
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
        // The request number of the last move of ours; notices the server
        // sent before it are answers to earlier moves.
        unsigned long move_serial = 0;
    };

    struct pending {
        HWND top;
        XEvent ev;
        std::u16string text;
        UINT vk = 0;
    };

    // The modifier bit that NumLock sets (under the display lock).
    unsigned find_num_lock_mask() {
        unsigned mask = 0;
        KeyCode num_lock = XKeysymToKeycode(dpy_, XK_Num_Lock);
        XModifierKeymap* map = XGetModifierMapping(dpy_);
        if (!map) return 0;
        for (int m = 0; m < 8 && num_lock; ++m)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[m * map->max_keypermod + k] == num_lock) mask |= 1u << m;
        XFreeModifiermap(map);
        return mask;
    }

    // The visual windows are made with: the default one when it is true
    // colour, else a true-colour visual of the screen, else the default one
    // with a colour cube allocated in its colour map.
    void choose_visual() {
        int screen = DefaultScreen(dpy_);
        visual_ = DefaultVisual(dpy_, screen);
        depth_ = DefaultDepth(dpy_, screen);
        colormap_ = DefaultColormap(dpy_, screen);
        white_pixel_ = WhitePixel(dpy_, screen);
        if (visual_->c_class != TrueColor) {
            XVisualInfo info;
            for (int depth : {depth_, 24, 32, 16, 15}) {
                if (XMatchVisualInfo(dpy_, screen, depth, TrueColor, &info)) {
                    visual_ = info.visual;
                    depth_ = info.depth;
                    colormap_ = XCreateColormap(dpy_, DefaultRootWindow(dpy_), visual_, AllocNone);
                    break;
                }
            }
        }
        true_colour_ = visual_->c_class == TrueColor || visual_->c_class == DirectColor;
        if (true_colour_) {
            masks_ = win32_x11::channel_masks{visual_->red_mask, visual_->green_mask,
                                              visual_->blue_mask};
            white_pixel_ = win32_x11::true_colour_pixel(0xFFFFFF, masks_);
            return;
        }
        // A colour-mapped display: 216 colours, each the nearest one the map
        // could give.
        for (int i = 0; i < 216; ++i) {
            XColor c{};
            c.red = static_cast<unsigned short>((i / 36) * 51 * 257);
            c.green = static_cast<unsigned short>((i / 6 % 6) * 51 * 257);
            c.blue = static_cast<unsigned short>((i % 6) * 51 * 257);
            c.flags = DoRed | DoGreen | DoBlue;
            bool light = (i / 36) + (i / 6 % 6) + (i % 6) >= 8;
            cube_[i] = XAllocColor(dpy_, colormap_, &c) ? c.pixel
                       : light                          ? WhitePixel(dpy_, screen)
                                                        : BlackPixel(dpy_, screen);
        }
    }

    // Titles as UTF-8 for window managers of today (_NET_WM_NAME) and in the
    // old text encoding for the rest (under the display lock).
    void set_title(Window xw, const std::u16string& title) {
        std::string t = unicore::to_utf8(title);
        Xutf8SetWMProperties(dpy_, xw, t.c_str(), t.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
        for (Atom property : {net_wm_name_, net_wm_icon_name_})
            XChangeProperty(dpy_, xw, property, utf8_string_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(t.data()),
                            static_cast<int>(t.size()));
    }

    // Shows the rectangle (x0, y0)-(x1, y1) of a frame buffer (under the
    // display lock).  The frame's rows are 32-bit 0x00RRGGBB in this host's
    // byte order: sent as they are to a 24-bit true-colour visual of that
    // layout, converted pixel by pixel for any other.
    void put_pixels(Window xw, GC gc, const frame_buffer_view& f, int x0, int y0, int x1, int y1,
                    int dx = 0, int dy = 0) {
        static const int one = 1;
        const int host_order = *reinterpret_cast<const char*>(&one) ? LSBFirst : MSBFirst;
        bool direct = true_colour_ && (depth_ == 24 || depth_ == 32) && masks_.red == 0xFF0000 &&
                      masks_.green == 0xFF00 && masks_.blue == 0xFF;
        if (direct) {
            XImage* img = XCreateImage(dpy_, visual_, depth_, ZPixmap, 0,
                                       reinterpret_cast<char*>(const_cast<uint32_t*>(f.pixels)),
                                       f.width, f.height, 32, f.stride * 4);
            bool sent = img && img->bits_per_pixel == 32;
            if (sent) {
                img->byte_order = host_order;  // Xlib swaps for a server of the other order
                XPutImage(dpy_, xw, gc, img, x0, y0, x0 + dx, y0 + dy, x1 - x0, y1 - y0);
            }
            if (img) {
                img->data = nullptr;  // the frame buffer is not X's to free
                XDestroyImage(img);
            }
            if (sent) return;
        }
        int w = x1 - x0, h = y1 - y0;
        XImage* img = XCreateImage(dpy_, visual_, depth_, ZPixmap, 0, nullptr, w, h, 32, 0);
        if (!img) return;
        img->data =
            static_cast<char*>(std::malloc(static_cast<std::size_t>(img->bytes_per_line) * h));
        if (!img->data) {
            XDestroyImage(img);
            return;
        }
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = f.pixels + static_cast<std::size_t>(y0 + y) * f.stride + x0;
            for (int x = 0; x < w; ++x) {
                uint32_t rgb = row[x] & 0xFFFFFF;
                unsigned long p = true_colour_ ? win32_x11::true_colour_pixel(rgb, masks_)
                                               : cube_[win32_x11::colour_cube_index(rgb)];
                XPutPixel(img, x, y, p);
            }
        }
        XPutImage(dpy_, xw, gc, img, 0, 0, x0 + dx, y0 + dy, w, h);
        XDestroyImage(img);  // frees the pixels too
    }

    // The virtual key of a key event: from the key's symbols in the first
    // layout group, whatever group is active (under the display lock).
    UINT virtual_key(const XKeyEvent& e) {
        std::vector<std::array<unsigned long, 2>> groups;
        if (xkb_) {
            for (int g = 0; g < XkbNumKbdGroups; ++g) {
                std::array<unsigned long, 2> levels{XkbKeycodeToKeysym(dpy_, e.keycode, g, 0),
                                                    XkbKeycodeToKeysym(dpy_, e.keycode, g, 1)};
                if (!levels[0] && !levels[1]) break;
                groups.push_back(levels);
            }
        } else {
            int per = 0;
            KeySym* syms = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(e.keycode), 1, &per);
            if (syms) {
                for (int i = 0; i + 1 < per && i < 4; i += 2)
                    groups.push_back({syms[i], syms[i + 1]});
                if (per == 1) groups.push_back({syms[0], NoSymbol});
                XFree(syms);
            }
        }
        return win32_x11::virtual_key_of_key(groups, (e.state & num_lock_mask_) != 0);
    }

    // Asks the owner of CLIPBOARD for a target and waits (a bounded time)
    // for the answer: the bytes of a format-8 answer, or the atoms of a
    // format-32 one.  False without an owner, for a refusal, a transfer in
    // pieces (INCR) or one larger than the clipboard's blocks, and when the
    // owner does not answer in time.
    bool request(Atom target, std::vector<uint8_t>& bytes, std::vector<Atom>& atoms) {
        if (lost_) return false;
        std::lock_guard one_at_a_time(request_m_);
        {
            std::lock_guard lock(clip_m_);
            fetch_ = fetch_state{};
            fetch_.waiting = true;
            fetch_.target = target;
        }
        XLockDisplay(dpy_);
        Window owner = XGetSelectionOwner(dpy_, clipboard_);
        bool asked = owner != None && owner != clip_window_;
        if (asked) {
            XConvertSelection(dpy_, clipboard_, target, clip_property_, clip_window_, CurrentTime);
            XFlush(dpy_);
        }
        XUnlockDisplay(dpy_);
        std::unique_lock lock(clip_m_);
        bool done = asked && clip_cv_.wait_for(lock, std::chrono::milliseconds(kClipboardWaitMs),
                                               [&] { return fetch_.done; });
        fetch_.waiting = false;
        if (!done || !fetch_.ok) return false;
        bytes = std::move(fetch_.bytes);
        atoms = std::move(fetch_.atoms);
        return true;
    }

    // The largest property a request may carry.
    size_t max_property_bytes() {
        long units = XExtendedMaxRequestSize(dpy_);
        if (units <= 0) units = XMaxRequestSize(dpy_);
        return units > 100 ? static_cast<size_t>(units - 100) * 4 : 0;
    }

    // Selection events, on the event thread with the display locked.
    void clipboard_event(const XEvent& ev) {
        if (ev.type == SelectionRequest) {
            const XSelectionRequestEvent& r = ev.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = r.display;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            reply.property = None;
            // Clients of the old convention name no property: use the target.
            Atom property = r.property != None ? r.property : r.target;
            if (r.selection == clipboard_) {
                std::lock_guard lock(clip_m_);
                if (owner_ && r.target == targets_) {
                    std::vector<long> list{static_cast<long>(targets_)};
                    for (const auto& [atom, data] : offered_)
                        list.push_back(static_cast<long>(atom));
                    XChangeProperty(dpy_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list.data()),
                                    static_cast<int>(list.size()));
                    reply.property = property;
                } else if (owner_) {
                    auto it = offered_.find(r.target);
                    // Data too large for one request is refused rather than
                    // sent in pieces.
                    if (it != offered_.end() && it->second.size() <= max_property_bytes()) {
                        XChangeProperty(dpy_, r.requestor, property, r.target, 8, PropModeReplace,
                                        it->second.data(), static_cast<int>(it->second.size()));
                        reply.property = property;
                    }
                }
            }
            XSendEvent(dpy_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(dpy_);
        } else if (ev.type == SelectionClear) {
            if (ev.xselectionclear.selection != clipboard_) return;
            {
                std::lock_guard lock(clip_m_);
                owner_ = false;
                offered_.clear();
            }
            win32_clipboard::lost_to_other_program();
        } else if (ev.type == SelectionNotify) {
            std::lock_guard lock(clip_m_);
            if (!fetch_.waiting || ev.xselection.target != fetch_.target) return;
            fetch_.ok = false;
            if (ev.xselection.property != None) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                long longest = static_cast<long>(kMaxGlobalBlock / 4);
                if (XGetWindowProperty(dpy_, clip_window_, ev.xselection.property, 0, longest, True,
                                       AnyPropertyType, &type, &format, &count, &after,
                                       &data) == Success &&
                    type != incr_ && after == 0 && data) {
                    if (format == 8) {
                        fetch_.bytes.assign(data, data + count);
                        fetch_.ok = true;
                    } else if (format == 32) {
                        // Format-32 items are longs in the client's memory.
                        const long* items = reinterpret_cast<const long*>(data);
                        for (unsigned long i = 0; i < count; ++i)
                            fetch_.atoms.push_back(static_cast<Atom>(items[i]));
                        fetch_.ok = true;
                    }
                }
                if (data) XFree(data);
            }
            fetch_.done = true;
            clip_cv_.notify_all();
        }
    }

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
                    if (ev.xmapping.request == MappingModifier)
                        num_lock_mask_ = find_num_lock_mask();
                    continue;
                }
                if (ev.type == SelectionRequest || ev.type == SelectionClear ||
                    (ev.type == SelectionNotify && ev.xany.window == clip_window_)) {
                    clipboard_event(ev);
                    continue;
                }
                HWND top = nullptr;
                XIC ic = nullptr;
                {
                    std::lock_guard lock(m_);
                    auto it = by_x_.find(ev.xany.window);
                    if (it != by_x_.end()) {
                        top = it->second;
                        ic = tops_[top].ic;
                    } else if (ev.type != KeyPress && ev.type != KeyRelease) {
                        continue;
                    }
                    // A key sent to a window of ours that has just gone (a
                    // drop-down list opened anew while the user types) is
                    // still the user's: it goes to the window that has the
                    // keyboard now, as every key does, instead of being lost.
                }
                pending item{top, ev, {}, 0};
                if (ev.type == KeyPress) {
                    // The text from the active group and level; the key from
                    // the first group.  A release names the key its press did.
                    char buf[64];
                    KeySym sym = NoSymbol;
                    Status st = 0;
                    int n = ic ? Xutf8LookupString(ic, &ev.xkey, buf, sizeof buf - 1, &sym, &st)
                               : XLookupString(&ev.xkey, buf, sizeof buf - 1, &sym, nullptr);
                    if (n < 0) n = 0;
                    if (ic && st != XLookupChars && st != XLookupBoth) n = 0;
                    item.text = unicore::from_utf8(std::string(buf, static_cast<std::size_t>(n)));
                    item.vk = virtual_key(ev.xkey);
                    pressed_[ev.xkey.keycode] = item.vk;
                } else if (ev.type == KeyRelease) {
                    auto it = pressed_.find(ev.xkey.keycode);
                    if (it != pressed_.end()) {
                        item.vk = it->second;
                        pressed_.erase(it);
                    } else {
                        item.vk = virtual_key(ev.xkey);
                    }
                } else if (ev.type == FocusIn || ev.type == FocusOut) {
                    if (ic && ev.type == FocusIn) XSetICFocus(ic);
                    if (ic && ev.type == FocusOut) XUnsetICFocus(ic);
                    // A focus change already overtaken by a later one is
                    // not passed on: windows follow where the keyboard is.
                    Window now = 0;
                    int revert = 0;
                    XGetInputFocus(dpy_, &now, &revert);
                    if ((now == ev.xfocus.window) != (ev.type == FocusIn)) continue;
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
                // The frame buffer holds what the window and all its
                // children painted: the uncovered part is shown from it,
                // whatever thread owns the window and whether it is busy.
                RECT r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                       ev.xexpose.y + ev.xexpose.height};
                show_from_frame(item.top, r);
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
                // Keys come to the X window that has the keyboard: its window
                // is the active one.  A key the server sent before it took
                // our last focus request (typed while a drop-down had the
                // keyboard for a moment) is typed ahead: like every queued
                // key it goes to the window that has the keyboard now, and
                // does not take the activation back to where it was sent.
                if (item.top && GetActiveWindow() != item.top &&
                    ev.xkey.serial >= focus_serial_)
                    win32_input::window_focus(item.top, true);
                win32_input::key(item.vk, true, item.text);
                break;
            case KeyRelease:
                win32_input::key(item.vk, false);
                break;
            case FocusIn:
            case FocusOut:
                // The window manager (or a click) moved the keyboard: the
                // window is activated or deactivated.  Moves inside the
                // window, of the pointer, or for a grab (a menu of ours
                // taking the keyboard) change nothing.
                if (ev.xfocus.detail == NotifyInferior || ev.xfocus.detail == NotifyPointer ||
                    ev.xfocus.detail == NotifyPointerRoot || ev.xfocus.detail == NotifyDetailNone ||
                    ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab ||
                    ev.xfocus.serial < focus_serial_)
                    break;
                win32_input::window_focus(item.top, ev.type == FocusIn);
                break;
            case ConfigureNotify: {
                RECT r{ev.xconfigure.x, ev.xconfigure.y, ev.xconfigure.x + ev.xconfigure.width,
                       ev.xconfigure.y + ev.xconfigure.height};
                {
                    std::lock_guard lock(m_);
                    auto it = tops_.find(item.top);
                    if (it == tops_.end()) break;
                    // An answer to a move of ours that a later one of ours
                    // has overtaken: that later move's notice follows.
                    if (ev.xconfigure.serial < it->second.move_serial) break;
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
    Atom delete_atom_, net_wm_name_, net_wm_icon_name_, utf8_string_;
    bool xkb_ = false;
    unsigned num_lock_mask_ = 0;
    std::atomic<unsigned long> focus_serial_{0};  // of our last focus request
    std::atomic<uint64_t> presents_{0};  // paints shown so far, of every window
    std::map<unsigned, UINT> pressed_;  // key code -> virtual key of its press (event thread)
    Visual* visual_ = nullptr;
    int depth_ = 24;
    Colormap colormap_ = 0;
    unsigned long white_pixel_ = 0;
    bool true_colour_ = true;
    win32_x11::channel_masks masks_;
    std::array<unsigned long, 216> cube_{};
    std::mutex m_;
    std::map<HWND, entry> tops_;
    std::map<Window, HWND> by_x_;
    std::thread events_;

    // The clipboard: what the process offers while it owns CLIPBOARD, and
    // the one request for another program's data that may be waiting.
    static constexpr int kClipboardWaitMs = 2000;
    struct fetch_state {
        bool waiting = false, done = false, ok = false;
        Atom target = None;
        std::vector<uint8_t> bytes;
        std::vector<Atom> atoms;
    };
    Window clip_window_ = 0;
    Atom clipboard_ = None, targets_ = None, text_plain_utf8_ = None, text_html_ = None,
         incr_ = None, clip_property_ = None;
    std::mutex clip_m_;  // taken after the display lock, never before it
    std::condition_variable clip_cv_;
    std::mutex request_m_;
    std::map<Atom, std::vector<uint8_t>> offered_;
    bool owner_ = false;
    fetch_state fetch_;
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
        if (error) *error = "no X server answers on " + std::string(display_name.empty() ? (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") : display_name);
        return false;
    }
    auto b = std::make_unique<x11_backend>(d);
    the_backend = b.get();
    win32_clock::use_virtual(false);
    win32_backend::install(std::move(b));
    return true;
}

void set_startup_id(const std::string& id) {
    std::lock_guard<std::mutex> lock(startup_mutex());
    startup_id() = id;
}

bool display_answers(const std::string& display_name, std::string* error) {
    const char* name = display_name.empty() ? std::getenv("DISPLAY") : display_name.c_str();
    if (!name || !*name) {
        if (error) *error = "DISPLAY is not set";
        return false;
    }
    Display* d = XOpenDisplay(name);
    if (!d) {
        if (error) *error = std::string("no X server answers on ") + name;
        return false;
    }
    XCloseDisplay(d);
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
