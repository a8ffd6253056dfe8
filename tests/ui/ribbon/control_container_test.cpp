// The control container of groups and tool bars: controls made of commands,
// their order, separators and visibility refreshed at idle, the controls'
// kinds and looks, and the errors that leave the container as it was.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/ui/ribbon/ribbon_fixture.h"
#include "ui/menus/popup_menu.h"
#include "ui/ribbon/clone_controller.h"
#include "ui/ribbon/control_popup_wrapper.h"
#include "ui/ribbon/norv_ribbon_push_button.h"
#include "ui/ribbon/norv_ribbon_tool_bar.h"

using namespace ribbon_test;

namespace {

// A plain window with one tab and one group for the commands of a test.
struct group_window : window {
    // Set in the constructor body once the tab exists; the tests use it as a plain pointer and
    // never delete it.
    NorvRibbonGroup* group;
    group_window() : window(1280, 300, false) {
        NorvRibbonTab* tab = ribbon->CreateTab(u"Тест", u"Test.Tab", u"0010");
        group = tab->CreateGroup(u"Группа", u"Test.Group", u"0010");
        // The new tab and group go through one pass of the window before a test adds its commands.
        pump();
    }
    // Making a command and adding it are separate steps, so a test can still change the command
    // (Init, push, style) before a control is built from it.
    TestCommand* command(const char16_t* code, const char16_t* caption = u"Команда",
                         const char16_t* tag = u"T") {
        return context.add(code, tag, caption);
    }
    // Returns the control the group made for the command. A refusal comes as an exception from
    // AddControl, which passes through here to the test.
    CXTPControl* add(TestCommand* c) { return group->AddControl(unknown(c)); }
};

// Reads the controls by index, hidden ones included: a control that is not visible still counts
// and keeps its place.
std::vector<std::u16string> order(const NorvRibbonGroup* g) {
    std::vector<std::u16string> out;
    for (int i = 0; i < g->GetCount(); ++i) out.push_back(g->GetAt(i)->GetCaption());
    return out;
}

// Element i tells whether a separator stands before control i, so the list lines up with the one
// from order().
std::vector<bool> separators(const NorvRibbonGroup* g) {
    std::vector<bool> out;
    for (int i = 0; i < g->GetCount(); ++i) out.push_back(g->GetAt(i)->GetBeginGroup());
    return out;
}

// A code is a group part and an item part with a colon between them. The group part decides first
// and also where separators go; the item part orders commands within one group part.
TEST(ControlContainer, CommandsStandInCodeOrderWithSeparatorsWhereTheGroupPartChanges) {
    group_window w;
    w.add(w.command(u"1000Map:0200", u"Б"));
    w.add(w.command(u"1000Map:0100", u"А"));
    // Б came before А, and this pass refreshes the two before more arrive, so the later commands
    // join a group that has already been refreshed.
    w.pump();
    w.add(w.command(u"1500Map:1400", u"В"));
    // Equal codes keep the order they came in.
    w.add(w.command(u"1500Map:1400", u"Г"));
    w.pump();
    EXPECT_EQ(order(w.group), (std::vector<std::u16string>{u"А", u"Б", u"В", u"Г"}));
    // А and Б share "1000Map", В and Г share "1500Map". The first control has the flag set, and so
    // does В at index 2, where the part changes; Б and Г follow a neighbour of their own part.
    EXPECT_EQ(separators(w.group), (std::vector<bool>{true, false, true, false}));
    // Group parts compare as the placement order says: "10" before "100".
    w.add(w.command(u"10:9", u"Д"));
    // The item parts 9 and 1 would give the opposite order, but they are not compared here, since
    // the group parts "10" and "100" already differ. Both stand before "1000Map".
    w.add(w.command(u"100:1", u"Е"));
    w.pump();
    EXPECT_EQ(order(w.group), (std::vector<std::u16string>{u"Д", u"Е", u"А", u"Б", u"В", u"Г"}));
}

TEST(ControlContainer, HiddenCommandsAreLeftOutOfTheSeparators) {
    group_window w;
    w.add(w.command(u"1000Map:0100", u"А"));
    TestCommand* b = w.command(u"1500Map:0100", u"Б");
    w.add(b);
    w.add(w.command(u"1500Map:0200", u"В"));
    w.pump();
    // Б opens the part "1500Map" and В continues it, so В has no separator while Б can be seen.
    EXPECT_EQ(separators(w.group), (std::vector<bool>{true, true, false}));
    b->available = false;
    // Changing the field touches the command alone; the control and the separators take over the
    // new state during this pass.
    w.pump();
    EXPECT_FALSE(w.group->GetAt(1)->IsVisible());
    EXPECT_FALSE(w.group->GetAt(1)->IsLaidOut());
    EXPECT_TRUE(w.group->GetAt(2)->GetBeginGroup());  // compares with А now
    // A state that cannot be read keeps the control as it is.
    b->fail_available = true;
    // Reading the availability fails now, so the refresh has no new answer and Б must stay hidden,
    // as the last good reading left it.
    w.pump();
    EXPECT_FALSE(w.group->GetAt(1)->IsVisible());
    b->fail_available = false;
    b->available = true;
    w.pump();
    EXPECT_TRUE(w.group->GetAt(1)->IsLaidOut());
    // Б is back between А and В and opens the part again, so В loses the separator it had taken
    // over.
    EXPECT_FALSE(w.group->GetAt(2)->GetBeginGroup());
}

// The control's id is the id the action container gave the command. That shared number is how a
// click on the control finds its way to the command.
TEST(ControlContainer, AClickRunsTheCommandOnceThroughTheActionContainer) {
    group_window w;
    TestCommand* c = w.command(u"1:1", u"Найти");
    CXTPControl* control = w.add(c);
    w.pump();
    // The click below aims at the middle of the control's rectangle, which means something only
    // once the control has been laid out.
    ASSERT_TRUE(control->IsLaidOut());
    EXPECT_TRUE(NorvUtil::IsCommandId(static_cast<uint32_t>(control->GetID())));
    EXPECT_EQ(w.context.container->FindId(unknown(c)), control->GetID());
    w.click(centre(control->GetRect()));
    EXPECT_EQ(c->runs, 1);
    // Disabled by its state: shown grey, not run.
    c->enabled = false;
    // The disabled state reaches the control in this pass. The click after it goes to the same
    // control as before, so an unchanged run count comes from the state and not from a missed
    // target.
    w.pump();
    EXPECT_FALSE(control->IsEnabled());
    w.click(centre(control->GetRect()));
    EXPECT_EQ(c->runs, 1);
}

TEST(ControlContainer, ControlKindsAndLooksFollowTheCommand) {
    group_window w;
    TestCommand* plain = w.command(u"1:1", u"Обычная");
    // Init replaces the texts given when the command was made and adds a shortcut; the control
    // shows the value 0x90050 as "Ctrl+P".
    plain->Init(u"1:1", u"T", u"Обычная", u"Подробное описание", nullptr, 0x90050);
    CXTPControl* c = w.add(plain);
    EXPECT_EQ(c->GetType(), XTPControlType::xtpControlButton);
    // The control carries the clone interface from the start, before any copy of it exists; the
    // copies made for other places are tracked through it.
    EXPECT_NE(dynamic_cast<IRibbonControlCloneController*>(c), nullptr);
    EXPECT_EQ(c->GetTooltip(), u"Обычная");
    EXPECT_EQ(c->GetDescription(), u"Подробное описание");
    EXPECT_EQ(c->GetShortcutText(), u"Ctrl+P");
    // A description equal to the caption is not repeated.
    TestCommand* same = w.command(u"1:2", u"То же");
    same->Init(u"1:2", u"T", u"То же", u"То же", nullptr, 0);
    EXPECT_EQ(w.add(same)->GetDescription(), u"");
    // A command that acts while held gets a push button.
    TestCommand* held = w.command(u"1:3", u"Держать");
    // Must be set before the command is added: the class of the control is chosen when it is made
    // and cannot change afterwards.
    held->push = true;
    EXPECT_NE(dynamic_cast<NorvRibbonPushButton*>(w.add(held)), nullptr);
    // Button styles from the property "Norv.ButtonStyle".
    struct style_case {
        // A variant, because the property may hold a number or a text with a number in it: 1 gives
        // the caption style and the text "2" the icon style.
        _variant_t value;
        XTPButtonStyle style;
    };
    std::vector<style_case> cases;
    cases.push_back({_variant_t(int32_t(1)), XTPButtonStyle::xtpButtonCaption});
    cases.push_back({_variant_t(u"2"), XTPButtonStyle::xtpButtonIcon});
    cases.push_back({_variant_t(int32_t(3)), XTPButtonStyle::xtpButtonIconAndCaption});
    cases.push_back({_variant_t(int32_t(5)), XTPButtonStyle::xtpButtonAutomatic});
    cases.push_back({_variant_t(u""), XTPButtonStyle::xtpButtonAutomatic});
    for (const style_case& s : cases) {
        TestCommand* styled = w.command(u"2:1", u"Стиль");
        styled->has_style = true;
        styled->style = s.value;
        // The commands in this loop share one code, so the check uses the control AddControl
        // returns instead of looking one up by position.
        EXPECT_EQ(w.add(styled)->GetStyle(), s.style);
    }
    // A value that is no number fails the control; nothing is left behind.
    TestCommand* bad = w.command(u"2:2", u"Плохой стиль");
    bad->has_style = true;
    bad->style = _variant_t(u"крупно");
    // The items and the controls are two lists, so both sizes are noted before the failing call.
    // Equal sizes afterwards show that the half-made entry was taken out of both.
    size_t items = w.group->GetItems().size();
    int count = w.group->GetCount();
    // The text "крупно" cannot be converted to a number, and the failed conversion comes out as a
    // COM error.
    EXPECT_THROW(w.add(bad), _com_error);
    EXPECT_EQ(w.group->GetItems().size(), items);
    EXPECT_EQ(w.group->GetCount(), count);
    // FindId answers 0 for a command that has no id, so the id was given back too, or never handed
    // out.
    EXPECT_EQ(w.context.container->FindId(unknown(bad)), 0);
}

// A pop-up control that lends a pop-up bar of its own.
class Keeper : public NorvUtil::Private::ICommandBarKeeperInternal {
public:
    // Shared ownership: the keeper holds on to its bar while lending it, so closing a drop-down
    // does not destroy the bar.
    std::shared_ptr<CXTPPopupBar> bar = std::make_shared<CXTPPopupBar>();
    // Counts the requests for the bar, which tells a fresh request at an opening from a bar
    // remembered since the last one.
    int opened = 0;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IUnknown::iid || iid == NorvUtil::Private::ICommandBarKeeperInternal::iid) {
            *out = this;
            // A pointer handed out by QueryInterface carries a reference that the caller must
            // release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }  // lives on the test's stack
    std::shared_ptr<CXTPPopupBar> GetKeptPopupBar() override {
        ++opened;
        return bar;
    }
    // Starts at one for the test itself. Release counts down without deleting, since the object
    // was not made with new.
    ULONG refs = 1;
};

// The class reaches IUnknown through both bases, so the three IUnknown methods are overridden once
// and passed to TestCommand. Both interfaces then share one reference count and one set of
// answers.
class PopupCommand : public TestCommand, public NorvCore::ICommandPopup {
public:
    PopupCommand(const char16_t* code, bool action)
        : TestCommand(code, u"P", u"Выбор"), action_(action) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return TestCommand::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return TestCommand::AddRef(); }
    ULONG Release() override { return TestCommand::Release(); }
    // The caller receives a reference of its own. Without a control the call still succeeds and
    // gives null, which is the case of a command that offers nothing to drop down.
    HRESULT get_PopupControl(IUnknown** out) override {
        *out = control;
        if (control) control->AddRef();
        return S_OK;
    }
    // A plain pointer that holds no reference; get_PopupControl adds one for the caller when it
    // hands the pointer out.
    IUnknown* control = nullptr;

protected:
    void* FindInterface(REFIID iid) override {
        if (iid == NorvCore::ICommandPopup::iid) return static_cast<NorvCore::ICommandPopup*>(this);
        // Must come before the call to the base class, which would answer for the action. Refusing
        // it makes the command a pure pop-up, shown as a pop-up button; with the action it becomes
        // a split button.
        if (iid == NorvCore::ICommandAction::iid && !action_) return nullptr;
        return TestCommand::FindInterface(iid);
    }

private:
    bool action_;
};

