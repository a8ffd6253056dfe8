/*
 * Puts a plug-in's control into the ribbon by wrapping it in a container item, a toolkit control
 * and a host window. The item registers a command id and makes the toolkit control on the first
 * request; that control owns a host, whose window becomes a child of the frame and is handed to
 * the toolkit. The plug-in is asked for its own window only when the host gets its first non-empty
 * size, and is told of the end through one shared detach path. Meanwhile a message filter relays
 * input to the bars. The context pointer is not owned and is still used during teardown, so it
 * must outlive these objects.
 */
#include "ui/ribbon/ribbon_control_ex.h"

#include <stdexcept>

#include "platform/com/bstr.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/paint_manager.h"
#include "platform/toolkit/ribbon.h"
#include "platform/win32/input.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "ui/commands/action_container.h"
#include "ui/ribbon/ribbon_context.h"

using namespace NorvCore;

namespace {

// Drop-down windows a control may name, at most.
constexpr UINT kMaxDropDowns = 16;
// Extent of a control that gives none.
constexpr SIZE kDefaultExtent{100, 22};

// Reads one string property, chosen by a member pointer. A failing getter gives an empty string;
// SysFreeString accepts the null that may remain, so the free needs no test.
std::u16string read_text(IControlAppearance* a, HRESULT (IControlAppearance::*get)(BSTR*)) {
    BSTR b = nullptr;
    std::u16string out;
    if (SUCCEEDED((a->*get)(&b))) out = std::u16string(bstr_view(b));
    SysFreeString(b);
    return out;
}

// Holds one plug-in object for a container. Command id and toolkit control are both made on
// demand, so an item that is never shown registers nothing.
class ItemRibbonControl : public NorvXTPControlContainer::IItem {
public:
    ItemRibbonControl(NorvXTPControlContainer* container, IUnknown* object)
        : container_(container), context_(container->GetContext()) {
        // COM guarantees that asking one object for IUnknown gives the same pointer each time.
        // This pointer is therefore kept as the object's identity, for registering, unregistering
        // and comparing. The reference it carries is released by hand in the destructor.
        if (FAILED(object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity_))) ||
            !identity_)
            throw std::runtime_error("invalid command");
        ribbon_control_ = IRibbonGroupControlPtr(object);
        IControlPlacementPtr placement(object);
        if (!ribbon_control_ || !placement) throw std::runtime_error("invalid command");
        BSTR b = nullptr;
        if (SUCCEEDED(placement->get_PlacementCode(&b))) code_ = std::u16string(bstr_view(b));
        SysFreeString(b);
        // From here on code_ holds the ordering form, not the text the plug-in gave, and
        // GetPlacementCode returns that form. A failed read passes an empty code through the same
        // conversion.
        code_ = NorvXTPControlContainer::OrderingCode(code_);
    }
    // Unregisters only when an id was really taken, and before the identity reference is released,
    // because the container is given that pointer. Exceptions stop here, since one leaving a
    // destructor would end the program.
    ~ItemRibbonControl() override {
        try {
            if (id_ && context_)
                if (auto container = context_->GetActionContainer())
                    container->Unregister(identity_);
        } catch (...) {
        }
        if (identity_) identity_->Release();
    }

    const std::u16string& GetPlacementCode() const override { return code_; }
    uint16_t GetCommandId() override {
        // Zero means "not registered yet". The first call registers the object and later calls
        // return the same id; without a context or an action container it throws and id_ stays
        // zero, so a later call tries again.
        if (!id_) {
            auto container = context_ ? context_->GetActionContainer() : nullptr;
            if (!container) throw std::runtime_error("invalid command");
            id_ = container->Register(identity_);
        }
        return id_;
    }
    // The id is fetched first because the control is made with it. The new control is owned by
    // pending_ until TakeControl hands it over, while control_ keeps a plain pointer for later
    // calls.
    CXTPControl* GetControl() override {
        if (!control_) {
            uint16_t id = GetCommandId();
            std::unique_ptr<CXTPControl> made = container_->CreateControlEx(ribbon_control_, id);
            if (!made) throw std::runtime_error("can't create control button");
            made->SetID(id);
            // Set only after creation succeeded, so a throw above leaves the item as it was and
            // the next call can start over.
            control_ = made.get();
            pending_ = std::move(made);
        }
        return control_;
    }
    void UpdateState() override {}
    // Compares identities, so a pointer to any interface of the same object matches, not just the
    // one the item was made from.
    bool OwnsObject(IUnknown* object) const override {
        if (!object) return false;
        IUnknown* other = nullptr;
        if (FAILED(object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&other))) ||
            !other)
            return false;
        bool same = other == identity_;
        other->Release();
        return same;
    }
    // Passes ownership to the caller; a second call gives null. control_ stays set, so GetControl
    // goes on returning the handed-over control instead of making another, and is valid only while
    // its new owner keeps it.
    std::unique_ptr<CXTPControl> TakeControl() override { return std::move(pending_); }

