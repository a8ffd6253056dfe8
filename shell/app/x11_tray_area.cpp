/*
 * Shows notification icons on an X tray by docking one small window per icon id, and passes clicks
 * on them to the owner's message queue. Adding, changing and removing run on the caller's thread
 * and open the connection on demand; a second thread, started by open_display, waits for X events,
 * paints the windows and posts the clicks. Both sides share the connection and icons_. Painting
 * happens only in answer to Expose events: a changed picture is stored, then the window is cleared
 * to raise one.
 */
#include "shell/app/x11_tray_area.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win32/message_queue.h"
#include "platform/win32/window_constants.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

constexpr long kSystemTrayRequestDock = 0;
constexpr long kXEmbedMapped = 1;

class x11_tray_area final : public tray_area {
public:
    explicit x11_tray_area(std::string display) : display_name_(std::move(display)) {}

    ~x11_tray_area() override {
        // The thread must be gone before the windows and the connection it uses. One byte makes
        // wake_[0] readable, poll returns and read_events ends, after which no lock is needed
        // here.
        if (events_.joinable()) {
            char c = 's';
            ssize_t ignored = write(wake_[1], &c, 1);
            (void)ignored;
            events_.join();
        }
        if (dpy_) {
            for (auto& [id, icon] : icons_) XDestroyWindow(dpy_, icon.window);
            XCloseDisplay(dpy_);
        }
        if (wake_[0] >= 0) close(wake_[0]);
        if (wake_[1] >= 0) close(wake_[1]);
    }

    // The display lock is always taken before mutex_ (the event thread holds
    // it while it handles an event).
    bool add(const notify_icon_record& r) override {
        Display* dpy = display();
        if (!dpy) return false;
        XLockDisplay(dpy);
        std::lock_guard lock(mutex_);
        // The owner is asked for on every call, so a tray that starts later is found by the next
        // add; with no owner nothing is created or stored.
        Window tray = XGetSelectionOwner(dpy_, tray_selection_);
        bool ok = tray != None;
        if (ok) {
            icon i;
            i.owner = r.owner;
            i.id = r.id;
            i.callback = r.callback_message;
            i.picture = r.icon;
            int w = r.icon ? r.icon->width : 16, h = r.icon ? r.icon->height : 16;
            i.window = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, w, h, 0, 0,
                                           BlackPixel(dpy_, DefaultScreen(dpy_)));
            XSelectInput(dpy_, i.window, ExposureMask | ButtonPressMask | StructureNotifyMask);
            // Two values, the XEmbed version 0 and the mapped flag. Xlib takes format 32 data as
            // an array of long, even where long has 64 bits, so a narrower element type would be
            // misread there.
            long info[2] = {0, kXEmbedMapped};
            XChangeProperty(dpy_, i.window, xembed_info_, xembed_info_, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(info), 2);
            set_tip(i.window, r.tip);
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = tray;
            e.xclient.message_type = tray_opcode_;
            e.xclient.format = 32;
            e.xclient.data.l[0] = CurrentTime;
            e.xclient.data.l[1] = kSystemTrayRequestDock;
            e.xclient.data.l[2] = static_cast<long>(i.window);
            XSendEvent(dpy_, tray, False, NoEventMask, &e);
            XFlush(dpy_);
            icons_[r.id] = i;
        }
        XUnlockDisplay(dpy);
        return ok;
    }

    // Replaces the picture and the tip only; owner and callback stay as add stored them. Zero
    // width and height clear the whole window, and True asks for the Expose event on which the
    // event thread redraws.
    bool modify(const notify_icon_record& r) override {
        return with_icon(r.id, [&](std::map<std::uint32_t, icon>::iterator it) {
            it->second.picture = r.icon;
            set_tip(it->second.window, r.tip);
            XClearArea(dpy_, it->second.window, 0, 0, 0, 0, True);
        });
    }

    bool remove(const notify_icon_record& r) override {
        return with_icon(r.id, [&](std::map<std::uint32_t, icon>::iterator it) {
            XDestroyWindow(dpy_, it->second.window);
            icons_.erase(it);
        });
    }

