// The clipboard under a private X server: what the process copies another
// X client can paste (UTF8_STRING, text/html, the list of TARGETS), and what
// another client copies the process pastes, with the process's clipboard
// given up when the other client takes the selection.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "platform/win32/clipboard.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/xvfb.h"

namespace {

norv_test::private_xvfb xvfb;
// Stops the server once, after all tests of the program have run, because the tests share it.
struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
// Registered while globals are initialised, before the tests run. The test library takes ownership
// of the object, so it is not deleted here.
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

// The first successful call starts the server and connects the process's backend to it; later
// calls return at once. After a failure the flag stays false, so the next test tries again, and
// the callers skip themselves.
bool start_server() {
    static bool installed = false;
    if (installed) return true;
    if (!xvfb.start(640, 480)) return false;
    if (!win32_x11::install(xvfb.display())) return false;
    xvfb.leave_to_clients();
    installed = true;
    return true;
}

// Another program on the same server, with a window of its own.
struct other_client {
    // A connection of its own makes this a separate client to the server, although it lives in the
    // same process.
    Display* d = nullptr;
    Window w = 0;
    Atom clipboard, targets, utf8, html, property;
    other_client() {
        d = XOpenDisplay(xvfb.display().c_str());
        // The window is never mapped. It is there because selections are owned and requested by
        // windows, and their events and properties are addressed to one.
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom(d, "CLIPBOARD", False);
        targets = XInternAtom(d, "TARGETS", False);
        utf8 = XInternAtom(d, "UTF8_STRING", False);
        html = XInternAtom(d, "text/html", False);
        property = XInternAtom(d, "OTHER_PASTE", False);
    }
    ~other_client() { XCloseDisplay(d); }

    // Pastes a target: the property's bytes (or atoms, as text "a b c");
    // false on refusal or when no answer comes in time.
    bool paste(Atom target, std::string* out, std::vector<Atom>* atoms = nullptr) {
        // Asks the selection's owner to write the converted data into a property of w. The answer
        // comes later as a SelectionNotify event, so the request is flushed and then polled for.
        XConvertSelection(d, clipboard, target, property, w, CurrentTime);
        XFlush(d);
        auto until = std::chrono::steady_clock::now() + norv_test::kGenerousWait;
        while (std::chrono::steady_clock::now() < until) {
            XEvent ev;
            // This check does not block, which lets the loop watch its deadline; the short sleep
            // keeps it from spinning.
            if (!XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            // An owner refuses a target by answering with no property.
            if (ev.xselection.property == None) return false;
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            // The length is counted in 32-bit units, so up to 4 MiB are read. True deletes the
            // property once it has been read to the end, leaving nothing behind for the next
            // paste.
            XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &n, &after, &data);
            if (format == 8 && out) out->assign(reinterpret_cast<char*>(data), n);
            // Xlib hands out 32-bit items as an array of long, even where long has 64 bits, hence
            // the cast below.
            if (format == 32 && atoms)
                for (unsigned long i = 0; i < n; ++i)
                    atoms->push_back(reinterpret_cast<long*>(data)[i]);
            if (data) XFree(data);
            return true;
        }
        return false;
    }

    // Takes the selection and serves it from a thread of its own until stopped.
    std::map<Atom, std::string> offered;
    // Set by the test's thread while the serving thread reads it.
    std::atomic<bool> stop{false};
    std::thread server;
    // The thread reads the offered map without a lock, so the map has to be filled before this
    // call. From here on the connection is used by that thread, and the test leaves it alone until
    // stop_serving has returned.
    void own() {
        XSetSelectionOwner(d, clipboard, w, CurrentTime);
        XFlush(d);
        server = std::thread([this] {
            while (!stop) {
                XEvent ev;
                if (!XCheckTypedWindowEvent(d, w, SelectionRequest, &ev)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                XSelectionRequestEvent& r = ev.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = r.requestor;
                reply.selection = r.selection;
                reply.target = r.target;
                reply.time = r.time;
                // The answer starts out as a refusal. It becomes a success only after the data is
                // in the requestor's property, because the requestor reads the property as soon as
                // the event arrives.
                reply.property = None;
                if (r.target == targets) {
                    // The list names TARGETS itself and then each offered format. The items are
                    // long because Xlib expects that type for format 32.
                    std::vector<long> list{static_cast<long>(targets)};
                    for (auto& [a, text] : offered) list.push_back(static_cast<long>(a));
                    XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(list.data()),
                                    static_cast<int>(list.size()));
                    reply.property = r.property;
                } else if (auto it = offered.find(r.target); it != offered.end()) {
                    XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(it->second.data()),
                                    static_cast<int>(it->second.size()));
                    reply.property = r.property;
                }
                XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XFlush(d);
            }
        });
    }
    void stop_serving() {
        // The thread sees the flag on its next round, within a few milliseconds when idle. After
        // the join nothing else uses the connection, and closing it is then in order.
        stop = true;
        if (server.joinable()) server.join();
    }
};