TEST(ControlContainer, PopupCommandsDropDownWhatTheirPopupControlOffers) {
    group_window w;
    Keeper keeper;
    keeper.bar->LoadMenu({{11, u"Один", {}, false, false},
                          {12, u"Два", {}, false, false},
                          {13, u"Три", {}, false, false}});
    auto* with_menu = NorvUtil::MakeCommand<PopupCommand>(u"1:1", false);
    with_menu->control = &keeper;
    // The false makes the smart pointer take over the reference from MakeCommand without adding
    // another. The cast names one base because the class has more than one path to IUnknown.
    _com_ptr_t<IUnknown> hold(static_cast<NorvCore::ICommandAction*>(with_menu), false);
    CXTPControl* c = w.group->AddControl(hold);
    EXPECT_EQ(c->GetType(), XTPControlType::xtpControlButtonPopup);
    auto* wrapper = dynamic_cast<NorvControlPopupWrapper*>(c->GetCommandBar());
    ASSERT_NE(wrapper, nullptr);
    w.pump();
    // The second round shows that the wrapper and the lent bar can be used again after they were
    // closed.
    for (int round = 0; round < 2; ++round) {
        w.click(centre(c->GetRect()));
        ASSERT_TRUE(static_cast<CXTPControlPopup*>(c)->IsPopupOpen()) << round;
        // Compares addresses: the wrapper shows the keeper's own bar and not a copy of it.
        ASSERT_EQ(wrapper->GetContent(), keeper.bar.get());
        EXPECT_EQ(keeper.bar->GetControls()->GetCount(), 3);
        w.key(VK_ESCAPE);
        EXPECT_FALSE(w.bars->IsPopupOpen());
    }
    EXPECT_EQ(keeper.opened, 2);  // made afresh at each opening
    // A command with an action as well: a split button; nothing offered
    // gives an empty drop-down.
    auto* split = NorvUtil::MakeCommand<PopupCommand>(u"1:2", true);
    _com_ptr_t<IUnknown> hold2(static_cast<NorvCore::ICommandAction*>(split), false);
    CXTPControl* s = w.group->AddControl(hold2);
    EXPECT_EQ(s->GetType(), XTPControlType::xtpControlSplitButtonPopup);
    w.pump();
    // Opened by a call, since a click on the main part of a split button runs the command instead.
    ASSERT_TRUE(static_cast<CXTPControlPopup*>(s)->OpenPopup(false));
    auto* empty = dynamic_cast<NorvControlPopupWrapper*>(s->GetCommandBar())->GetContent();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetControls()->GetCount(), 0);
    // The drop-down is closed first, so that the next click goes to the button itself.
    w.bars->ClosePopups();
    // Its main part runs the command.
    RECT r = s->GetRect();
    // Four pixels in from the left edge is within the main part, away from the part that drops
    // down.
    w.click(POINT{r.left + 4, (r.top + r.bottom) / 2});
    EXPECT_EQ(split->runs, 1);
}

