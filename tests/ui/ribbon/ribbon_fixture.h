// A city window for the ribbon tests: a site window with command bars in the
// green theme, the window's message loop, action container and accelerator
// table, test commands, and the parts of the standard ribbon that other
// subsystems make (search groups laid out by position records, map and
// print commands).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant_t.h"
#include "platform/toolkit/command_bars.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/support/site_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"
#include "ui/commands/accelerator_table.h"
#include "ui/commands/action_container.h"
#include "ui/commands/command_base.h"
#include "ui/commands/command_id_pool.h"
#include "ui/commands/push_button_ext.h"
#include "ui/ribbon/info_positioning_group.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "ui/ribbon/ribbon_context.h"
#include "ui/theme/norv_paint_manager.h"

namespace ribbon_test {

// A command with switchable state that counts its runs (and presses).
class TestCommand : public NorvUtil::VisibleStateCommandBase,
                    public NorvUtil::Private::INorvRibbonPushButtonExt,
                    public NorvCore::IPropertySet {
public:
    // A missing description becomes an empty _bstr_t, so Init gets a string object either way.
    TestCommand(const char16_t* code, const char16_t* tag, const char16_t* caption,
                const char16_t* description = nullptr, int32_t accel = 0) {
        Init(code, tag, caption, description ? _bstr_t(description) : _bstr_t(), nullptr, accel);
    }
    // Several bases declare the IUnknown methods. These three overrides send them all to
    // CommandBase, so the object has one reference count whichever interface it is held by.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return CommandBase::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return CommandBase::AddRef(); }
    ULONG Release() override { return CommandBase::Release(); }

    HRESULT OnCommand() override {
        // Counted before the callback, so on_run already sees the new number.
        ++runs;
        if (on_run) on_run();
        return S_OK;
    }
    HRESULT get_Available(VARIANT_BOOL* out) override {
        // A failing query leaves the output unwritten, so a caller must go by the result and not
        // by the value.
        if (fail_available) return E_FAIL;
        return give(available, out);
    }
    HRESULT get_Enabled(VARIANT_BOOL* out) override { return give(enabled, out); }
    HRESULT get_Checked(VARIANT_BOOL* out) override { return give(checked, out); }
    HRESULT BeginPress() override {
        presses.push_back(u"begin");
        return S_OK;
    }
    HRESULT EndPress(BOOL cancelled) override {
        presses.push_back(cancelled ? u"cancelled" : u"end");
        return S_OK;
    }
    HRESULT get_Property(BSTR name, VARIANT* out) override {
        if (!out) return E_POINTER;
        // The output is made empty before the name is checked, so a caller may clear it after a
        // failure too.
        VariantInit(out);
        if (bstr_view(name) != u"Norv.ButtonStyle" || !has_style) return E_FAIL;
        // The caller gets a copy: Detach hands over the local variant's contents, and style stays
        // as it was for the next query.
        _variant_t v(style);
        *out = v.Detach();
        return S_OK;
    }
    HRESULT put_Property(BSTR, VARIANT) override { return E_NOTIMPL; }

    int runs = 0;
    // Read afresh on every query, so a test can change them at any time. The window's
    // update_handler asks for enabled and checked only, not for available.
    bool available = true, enabled = true, checked = false, fail_available = false;
    bool push = false;  // answers the press interface
    bool has_style = false;
    _variant_t style;
    std::vector<uint32_t> icon_pngs;  // its icon set, put in by the window
    std::vector<std::u16string> presses;
    std::function<void()> on_run;

protected:
    // The press and property interfaces exist only while push or has_style is set. Set the flags
    // before the command is handed out, since a caller that asked earlier may have kept the
    // refusal.
    void* FindInterface(REFIID iid) override {
        if (iid == NorvUtil::Private::INorvRibbonPushButtonExt::iid && push)
            return static_cast<NorvUtil::Private::INorvRibbonPushButtonExt*>(this);
        if (iid == NorvCore::IPropertySet::iid && has_style)
            return static_cast<NorvCore::IPropertySet*>(this);
        return VisibleStateCommandBase::FindInterface(iid);
    }

private:
    // VARIANT_TRUE is -1, not 1, so the bool is translated and not simply assigned.
    static HRESULT give(bool v, VARIANT_BOOL* out) {
        if (!out) return E_POINTER;
        *out = v ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
};

using TestCommandPtr = _com_ptr_t<NorvCore::ICommandAction>;

// The command comes with one reference that belongs to the caller, who has to put it into a
// pointer that does not add another, as add does.
inline TestCommand* make_command(const char16_t* code, const char16_t* tag, const char16_t* caption,
                                 const char16_t* description = nullptr, int32_t accel = 0) {
    return NorvUtil::MakeCommand<TestCommand>(code, tag, caption, description, accel);
}

// IUnknown is reached through ICommandAction because a direct cast would be ambiguous among the
// bases. The same command thus gives the same pointer each time. No reference is added.
inline IUnknown* unknown(TestCommand* c) {
    return static_cast<NorvCore::ICommandAction*>(c);
}

// The window as the ribbon sees it.
class TestContext : public NorvRibbonContext, public NorvStandardRibbonParts {
public:
    std::shared_ptr<NorvUtil::ActionContainer> container;
    // A plain pointer that carries a reference; the window's destructor releases it.
    NorvUtil::AcceleratorTable* accelerators = nullptr;
    message_pump* loop = nullptr;
    CXTPCommandBars* bars = nullptr;
    bool router_data = true;
    bool compact = false;
    bool with_parts = true;
    std::u16string city = u"Велловск";
    std::vector<std::u16string> recent;
    std::vector<std::u16string> known;
    std::vector<std::u16string> opened;
    std::vector<std::string> topics;
    std::map<uint16_t, int> icons;  // command icons set, by id
    // Commands handed out, kept alive with the ribbon.
    std::vector<_com_ptr_t<IUnknown>> commands;
    // Plain pointers, kept alive by commands. A second command with the same tag takes the place
    // of the first, and looking up an unknown tag with [] puts in a null.
    std::map<std::u16string, TestCommand*> by_tag;

    std::shared_ptr<NorvUtil::ActionContainer> GetActionContainer() override { return container; }
    NorvUtil::AcceleratorTable* GetAcceleratorTable() override { return accelerators; }
    message_pump* GetMessageLoop() override { return loop; }
    CXTPCommandBars* GetCommandBars() override { return bars; }
    // Only counts how often an icon was set for the id; no picture reaches the image manager from
    // here. The window's constructor puts the pictures in from icon_pngs.
    bool SetCommandIcon(uint16_t id, IUnknown* icon) override {
        if (!icon) return false;
        ++icons[id];
        return true;
    }
    void RemoveCommandIcon(uint16_t id) override {
        icons.erase(id);
        if (bars) bars->GetImageManager()->RemoveIcon(id);
    }
    bool HasRouterData() override { return router_data; }
    bool IsFrameCompact() override { return compact; }
    void ShowHelpTopic(const std::string& topic) override { topics.push_back(topic); }
    std::u16string GetCurrentCityName() override { return city; }
    std::vector<std::u16string> GetRecentCities() override { return recent; }
    bool IsKnownCompatibleCity(const std::u16string& name) override {
        for (const auto& k : known)
            if (k == name) return true;
        return false;
    }
    void OpenCity(const std::u16string& name) override { opened.push_back(name); }
    // With with_parts off the ribbon gets null and has to do without the parts of other
    // subsystems.
    NorvStandardRibbonParts* GetStandardParts() override { return with_parts ? this : nullptr; }

    // ---- the standard parts ---------------------------------------------------------
    TestCommand* add(const char16_t* code, const char16_t* tag, const char16_t* caption,
                     int32_t accel = 0, const char16_t* description = nullptr,
                     std::vector<uint32_t> icon = {}) {
        // Here the accelerator comes before the description, the other way round from
        // make_command; both have defaults, so mind the order in a call.
        TestCommand* c = make_command(code, tag, caption, description, accel);
        c->icon_pngs = std::move(icon);
        // The false takes over the reference that make_command returned. An added one would never
        // be given back, and the command would outlive the context.
        commands.push_back(_com_ptr_t<IUnknown>(unknown(c), false));
        by_tag[tag] = c;
        return c;
    }

    std::unique_ptr<NorvRibbonGroup> CreateGroup(NorvStandardGroupKind kind, NorvRibbonTab* tab,
                                                 const std::u16string& caption,
                                                 const std::u16string& tag,
                                                 const std::u16string& code, uint16_t id) override {
        // Layers is the one kind for which no group is supplied; the others get a group laid out
        // by position records, which BuildGroup then fills.
        if (kind == NorvStandardGroupKind::layers) return nullptr;
        return NorvRibbonGroupInfoPositioning::Create(this, tab, caption, tag, code, id);
    }

    // Search groups: labelled fields in one column, the search button in a
    // column of its own.
    void BuildGroup(NorvStandardGroupKind kind, NorvRibbonGroup& group) override {
        // A group of another type has no place for position records and is left as it is.
        auto* g = dynamic_cast<NorvRibbonGroupInfoPositioning*>(&group);
        if (!g) return;
        using ControlsPositionsUtils::panel_pos;
        struct field {
            const char16_t* caption;
            const char16_t* row;
        };
        std::vector<field> fields;
        if (kind == NorvStandardGroupKind::main_search)
            fields = {{u"Название", u"1"}, {u"Рубрика", u"2"}, {u"Адрес", u"3"}};
        else if (kind == NorvStandardGroupKind::route_search)
            fields = {{u"Откуда", u"1"}, {u"Куда", u"2"}};
        else
            fields = {{u"Маршрут", u"1"}, {u"Остановка", u"2"}};
        for (const field& f : fields) {
            // Each field needs an id of its own from the shared pool. It is noted in owned_ids,
            // for the destructor has to give it back.
            uint16_t id = NorvUtil::AllocateCommandId();
            owned_ids.push_back(id);
            // The record is tied to the control by the id alone, and it is registered before the
            // control is added. The first argument is the column, 10 for every field, and the
            // second the row: the address field stands at 10, 3.
            g->RegisterPosInfo(id, panel_pos(u"10", f.row, u"10", f.caption, false, false));
            auto* edit = static_cast<CXTPControlEdit*>(
                g->GetControls()->Add(XTPControlType::xtpControlEdit, id));
            edit->SetWidth(150);
            edit->SetStyle(XTPButtonStyle::xtpButtonIcon);
        }
        uint16_t id = NorvUtil::AllocateCommandId();
        owned_ids.push_back(id);
        // Column 20 sets the button beside the fields of column 10, in the first row.
        g->RegisterPosInfo(id, panel_pos(u"20", u"1", u"10", false, true));
        CXTPControl* search = g->GetControls()->Add(XTPControlType::xtpControlButton, id, u"Найти");
        search->SetStyle(XTPButtonStyle::xtpButtonIconAndCaptionBelow);
        // The button's id is fresh and has no icon set of its own, so it shows the one kept under
        // the group's id.
        search->SetIconId(static_cast<int>(group.GetID()));
    }

    std::vector<_com_ptr_t<IUnknown>> GetCommands(const std::u16string& tag) override {
        std::vector<_com_ptr_t<IUnknown>> out;
        // Here the pointer adds a reference, unlike in add: the list and the commands member each
        // hold one, and the command lives on when the caller drops the list.
        auto give = [&](TestCommand* c) { out.push_back(_com_ptr_t<IUnknown>(unknown(c))); };
        if (tag == u"Norv.Tools.Map") {
            // Icons of the standard resources stand in for the commands' own.
            TestCommand* zoom_in = add(u"1000Map:0300", u"Norv.MapCommandButtonZoomIn",
                                       u"Увеличить", 0, nullptr, {304});
            // Set before the command is handed out, so that it answers for the press interface
            // from the first query.
            zoom_in->push = true;
            give(zoom_in);
            TestCommand* zoom_out = add(u"1000Map:0400", u"Norv.MapCommandButtonZoomOut",
                                        u"Уменьшить", 0, nullptr, {305});
            zoom_out->push = true;
            give(zoom_out);
            // Code 0200 comes after 0300 and 0400 on purpose of the order: the ribbon still shows
            // it first, as the keyboard test checks.
            give(add(u"1000Map:0200", u"Norv.MapCommandButtonZoomRect", u"Увеличить фрагмент", 0,
                     nullptr, {303}));
            give(add(u"1500Map:1600", u"Norv.MapCommandButtonOverview", u"Миникарта", 0x10071,
                     u"Обзорная карта города в правом нижнем углу карты.", {314, 313}));
            give(add(u"2000Map:0100", u"Norv.MapCommandButtonMeasure", u"Линейка", 0, nullptr,
                     {305, 312}));
            give(add(u"2000Map:0200", u"Norv.MapCommandButtonRadius", u"Радиус", 0, nullptr,
                     {303, 310}));
            give(add(u"3000Map:0100", u"Norv.MapCommandButton3D", u"Объемные дома", 0, nullptr,
                     {304, 311}));
        } else if (tag == u"Norv.PrintPreview.Print") {
            // The preview commands have no icons, so the window's constructor skips them when it
            // puts the icon sets in.
            give(add(u"1000Preview:100", u"Norv.PrintCommandButtonPrint", u"Напечатать"));
            give(add(u"1000Preview:200", u"Norv.PrintCommandButtonPrintParams",
                     u"Параметры печати"));
        } else if (tag == u"Norv.PrintPreview.Navigate") {
            give(add(u"1000Navigate:100", u"Norv.PrintCommandButtonPrev", u"Предыдущая страница"));
            give(add(u"1000Navigate:200", u"Norv.PrintCommandButtonNext", u"Следующая страница"));
            give(add(u"2000Navigate:100", u"Norv.PrintCommandButtonClose", u"Закрыть"));
        }
        // An unknown tag gives an empty list. A known one makes new commands on every call, and
        // by_tag then points to the latest.
        return out;
    }

    // Does not go through add, because commands made with different accelerators would share one
    // tag and the last would win. Only the one with 0x90050 is entered in by_tag, so that is the
    // one whose runs a test counts.
    _com_ptr_t<IUnknown> CreatePrintMenuCommand(int32_t accelerator) override {
        TestCommand* c =
            make_command(u"1500Print:0500", u"Norv.PrintMenu", u"Печать",
                         u"Печать фрагмента карты и/или информации из справочника.", accelerator);
        commands.push_back(_com_ptr_t<IUnknown>(unknown(c), false));
        c->icon_pngs = {282, 281};
        if (accelerator == 0x90050) by_tag[u"Norv.PrintMenu"] = c;
        return _com_ptr_t<IUnknown>(unknown(c));
    }

    std::vector<uint16_t> owned_ids;
    ~TestContext() override {
        // The window's destructor body has already taken down the bars and the container when this
        // runs, so no control bears these ids any more.
        for (uint16_t id : owned_ids) NorvUtil::ReleaseCommandId(id);
    }
};

// The settings of the test process, in a registry of its own (never the
// user's), set up before the first window reads its saved state.  A second
// process started by a test is told its parent's folder in
// NORV_RIBBON_TEST_REGISTRY and uses that.
inline void private_registry() {
    static norv_test::temp_dir dir;
    // A static initialiser runs once per process. Later calls therefore do not undo a test that
    // has since pointed NORV_REGISTRY_DIR at another folder.
    static const bool set = [] {
        const char* given = getenv("NORV_RIBBON_TEST_REGISTRY");
        return setenv("NORV_REGISTRY_DIR", given ? given : dir.path().c_str(), 1) == 0;
    }();
    (void)set;
}

inline HWND make_site(int width, int height) {
    return norv_test::make_site_window(u"RibbonTestSite", norv_test::white_site_proc, width,
                                       height);
}

// The window with its standard ribbon.  Executed controls are recorded;
// commands run through the action container; controls show their command's
// state through the update handler, as the frame does.
struct window {
    HWND site = nullptr;
    message_pump loop;
    TestContext context;
    std::unique_ptr<CXTPCommandBars> bars;
    // Belongs to the bars and is gone once they are reset.
    NorvMainRibbonBar* ribbon = nullptr;
    // Ids in the order of execution, including those of controls that stand for no command.
    std::vector<int> executed;

    explicit window(int width = 1280, int height = 300, bool standard = true,
                    const std::function<void(TestContext&)>& setup = {}) {
        // Has to come before the ribbon is made, since the ribbon reads its saved state while it
        // is built.
        private_registry();
        site = make_site(width, height);
        bars = std::make_unique<CXTPCommandBars>(site);
        auto theme = std::make_unique<NorvPaintManager>();
        // A fixed test font keeps text widths, and with them layout and reduction, independent of
        // the fonts installed.
        theme->SetFontFace(norv_test::kTestFontFace, 11);
        bars->SetPaintManager(std::move(theme));
        context.bars = bars.get();
        context.loop = &loop;
        context.container = std::make_shared<NorvUtil::ActionContainer>(&loop);
        context.accelerators = NorvUtil::AcceleratorTable::Create(context.container);
        // Runs when the context is wired but the ribbon does not exist yet: the place to change
        // what the ribbon asks for while it is built, such as with_parts or the city.
        if (setup) setup(context);
        // The handlers capture this, so the window must stay where it was constructed.
        bars->execute_handler = [this](CXTPControl& c) {
            int id = c.GetID();
            executed.push_back(id);
            if (NorvUtil::IsCommandId(static_cast<uint32_t>(id)))
                context.container->ExecuteCommand(static_cast<uint16_t>(id));
        };
        bars->update_handler = [this](CXTPControl& c) {
            if (!NorvUtil::IsCommandId(static_cast<uint32_t>(c.GetID()))) return;
            // The false takes over the reference that GetCommand returns; these calls come often,
            // and an added one would pile up.
            _com_ptr_t<IUnknown> cmd(
                context.container->GetCommand(static_cast<uint16_t>(c.GetID())), false);
            NorvCore::ICommandStatePtr state(cmd.GetInterfacePtr());
            if (!state) return;
            VARIANT_BOOL b = VARIANT_TRUE;
            // A failed query leaves the control's state as it was.
            if (SUCCEEDED(state->get_Enabled(&b))) c.SetEnabled(b != VARIANT_FALSE);
            if (SUCCEEDED(state->get_Checked(&b))) c.SetChecked(b != VARIANT_FALSE);
        };
        ribbon = NorvMainRibbonBar::CreateMainBar(bars.get(), &context);
        // With standard off a test gets the bare ribbon and adds tabs itself.
        if (standard) ribbon->CreateStandardRibbon();
        // The commands' icons, as the action container puts them in.
        for (const auto& [tag, cmd] : context.by_tag)
            if (uint16_t id = context.container->FindId(unknown(cmd));
                id && !cmd->icon_pngs.empty())
                bars->GetImageManager()->SetIconSet(id, cmd->icon_pngs);
        // Shown, laid out and pumped here, so a test can use the controls' rectangles straight
        // away.
        ribbon->SetVisible(true);
        bars->RecalcFrameLayout();
        pump();
    }
    ~window() {
        // The order matters: the bars and their controls go while the context, the container and
        // the commands they use still exist, then the accelerator table made from the container,
        // then the container, and the site window last.
        bars.reset();
        if (context.accelerators) context.accelerators->Release();
        context.container.reset();
        DestroyWindow(site);
        // The thread's queue outlives the window, so leftover messages are drained here and do not
        // reach the next test's window.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    void pump() {
        // Idle work can post messages or ask for a new layout, so rounds repeat until one finds no
        // message and leaves no layout pending. The limit of 20 keeps a ribbon that never settles
        // from hanging the test.
        for (int round = 0; round < 20; ++round) {
            MSG m;
            bool any = false;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                any = true;
                // The loop's filters see a message first, then the bars; whoever takes it keeps it
                // from being translated and dispatched.
                if (loop.pre_translate(m)) continue;
                if (bars->PreTranslateMessage(m)) continue;
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            loop.on_idle(0);
            bars->OnIdle();
            if (!any && !ribbon->IsLayoutPending()) break;
        }
    }
    void click(POINT p) {
        // The pointer is moved first, so the press meets a control that is already under the
        // mouse. All three events are queued before the single pump.
        win32_input::mouse_move(site, p.x, p.y);
        win32_input::mouse_button(site, win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(site, win32_input::button::left, false, p.x, p.y);
        pump();
    }
    void key(UINT vk, const std::u16string& text = {}) {
        // Text goes with the key-down only; without it just the key itself is sent.
        win32_input::key(vk, true, text);
        win32_input::key(vk, false);
        pump();
    }
    NorvRibbonTab* tab(const char16_t* tag) { return ribbon->FindTab(tag); }
    NorvRibbonGroup* group(const char16_t* tab_tag, const char16_t* tag) {
        // The tab must exist, since its pointer is used unchecked.
        return tab(tab_tag)->FindGroup(tag);
    }
};

// Whole-number halves: {100, 300, 200, 340} gives (150, 320).
inline POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The message of what f throws, or "no error".
template <class F>
std::string error_of(F f) {
    // Only exceptions derived from std::exception are turned into text; others pass through to the
    // test. The message is copied into the returned string before the exception is destroyed.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace ribbon_test
