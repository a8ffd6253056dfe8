/*
 * Exercises the COM objects through which plug-ins extend the ribbon, first directly and then
 * through a real plug-in module. The RibbonObjects tests call the bar, tab, group and tool-bar
 * objects and compare each HRESULT with what the inner ribbon then holds, including after the
 * window behind them has gone. The PluginControls tests load the module, let it install a tab
 * through the same bar object, and look at the hosted control by its windows, pixels, clicks and
 * tooltips. The module reports through one state struct that is cleared whenever a Plugin is
 * constructed, so its counters start from the latest one.
 */
#include <gtest/gtest.h>

#include "platform/com/inproc_module.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "tests/ui/ribbon_objects/plugin/test_ribbon_plugin.h"
#include "ui/ribbon/norv_ribbon_tool_bar.h"
#include "ui/ribbon/ribbon_com_objects.h"
#include "ui/ribbon/ribbon_control_ex.h"
#include "ui/ribbon/ribbon_group_external.h"

using namespace NorvCore;
using namespace ribbon_test;

namespace {

// A BSTR for the duration of a call.
struct B {
    // A null text stays a null BSTR, while u"" becomes an allocated empty string, so a test can
    // pass either one and check both answers.
    explicit B(const char16_t* s) : b(s ? SysAllocString(s) : nullptr) {}
    // SysFreeString accepts null, so the null case needs no branch.
    ~B() { SysFreeString(b); }
    // Lends the string without giving it up: a temporary B frees it at the end of the full
    // expression, so a result that points into it must not be kept.
    operator BSTR() const { return b; }
    BSTR b;
};

// Takes over a reference that the callee has already counted for the caller, as out-parameters and
// the Get...Object functions hand it out.
template <class I>
_com_ptr_t<I> adopt(I* p) {
    // The false means no AddRef: the pointer's single Release then balances the reference
    // received. With true, every adopted object would leak. A null p gives an empty pointer.
    return _com_ptr_t<I>(p, false);
}

// Makes a tab with a fixed code and caption, so only the tag matters to a caller. If the call
// leaves `tab` null the result is an empty pointer; `hr` tells a failure from an S_FALSE.
IRibbonTabPtr create_tab(IRibbonBar* bar, const char16_t* tag, HRESULT* hr = nullptr) {
    IRibbonTab* tab = nullptr;
    HRESULT r = bar->CreateTab(B(tag), B(u"5000Plug"), B(u"Вкладка"), &tab);
    if (hr) *hr = r;
    return adopt(tab);
}

// The counterpart of create_tab for groups; the group comes back already adopted, or empty if none
// was made.
IRibbonGroupPtr create_group(IRibbonTab* tab, RibbonGroupType type, const char16_t* tag,
                             HRESULT* hr = nullptr) {
    IRibbonGroup* group = nullptr;
    HRESULT r = tab->CreateGroup(type, B(tag), B(u"1000Plug"), B(u"Группа"), &group);
    if (hr) *hr = r;
    return adopt(group);
}

// A plug-in search group as the search panels would make it: an
// info-positioning group with the operations of the public object.
class FakeSearchGroup : public NorvRibbonGroupInfoPositioning, public NorvSearchGroupExternalBase {
public:
    // The operations in the order they arrived. The test compares the whole list, so a missing,
    // extra or reordered call fails it.
    std::vector<std::u16string> calls;
    bool search_enabled = true;
    void SetGroupImage(IUnknown*) override { calls.push_back(u"image"); }
    void SetSearchButtonTooltips(const std::u16string& a, const std::u16string& b) override {
        calls.push_back(u"search:" + a + u"|" + b);
    }
    void SetClearButtonTooltips(const std::u16string& a, const std::u16string& b) override {
        calls.push_back(u"clear:" + a + u"|" + b);
    }
    bool IsSearchEnabled() override { return search_enabled; }
    bool IsClearEnabled() override { return false; }
    void StartSearch() override { calls.push_back(u"search"); }
    void ClearAll() override { calls.push_back(u"clear all"); }
    void SetQueryDescription(const std::u16string& t, const std::u16string& x) override {
        calls.push_back(u"query:" + t + u"|" + x);
    }
    void SetGroupImageTooltip(const std::u16string& t) override {
        // Thrown before the push_back, so a refused tooltip leaves no trace in `calls`; the caller
        // of the COM object sees it only as E_FAIL.
        if (t.empty()) throw std::runtime_error("Нельзя назначить тултип без картинки");
        calls.push_back(u"tip:" + t);
    }
};

// Setup hook for the test window that supplies the factory for search groups. The lambda keeps `c`
// by reference, so it must not be called after the context has gone.
void with_search_groups(TestContext& c) {
    c.plugin_search = [&c](NorvRibbonTab* tab, const std::u16string& caption,
                           const std::u16string& tag, const std::u16string& code, uint16_t id) {
        return NorvRibbonGroup::CreateAs<FakeSearchGroup>(&c, tab, caption, tag, code, id);
    };
}

}  // namespace