TEST(ControlContainer, APopupMenuOfTheProgramDropsDownItsItemsEachTime) {
    group_window w;
    // The menu has no owner but shares the window's action container, so its items and the
    // ribbon's controls draw their ids from the same place.
    _com_ptr_t<NorvCore::IPopupMenu> menu(
        NorvUtil::NorvCOMPopupMenu::Create(nullptr, w.context.container), false);
    TestCommand* items[3] = {w.command(u"1:1", u"Первый"), w.command(u"1:2", u"Второй"),
                             w.command(u"2:1", u"Третий")};
    for (TestCommand* c : items) ASSERT_EQ(menu->AddControl(unknown(c)), S_OK);
    auto* command = NorvUtil::MakeCommand<PopupCommand>(u"1:1", false);
    _com_ptr_t<IUnknown> hold(static_cast<NorvCore::ICommandAction*>(command), false);
    command->control = menu;
    auto* c = static_cast<CXTPControlPopup*>(w.group->AddControl(hold));
    auto* wrapper = dynamic_cast<NorvControlPopupWrapper*>(c->GetCommandBar());
    w.pump();
    for (int round = 0; round < 2; ++round) {
        w.click(centre(c->GetRect()));
        ASSERT_TRUE(c->IsPopupOpen()) << round;
        CXTPPopupBar* content = wrapper->GetContent();
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(content->GetControls()->GetCount(), 3);
        EXPECT_EQ(content->GetControls()->GetAt(0)->GetCaption(), u"Первый");
        // The third item has the code 2:1 after 1:2, so the group part changes from 1 to 2 and a
        // separator goes before it.
        EXPECT_TRUE(content->GetControls()->GetAt(2)->GetBeginGroup());  // another group part
        // The first round leaves by Escape, so the choice in the second is made from a menu that
        // has already been cancelled once.
        if (round == 1) {
            // Choosing an item runs its command.
            w.key(VK_DOWN);
            w.key(VK_RETURN);
            EXPECT_EQ(items[0]->runs, 1);
        } else {
            w.key(VK_ESCAPE);
        }
        EXPECT_FALSE(w.bars->IsPopupOpen());
    }
    // An unavailable command is not in the next drop-down.
    items[1]->available = false;
    // There is no pump after the change: the opening itself reads the availability, and two of the
    // three items remain.
    w.click(centre(c->GetRect()));
    EXPECT_EQ(wrapper->GetContent()->GetControls()->GetCount(), 2);
    // The group in w outlives the menu, because locals are destroyed in reverse order, and the
    // command's pointer holds no reference. Clearing it leaves the command without a pointer to a
    // menu that is gone.
    command->control = nullptr;
}