// The size must include the terminator, which the callers add. Emptying first removes the formats
// of an earlier copy. After SetClipboardData the memory belongs to the clipboard, so it is not
// freed here.
void copy(UINT format, const void* bytes, size_t size) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(mem), bytes, size);
    GlobalUnlock(mem);
    SetClipboardData(format, mem);
    CloseClipboard();
}

// The pasting client blocks this thread and dispatches no window messages, so the process has to
// answer selection requests without the test's help.
TEST(ClipboardX11, WhatTheProcessCopiesAnotherProgramPastes) {
    if (!start_server()) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    std::u16string text = u"Привет, мир";
    // Eleven characters and the terminator at two bytes each make 24 bytes; the pasted text must
    // come without the terminator.
    copy(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * 2);
    other_client other;
    std::string got;
    ASSERT_TRUE(other.paste(other.utf8, &got));
    EXPECT_EQ(got, "Привет, мир");
    std::vector<Atom> atoms;
    ASSERT_TRUE(other.paste(other.targets, nullptr, &atoms));
    EXPECT_NE(std::find(atoms.begin(), atoms.end(), other.utf8), atoms.end());
    // Only text has been copied so far, so HTML must not be listed.
    EXPECT_EQ(std::find(atoms.begin(), atoms.end(), other.html), atoms.end());
    // HTML goes as text/html, without the block's header.
    UINT html = RegisterClipboardFormatW(u"HTML Format");
    const std::string fragment = "<p>Абзац</p>";
    char header[64];
    // The first pass only measures the header. Its numbers are padded to ten digits, so the
    // length, 55 bytes, stays the same when the second pass fills in the real offsets: 55 for the
    // start and 55 + 17 = 72 for the end.
    int header_len = std::snprintf(header, sizeof header,
                                   "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\n", 0, 0);
    std::snprintf(header, sizeof header, "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\n",
                  header_len, header_len + static_cast<int>(fragment.size()));
    std::string block = header + fragment;
    copy(html, block.c_str(), block.size() + 1);
    ASSERT_TRUE(other.paste(other.html, &got));
    EXPECT_EQ(got, fragment);
    // Only what is on the clipboard now is offered.
    EXPECT_FALSE(other.paste(other.utf8, &got));
}

TEST(ClipboardX11, WhatAnotherProgramCopiesTheProcessPastes) {
    if (!start_server()) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    std::u16string mine = u"своё";
    // The process copies first so that it has content of its own to give up when the other client
    // takes the selection.
    copy(CF_UNICODETEXT, mine.c_str(), (mine.size() + 1) * 2);
    other_client other;
    other.offered[other.utf8] = "Вставка из другой программы";
    other.offered[other.html] = "<b>жирно</b>";
    other.own();
    // The process gives up its own content once the other program owns the
    // selection; reads then go to the other program.
    bool moved =
        norv_test::pump_until([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); },
                              [] { return GetClipboardOwner() == nullptr; });
    ASSERT_TRUE(moved);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL mem = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(mem, nullptr);
    // The string is built up to the first zero unit, so the pasted data has to come terminated.
    // The handle stays the clipboard's: it is unlocked but not freed.
    std::u16string got(static_cast<const char16_t*>(GlobalLock(mem)));
    GlobalUnlock(mem);
    EXPECT_EQ(got, u"Вставка из другой программы");
    HGLOBAL html = GetClipboardData(RegisterClipboardFormatW(u"HTML Format"));
    ASSERT_NE(html, nullptr);
    std::string block(static_cast<const char*>(GlobalLock(html)));
    GlobalUnlock(html);
    // The other program offered bare HTML; the process sees it wrapped in a block with a header
    // and fragment marks, so the test looks for the marked part inside it.
    EXPECT_NE(block.find("<!--StartFragment--><b>жирно</b><!--EndFragment-->"), std::string::npos);
    // A format the other program does not offer is none.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    CloseClipboard();
    // Ends the serving thread before the client, whose connection it uses, is destroyed.
    other.stop_serving();
}

}  // namespace