private:
    struct icon {
        Window window = 0;
        HWND owner = nullptr;
        std::uint32_t id = 0;
        UINT callback = 0;
        // Not owned: draw reads it at each later Expose, so it must live until modify replaces it
        // or the icon is removed.
        const tray_icon* picture = nullptr;
    };

    // Runs fn on the icon of id under both locks; false when there is none.
    template <class Fn>
    bool with_icon(std::uint32_t id, Fn&& fn) {
        Display* dpy = display();
        if (!dpy) return false;
        XLockDisplay(dpy);
        bool found;
        {
            std::lock_guard lock(mutex_);
            auto it = icons_.find(id);
            found = it != icons_.end();
            if (found) {
                fn(it);
                XFlush(dpy_);
            }
        }
        XUnlockDisplay(dpy);
        return found;
    }

    // The connection, opened on first use; null when there is no display.
    Display* display() {
        std::lock_guard lock(open_mutex_);
        if (!dpy_ && !tried_) open_display();
        return dpy_;
    }

    // Under open_mutex_.
    bool open_display() {
        if (dpy_) return true;
        if (tried_) return false;
        // Set before the attempt, so one failure is final: later calls get null at once instead of
        // trying the display again.
        tried_ = true;
        dpy_ = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
        if (!dpy_) return false;
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            XCloseDisplay(dpy_);
            dpy_ = nullptr;
            return false;
        }
        std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy_));
        tray_selection_ = XInternAtom(dpy_, selection.c_str(), False);
        tray_opcode_ = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_OPCODE", False);
        xembed_info_ = XInternAtom(dpy_, "_XEMBED_INFO", False);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
        net_wm_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
        // Started last: the thread reads dpy_ and wake_ without open_mutex_, so both must be final
        // by now.
        events_ = std::thread([this] { read_events(); });
        return true;
    }

    // The tip, as the icon window's name (trays show it).
    void set_tip(Window w, const std::u16string& tip) {
        std::string text = unicore::to_utf8(tip);
        XChangeProperty(dpy_, w, net_wm_name_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    }

    void draw(const icon& i) {
        if (!i.picture || i.picture->pixels.empty()) return;
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy_, i.window, &a)) return;
        // The picture centred on the tray's background, its alpha against it.
        int x0 = std::max(0, (a.width - i.picture->width) / 2);
        int y0 = std::max(0, (a.height - i.picture->height) / 2);
        GC gc = XCreateGC(dpy_, i.window, 0, nullptr);
        for (int y = 0; y < i.picture->height; ++y)
            for (int x = 0; x < i.picture->width; ++x) {
                std::uint32_t p =
                    i.picture->pixels[static_cast<std::size_t>(y) * i.picture->width + x];
                // Alpha is a cut-off, not a blend: 0x7FFFFFFF is skipped and leaves the
                // background, 0x80FF0000 is drawn as plain 0xFF0000.
                if ((p >> 24) < 0x80) continue;
                XSetForeground(dpy_, gc, p & 0xFFFFFF);
                XDrawPoint(dpy_, i.window, gc, x0 + x, y0 + y);
            }
        XFreeGC(dpy_, gc);
    }

    void read_events() {
        int fd = ConnectionNumber(dpy_);
        for (;;) {
            XLockDisplay(dpy_);
            // Xlib may already have read events into its own queue, where poll on the socket can't
            // see them, so the queue is emptied before each wait.
            while (XPending(dpy_)) {
                XEvent e;
                XNextEvent(dpy_, &e);
                handle(e);
            }
            XFlush(dpy_);
            XUnlockDisplay(dpy_);
            // The wait runs without the display lock, so other threads can use the connection
            // meanwhile. An interrupted poll leaves both revents at 0 and the loop starts over;
            // any event on the pipe ends the thread.
            pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR) return;
            if (p[1].revents) return;
            if (p[0].revents & (POLLHUP | POLLERR)) return;
        }
    }

    // Under the display lock.
    void handle(const XEvent& e) {
        std::lock_guard lock(mutex_);
        for (auto& [id, i] : icons_) {
            if (i.window != e.xany.window) continue;
            if (e.type == Expose && e.xexpose.count == 0) draw(i);
            if (e.type == ButtonPress) {
                UINT what = e.xbutton.button == Button3 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
                // Posted rather than sent, so the event thread doesn't wait for the owner while it
                // holds both locks. The icon id travels as wparam, the mouse message as lparam.
                PostMessageW(i.owner, i.callback, i.id, what);
            }
        }
    }

    std::string display_name_;
    std::mutex open_mutex_;
    std::mutex mutex_;  // guards icons_
    Display* dpy_ = nullptr;
    bool tried_ = false;
    int wake_[2] = {-1, -1};
    std::thread events_;
    Atom tray_selection_ = 0, tray_opcode_ = 0, xembed_info_ = 0, utf8_ = 0, net_wm_name_ = 0;
    std::map<std::uint32_t, icon> icons_;
};

}  // namespace

std::shared_ptr<tray_area> make_x11_tray_area(const std::string& display) {
    return std::make_shared<x11_tray_area>(display);
}

}  // namespace NorvShell