TEST(ControlContainer, PopupBarsFromWin32Menus) {
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 21, u"&Вложенный");
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 11, u"&Открыть\tCtrl+O");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 12, u"Серый");
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 13, u"Отмечен");
    // From here on the submenu belongs to the menu, and destroying the menu destroys it as well.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Ещё");
    CXTPPopupBar bar;
    ASSERT_TRUE(bar.LoadMenu(menu));
    CXTPControls* c = bar.GetControls();
    // Five entries give four controls: the separator does not become a control but sets the
    // begin-group flag of the entry after it, the greyed one.
    ASSERT_EQ(c->GetCount(), 4);
    EXPECT_EQ(c->GetAt(0)->GetID(), 11);
    // The tab splits the text into caption and shortcut. The ampersand that marks the access key
    // stays in the caption.
    EXPECT_EQ(c->GetAt(0)->GetCaption(), u"&Открыть");
    EXPECT_EQ(c->GetAt(0)->GetShortcutText(), u"Ctrl+O");
    EXPECT_TRUE(c->GetAt(1)->GetBeginGroup());
    EXPECT_FALSE(c->GetAt(1)->IsEnabled());
    EXPECT_TRUE(c->GetAt(2)->GetChecked());
    auto* popup = dynamic_cast<CXTPControlPopup*>(c->GetAt(3));
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetPopupBar()->GetControls()->GetCount(), 1);
    EXPECT_EQ(popup->GetPopupBar()->GetControls()->GetAt(0)->GetID(), 21);
    DestroyMenu(menu);
    // An unknown menu leaves the bar empty.
    EXPECT_FALSE(bar.LoadMenu(menu));
    EXPECT_EQ(bar.GetControls()->GetCount(), 0);
}

