// A plug-in module of the tests: through the ribbon's public objects it adds
// a tab, a group, a button (a command) and a control of its own, a windowed
// control with a drop-down list, as a plug-in that knows the program only
// by its interfaces does.  It uses the window system of the program that
// loads it.
#include <atomic>
#include <string>

#include "api/ribbon.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/ui/ribbon_objects/plugin/test_ribbon_plugin.h"

using namespace NorvCore;

namespace {

// One state for the whole module: the command, the controls and the window procedure count in it,
// and NorvTestRibbonPlugin_State hands out its address. Installing does not reset it, so counts
// add up over several installs. clone_fails goes the other way: it is read here and makes Clone
// fail.
NorvTestRibbonPluginState g_state;

constexpr char16_t kControlClass[] = u"NorvTestPluginControl";
constexpr char16_t kListClass[] = u"NorvTestPluginList";
constexpr SIZE kExtent{120, 22};  // the size the control asks for
constexpr int kDrawnWidth = 20;   // a windowless control draws its left part only

// Serves both window classes, so a click on the drop-down list counts just as one on the control
// does. Clicks on a windowless control arrive through OnHostMessage and go to the same counter.
LRESULT control_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without the pair with EndPaint the system
        // would keep sending WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
        RECT r{};
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, green);
        DeleteObject(green);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_LBUTTONDOWN) {
        ++g_state.clicks;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, w, l);
}

void register_classes() {
    // The initialiser of a static runs once, however many controls create windows; registering a
    // class name a second time would fail. One WNDCLASSW serves both classes, with only the name
    // changed in between.
    static bool done = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = control_proc;
        wc.lpszClassName = kControlClass;
        RegisterClassW(&wc);
        wc.lpszClassName = kListClass;
        RegisterClassW(&wc);
        return true;
    }();
    (void)done;
}

// Allocates a new BSTR at each call. Whoever receives it frees it: the caller of a getter, or
// Install for the strings it passes in.
BSTR text(const char16_t* s) {
    return SysAllocString(s);
}

// The button of the plug-in. Its code 1000Test:0100 sorts before the control's 1000Test:0200, and
// both begin with the group's own code, 1000Test.
class PluginCommand
    : public com_object<PluginCommand, ICommandAction, IControlAppearance, IControlPlacement> {
public:
    bool query_extra(REFIID, void**) { return false; }
    HRESULT OnCommand() override {
        ++g_state.commands_run;
        return S_OK;
    }
    HRESULT get_Tag(BSTR* out) override { return (*out = text(u"Test.Plugin.Button"), S_OK); }
    HRESULT get_Caption(BSTR* out) override { return (*out = text(u"Кнопка плагина"), S_OK); }
    HRESULT get_Description(BSTR* out) override { return (*out = text(u"Команда плагина"), S_OK); }
    // S_FALSE is a success code, so FAILED() does not catch it; the null pointer is what says that
    // there is no icon.
    HRESULT get_Icon(IUnknown** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return (*out = text(u"1000Test:0100"), S_OK); }
};