private:
    NorvXTPControlContainer* container_;
    NorvRibbonContext* context_;
    IUnknown* identity_ = nullptr;
    IRibbonGroupControlPtr ribbon_control_;
    std::u16string code_;
    uint16_t id_ = 0;
    CXTPControl* control_ = nullptr;
    std::unique_ptr<CXTPControl> pending_;
};

// Tests for an interface without keeping it: the reference from a successful query is dropped at
// once.
bool answers(IUnknown* object, REFIID iid) {
    void* p = nullptr;
    if (FAILED(object->QueryInterface(iid, &p)) || !p) return false;
    static_cast<IUnknown*>(p)->Release();
    return true;
}

void register_host_class(WNDPROC proc) {
    // The static initialiser runs once per process, so later hosts skip the registration. Its
    // result is not looked at; if the class is not available, CreateWindowExW fails and Create
    // returns false.
    static bool done = [proc] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = NorvRibbonControlEx::kHostClass;
        RegisterClassW(&wc);
        return true;
    }();
    (void)done;
}

}  // namespace

NorvXTPControlContainer::item_ptr CreateItemRibbonControl(NorvXTPControlContainer* container,
                                                          IUnknown* object) {
    // IRibbonHostedControl is not required here. An object without it still gets an item, but its
    // host stays empty because Attach finds nothing to host.
    if (!object || !answers(object, IControlPlacement::iid) ||
        !answers(object, IRibbonGroupControl::iid))
        return nullptr;
    return std::make_shared<ItemRibbonControl>(container, object);
}

// ---- the control ----

NorvRibbonControlEx::NorvRibbonControlEx(NorvRibbonContext* context, IRibbonGroupControl* control,
                                         uint16_t id)
    : control_id_(id), context_(context) {
    host_ = std::make_unique<MyAxHost>(control, context, this);
    CreateHostWindow();
    // The host creation reports nothing itself, so the missing window handle is the sign of
    // failure. A context without command bars ends here too, as a child window cannot be made
    // without a parent.
    if (!host_->hwnd()) throw std::runtime_error("can't create control button");
}

NorvRibbonControlEx::~NorvRibbonControlEx() {
    // The handle is read first, then the toolkit lets go of the window, then the window is
    // destroyed. The host object must still exist at that moment, because WM_NCDESTROY runs its
    // Detach; only afterwards is it freed.
    HWND w = GetHostWindow();
    SetControl(nullptr);
    if (w && IsWindow(w)) DestroyWindow(w);
    host_.reset();
}

HWND NorvRibbonControlEx::GetHostWindow() const {
    return host_ ? host_->hwnd() : nullptr;
}

void NorvRibbonControlEx::CreateHostWindow() {
    // Does nothing when a window exists already, so a host never gets two. On failure the toolkit
    // is given no window, and the caller must check GetHostWindow if it cares.
    if (!host_ || host_->hwnd()) return;
    CXTPCommandBars* bars = context_ ? context_->GetCommandBars() : nullptr;
    HWND frame = bars ? bars->GetSite() : nullptr;
    if (!host_->Create(frame, control_id_)) return;
    // The toolkit takes the window and its current size, and moves it with
    // the control from then on.
    SetControl(host_->hwnd());
}

