/*
 * Presents a plug-in's page object as a page: texts come from its appearance and placement
 * interfaces, and its window lives inside a host window made here. Create makes only the host; the
 * first WM_SIZE with a positive width and height asks for the control, and later ones resize its
 * window. Failed results and exceptions from the plug-in are turned into defaults such as an empty
 * text or a permitted removal. The placement code, a tag that is not empty and the activate
 * command are kept once obtained, while caption and description are read at each call.
 */
#include "directory/custom_page.h"

#include <stdexcept>

#include "directory/directory_switch.h"
#include "platform/com/bstr_t.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"

namespace NorvDirectory {

namespace {

// A text of the appearance; nullopt when the call fails.
std::optional<std::u16string> read(NorvCore::IControlAppearance* appearance,
                                   HRESULT (NorvCore::IControlAppearance::*get)(BSTR*)) {
    BSTR raw = nullptr;
    HRESULT hr = E_FAIL;
    try {
        hr = (appearance->*get)(&raw);
    } catch (...) {
        hr = E_FAIL;
    }
    // Takes ownership before the result is tested, so a string handed back along with a failure is
    // freed too.
    _bstr_t text(raw, false);
    if (FAILED(hr)) return std::nullopt;
    // A null string from a successful call is an empty text, not a failure.
    return raw ? std::u16string(bstr_view(text.raw())) : std::u16string();
}

}  // namespace

DirectoryPageBase::DirectoryPageBase(DirectoryCityContext* context, IUnknown* page)
    : page_(page), context_(context), appearance_(page), placement_(page) {
    // An interface the object does not answer leaves its pointer null. Throwing here means the
    // other methods can use all three without testing them.
    if (!page_ || !appearance_ || !placement_) throw std::runtime_error("invalid page");
}

std::u16string DirectoryPageBase::GetCaption() {
    return read(appearance_, &NorvCore::IControlAppearance::get_Caption).value_or(u"");
}

std::u16string DirectoryPageBase::GetDescription() {
    std::optional<std::u16string> text =
        read(appearance_, &NorvCore::IControlAppearance::get_Description);
    // Only a failed read falls back to the caption; an empty description stays empty.
    return text ? *text : GetCaption();
}

std::u16string DirectoryPageBase::GetPlacementCode() {
    if (!code_read_) {
        BSTR raw = nullptr;
        HRESULT hr = E_FAIL;
        try {
            hr = placement_->get_PlacementCode(&raw);
        } catch (...) {
            hr = E_FAIL;
        }
        _bstr_t text(raw, false);
        // A failure is not remembered, so the next call asks again. A successful empty code is
        // remembered, as "1000:".
        if (FAILED(hr)) return {};
        code_ = u"1000:" + (raw ? std::u16string(bstr_view(text.raw())) : std::u16string());
        code_read_ = true;
    }
    return code_;
}

std::u16string DirectoryPageBase::GetTag() {
    if (!tag_read_) {
        std::optional<std::u16string> text = read(appearance_, &NorvCore::IControlAppearance::get_Tag);
        // Unlike the placement code, an empty tag is not kept, so the plug-in is asked again until
        // it gives one.
        if (!text || text->empty()) return {};
        tag_ = *text;
        tag_read_ = true;
    }
    return tag_;
}

NorvCore::IDirectoryPtr DirectoryPageBase::GetDirectory() {
    // The page object itself stands for the directory of the page:
    // IDirectory adds nothing to IUnknown, and it is compared as an object.
    return NorvCore::IDirectoryPtr(reinterpret_cast<NorvCore::IDirectory*>(
        static_cast<IUnknown*>(page_.GetInterfacePtr())));
}

_com_ptr_t<NorvCore::ICommandAction> DirectoryPageBase::GetActivateCommand() {
    // The command is built once, with the texts of the first call; a caption that changes
    // afterwards does not reach it.
    if (!activate_)
        activate_ = MakeDirectoryActivateCommand(context_, GetDirectory(), GetTag(), GetCaption(),
                                                 GetDescription(), GetPlacementCode());
    return activate_;
}

// ---- the host window -------------------------------------------------------------------

class DirectoryPageCOMCustom::Host : public NorvUI::WindowImpl {
public:
    static constexpr const char16_t* kClassName = u"Norv_CustomPageHost";
    explicit Host(NorvCore::ICustomPage* page) : page_(page) {
        if (!page_) throw std::runtime_error("invalid page");
    }
    ~Host() override {
        // The control is told while its window still exists; destroying the host below takes the
        // child windows with it.
        if (control_) {
            try {
                control_->OnHostDestroyed();
            } catch (...) {
                // The plug-in's window goes with the host all the same.
            }
        }
        if (GetSafeHwnd()) ::DestroyWindow(GetSafeHwnd());
    }
    bool Make(HWND parent) {
        NorvUI::WindowClassSpec cls;
        cls.name = kClassName;
        cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
        cls.background = COLOR_WINDOW + 1;
        return CreateWindowImpl(cls, 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                parent, RECT{0, 0, 0, 0});
    }
    HWND window() const { return window_; }
    // The constructor refuses a null page, so both being null can only come from a failed
    // make_control. Before the attempt page_ is set and this is false.
    bool failed() const { return !page_ && !window_; }

protected:
    LRESULT HandleMessage(UINT msg, WPARAM, LPARAM lparam, bool& handled) override {
        if (msg == WM_SIZE) {
            const int w = LOWORD(lparam), h = HIWORD(lparam);
            // The host is created with an empty rectangle, so the plug-in is not asked until a
            // real size arrives. A width of 200 with a height of 0 still waits.
            if (!window_ && page_ && w > 0 && h > 0) make_control();
            // Runs in the same message that made the window, so the new child is sized at once.
            // IsWindow covers a plug-in that has destroyed its window since.
            if (window_ && ::IsWindow(window_)) MoveWindow(window_, 0, 0, w, h, TRUE);
            return 0;
        }
        handled = false;
        return 0;
    }

private:
    // Asks the plug-in once; any failure forgets both the control and the
    // page, so no further attempt is made.
    void make_control() {
        try {
            IUnknown* raw = nullptr;
            if (FAILED(page_->get_Control(&raw)) || !raw)
                throw std::runtime_error("no control");
            // get_Control hands over a reference, which is taken here without adding another.
            _com_ptr_t<IUnknown> control(raw, false);
            NorvCore::ICustomPageWindowPtr made(control);
            if (!made) throw std::runtime_error("the control is not a page window");
            HWND child = nullptr;
            // A success code is not enough: the handle must be a live window and a direct child of
            // the host, or it would neither move nor go with it. The members are set only after
            // every test has passed.
            if (FAILED(made->CreatePageWindow(GetSafeHwnd(), &child)) || !child ||
                !::IsWindow(child) || ::GetParent(child) != GetSafeHwnd())
                throw std::runtime_error("no page window");
            control_ = made;
            window_ = child;
        } catch (...) {
            control_ = nullptr;
            window_ = nullptr;
            page_ = nullptr;
        }
    }