class PluginControl : public com_object<PluginControl, IRibbonGroupControl, IControlPlacement,
                                        IRibbonHostedControl, IControlAppearance> {
public:
    PluginControl(bool appearance, bool windowless)
        : appearance_(appearance), windowless_(windowless) {}
    bool query_extra(REFIID, void**) { return false; }
    // The class always implements IControlAppearance, but hides it here when the flag is off, so
    // one class can play a control with a tooltip and one without. The out pointer is cleared on
    // refusal, as COM requires.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!appearance_ && iid == IControlAppearance::iid) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return com_object::QueryInterface(iid, out);
    }

    HRESULT Clone(IRibbonGroupControl** out) override {
        // Counted before the failure check, so refused attempts count too. A clone takes over the
        // two flags but no windows; it makes its own when it gets a host.
        ++g_state.clones;
        *out = nullptr;
        if (g_state.clone_fails) return E_FAIL;
        *out = PluginControl::create<IRibbonGroupControl>(appearance_, windowless_);
        return S_OK;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return (*out = text(u"1000Test:0200"), S_OK); }
    HRESULT GetExtent(SIZE* out) override {
        *out = kExtent;
        return S_OK;
    }
    HRESULT CreateControlWindow(HWND host, HWND* out) override {
        // The class has to be registered before CreateWindowExW can use its name. The counter
        // below goes up for a windowless control as well, as it counts requests, not windows.
        register_classes();
        ++g_state.windows;
        if (windowless_) {
            *out = nullptr;
            // No window and no error: such a control does its work through Draw and OnHostMessage.
            return S_FALSE;
        }
        window_ = CreateWindowExW(0, kControlClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, kExtent.cx,
                                  kExtent.cy, host, nullptr, nullptr, nullptr);
        // The drop-down list of the control: a top-level pop-up of its own.
        list_ = CreateWindowExW(0, kListClass, u"", WS_POPUP, 0, 0, 80, 60, nullptr, nullptr,
                                nullptr, nullptr);
        g_state.last_window = window_;
        g_state.last_list = list_;
        *out = window_;
        return window_ ? S_OK : E_FAIL;
    }
    HRESULT Draw(HDC dc, const RECT* rect) override {
        HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
        // Full height but only 20 pixels from the left: a rectangle from 10 to 130 is filled from
        // 10 to 30 and the rest keeps its background.
        RECT r{rect->left, rect->top, rect->left + kDrawnWidth, rect->bottom};
        FillRect(dc, &r, green);
        DeleteObject(green);
        return S_OK;
    }
    HRESULT OnHostMessage(UINT message, WPARAM, LPARAM, LRESULT* result) override {
        // S_FALSE says the message was not handled, and the result is then left as it was.
        if (message != WM_LBUTTONDOWN) return S_FALSE;
        ++g_state.clicks;
        *result = 0;
        return S_OK;
    }
    HRESULT GetDropDownWindows(HWND* windows, UINT capacity, UINT* count) override {
        *count = 0;
        // The count is already zero, so without a list, or with no room in the array, the answer
        // is a successful "none".
        if (list_ && capacity > 0) {
            windows[0] = list_;
            *count = 1;
        }
        return S_OK;
    }
    HRESULT OnHostDestroyed() override {
        window_ = nullptr;
        // The list may already be gone, hence IsWindow. The child window is only forgotten here,
        // since it ends with its host. Clearing list_ keeps GetDropDownWindows from reporting a
        // dead handle.
        if (list_ && IsWindow(list_)) DestroyWindow(list_);
        list_ = nullptr;
        return S_OK;
    }
    HRESULT get_Tag(BSTR* out) override { return (*out = text(u"Test.Plugin.Control"), S_OK); }
    HRESULT get_Caption(BSTR* out) override { return (*out = text(u"Выбор плагина"), S_OK); }
    HRESULT get_Description(BSTR* out) override {
        return (*out = text(u"Собственный элемент плагина"), S_OK);
    }
    HRESULT get_Icon(IUnknown** out) override {
        *out = nullptr;
        return S_FALSE;
    }

private:
    bool appearance_;
    bool windowless_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
};

// Holds one COM reference and releases it at the end of the scope, on early returns too. Built
// from a pointer it takes that reference over without adding one. It must not be copied, or the
// reference would be released twice, and p has to be null when its address is passed as an out
// parameter.
template <class I>
struct Ref {
    I* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
};

}  // namespace

// Adds the plug-in's tab, group, button and control to the ribbon bar.
// flags: 1, the control answers IControlAppearance (its tooltip); 2, it is
// windowless.
extern "C" __attribute__((visibility("default"))) HRESULT NorvTestRibbonPlugin_Install(
    IRibbonBar* bar, int flags) {
    if (!bar) return E_POINTER;
    BSTR tab_tag = text(u"Test.PluginTab"), tab_code = text(u"9000Test"),
         tab_name = text(u"Плагин");
    Ref<IRibbonTab> tab;
    // The order here is tag, code, name, while the ribbon's own CreateTab takes the caption first.
    // The strings are freed right after the call, before its result is looked at, so no return
    // path leaks them.
    HRESULT hr = bar->CreateTab(tab_tag, tab_code, tab_name, &tab.p);
    SysFreeString(tab_tag);
    SysFreeString(tab_code);
    SysFreeString(tab_name);
    // A success code other than S_OK, such as S_FALSE, becomes E_FAIL; passed on as it is, it
    // would look like success to the caller.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    BSTR g_tag = text(u"Test.Plugin.Group"), g_code = text(u"1000Test"), g_name = text(u"Плагин");
    Ref<IRibbonGroup> group;
    hr = tab.p->CreateGroup(RibbonGroupTypeSimple, g_tag, g_code, g_name, &group.p);
    SysFreeString(g_tag);
    SysFreeString(g_code);
    SysFreeString(g_name);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    Ref<IControlSet> set;
    // Controls are added through IControlSet, which the group has to answer besides IRibbonGroup.
    if (FAILED(group.p->QueryInterface(IControlSet::iid, reinterpret_cast<void**>(&set.p))))
        return E_FAIL;
    Ref<ICommandAction> command{PluginCommand::create<ICommandAction>()};
    if (FAILED(hr = set.p->AddControl(command.p))) return hr;
    // With flags 3 both are true: a windowless control with a tooltip. With 0 it has a window and
    // no tooltip.
    Ref<IRibbonGroupControl> control{
        PluginControl::create<IRibbonGroupControl>((flags & 1) != 0, (flags & 2) != 0)};
    return set.p->AddControl(control.p);
}

// C linkage keeps the name unmangled, so the loader can find it by that name. The caller casts the
// result to NorvTestRibbonPluginState, and the pointer is valid only while the module stays
// loaded.
extern "C" __attribute__((visibility("default"))) void* NorvTestRibbonPlugin_State() {
    return &g_state;
}