bool NorvRibbonControlEx::IsFocusable() const {
    HWND w = GetHostWindow();
    return w && IsWindow(w) && IsWindowVisible(w);
}

void NorvRibbonControlEx::SetFocused(bool focused) {
    HWND w = GetHostWindow();
    // Losing the focus only clears the flag and repaints around the window that had it; the
    // keyboard focus itself is not moved.
    if (!focused) {
        focused_ = false;
        if (focus_child_ && IsWindow(focus_child_))
            if (HWND parent = ::GetParent(focus_child_)) InvalidateRect(parent, nullptr, FALSE);
        return;
    }
    if (!w) return;
    // The last visible window inside the host takes the focus (the host
    // itself for a windowless control).
    HWND target = w;
    // The enumeration visits nested children as well, and each visible one overwrites the target,
    // so the last one wins. With none visible, target keeps the host window it started with.
    EnumChildWindows(
        w,
        [](HWND child, LPARAM param) -> BOOL {
            if (IsWindowVisible(child)) *reinterpret_cast<HWND*>(param) = child;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&target));
    SetFocus(target);
    // SetFocus can fail, and a window may pass the focus on while handling WM_SETFOCUS. The
    // control therefore counts as focused only when the focus really ended at the target.
    if (GetFocus() == target) {
        focused_ = true;
        focus_child_ = target;
        if (HWND parent = ::GetParent(target)) InvalidateRect(parent, nullptr, FALSE);
        RedrawParent();
    }
}

std::unique_ptr<CXTPControl> NorvRibbonControlEx::CreateCopy() const {
    return std::make_unique<NorvRibbonControlEx>();
}

void NorvRibbonControlEx::CopyFrom(const CXTPControl& src) {
    // The base class copies its part first. A source of another class gets only that much, and the
    // present host is left alone.
    CXTPControlCustom::CopyFrom(src);
    auto* other = dynamic_cast<const NorvRibbonControlEx*>(&src);
    if (!other) return;
    context_ = other->context_;
    control_id_ = other->control_id_;
    // A second instance of the plug-in's control; a failing Clone gives an
    // empty host.
    IRibbonGroupControlPtr clone;
    if (other->host_ && other->host_->control()) {
        IRibbonGroupControl* made = nullptr;
        // Clone returns a reference that already belongs to the caller. Attach takes it over
        // without adding another, which would keep the second instance alive for good.
        if (SUCCEEDED(other->host_->control()->Clone(&made)) && made) clone.Attach(made);
    }
    // Same order as in the destructor: the toolkit releases the old window before it is destroyed.
    // The old host object is replaced afterwards, when its window handle has already been cleared
    // by WM_NCDESTROY.
    if (host_) {
        HWND old = host_->hwnd();
        SetControl(nullptr);
        if (old && IsWindow(old)) DestroyWindow(old);
    }
    host_ = std::make_unique<MyAxHost>(clone.GetInterfacePtr(), context_, this);
    CreateHostWindow();
}

// ---- the host ----

NorvRibbonControlEx::MyAxHost::MyAxHost(IRibbonGroupControl* control, NorvRibbonContext* context,
                                        NorvRibbonControlEx* owner)
    : control_(control), context_(context), owner_(owner) {
    // Returning false lets the message go on to its window, so the filter only watches. Without a
    // message loop filter_id_ stays zero and nothing is relayed.
    if (message_pump* loop = context_ ? context_->GetMessageLoop() : nullptr)
        filter_id_ = loop->add_filter([this](MSG& msg) {
            Filter(msg);
            return false;
        });
}

NorvRibbonControlEx::MyAxHost::~MyAxHost() {
    // The filter goes first, since its lambda holds a plain pointer to this object. Clearing the
    // window's user data before DestroyWindow sends the remaining messages to the default
    // procedure instead of to a half-destroyed host. If WM_NCDESTROY came earlier, hwnd_ is null
    // and Detach finds nothing left to do.
    if (filter_id_)
        if (message_pump* loop = context_ ? context_->GetMessageLoop() : nullptr)
            loop->remove_filter(filter_id_);
    Detach();
    tooltips_.reset();
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
}