TEST(ControlContainer, ObjectsThatAreNoCommandsAndUnknownRemovals) {
    group_window w;
    TestCommand* a = w.command(u"1:1");
    w.add(a);
    // Appearance and placement without action or popup.
    class Shape : public NorvCore::IControlAppearance, public NorvCore::IControlPlacement {
    public:
        // No AddRef on success: the object lives on the stack and its counts are fixed numbers, so
        // nothing depends on them.
        HRESULT QueryInterface(REFIID iid, void** out) override {
            *out = nullptr;
            if (iid == IUnknown::iid || iid == NorvCore::IControlAppearance::iid)
                *out = static_cast<NorvCore::IControlAppearance*>(this);
            else if (iid == NorvCore::IControlPlacement::iid)
                *out = static_cast<NorvCore::IControlPlacement*>(this);
            else
                return E_NOINTERFACE;
            return S_OK;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        // The comma expression clears the result and then returns S_OK. A null BSTR counts as an
        // empty text, so these getters succeed with nothing in them.
        HRESULT get_Tag(BSTR* o) override { return *o = nullptr, S_OK; }
        HRESULT get_Caption(BSTR* o) override { return *o = nullptr, S_OK; }
        HRESULT get_Description(BSTR* o) override { return *o = nullptr, S_OK; }
        HRESULT get_Icon(IUnknown** o) override { return *o = nullptr, S_OK; }
        HRESULT get_PlacementCode(BSTR* o) override { return *o = nullptr, S_OK; }
    } shape;
    EXPECT_EQ(
        error_of([&] { w.group->AddControl(static_cast<NorvCore::IControlAppearance*>(&shape)); }),
        "invalid control");
    EXPECT_EQ(error_of([&] { w.group->AddControl(nullptr); }), "invalid control");
    // Made but never added, so the group has no item for it and must refuse to remove it.
    TestCommand* never = w.command(u"1:2");
    EXPECT_EQ(error_of([&] { w.group->RemoveControl(unknown(never)); }), "unknown control");
    EXPECT_EQ(w.group->GetItems().size(), 1u);
    EXPECT_EQ(w.group->GetCount(), 1);
    // Removing takes the control, the command's id and its shortcut away.
    a->Init(u"1:1", u"T", u"Команда", _bstr_t(), nullptr, 0x10071);
    TestCommand* b = w.command(u"1:3");
    // The shortcut is set before the command is added, so the record count taken below already
    // includes it and must fall by exactly one on removal.
    b->Init(u"1:3", u"T", u"С клавишей", _bstr_t(), nullptr, 0x10072);
    w.add(b);
    size_t records = w.context.accelerators->RecordCount();
    w.group->RemoveControl(unknown(b));
    EXPECT_EQ(w.group->GetCount(), 1);
    EXPECT_EQ(w.context.container->FindId(unknown(b)), 0);
    EXPECT_EQ(w.context.accelerators->RecordCount(), records - 1);
}

TEST(ControlContainer, CommandsWithControlPosTextsAreOrderedByTheirSortCode) {
    group_window w;
    // The position becomes the sort code, with column 9 placing this command after "5:1", while
    // column 1 in the next text places its command before it.
    const char16_t* late =
        u"<control_pos><size/><position column_id=\"9\" row_id=\"1\" "
        u"order_in_row=\"1\"/></control_pos>";
    const char16_t* early =
        u"<control_pos><size/><position column_id=\"1\" row_id=\"1\" "
        u"order_in_row=\"1\"/></control_pos>";
    w.add(w.command(u"5:1", u"Середина"));
    w.add(w.command(late, u"Поздно"));
    w.add(w.command(early, u"Рано"));
    // A text that does not parse as a record keeps itself as the code.
    w.add(w.command(u"<control_pos><size/></control_pos>", u"Текст"));
    // (without a colon, all of it is the item part: the group part is empty)
    EXPECT_EQ(order(w.group),
              (std::vector<std::u16string>{u"Текст", u"Рано", u"Середина", u"Поздно"}));
    // Index 1, since the text without a group part stands first. The item returns the code worked
    // out from the position, not the text it was given.
    EXPECT_EQ(w.group->GetItems()[1]->GetPlacementCode(), u"1:1:1");
}

TEST(ControlContainer, AHiddenCommandHidesEveryCopyOfItsControl) {
    group_window w;
    TestCommand* c = w.command(u"1:1", u"Миникарта");
    CXTPControl* original = w.add(c);
    w.pump();
    CXTPControl* copy = w.ribbon->AddToQuickAccess(original);
    ASSERT_NE(copy, nullptr);
    auto* cc = dynamic_cast<IRibbonControlCloneController*>(original);
    ASSERT_TRUE(cc && cc->GetClones());
    // The list counts the original along with its copy, hence two here and one after the copy is
    // removed.
    EXPECT_EQ(cc->GetClones()->size(), 2u);
    c->available = false;
    w.pump();
    EXPECT_FALSE(original->IsVisible());
    EXPECT_FALSE(copy->IsVisible());
    c->available = true;
    w.pump();
    EXPECT_TRUE(copy->IsVisible());
    // The copy goes; the original keeps working alone.
    w.ribbon->GetQuickAccessControls()->Remove(copy);
    EXPECT_EQ(cc->GetClones()->size(), 1u);
    c->available = false;
    w.pump();
    EXPECT_FALSE(original->IsVisible());
    c->available = true;
    w.pump();
    w.click(centre(original->GetRect()));
    EXPECT_EQ(c->runs, 1);
}

TEST(ControlContainer, CollapsedGroupCopiesShareTheItems) {
    group_window w;
    TestCommand* a = w.command(u"1000:1", u"Первая");
    TestCommand* b = w.command(u"2000:1", u"Вторая");
    w.add(a);
    w.add(b);
    w.pump();
    // Collapse the group by hand and open its pop-up.
    HDC dc = GetDC(w.ribbon->GetSafeHwnd());
    w.group->OnBeforeCalcSize(dc);
    w.group->OnReduceSize(3);
    w.group->OnAdjustBorders(dc, w.group->GetRect());
    ReleaseDC(w.ribbon->GetSafeHwnd(), dc);
    ASSERT_TRUE(w.group->GetControlGroupPopup()->OpenPopup(false));
    auto* bar =
        dynamic_cast<CXTPRibbonGroupPopupBar*>(w.group->GetControlGroupPopup()->GetCommandBar());
    ASSERT_NE(bar, nullptr);
    // The cast checks that the copy is of the program's own group class and not the library's base
    // class; the checks on its source and items need that class.
    auto* copy = dynamic_cast<NorvRibbonGroup*>(bar->GetGroup());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsCopy());
    EXPECT_EQ(copy->GetSourceGroup(), w.group);
    EXPECT_EQ(copy->GetTag(), w.group->GetTag());
    EXPECT_EQ(copy->GetItems(), w.group->GetItems());
    // The copy refreshes at idle too: hiding a command hides its clone.
    b->available = false;
    w.pump();
    // The clone has the same id as the original, so the original's id finds it in the copy. Index
    // 1 is the command with code 2000:1.
    CXTPControl* clone = copy->GetControls()->FindControl(w.group->GetAt(1)->GetID());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->IsVisible());
    // Running the clone runs the command.
    b->available = true;
    w.pump();
    // Runs the clone directly, without a click, after the pass above has taken over that the
    // command is available again.
    clone->OnExecute();
    EXPECT_EQ(b->runs, 1);
    // The copy never takes the original's place or id when it goes.
    w.bars->ClosePopups();
    // The id is noted while the copy still exists, to check afterwards that it was not given back
    // to the pool.
    uint16_t id = static_cast<uint16_t>(w.group->GetID());
    // Taking the bar away from the pop-up control ends the copy. The tab must still find the
    // original under the tag the two shared.
    w.group->GetControlGroupPopup()->SetCommandBar(nullptr);
    EXPECT_EQ(w.ribbon->FindTab(u"Test.Tab")->FindGroup(u"Test.Group"), w.group);
    EXPECT_TRUE(NorvUtil::ControlIds().pool.IsAllocated(id));
}