TEST(RibbonObjects, TabsByTagAndTheirArguments) {
    window w;
    auto bar = adopt(GetRibbonBarObject(w.ribbon));
    ASSERT_TRUE(bar);
    EXPECT_EQ(adopt(GetRibbonBarObject(w.ribbon)), bar);  // one object per bar

    IRibbonTab* tab = nullptr;
    EXPECT_EQ(bar->get_Tab(B(u"Norv.SearchTab"), nullptr), E_POINTER);
    EXPECT_EQ(bar->get_Tab(nullptr, nullptr), E_POINTER);  // the out-pointer comes first
    // From here the out-pointer is valid, so the answer depends on the tag alone: empty and null
    // are both E_INVALIDARG, and an unknown tag is S_FALSE.
    EXPECT_EQ(bar->get_Tab(B(u""), &tab), E_INVALIDARG);
    EXPECT_EQ(bar->get_Tab(nullptr, &tab), E_INVALIDARG);
    EXPECT_EQ(bar->get_Tab(B(u"No.Such.Tab"), &tab), S_FALSE);
    // S_FALSE passes a SUCCEEDED check, so a caller has to look at the pointer too; it must still
    // be null here.
    EXPECT_EQ(tab, nullptr);
    ASSERT_EQ(bar->get_Tab(B(u"Norv.SearchTab"), &tab), S_OK);
    auto search = adopt(tab);

    EXPECT_EQ(bar->CreateTab(B(u"T"), B(u"5000"), B(u"N"), nullptr), E_POINTER);
    // Each row spoils one argument in the order tag, code, caption: an empty tag, an empty
    // caption, an empty code and a null tag.
    for (auto args : std::vector<std::array<const char16_t*, 3>>{{u"", u"5000", u"N"},
                                                                 {u"T", u"5000", u""},
                                                                 {u"T", u"", u"N"},
                                                                 {nullptr, u"5", u"N"}}) {
        EXPECT_EQ(bar->CreateTab(B(args[0]), B(args[1]), B(args[2]), &tab), E_INVALIDARG);
    }
    HRESULT hr = E_FAIL;
    auto made = create_tab(bar, u"Plug.Tab", &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_TRUE(made);
    EXPECT_NE(w.tab(u"Plug.Tab"), nullptr);
    EXPECT_EQ(w.tab(u"Plug.Tab")->GetCaption(), u"Вкладка");
    ASSERT_EQ(bar->get_Tab(B(u"Plug.Tab"), &tab), S_OK);
    // Looking the tab up gives the very object that CreateTab returned, with a reference of its
    // own that adopt releases again.
    EXPECT_EQ(adopt(tab), made);
    create_tab(bar, u"Plug.Tab", &hr);
    EXPECT_EQ(hr, E_FAIL);  // a duplicate tag
    // Plug.Tab accounts for exactly one of the five: neither the rejected calls nor the duplicate
    // left a tab behind.
    EXPECT_EQ(w.ribbon->GetNorvTabs().size(), 5u);
}

TEST(RibbonObjects, GroupsOfTheirKindsAndTheirArguments) {
    // The setup hook is needed for RibbonGroupTypeSearch; with a default window that kind fails,
    // as the next test shows.
    window w(1280, 300, true, with_search_groups);
    auto bar = adopt(GetRibbonBarObject(w.ribbon));
    auto tab = create_tab(bar, u"Plug.Tab");
    IRibbonGroup* g = nullptr;
    EXPECT_EQ(tab->CreateGroup(RibbonGroupTypeSimple, B(u"G"), B(u"1"), B(u"N"), nullptr),
              E_POINTER);
    EXPECT_EQ(tab->CreateGroup(RibbonGroupTypeSimple, B(u""), B(u"1"), B(u"N"), &g), E_INVALIDARG);
    EXPECT_EQ(tab->CreateGroup(RibbonGroupTypeSimple, B(u"G"), B(u"1"), B(u""), &g), E_INVALIDARG);
    EXPECT_EQ(tab->CreateGroup(RibbonGroupTypeSimple, B(u"G"), B(u""), B(u"N"), &g), E_INVALIDARG);
    HRESULT hr = E_FAIL;
    // A value outside the known kinds is answered with S_FALSE and no object, not with an error
    // code.
    EXPECT_FALSE(create_group(tab, RibbonGroupType(4), u"Four", &hr));
    EXPECT_EQ(hr, S_FALSE);
    NorvRibbonTab* inner = w.tab(u"Plug.Tab");
    // Checked before the first valid group is made, so it proves that none of the refusals above
    // added anything to the tab.
    EXPECT_TRUE(inner->GetGroups().empty());

    auto simple = create_group(tab, RibbonGroupTypeSimple, u"Plug.Simple", &hr);
    EXPECT_EQ(hr, S_OK);
    auto ex = create_group(tab, RibbonGroupTypeEx, u"Plug.Ex", &hr);
    EXPECT_EQ(hr, S_OK);
    auto search = create_group(tab, RibbonGroupTypeSearch, u"Plug.Search", &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_TRUE(simple && ex && search);
    // Each kind must produce its own inner class; the casts look behind the COM objects at what
    // the tab really holds.
    EXPECT_NE(dynamic_cast<NorvRibbonGroupExternal*>(inner->FindGroup(u"Plug.Simple")), nullptr);
    EXPECT_NE(dynamic_cast<NorvRibbonGroupInfoPositioningExternal*>(inner->FindGroup(u"Plug.Ex")),
              nullptr);
    EXPECT_NE(dynamic_cast<FakeSearchGroup*>(inner->FindGroup(u"Plug.Search")), nullptr);
    EXPECT_EQ(w.context.plugin_search_built, 1);  // built at once
    // Constructing one smart pointer type from another runs QueryInterface, and an unsupported
    // interface gives an empty pointer. All three kinds take controls, but the plain group must
    // not offer the search interface.
    EXPECT_TRUE(IControlSetPtr(simple) && IControlSetPtr(ex) && IControlSetPtr(search));
    EXPECT_FALSE(ISearchRibbonGroupPtr(simple));
    EXPECT_TRUE(ISearchRibbonGroupPtr(search));

    // By tag: the plain and the info-positioning groups of plug-ins only.
    ASSERT_EQ(tab->get_Group(B(u"Plug.Simple"), &g), S_OK);
    EXPECT_EQ(adopt(g), simple);
    ASSERT_EQ(tab->get_Group(B(u"Plug.Ex"), &g), S_OK);
    EXPECT_EQ(adopt(g), ex);
    // The group exists, as inner->FindGroup showed above, yet the lookup by tag reports it like an
    // unknown one.
    EXPECT_EQ(tab->get_Group(B(u"Plug.Search"), &g), S_FALSE);
    EXPECT_EQ(tab->get_Group(B(u"None"), &g), S_FALSE);
    EXPECT_EQ(tab->get_Group(B(u""), &g), E_INVALIDARG);
    EXPECT_EQ(tab->get_Group(B(u""), nullptr), E_POINTER);
    IRibbonTab* tools = nullptr;
    ASSERT_EQ(bar->get_Tab(B(u"Norv.ToolsTab"), &tools), S_OK);
    EXPECT_EQ(adopt(tools)->get_Group(B(u"Norv.Tools.Map"), &g), S_FALSE);  // a standard group

    // A second group of a tag: E_FAIL, the first stays as it was.
    TestCommand* cmd = w.context.add(u"1000Plug:0100", u"Plug.Cmd", u"Команда");
    // Gives the first group something to lose: the count of 1 after the failed CreateGroup shows
    // that the group was neither replaced nor emptied.
    ASSERT_EQ(IControlSetPtr(simple)->AddControl(unknown(cmd)), S_OK);
    EXPECT_FALSE(create_group(tab, RibbonGroupTypeEx, u"Plug.Simple", &hr));
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(inner->FindGroup(u"Plug.Simple")->GetCount(), 1);
    // Plug.Simple, Plug.Ex and Plug.Search; the refused duplicate is not in the list.
    EXPECT_EQ(inner->GetGroups().size(), 3u);
}

TEST(RibbonObjects, SearchGroupsWithoutTheSearchPanelsCannotBeMade) {
    window w;
    auto tab = create_tab(adopt(GetRibbonBarObject(w.ribbon)), u"Plug.Tab");
    // Starts as S_OK so that the E_FAIL expected below can only come from the call.
    HRESULT hr = S_OK;
    EXPECT_FALSE(create_group(tab, RibbonGroupTypeSearch, u"Plug.Search", &hr));
    EXPECT_EQ(hr, E_FAIL);
    // The failure must leave no half-made group in the tab.
    EXPECT_TRUE(w.tab(u"Plug.Tab")->GetGroups().empty());
}

TEST(RibbonObjects, TheSearchGroupsOperations) {
    window w(1280, 300, true, with_search_groups);
    auto tab = create_tab(adopt(GetRibbonBarObject(w.ribbon)), u"Plug.Tab");
    ISearchRibbonGroupPtr s(create_group(tab, RibbonGroupTypeSearch, u"Plug.Search"));
    ASSERT_TRUE(s);
    // The same group as seen from inside: what is called on `s` has to arrive in fake->calls.
    auto* fake = dynamic_cast<FakeSearchGroup*>(w.tab(u"Plug.Tab")->FindGroup(u"Plug.Search"));
    // A null second text is replaced by the first, which is why the log below holds
    // "search:Найти|Найти".
    EXPECT_EQ(s->SetSearchButtonTooltips(B(u"Найти"), nullptr), S_OK);  // one for both
    EXPECT_EQ(s->SetClearButtonTooltips(B(u"Очистить"), B(u"Нечего")), S_OK);
    EXPECT_EQ(s->SetQueryDescription(B(u"Заголовок"), B(u"Текст")), S_OK);
    EXPECT_EQ(s->DoSearch(), S_OK);
    EXPECT_EQ(s->ClearAll(), S_OK);
    // The null goes through to the group and is logged as "image", whereas SetIcon of a plain
    // group refuses a null with E_INVALIDARG.
    EXPECT_EQ(s->SetGroupImage(nullptr), S_OK);          // no argument check here
    EXPECT_EQ(s->SetGroupImageTooltip(B(u"")), E_FAIL);  // the group's own error
    // Starts as false, so IsSearchEnabled has to write true, and IsClearEnabled then has to write
    // false over it. VARIANT_TRUE is -1, so a C++ bool must be converted and not just stored.
    VARIANT_BOOL b = VARIANT_FALSE;
    EXPECT_EQ(s->IsSearchEnabled(nullptr), E_POINTER);
    EXPECT_EQ(s->IsSearchEnabled(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(s->IsClearEnabled(&b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    // Six entries for seven forwarded operations with an effect or an error: the refused tooltip
    // has none.
    EXPECT_EQ(fake->calls, (std::vector<std::u16string>{
                               u"search:Найти|Найти", u"clear:Очистить|Нечего",
                               u"query:Заголовок|Текст", u"search", u"clear all", u"image"}));
}

TEST(RibbonObjects, ControlsIconsAndObjectsWhoseWindowHasClosed) {
    // Declared outside the block so that these references outlive the window and can be used once
    // it is destroyed.
    IControlSetPtr set;
    IRibbonGroupPtr group;
    IRibbonTabPtr tab;
    IRibbonBarPtr bar;
    TestCommand* cmd = nullptr;
    _com_ptr_t<IUnknown> keep;
    {
        window w;
        bar = adopt(GetRibbonBarObject(w.ribbon));
        tab = create_tab(bar, u"Plug.Tab");
        group = create_group(tab, RibbonGroupTypeSimple, u"Plug.Simple");
        set = IControlSetPtr(group);
        cmd = w.context.add(u"1000Plug:0100", u"Plug.Cmd", u"Команда");
        // Unlike adopt, this constructor adds a reference of its own. It keeps the command alive
        // past the window, so the later E_FAIL is about the closed window and not about a dead
        // argument.
        keep = _com_ptr_t<IUnknown>(unknown(cmd));
        EXPECT_EQ(set->AddControl(nullptr), E_INVALIDARG);
        EXPECT_EQ(set->RemoveControl(nullptr), E_INVALIDARG);
        EXPECT_EQ(set->RemoveControl(unknown(cmd)), E_FAIL);  // never added
        // A live COM object that is no command gives E_FAIL; E_INVALIDARG is the answer to a null.
        EXPECT_EQ(set->AddControl(bar), E_FAIL);              // not a command
        ASSERT_EQ(set->AddControl(unknown(cmd)), S_OK);
        NorvRibbonGroup* inner = w.group(u"Plug.Tab", u"Plug.Simple");
        EXPECT_EQ(inner->GetCount(), 1);
        EXPECT_EQ(inner->GetAt(0)->GetCaption(), u"Команда");
        ASSERT_EQ(set->RemoveControl(unknown(cmd)), S_OK);
        EXPECT_EQ(inner->GetCount(), 0);
        EXPECT_EQ(group->SetIcon(nullptr), E_INVALIDARG);
        EXPECT_EQ(group->SetIcon(bar), S_OK);
        // The context counts icons by the group's 16-bit id. A count of 1 means that the accepted
        // SetIcon arrived and the null one did not.
        EXPECT_EQ(w.context.icons[static_cast<uint16_t>(inner->GetID())], 1);
    }
    // The window went: every object answers E_FAIL and still lives.
    EXPECT_EQ(set->AddControl(keep), E_FAIL);
    EXPECT_EQ(group->SetIcon(bar), E_FAIL);
    IRibbonGroup* g = nullptr;
    EXPECT_EQ(tab->get_Group(B(u"Plug.Simple"), &g), E_FAIL);
    IRibbonTab* t = nullptr;
    EXPECT_EQ(bar->get_Tab(B(u"Plug.Tab"), &t), E_FAIL);
    EXPECT_EQ(bar->CreateTab(B(u"A"), B(u"1"), B(u"N"), &t), E_FAIL);
    // A null out-pointer and an empty tag are still answered first.
    EXPECT_EQ(bar->get_Tab(B(u"A"), nullptr), E_POINTER);
    // The tag is checked before the window, so an empty one gives E_INVALIDARG even here, where a
    // good tag gives E_FAIL.
    EXPECT_EQ(bar->get_Tab(B(u""), &t), E_INVALIDARG);
}

TEST(RibbonObjects, TheToolBarOfADirectoryPage) {
    window w;
    auto toolbar = NorvRibbonToolBarExternal::Create(&w.context);
    // The tool bar's object is a control set straight away, with no tab or group in between, and
    // asking again gives the same object.
    auto set = adopt(GetRibbonToolBarObject(toolbar.get()));
    ASSERT_TRUE(set);
    EXPECT_EQ(adopt(GetRibbonToolBarObject(toolbar.get())), set);
    TestCommand* cmd = w.context.add(u"1000Page:0100", u"Page.Cmd", u"Страница");
    EXPECT_EQ(set->AddControl(unknown(cmd)), S_OK);
    EXPECT_EQ(toolbar->GetControls()->GetCount(), 1);
    // Destroys the tool bar while `set` still holds its object. The command was added and is still
    // alive, so the E_FAIL that follows comes from the missing tool bar.
    toolbar.reset();
    EXPECT_EQ(set->RemoveControl(unknown(cmd)), E_FAIL);
}

// ---- plug-ins' own controls ---------------------------------------------------

namespace {

struct Plugin {
    NorvTestRibbonPluginInstall install = nullptr;
    NorvTestRibbonPluginState* state = nullptr;
    Plugin() {
        std::string error;
        inproc_module* m = inproc_module::load(NORV_TEST_RIBBON_PLUGIN, &error);
        EXPECT_NE(m, nullptr) << error;
        if (!m) return;
        install = reinterpret_cast<NorvTestRibbonPluginInstall>(
            m->symbol("NorvTestRibbonPlugin_Install"));
        auto get =
            reinterpret_cast<NorvTestRibbonPluginStateGet>(m->symbol("NorvTestRibbonPlugin_State"));
        state = get ? get() : nullptr;
        // The state belongs to the module and may hold what an earlier test counted, so each
        // Plugin starts it afresh. A second PluginWindow in one test therefore clears the first
        // one's counters as well.
        if (state) *state = NorvTestRibbonPluginState{};
    }
};

// The window with the plug-in installed and its tab shown.
struct PluginWindow : window {
    Plugin plugin;
    NorvRibbonGroup* group = nullptr;
    NorvRibbonControlEx* control = nullptr;
    // Installs the plug-in, selects its tab and finds its group and control. `group` and `control`
    // stay null if something is missing, so the tests assert on them before use.
    explicit PluginWindow(bool appearance = true, bool windowless = false) {
        IRibbonBarPtr bar = adopt(GetRibbonBarObject(ribbon));
        // The flags add up: 1 for the tooltip and 2 for windowless, so (true, true) passes 3 and
        // (false, false) passes 0.
        EXPECT_EQ(
            plugin.install(bar.GetInterfacePtr(), (appearance ? 1 : 0) | (windowless ? 2 : 0)),
            S_OK);
        NorvRibbonTab* t = tab(u"Test.PluginTab");
        EXPECT_NE(t, nullptr);
        if (!t) return;
        // The control is attached when its host first gets a size, so the tab has to be shown and
        // the messages pumped before a test can look at it.
        ribbon->SetCurSel(t);
        pump();
        group = t->FindGroup(u"Test.Plugin.Group");
        for (int i = 0; group && i < group->GetCount(); ++i)
            if (auto* c = dynamic_cast<NorvRibbonControlEx*>(group->GetAt(i))) control = c;
    }
    // A point of the control in the site's client coordinates.
    POINT at(int dx, int dy) const {
        // Control rectangles are in the ribbon's client coordinates, while clicks and the frame
        // buffer use the site's; hence the mapping.
        RECT r = control->GetRect();
        POINT p{r.left + dx, r.top + dy};
        MapWindowPoints(ribbon->GetSafeHwnd(), site, &p, 1);
        return p;
    }
    POINT centre_of(CXTPControl* c) const {
        POINT p = centre(c->GetRect());
        MapWindowPoints(ribbon->GetSafeHwnd(), site, &p, 1);
        return p;
    }
    uint32_t pixel(POINT p) {
        // Repaints the site and its children at once, the host and the plug-in's window included,
        // so that the buffer read next is not a stale one.
        RedrawWindow(site, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        frame_buffer_view fb = window_frame_buffer(site);
        // The mask drops the top byte, so results compare directly with six-digit colours.
        return fb.pixels[p.y * fb.stride + p.x] & 0xFFFFFF;
    }
};

}  // namespace

TEST(PluginControls, APluginAddsATabAGroupAButtonAndItsOwnControl) {
    PluginWindow w;
    ASSERT_NE(w.plugin.state, nullptr);
    ASSERT_NE(w.group, nullptr);
    // The plug-in's button at index 0 and its own control after it.
    ASSERT_EQ(w.group->GetCount(), 2);
    EXPECT_EQ(w.group->GetAt(0)->GetCaption(), u"Кнопка плагина");
    ASSERT_NE(w.control, nullptr);
    NorvRibbonControlEx::MyAxHost* host = w.control->GetHost();
    ASSERT_NE(host, nullptr);
    // Attached once, at the host's first size: the plug-in's window is inside.
    EXPECT_NE(host->attached(), nullptr);
    EXPECT_EQ(w.plugin.state->windows, 1);
    EXPECT_TRUE(IsChild(host->hwnd(), w.plugin.state->last_window));
    RECT r = w.control->GetRect();
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 22);
    // The width goes from 120 to 130. Only the first size may attach the control, so `windows`
    // must still be 1 after the new layout.
    MoveWindow(host->hwnd(), r.left, r.top, 130, 22, TRUE);  // another size: no second attach
    w.ribbon->DelayLayout();
    w.pump();
    EXPECT_EQ(w.plugin.state->windows, 1);

    // The button runs the plug-in's command; the control takes its clicks.
    w.click(w.centre_of(w.group->GetAt(0)));
    EXPECT_EQ(w.plugin.state->commands_run, 1);
    w.click(w.at(10, 10));
    EXPECT_EQ(w.plugin.state->clicks, 1);

    // The plug-in's window fills the host and paints itself.
    EXPECT_EQ(w.pixel(w.at(20, 11)), 0x00A000u);
    // Column 110 of 120, near the right edge: together with column 20 it shows that the window
    // spans the host.
    EXPECT_EQ(w.pixel(w.at(110, 11)), 0x00A000u);
}

TEST(PluginControls, AWindowlessControlIsDrawnOverTheGroupsBackground) {
    PluginWindow w(true, true);
    ASSERT_NE(w.control, nullptr);
    NorvRibbonControlEx::MyAxHost* host = w.control->GetHost();
    EXPECT_NE(host->attached(), nullptr);
    EXPECT_EQ(host->control_window(), nullptr);
    EXPECT_EQ(w.plugin.state->windows, 1);
    // Its part drawn by the control, the rest the group's face as the
    // ribbon draws it beside the control (not the site's white).
    EXPECT_EQ(w.pixel(w.at(10, 11)), 0x00A000u);
    // Column 100 is still inside the 120-pixel control but outside the part that the plug-in
    // paints.
    uint32_t beside = w.pixel(w.at(100, 11));
    RECT gr = w.group->GetRect();
    // A point on the group's own face at the same height as `beside`, so the two agree even if the
    // face is shaded from top to bottom.
    POINT in_group{gr.right - 4, w.control->GetRect().top + 11};
    MapWindowPoints(w.ribbon->GetSafeHwnd(), w.site, &in_group, 1);
    EXPECT_NE(beside, 0x00A000u);
    EXPECT_NE(beside, 0xFFFFFFu);
    EXPECT_EQ(beside, w.pixel(in_group));
    // Its input comes through the host.
    w.click(w.at(10, 10));
    // The control has no window to receive the click, so the count proves that the host passed it
    // on.
    EXPECT_EQ(w.plugin.state->clicks, 1);
}

TEST(PluginControls, TooltipsComeFromTheControlsAppearance) {
    PluginWindow w(true);
    ASSERT_NE(w.control, nullptr);
    auto tip = w.control->GetHost()->GetToolInfo(POINT{5, 5});
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->title, u"Выбор плагина");
    EXPECT_EQ(tip->text, u"Собственный элемент плагина");
    // x = 500 lies far outside the 120-pixel control, where no tool may be reported.
    EXPECT_FALSE(w.control->GetHost()->GetToolInfo(POINT{500, 5}));
    // Resting the mouse on the control shows the tip on the window clock.
    win32_input::mouse_move(w.site, w.at(15, 11).x, w.at(15, 11).y);
    w.pump();
    // Moves the test clock past the delay instead of sleeping. The pump before it delivers the
    // mouse move that starts the wait, and the pump after it lets the tip appear.
    win32_clock::advance(CXTPToolTipContext::kInitialDelay + 100);
    w.pump();
    CXTPToolTipContext* tips = w.bars->GetToolTipContext();
    EXPECT_TRUE(tips->IsVisible());
    EXPECT_EQ(tips->GetCurrentTool().title, u"Выбор плагина");

    // Installed without flag 1, so the control offers no appearance and there is no tooltip to
    // report.
    PluginWindow plain(false);
    ASSERT_NE(plain.control, nullptr);
    EXPECT_FALSE(plain.control->GetHost()->GetToolInfo(POINT{5, 5}));
}

TEST(PluginControls, TheRibbonHoversAndItsPopupsStayOpenOverTheControlsLists) {
    PluginWindow w;
    ASSERT_NE(w.control, nullptr);
    // Hover: the mouse over the plug-in's window highlights the group as if
    // it were over the ribbon.
    POINT p = w.at(15, 11);
    win32_input::mouse_move(w.site, p.x, p.y);
    w.pump();
    EXPECT_TRUE(w.group->IsHighlighted());
    HWND list = w.plugin.state->last_list;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(w.bars->IsTrustedWindow(list));
    EXPECT_EQ(w.control->GetHost()->trusted_lists(), std::vector<HWND>{list});
    // A control that goes (removed by its object, as a plug-in removes it)
    // takes its lists off the trusted windows.
    IControlSetPtr set(_com_ptr_t<IRibbonGroup>(GetRibbonGroupObject(w.group), false));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->RemoveControl(w.control->GetHost()->control()), S_OK);
    // The pointer refers to the control just removed, so it is cleared before the pump and not
    // used again.
    w.control = nullptr;
    w.pump();
    EXPECT_FALSE(w.bars->IsTrustedWindow(list));
}

TEST(PluginControls, CopiesAskThePluginForASecondInstance) {
    PluginWindow w;
    ASSERT_NE(w.control, nullptr);
    std::unique_ptr<CXTPControl> copy = w.control->CreateCopy();
    // CreateCopy makes the object and CopyFrom fills it; after both, Clone must have run exactly
    // once.
    copy->CopyFrom(*w.control);
    auto* ex = dynamic_cast<NorvRibbonControlEx*>(copy.get());
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(w.plugin.state->clones, 1);
    ASSERT_NE(ex->GetHost(), nullptr);
    EXPECT_NE(ex->GetHost()->control(), nullptr);
    // A second instance and not another reference to the first: one plug-in object cannot sit in
    // two hosts.
    EXPECT_NE(ex->GetHost()->control(), w.control->GetHost()->control());
    // A plug-in whose Clone fails gives an empty control.
    w.plugin.state->clone_fails = true;
    std::unique_ptr<CXTPControl> empty = w.control->CreateCopy();
    empty->CopyFrom(*w.control);
    auto* none = dynamic_cast<NorvRibbonControlEx*>(empty.get());
    ASSERT_NE(none, nullptr);
    // The copy survives the failed Clone: it still has a host with a window, but no plug-in object
    // inside and nothing attached.
    EXPECT_EQ(none->GetHost()->control(), nullptr);
    EXPECT_NE(none->GetHostWindow(), nullptr);
    EXPECT_EQ(none->GetHost()->attached(), nullptr);
}

TEST(PluginControls, FocusGoesToThePluginsWindow) {
    PluginWindow w;
    ASSERT_NE(w.control, nullptr);
    EXPECT_TRUE(w.control->IsFocusable());
    w.control->SetFocused(true);
    EXPECT_TRUE(w.control->IsFocused());
    // Focusing the ribbon control has to reach the plug-in's own window, not stop at the host
    // around it.
    EXPECT_EQ(GetFocus(), w.plugin.state->last_window);
    w.control->SetFocused(false);
    EXPECT_FALSE(w.control->IsFocused());
}