bool NorvRibbonControlEx::MyAxHost::Create(HWND parent, uint16_t id) {
    if (hwnd_) return true;
    register_host_class(&MyAxHost::Proc);
    // The plug-in's extent is taken whole or not at all: 150 by 30 is used, but 150 by 500 exceeds
    // the height limit of 400, so both numbers fall back to 100 by 22. An empty clone has no
    // hosted interface and gets the default too.
    SIZE extent = kDefaultExtent;
    if (IRibbonHostedControlPtr hosted(control_); hosted) {
        SIZE s{};
        if (SUCCEEDED(hosted->GetExtent(&s)) && s.cx > 0 && s.cy > 0 && s.cx <= 4000 && s.cy <= 400)
            extent = s;
    }
    hwnd_ = CreateWindowExW(0, kHostClass, u"",
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                            extent.cx, extent.cy, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, this);
    return hwnd_ != nullptr;
}

LRESULT NorvRibbonControlEx::MyAxHost::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<MyAxHost*>(cs->lpCreateParams);
        // Stored here rather than from the result of CreateWindowExW, because WM_CREATE and other
        // creation messages already use hwnd_ before that call returns.
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    auto* self = reinterpret_cast<MyAxHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Covers messages that come before WM_NCCREATE or after the pointer was cleared in teardown.
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    return self->OnMessage(msg, wparam, lparam);
}

LRESULT NorvRibbonControlEx::MyAxHost::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_CREATE:
            try {
                tooltips_ = std::make_unique<RibbonToolTipsHelper>(context_, hwnd_, this);
            } catch (const std::exception&) {
                // No tooltips: the control works without them.
            }
            break;
        case WM_SIZE:
            // Width is the low word and height the high word: 0x00160064 means 100 by 22.
            // Attaching waits until both are above zero and happens once; a failed Attach clears
            // control_, so later sizes do not retry it.
            if (LOWORD(static_cast<DWORD>(lparam)) > 0 && HIWORD(static_cast<DWORD>(lparam)) > 0 &&
                !attached_ && control_)
                Attach();
            // Runs for the attaching message as well, so a new control window fills the host
            // straight away.
            if (control_window_ && IsWindow(control_window_))
                MoveWindow(control_window_, 0, 0, LOWORD(static_cast<DWORD>(lparam)),
                           HIWORD(static_cast<DWORD>(lparam)), TRUE);
            break;
        case WM_ERASEBKGND:
            PaintBackground(reinterpret_cast<HDC>(wparam));
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            PaintBackground(dc);
            // Only a windowless control is drawn by the host, over the background just painted. A
            // control with its own window paints itself, and WS_CLIPCHILDREN keeps the host's
            // painting out of it.
            if (attached_ && hosted_ && !control_window_) {
                RECT client{};
                GetClientRect(hwnd_, &client);
                hosted_->Draw(dc, &client);
            }
            EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MOUSEWHEEL:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // A windowless control takes the host's input.
            if (attached_ && hosted_ && !control_window_) {
                LRESULT result = 0;
                // Only S_OK uses the message up; any other answer, S_FALSE included, leaves it to
                // default handling.
                if (hosted_->OnHostMessage(msg, wparam, lparam, &result) == S_OK) return result;
            }
            break;
        case WM_NCDESTROY:
            // This is the window's last message, and it also arrives when the frame destroys its
            // children. The plug-in is told, and clearing hwnd_ keeps the destructor from touching
            // a dead handle.
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            Detach();
            hwnd_ = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wparam, lparam);
}

