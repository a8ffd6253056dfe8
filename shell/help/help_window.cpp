/*
 * Runs a top-level window whose client area is filled by an HTML host window. Open creates it and
 * loads the first topic; later topics come through Navigate, also from a message posted after a
 * link click. Links, pictures and new references are resolved against the topic shown, which
 * changes only once a page has been read. The window owns its object: the pointer lies in
 * GWLP_USERDATA from WM_NCCREATE until WM_NCDESTROY, where the object is deleted.
 */
#include "shell/help/help_window.h"

#include "shell/help/help_topic.h"

#include <map>

#include "map/style/raster.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "shell/help/chm_file.h"
#include "shell/dialogs/dialog_window.h"
#include "shell/dialogs/html_host_window.h"
#include "ui/html/external_link.h"
#include "util/ansi.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

constexpr char16_t kClassName[] = u"Norv_HelpWindow";
// A function run on the window's thread (lParam: the function).
constexpr UINT kCallMessage = WM_USER + 202;
// A topic followed from a link, shown after the link's event.
constexpr UINT kNavigateMessage = WM_USER + 201;
// The pictures of a topic, from the help file only.
class ChmImageMap : public IImageMap {
public:
    ChmImageMap(std::shared_ptr<ChmFile> file, std::string topic)
        : file_(std::move(file)), topic_(std::move(topic)) {}
    std::shared_ptr<VLImage> Find(const std::u16string& name) const override {
        auto it = cache_.find(name);
        // A null entry is a hit too: a picture that is missing or does not decode is tried once
        // per loaded page, not at each lookup.
        if (it != cache_.end()) return it->second;
        std::shared_ptr<VLImage> image;
        std::string object = ChmObjectName(unicore::to_utf8(name), topic_);
        if (!object.empty()) {
            if (auto bytes = file_->Read(object)) {
                try {
                    image = VLRaster(reinterpret_cast<const uint8_t*>(bytes->data()),
                                     static_cast<long>(bytes->size()))
                                .GetImage();
                } catch (const std::exception&) {
                    // A picture that does not decode is left out.
                }
            }
        }
        cache_.emplace(name, image);
        return image;
    }

private:
    std::shared_ptr<ChmFile> file_;
    std::string topic_;
    mutable std::map<std::u16string, std::shared_ptr<VLImage>> cache_;
};

}  // namespace

class HelpWindow::Links : public IElementHTMLiteEventHandler {
public:
    explicit Links(HelpWindow& owner) : owner_(owner) {}
    void OnLink(const std::u16string& url) override {
        std::string href = unicore::to_utf8(url);
        std::string object = ChmObjectName(href, owner_.topic_);
        if (!object.empty()) {
            // Shown after this event: the document that reported the link
            // is replaced.
            owner_.pending_ = href;
            PostMessageW(owner_.hwnd_, kNavigateMessage, 0, 0);
            return;
        }
        NorvUtil::OpenExternalLink(url);
    }
    void OnInvalidate(const RECT& rect) override {
        if (owner_.host_ && owner_.host_->GetHwnd()) {
            POINT o = owner_.host_->ViewOrigin();
            // The engine's rectangle is moved by the view's origin into the host's client area.
            // With an origin of (0, -120), a rectangle from 300 to 340 is redrawn from 180 to 220.
            RECT r{rect.left + o.x, rect.top + o.y, rect.right + o.x, rect.bottom + o.y};
            InvalidateRect(owner_.host_->GetHwnd(), &r, FALSE);
        }
    }

private:
    HelpWindow& owner_;
};

HelpWindow::HelpWindow(std::shared_ptr<ChmFile> file, std::function<void(HWND)> destroyed)
    : file_(std::move(file)), destroyed_(std::move(destroyed)) {
    // The host takes a raw pointer to this handler in Create. Members are destroyed in reverse
    // order, so host_ goes before links_ and the handler outlives its user.
    links_ = std::make_unique<Links>(*this);
}

HelpWindow::~HelpWindow() = default;