TEST(ControlContainer, ToolBarsOfCommandsInCodeOrder) {
    group_window w;
    auto owned = std::make_unique<NorvRibbonToolBar>(&w.context);
    // The plain pointer is taken before the move, as the command bars own the tool bar from the
    // next line on.
    NorvRibbonToolBar* bar = owned.get();
    w.bars->Add(std::move(owned), u"Tools");
    bar->AddControl(unknown(w.command(u"2:1", u"Второй")));
    TestCommand* first_command = w.command(u"1:1", u"Первый");
    bar->AddControl(unknown(first_command));
    // A control the bar got directly keeps its place at the end.
    bar->GetControls()->Add(XTPControlType::xtpControlButton, 7, u"Свой");
    // Code 1:2 goes between 1:1 and 2:1, at index 1. The control without a command has no code to
    // compare and stays last.
    bar->AddControl(unknown(w.command(u"1:2", u"Между")));
    ASSERT_EQ(bar->GetControls()->GetCount(), 4);
    EXPECT_EQ(bar->GetControls()->GetAt(0)->GetCaption(), u"Первый");
    EXPECT_EQ(bar->GetControls()->GetAt(1)->GetCaption(), u"Между");
    EXPECT_EQ(bar->GetControls()->GetAt(2)->GetCaption(), u"Второй");
    EXPECT_EQ(bar->GetControls()->GetAt(3)->GetCaption(), u"Свой");
    EXPECT_FALSE(bar->IsExternalToolBar());
    EXPECT_TRUE(NorvRibbonToolBarExternal::Create(&w.context)->IsExternalToolBar());
    w.pump();
    CXTPControl* first = bar->GetControls()->GetAt(0);
    ASSERT_TRUE(first->IsLaidOut());
    POINT p = centre(first->GetRect());
    // The rectangle is relative to the tool bar's own window, while the click expects a point in
    // the site window.
    MapWindowPoints(bar->GetSafeHwnd(), w.site, &p, 1);
    w.click(p);
    EXPECT_EQ(first_command->runs, 1);
}

}  // namespace