void NorvRibbonControlEx::MyAxHost::Attach() {
    try {
        hosted_ = IRibbonHostedControlPtr(control_);
        if (!hosted_) throw std::runtime_error("no hosted control");
        HWND window = nullptr;
        if (FAILED(hosted_->CreateControlWindow(hwnd_, &window)))
            throw std::runtime_error("no control window");
        // A null window is allowed and means a windowless control. A window that is given must lie
        // inside the host, since sizing, focus and the message filter rely on that.
        if (window && (!IsWindow(window) || !IsChild(hwnd_, window)))
            throw std::runtime_error("the control window is not inside the host");
        control_window_ = window;
        // Set only after the window was accepted, with a reference that Detach releases. It also
        // marks whether OnHostDestroyed is due: a failure before this point drops the interface
        // without that call.
        attached_ = control_;
        attached_->AddRef();
        // The drop-down lists of the control's combo boxes: clicks in them
        // leave the ribbon's pop-ups open.
        HWND lists[kMaxDropDowns] = {};
        UINT count = 0;
        if (SUCCEEDED(hosted_->GetDropDownWindows(lists, kMaxDropDowns, &count))) {
            CXTPCommandBars* bars = context_ ? context_->GetCommandBars() : nullptr;
            // The plug-in may report more windows than the array holds; with a count of 20 only
            // the first 16 entries are read.
            for (UINT i = 0; i < count && i < kMaxDropDowns; ++i) {
                if (!lists[i] || !IsWindow(lists[i])) continue;
                trusted_.push_back(lists[i]);
                if (bars) bars->AddTrustedWindow(lists[i]);
            }
        }
    } catch (const std::exception&) {
        // The host stays empty.
        Detach();
        // Ends further attempts, and also leaves the host without a tooltip and without anything
        // to clone.
        control_ = nullptr;
    }
}

// Can be called repeatedly, as each step clears what it used. OnHostDestroyed must come before the
// interface and the attached reference are released.
void NorvRibbonControlEx::MyAxHost::Detach() {
    CXTPCommandBars* bars = context_ ? context_->GetCommandBars() : nullptr;
    for (HWND w : trusted_)
        if (bars) bars->RemoveTrustedWindow(w);
    trusted_.clear();
    if (hosted_ && attached_) hosted_->OnHostDestroyed();
    hosted_ = nullptr;
    if (attached_) attached_->Release();
    attached_ = nullptr;
    control_window_ = nullptr;
}

bool NorvRibbonControlEx::MyAxHost::IsOwnWindow(HWND window) const {
    return window && hwnd_ && (window == hwnd_ || IsChild(hwnd_, window));
}

