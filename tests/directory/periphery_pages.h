// Stand-ins for the tests of the directory pane's periphery: a page with a
// directory object of its own and cards that expand and collapse, and a
// plug-in's own page that hands out its window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/directory.h"
#include "api/directory_view.h"
#include "directory/directory_collection.h"
#include "directory/directory_context.h"
#include "directory/directory_page.h"
#include "directory/directory_switch.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "ui/theme/norv_paint_manager.h"

namespace periphery_test {

inline HRESULT give(const std::u16string& t, BSTR* out) {
    // Checked before the string is made. On success Detach() gives up ownership, so the receiver
    // has to free the BSTR.
    if (!out) return E_POINTER;
    *out = _bstr_t(t).Detach();
    return S_OK;
}

struct pane_context : NorvDirectory::DirectoryCityContext {
    NorvData::base_file* GetBaseFile() override { return nullptr; }
    message_pump* GetMessageLoop() override { return loop; }
    NorvPaintManager& GetPaintManager() override { return theme; }
    bool HasRouterData() override { return false; }
    NorvDirectory::DirectoryCollection* GetDirectoryCollection() override { return pane; }
    NorvDirectory::NorvCriteriaView* GetCriteriaView() override { return line; }
    // Stores the flag for the cards to read, which lets a test see whether the pane had it set at
    // the moment of a call.
    void SetStatOpenCounterBlockMark(bool on) override { mark = on; }
    NorvPaintManager theme;
    // The three pointers are borrowed and stay null until a test fills them in; the getters above
    // return them as they are.
    NorvDirectory::DirectoryCollection* pane = nullptr;
    NorvDirectory::NorvCriteriaView* line = nullptr;
    message_pump* loop = nullptr;
    bool mark = false;
};

// A card that expands and collapses; it notes the statistics mark at each
// call and may fail.
class card : public com_object<card, NorvCore::IDirectoryViewCellController,
                               NorvCore::IDirectoryExpandableViewCellController> {
public:
    // The card keeps no pointer to its cell, so there is nothing to undo in OnDetach().
    HRESULT OnAttach(NorvCore::IDirectoryViewCell*) override { return S_OK; }
    HRESULT OnDetach() override { return S_OK; }
    bool query_extra(REFIID, void**) { return false; }
    // Derived from the same flag as get_CanCollapse(), so exactly one of the two answers is true
    // at a time.
    HRESULT get_CanExpand(VARIANT_BOOL* out) override {
        *out = expanded ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_CanCollapse(VARIANT_BOOL* out) override {
        *out = expanded ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Expand() override {
        // Noted before the failure check, so a failing call leaves an entry too. A card without a
        // context records false.
        marks.push_back(context ? context->mark : false);
        // Returns before the state changes: a card that fails to expand still reports that it can
        // be expanded.
        if (fails) return E_FAIL;
        expanded = true;
        return S_OK;
    }
    HRESULT Collapse() override {
        // Collapsing adds to the same list as expanding, so marks keeps the order of both kinds of
        // call.
        marks.push_back(context ? context->mark : false);
        if (fails) return E_FAIL;
        expanded = false;
        return S_OK;
    }
    bool expanded = false;
    bool fails = false;
    // Borrowed: the context must outlive the card.
    pane_context* context = nullptr;
    std::vector<bool> marks;
};

// The directory object of a stand-in page: only its identity and
// appearance count.
class directory : public com_object<directory, NorvCore::IDirectory, NorvCore::IControlAppearance> {
public:
    explicit directory(std::u16string caption) : caption_(std::move(caption)) {}
    bool query_extra(REFIID, void**) { return false; }
    // Tag, caption and description give the same text, so one constructor argument identifies the
    // directory in a test.
    HRESULT get_Tag(BSTR* out) override { return give(caption_, out); }
    HRESULT get_Caption(BSTR* out) override { return give(caption_, out); }
    HRESULT get_Description(BSTR* out) override { return give(caption_, out); }
    HRESULT get_Icon(IUnknown** out) override {
        *out = nullptr;
        // S_FALSE with a null pointer is a success code that says there is no icon; the caller
        // must test the pointer, not just the result.
        return S_FALSE;
    }

private:
    std::u16string caption_;
};

// A page whose searches find `count` cards.
class page : public NorvDirectory::IDirectoryPage {
public:
    // In the initialisers, count(count) and external(external) set the member from the parameter
    // of the same name.
    page(pane_context* context, std::u16string tag, std::u16string code, int count, bool external)
        : context_(context), tag_(std::move(tag)), code_(std::move(code)), count(count),
          external(external) {
        // The body uses tag_ because the parameter tag has already been moved from. The false
        // makes the smart pointer take over the reference that create() returns instead of adding
        // another, which would leak the directory.
        dir = NorvCore::IDirectoryPtr(directory::create<NorvCore::IDirectory>(tag_), false);
    }
    std::u16string GetCaption() override { return tag_; }
    std::u16string GetDescription() override { return tag_; }
    std::u16string GetPlacementCode() override { return code_; }
    std::u16string GetTag() override { return tag_; }
    // The page has no window of its own, and Create() returns null as well.
    HWND GetWindow() override { return nullptr; }
    HWND Create(HWND) override { return nullptr; }
    bool CanRemove() override { return true; }
    int GetMinWidth() override { return 0; }
    NorvCore::IDirectoryPtr GetDirectory() override { return dir; }
    _com_ptr_t<NorvCore::ICommandAction> GetActivateCommand() override {
        // Made on first use and kept, so later calls return the same command object.
        if (!activate)
            activate = NorvDirectory::MakeDirectoryActivateCommand(context_, dir, tag_, tag_, tag_,
                                                                   code_);
        return activate;
    }
    std::optional<NorvDirectory::ToolInfo> GetToolTipInfo(POINT) override { return std::nullopt; }
    // The criteria are ignored: a page with count 3 returns three new cards for whatever is asked,
    // and one with count 0 returns an empty list, not a null one.
    std::shared_ptr<NorvDirectory::DirectoryResultList> Search(NorvCore::ICriteriaSet*) override {
        ++searches;
        auto list = std::make_shared<NorvDirectory::DirectoryResultList>();
        for (int i = 0; i < count; ++i) {
            card* c = new card;
            c->context = context_;
            // Pointers from later searches are appended after the earlier ones: two searches with
            // count 3 leave six, the newest at 3 to 5. The vector holds no reference, so a card
            // may not be read once its list has gone.
            cards.push_back(c);
            // The cast names the interface the list stores, since a card implements more than one.
            list->Add(NorvCore::IDirectoryViewCellControllerPtr(
                static_cast<NorvCore::IDirectoryViewCellController*>(c)));
        }
        return list;
    }
    void SetResults(std::shared_ptr<NorvDirectory::DirectoryResultList> r) override {
        results = std::move(r);
    }
    std::shared_ptr<NorvDirectory::DirectoryResultList> GetResults() override { return results; }
    bool IsExternal() override { return external; }

    pane_context* context_;
    std::u16string tag_, code_;
    int count;
    bool external;
    // Counts calls to Search(), so a test can tell whether this page was asked at all.
    int searches = 0;
    NorvCore::IDirectoryPtr dir;
    _com_ptr_t<NorvCore::ICommandAction> activate;
    std::shared_ptr<NorvDirectory::DirectoryResultList> results;
    std::vector<card*> cards;  // held by the result lists
};

// A plug-in's own page: appearance, placement and a control that makes a
// window of the class "PeripheryPluginWindow" (painted in one colour).
class plugin_page
    : public com_object<plugin_page, NorvCore::ICustomPage, NorvCore::IControlAppearance,
                        NorvCore::IControlPlacement> {
public:
    bool query_extra(REFIID, void**) { return false; }
    HRESULT CanRemove(VARIANT_BOOL* out) override {
        *out = VARIANT_TRUE;
        return S_OK;
    }
    // Defined further down because it creates plugin_control, whose own code needs the complete
    // plugin_page.
    HRESULT get_Control(IUnknown** out) override;
    HRESULT get_Tag(BSTR* out) override { return give(u"Plugin.Page", out); }
    HRESULT get_Caption(BSTR* out) override { return give(u"Заметки", out); }
    HRESULT get_Description(BSTR* out) override { return give(u"Заметки плагина", out); }
    HRESULT get_Icon(IUnknown** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return give(code, out); }

    // What the control does: gives its window, fails, or is no page window.
    enum class mode { window, fail, not_a_window } how = mode::window;
    std::u16string code = u"0100";
    // Goes up on each request for the control, including those that fail.
    int control_calls = 0;
    // Written by plugin_control: set when the window is created and cleared when the host is
    // destroyed. The host handle beside it is not cleared.
    HWND window = nullptr;
    HWND host = nullptr;
    bool host_gone = false;
};

inline LRESULT plugin_window_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint marks the area as painted and must be paired with EndPaint; without it
        // Windows would keep sending WM_PAINT.
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        HBRUSH b = CreateSolidBrush(RGB(0x20, 0xa0, 0x40));
        FillRect(dc, &r, b);
        // A brush is made for each paint, so it has to be deleted each time or GDI handles would
        // pile up.
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

class plugin_control : public com_object<plugin_control, NorvCore::ICustomPageWindow> {
public:
    // The control counts a reference on its page by hand and drops it in the destructor, so the
    // page outlives the control. The page stores no pointer back, so no reference cycle arises.
    explicit plugin_control(plugin_page* owner) : owner_(owner) { owner_->AddRef(); }
    ~plugin_control() { owner_->Release(); }
    bool query_extra(REFIID, void**) { return false; }
    HRESULT CreatePageWindow(HWND host, HWND* out) override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &plugin_window_proc;
        wc.lpszClassName = u"PeripheryPluginWindow";
        // On a repeated call this registration fails because the class exists already. The result
        // is not checked, and the window is created from the class registered before.
        RegisterClassExW(&wc);
        // Noted before the window is made, so the host is known even when creation fails.
        owner_->host = host;
        owner_->window = CreateWindowExW(0, u"PeripheryPluginWindow", u"", WS_CHILD | WS_VISIBLE,
                                         0, 0, 10, 10, host, nullptr, nullptr, nullptr);
        *out = owner_->window;
        // A failed creation gives a null window together with E_FAIL.
        return owner_->window ? S_OK : E_FAIL;
    }
    HRESULT OnHostDestroyed() override {
        owner_->host_gone = true;
        // A child window is destroyed along with its parent, so the handle is dropped here and
        // DestroyWindow is not called.
        owner_->window = nullptr;
        return S_OK;
    }

private:
    plugin_page* owner_;
};

// A valid COM object that does not list ICustomPageWindow, so a caller that asks it for that
// interface gets none.
class not_a_window : public com_object<not_a_window, NorvCore::IDirectory> {
public:
    bool query_extra(REFIID, void**) { return false; }
};

inline HRESULT plugin_page::get_Control(IUnknown** out) {
    ++control_calls;
    *out = nullptr;
    // The test picks the outcome through how. The output was set to null first, so fail hands back
    // nothing; not_a_window returns S_OK with an unsuitable object; window makes a new control on
    // each call.
    switch (how) {
        case mode::fail:
            return E_FAIL;
        case mode::not_a_window:
            *out = not_a_window::create<IUnknown>();
            return S_OK;
        case mode::window:
            *out = plugin_control::create<IUnknown>(this);
            return S_OK;
    }
    // Reached just for a value outside the three modes, as each case returns.
    return E_FAIL;
}

}  // namespace periphery_test