    NorvCore::ICustomPagePtr page_;
    NorvCore::ICustomPageWindowPtr control_;
    HWND window_ = nullptr;
};

DirectoryPageCOMCustom::DirectoryPageCOMCustom(DirectoryCityContext* context, IUnknown* page)
    : DirectoryPageBase(context, page) {}

DirectoryPageCOMCustom::~DirectoryPageCOMCustom() {
    // The host goes while the base still holds the page object, so the control hears of it before
    // the page is released.
    host_.reset();
}

HWND DirectoryPageCOMCustom::GetWindow() {
    return host_ ? host_->GetSafeHwnd() : nullptr;
}

HWND DirectoryPageCOMCustom::Create(HWND parent) {
    // A second call returns the existing host and ignores its parent argument. The host is stored
    // only once its window is made, so a failed call can be repeated.
    if (!host_) {
        auto host = std::make_unique<Host>(page_);
        if (!host->Make(parent)) return nullptr;
        host_ = std::move(host);
    }
    return host_->GetSafeHwnd();
}

bool DirectoryPageCOMCustom::CanRemove() {
    // A plug-in that fails to answer cannot keep its page from being removed.
    VARIANT_BOOL can = VARIANT_TRUE;
    try {
        if (FAILED(page_->CanRemove(&can))) return true;
    } catch (...) {
        return true;
    }
    // Anything but VARIANT_FALSE is a yes, so a plug-in that answers 1 instead of VARIANT_TRUE is
    // understood.
    return can != VARIANT_FALSE;
}

HWND DirectoryPageCOMCustom::GetControlWindow() const {
    return host_ ? host_->window() : nullptr;
}

bool DirectoryPageCOMCustom::HasFailed() const {
    // False before Create as well, when there is no host that could have asked.
    return host_ && host_->failed();
}

}  // namespace NorvDirectory