void NorvRibbonControlEx::MyAxHost::Filter(const MSG& msg) {
    // Besides the target window, the present mouse position must be inside the host's client area.
    // Key presses are therefore not relayed while the mouse is elsewhere, even if the control has
    // the focus.
    if (!hwnd_ || !IsOwnWindow(msg.hwnd)) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT client{};
    GetClientRect(hwnd_, &client);
    POINT at = cursor;
    ScreenToClient(hwnd_, &at);
    if (!PtInRect(&client, at)) return;
    CXTPCommandBars* bars = context_ ? context_->GetCommandBars() : nullptr;
    CXTPCommandBar* bar = owner_ ? owner_->GetParent() : nullptr;
    switch (msg.message) {
        case WM_SETFOCUS:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (bar) bar->SetSelected(nullptr);
            break;
        case WM_KEYDOWN:
            // The keyboard access of the bars (F10, Alt, Escape) works from
            // inside the control too.
            if (bars) {
                // PreTranslateMessage gets a copy, so changes it makes do not reach the message
                // still on its way to the control. Its result is ignored for the same reason.
                MSG copy = msg;
                bars->PreTranslateMessage(copy);
            }
            break;
        case WM_MOUSEMOVE:
            // The ribbon shows its hover and tooltips as if the mouse were
            // over the ribbon itself.
            if (CXTPRibbonBar* ribbon = bars ? bars->GetRibbonBar() : nullptr) {
                HWND r = ribbon->GetSafeHwnd();
                if (r && IsWindow(r)) {
                    POINT p = cursor;
                    ScreenToClient(r, &p);
                    // The tracking flag is raised only for this synchronous call and then put
                    // back, since the mouse is really over the host and not over the ribbon's
                    // window. The point is converted from screen coordinates, and the WORD casts
                    // keep the sign bits of negative values: -5 travels as 0xFFFB.
                    bool tracking = ribbon->GetTrackingMouseLeave();
                    ribbon->SetTrackingMouseLeave(true);
                    SendMessageW(r, WM_MOUSEMOVE, msg.wParam,
                                 MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
                    ribbon->SetTrackingMouseLeave(tracking);
                }
            }
            break;
        default:
            break;
    }
    // The control's tooltip last: the bar's own relay above would end it.
    if (tooltips_ && (msg.message == WM_MOUSEMOVE || msg.message == WM_MOUSELEAVE ||
                      msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
                      msg.message == WM_KEYDOWN)) {
        // In the helper's (the host's) client coordinates.
        LPARAM point = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
        // A mouse message may be addressed to a nested window, with coordinates relative to it, so
        // the converted cursor point replaces them. A key message keeps its own lParam, which
        // holds key data and no position.
        tooltips_->RelayEvent(msg.message, msg.wParam,
                              msg.message == WM_KEYDOWN ? msg.lParam : point);
    }
}

std::optional<RibbonToolTipsHelper::ToolInfo> NorvRibbonControlEx::MyAxHost::GetToolInfo(
    POINT point) {
    RECT client{};
    // The whole client area counts as one tool, so moving within the control stays on the same
    // tooltip. There is none outside the area or when the control lacks IControlAppearance.
    if (!hwnd_ || !GetClientRect(hwnd_, &client) || !PtInRect(&client, point)) return std::nullopt;
    IControlAppearancePtr appearance(control_);
    if (!appearance) return std::nullopt;
    RibbonToolTipsHelper::ToolInfo info;
    info.title = read_text(appearance, &IControlAppearance::get_Caption);
    info.text = read_text(appearance, &IControlAppearance::get_Description);
    info.id = owner_ ? owner_->GetID() : 1;
    info.rect = client;
    if (info.title.empty() && info.text.empty()) return std::nullopt;
    // Comes after the test for both being empty, so a caption without a description serves as
    // title and text alike. A description alone leaves the title empty.
    if (info.text.empty()) info.text = info.title;
    return info;
}

void NorvRibbonControlEx::MyAxHost::PaintBackground(HDC dc) {
    if (!dc || !owner_) return;
    CXTPCommandBar* bar = owner_->GetParent();
    CXTPPaintManager* pm = owner_->GetPaintManager();
    RECT client{};
    GetClientRect(hwnd_, &client);
    // Without a parent bar or a paint manager there is nothing to match, so the plain button
    // colour is used.
    if (!bar || !pm) {
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        FillRect(dc, &client, face);
        return;
    }
    // Drawn in the bar's coordinates: the window's origin is moved to the
    // control's place in the bar.
    const RECT& at = owner_->GetRect();
    POINT old{};
    // With the control at (300, 40) in the bar, the bar's point (310, 45) lands at (10, 5) in the
    // host. The bar's background can then be drawn with its own rectangles, and just the part
    // behind the control shows.
    SetWindowOrgEx(dc, at.left, at.top, &old);
    RECT bar_client{};
    GetClientRect(bar->GetSafeHwnd(), &bar_client);
    if (dynamic_cast<CXTPPopupBar*>(bar)) {
        pm->FillPopupBar(dc, bar_client, 0);
    } else if (auto* ribbon = dynamic_cast<CXTPRibbonBar*>(bar)) {
        auto* theme = dynamic_cast<CXTPRibbonTheme*>(pm);
        CXTPRibbonGroup* holder = nullptr;
        // Looks for the group that holds this control, in the selected tab only, and stops at the
        // first match. With no match the groups area is filled but no group frame is drawn over
        // it.
        if (CXTPRibbonTab* tab = ribbon->GetSelectedTab())
            for (int i = 0; i < tab->GetGroupCount() && !holder; ++i)
                if (CXTPRibbonGroup* g = tab->GetGroup(i);
                    g && g->GetControls()->IndexOf(owner_) >= 0)
                    holder = g;
        if (theme) {
            theme->FillGroupsArea(dc, ribbon->GetGroupsRect());
            if (holder)
                theme->DrawGroupFrame(dc, holder->GetRect(), holder->GetCaption(),
                                      holder->IsHighlighted());
        } else {
            pm->FillPopupBar(dc, bar_client, 0);
        }
    } else {
        pm->FillPopupBar(dc, bar_client, 0);
    }
    // The old origin must come back, because in WM_PAINT a windowless control draws next into the
    // same device context, using the host's client coordinates.
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
}