HWND HelpWindow::Open(std::shared_ptr<ChmFile> file, const std::string& topic,
                      std::function<void(HWND)> destroyed) {
    auto* w = new HelpWindow(std::move(file), std::move(destroyed));
    if (!w->Create()) {
        delete w;
        return nullptr;
    }
    HWND hwnd = w->hwnd_;
    // The topic is loaded before the window is shown, so a missing one never flashes up an empty
    // frame. On failure the destroyed callback still runs, inside DestroyWindow, before the caller
    // has received a handle.
    if (!w->Navigate(topic)) {
        DestroyWindow(hwnd);  // deletes the object
        return nullptr;
    }
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

HelpWindow* HelpWindow::FromHwnd(HWND hwnd) {
    char16_t name[64] = {};
    // The class is checked first because another window may keep something else in GWLP_USERDATA,
    // which must not be read as a HelpWindow.
    if (!IsWindow(hwnd) || !GetClassNameW(hwnd, name, 64) ||
        std::u16string_view(name) != kClassName)
        return nullptr;
    return reinterpret_cast<HelpWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

bool HelpWindow::Call(HWND hwnd, const std::function<void(HelpWindow&)>& fn) {
    if (!FromHwnd(hwnd)) return false;
    // SendMessageW returns only after Proc has run the function, so passing the address of the
    // caller's fn is enough; a posted message could outlive it. Proc answers 1, which tells a call
    // that ran from a send that failed.
    return SendMessageW(hwnd, kCallMessage, 0, reinterpret_cast<LPARAM>(&fn)) == 1;
}

bool HelpWindow::Create() {
    RegisterDialogClass(kClassName, &HelpWindow::Proc);
    std::u16string title = unicore::ansi_to_wide(file_->Title());
    if (title.empty()) title = u"Справка";
    hwnd_ = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                            CW_USEDEFAULT, CW_USEDEFAULT, kDefaultWidth, kDefaultHeight, nullptr,
                            nullptr, nullptr, this);
    if (!hwnd_) return false;
    host_ = std::make_unique<HtmlHostWindow>(links_.get(), RGB(255, 255, 255));
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (!host_->Create(hwnd_, client, 1)) return false;
    // No border inside the help window's own frame.
    SetWindowLongW(host_->GetHwnd(), GWL_STYLE,
                   GetWindowLongW(host_->GetHwnd(), GWL_STYLE) & ~static_cast<LONG>(WS_BORDER));
    return true;
}

void HelpWindow::Layout() {
    // WM_SIZE can arrive while CreateWindowExW is still running, before the host exists.
    if (!host_ || !host_->GetHwnd()) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    MoveWindow(host_->GetHwnd(), 0, 0, client.right, client.bottom, TRUE);
}

bool HelpWindow::Navigate(const std::string& reference) {
    std::string object = ChmObjectName(reference, topic_.empty() ? "/" : topic_);
    if (object.empty()) return false;
    std::optional<std::string> bytes = file_->Read(object);
    if (!bytes) return false;
    topic_ = object;
    // Each page gets a new picture map, so relative names are resolved against its own topic and
    // the old cache goes. It is set before Load so that the new document does not meet the
    // previous topic's pictures.
    host_->View().SetImageMap(std::make_shared<ChmImageMap>(file_, object));
    host_->Load(PrepareHelpTopic(*file_, object, *bytes));
    std::string fragment = ChmFragment(reference);
    if (!fragment.empty()) host_->View().ScrollIntoView(unicore::from_utf8(fragment));
    return true;
}

LRESULT HelpWindow::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    auto* self = reinterpret_cast<HelpWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_SIZE:
            self->Layout();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case kCallMessage:
            (*reinterpret_cast<const std::function<void(HelpWindow&)>*>(lparam))(*self);
            return 1;
        case kNavigateMessage: {
            // The reference is taken out before Navigate runs. If two links are followed before
            // the first message is handled, that message shows the later one and the second finds
            // nothing to do.
            std::string reference = std::move(self->pending_);
            self->pending_.clear();
            if (!reference.empty()) self->Navigate(reference);
            return 0;
        }
        case WM_DESTROY:
            if (self->destroyed_) self->destroyed_(hwnd);
            break;
        case WM_NCDESTROY:
            // The slot is cleared before the delete so that a later message gets default handling
            // instead of a freed object. By now the child windows are gone, and self must not be
            // used below.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
            delete self;
            return DefWindowProcW(hwnd, msg, wparam, lparam);
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace NorvShell
