// Stand-ins for the result grid's tests: a city window's context (message
// loop, execution context, a popup menu that records its items, the
// animation option), HTML card controllers that record what the grid and
// its cells ask of them, and a shown top-level window holding a grid.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/directory_view.h"
#include "api/raster_objects.h"
#include "directory/html_view_cell.h"
#include "directory/view_grid.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/support/site_window.h"
#include "ui/commands/context_base.h"
#include "util/text.h"

namespace grid_test {

// Gives a result grid everything it needs to run inside a test. grid_window creates the top-level
// window, passes its test_context to the grid and to the default cell factory, and show() turns
// cards into the list the grid displays. The grid and its cells then call back into the context
// and the cards, which answer from public fields a test can preset and note the calls for it to
// read. Input travels the other way: move() and click() feed the window, and pump() runs the
// messages through the context's loop filters before dispatching them.
struct option_value : NorvShell::IOptionValueT<bool> {
    bool value = true;
    bool Get() const override { return value; }
    bool GetDefault() const override { return true; }
    bool Set(const bool& v) override {
        bool changed = v != value;
        value = v;
        // Tells whether the value changed: setting false on a true option returns true, setting
        // false again returns false.
        return changed;
    }
};

// A popup menu that keeps what is added and, when shown, remembers where.
struct recording_menu : com_object<recording_menu, NorvCore::IPopupMenu> {
    std::vector<_com_ptr_t<IUnknown>> items;
    int shows = 0;
    POINT shown_at{0, 0};
    NorvCore::IContextBasePtr shown_context;
    HRESULT AddControl(IUnknown* c) override {
        // The smart pointer adds a reference, so a command stays callable from a test after the
        // grid has let go of the menu.
        items.emplace_back(c);
        return S_OK;
    }
    HRESULT RemoveControl(IUnknown*) override { return E_NOTIMPL; }
    HRESULT AddSubMenu(BSTR, BSTR, NorvCore::ISubMenu**) override { return E_NOTIMPL; }
    HRESULT Show(NorvCore::IDevPoint* pos, NorvCore::IContextBase* context,
                 NorvCore::IDevRect*) override {
        ++shows;
        shown_at = NorvUtil::PointFromDevPoint(pos);
        shown_context = context;
        return S_OK;
    }
};

struct test_context : NorvDirectory::DirectoryViewContext {
    message_pump loop;
    NorvCore::IContextBasePtr exec;
    option_value animation;
    // When false, GetAnimationOption returns null, as for a window without the option.
    bool has_option = true;
    std::u16string description;
    _com_ptr_t<recording_menu> last_menu;
    int busy_calls = 0;
    message_pump* GetMessageLoop() override { return &loop; }
    NorvPaintManager* GetWindowTheme() override { return nullptr; }
    NorvCore::IContextBase* GetExecContext(bool create) override {
        // Created on the first request that allows it. Attach takes over the new object's
        // reference, and the caller gets a borrowed pointer, null if nothing exists yet and create
        // is false.
        if (!exec && create) exec.Attach(NorvUtil::CreateContextBase());
        return exec;
    }
    NorvCore::IPopupMenu* CreatePopupMenu() override {
        last_menu = _com_ptr_t<recording_menu>(recording_menu::create<recording_menu>(), false);
        NorvCore::IPopupMenu* m = last_menu.GetInterfacePtr();
        // One reference stays with last_menu and this one goes to the caller, so the test can
        // inspect the menu after the caller releases it. The next call replaces last_menu, so keep
        // a copy to compare two menus.
        m->AddRef();
        return m;
    }
    NorvShell::IOptionValueT<bool>* GetAnimationOption() override {
        return has_option ? &animation : nullptr;
    }
    // Counts only the calls that switch busy on; switching it off adds 0.
    void SetBusy(bool busy) override { busy_calls += busy ? 1 : 0; }
    std::u16string GetCurrentSearchDescription() override { return description; }
};

// A raster set of named pictures.
struct picture_set : com_object<picture_set, NorvCore::IRasterSet> {
    std::vector<std::pair<std::u16string, NorvCore::IRasterPtr>> rasters;
    HRESULT get_Raster(BSTR tag, NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        for (auto& [name, r] : rasters)
            if (name == bstr_view(tag)) {
                *out = r;
                (*out)->AddRef();
            }
        // An unknown name is no error: the result is S_OK with a null raster, so a caller has to
        // test the pointer.
        return S_OK;
    }
};

// A card: its HTML, and what it was asked.
struct card : com_object<card, NorvCore::IDirectoryViewCellController,
                         NorvCore::IDirectoryHTMLViewCellController,
                         NorvCore::IDirectoryExpandableViewCellController,
                         NorvCore::IDirectoryClipboardViewCellController> {
    std::u16string html;
    bool fail_content = false;
    bool expandable = false, expanded = false, copyable = false;
    std::u16string clip_text, clip_html;
    bool take_cursor = false;
    bool take_hit = false;
    NorvCore::IRasterSetPtr images;
    std::vector<std::u16string> links, clicks, cursors;
    int contents = 0, attaches = 0, detaches = 0, expands = 0, collapses = 0;
    std::function<void()> on_expand;
    // Borrowed: OnAttach stores it without a reference and OnDetach nulls it, so it holds a cell
    // only between the two.
    NorvCore::IDirectoryViewCell* cell = nullptr;

    bool query_extra(REFIID, void**) { return false; }
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // Hides the optional interfaces while their flags are off, so a plain card looks like a
        // controller that can neither expand nor copy. The flags are read at each query; changing
        // one does not affect pointers already handed out.
        if ((riid == NorvCore::IDirectoryExpandableViewCellController::iid && !expandable) ||
            (riid == NorvCore::IDirectoryClipboardViewCellController::iid && !copyable)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return com_object::QueryInterface(riid, object);
    }
    HRESULT OnAttach(NorvCore::IDirectoryViewCell* c) override {
        ++attaches;
        cell = c;
        return S_OK;
    }
    HRESULT OnDetach() override {
        ++detaches;
        cell = nullptr;
        return S_OK;
    }
    HRESULT MakeContent(BSTR* out) override {
        // Counted before the failure check, so failed builds are included.
        ++contents;
        if (fail_content) return E_FAIL;
        *out = bstr_from(html);
        return S_OK;
    }
    HRESULT get_Images(NorvCore::IRasterSet** out) override {
        *out = images;
        // The caller receives its own reference; a card without images answers S_OK with null.
        if (*out) (*out)->AddRef();
        return S_OK;
    }
    HRESULT OnSetCursor(BSTR id, VARIANT_BOOL* out) override {
        cursors.emplace_back(bstr_view(id));
        *out = take_cursor ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT OnLink(BSTR id) override {
        links.emplace_back(bstr_view(id));
        return S_OK;
    }
    HRESULT OnClick(BSTR id) override {
        clicks.emplace_back(bstr_view(id));
        return S_OK;
    }
    HRESULT FillContextMenu(BSTR, NorvCore::IMenu*) override { return S_OK; }
    HRESULT HitTest(BSTR, NorvCore::IHitTestFill* fill, VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        if (!take_hit) return S_OK;
        _bstr_t c(u"От контроллера"), d(u"Описание");
        fill->SetCaption(c.raw());
        fill->SetDescription(d.raw());
        *out = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_CanExpand(VARIANT_BOOL* out) override {
        *out = expanded ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_CanCollapse(VARIANT_BOOL* out) override {
        *out = expanded ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Expand() override {
        ++expands;
        // Runs before expanded changes, so the callback still sees a collapsed card and can look
        // at state that exists only during the call.
        if (on_expand) on_expand();
        expanded = true;
        return S_OK;
    }
    HRESULT Collapse() override {
        ++collapses;
        expanded = false;
        return S_OK;
    }
    HRESULT MakeClipboardContentText(BSTR* out) override {
        *out = bstr_from(clip_text);
        return S_OK;
    }
    HRESULT MakeClipboardContentHTML(BSTR* out) override {
        *out = bstr_from(clip_html);
        return S_OK;
    }
};
using card_ptr = _com_ptr_t<card>;

inline card_ptr make_card(const std::u16string& html) {
    card_ptr c(card::create<card>(), false);
    c->html = html;
    return c;
}

// A card of a given height (a block of that height).
inline std::u16string block(int height, const std::u16string& inner = u"") {
    return u"<div style=\"height:" + unicore::decimal_text(height) + u"px\">" + inner + u"</div>";
}

// Dispatches directly, bypassing the context's loop filters that pump() applies. The limit ends
// the loop even if handlers keep posting new messages.
inline void drain(int limit = 100000) {
    MSG m;
    for (int i = 0; i < limit && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// A shown top-level window with a grid filling it.
struct grid_window {
    // Declared first and so destroyed last: the factory and the grid are given its address.
    test_context context;
    HWND top = nullptr;
    NorvCore::IDirectoryViewCellFactoryPtr factory;
    std::unique_ptr<NorvDirectory::DirectoryViewGrid> grid;

    explicit grid_window(int width = 417, int height = 300,
                         NorvCore::IDirectoryViewCellFactory* own_factory = nullptr) {
        top = norv_test::make_site_window(u"Norv_GridTestSite", norv_test::white_site_proc, width,
                                          height);
        // A caller's factory is assigned, which adds a reference and leaves the caller its own;
        // the default one is attached, which takes over the reference from Create.
        if (own_factory)
            factory = own_factory;
        else
            factory.Attach(NorvDirectory::DirectoryHTMLViewCellFactoryCOMObject::Create(&context));
        grid = std::make_unique<NorvDirectory::DirectoryViewGrid>(&context, factory);
        grid->Create(top, RECT{0, 0, width, height});
        drain();
    }
    ~grid_window() {
        // The grid goes before its parent window, so it is not left holding a destroyed handle;
        // the final drain keeps leftover messages from reaching the next test.
        grid.reset();
        DestroyWindow(top);
        drain();
    }
    HWND hwnd() const { return grid->GetSafeHwnd(); }

    // A list of cards.
    std::shared_ptr<NorvDirectory::DirectoryResultList> show(const std::vector<card_ptr>& cards) {
        auto list = std::make_shared<NorvDirectory::DirectoryResultList>();
        // Order is kept, so cards[i] becomes row i; an empty vector gives the "nothing found"
        // view.
        for (auto& c : cards) list->Add(c);
        grid->SetResults(list);
        return list;
    }
    // Messages through the loop's filters, as the frame's loop hands them.
    void pump() {
        MSG m;
        for (int i = 0; i < 100000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            // A message taken by a filter is neither translated nor dispatched. Hover depends on
            // this path, since the grid learns there of mouse moves over other windows.
            if (context.loop.pre_translate(m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    void paint() {
        InvalidateRect(hwnd(), nullptr, FALSE);
        // Paints at once instead of waiting for the next pump.
        UpdateWindow(hwnd());
    }
    void idle_until_measured() {
        // Idle work runs until on_idle reports that none is left; the bound stops work that never
        // finishes.
        for (int i = 0; i < 100000 && context.loop.on_idle(i); ++i) {
        }
    }
    uint32_t pixel(int x, int y) const {
        frame_buffer_view f = window_frame_buffer(top);
        // Reads the top window's buffer, whose coordinates match the grid's because the grid sits
        // at 0,0. The stride counts pixels: with a stride of 420, pixel (10, 60) is at 60 * 420 +
        // 10 = 25210. The mask drops the top byte, leaving plain RGB.
        return f.pixels[static_cast<size_t>(y) * f.stride + x] & 0xFFFFFF;
    }
    void move(int x, int y) {
        win32_input::mouse_move(top, x, y);
        pump();
    }
    void click(int x, int y, int up_x, int up_y) {
        // Puts the press beyond the default double-click time of 500 ms after an earlier click.
        // Running fades age by the same second.
        win32_clock::advance(1000);
        win32_input::mouse_move(top, x, y);
        win32_input::mouse_button(top, win32_input::button::left, true, x, y);
        // The press is handled, capture included, before the pointer moves to the release point;
        // different points make this a drag.
        pump();
        win32_input::mouse_move(top, up_x, up_y);
        win32_input::mouse_button(top, win32_input::button::left, false, up_x, up_y);
        pump();
    }
    void click(int x, int y) { click(x, y, x, y); }
};

}  // namespace grid_test
