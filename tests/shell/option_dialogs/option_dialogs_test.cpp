/*
 * Runs the general and colour option dialogs against fake options and checks how values travel
 * between the two. A dialog fills its controls from the options when it is created, clicks and the
 * defaults link alter only the controls, and OK writes them back through Set, which counts and
 * announces real changes only. The tests therefore compare both the stored values and the number
 * of announcements. The last part joins two city windows over one set of common options, to show
 * which reactions run in which window.
 */
#include "shell/dialogs/option_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "tests/shell/option_dialogs/fake_options.h"
#include "tests/support/site_window.h"

using namespace NorvShell;
using option_dialogs_test::Options;
using option_dialogs_test::Value;

namespace {

// Handles everything queued so far, so that a test's next check sees the finished effect of its
// input.
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Presses near the left edge at mid-height, where a check box or radio button has its box. The
// ASSERT leaves only this helper: after a missing control the test fails but runs on.
void click(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r = ChildRect(c);
    int x = r.left + 4, y = (r.top + r.bottom) / 2;
    win32_input::mouse_move(dialog, x, y);
    win32_input::mouse_button(dialog, win32_input::button::left, true, x, y);
    win32_input::mouse_button(dialog, win32_input::button::left, false, x, y);
    pump();
}

bool checked(HWND dialog, int id) {
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Declared before the dialogs in each test, so it is destroyed after them and their parent window
// outlives them.
struct Owner {
    HWND hwnd =
        norv_test::make_site_window(u"OptionDialogsOwner", norv_test::white_site_proc, 800, 600);
    ~Owner() {
        DestroyWindow(hwnd);
        pump();
    }
};

}  // namespace

TEST(GeneralOptionsDialog, ShowsTheOptionsWithTheirInversions) {
    // Both values are needed because the anti-aliasing default comes from the city file; the other
    // options start the same in both rounds.
    for (bool maaon : {true, false}) {
        SCOPED_TRACE(maaon);
        Owner owner;
        Options o(maaon);
        RuntimeOptionsDialog<Options> dlg(o);
        ASSERT_TRUE(dlg.Create(owner.hwnd));
        HWND d = dlg.GetHwnd();
        char16_t caption[64] = {};
        GetWindowTextW(d, caption, 64);
        EXPECT_EQ(std::u16string(caption), u"Общие настройки");
        // Unchecked for two reasons: smooth panning, smooth position change and animation are true
        // but shown inverted, while the wheel and tray options are false and shown as they are.
        for (int id :
             {kIdcSmoothPan, kIdcSmoothPosChange, kIdcAnimation, kIdcWheelInv, kIdcMinimizeToTray})
            EXPECT_FALSE(checked(d, id)) << id;
        for (int id : {kIdcDirectoryLeft, kIdcZoomFromCenter, kIdcNavigationPanels, kIdcToolPanels})
            EXPECT_TRUE(checked(d, id)) << id;
        EXPECT_FALSE(checked(d, kIdcDirectoryRight));
        EXPECT_FALSE(checked(d, kIdcZoomFromCorner));
        // Inverted as well: the box means "do not smooth", so a true option leaves it clear.
        EXPECT_EQ(checked(d, kIdcAntiAliasing), !maaon);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kIdcTipOfTheDay)));
        // The hidden box still carries its option's value, so OK has a valid state to read from
        // it.
        EXPECT_TRUE(checked(d, kIdcTipOfTheDay));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kIdcLinkPlaceholder)));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, kIdcDefaultsLink)));
        dlg.EndDialog(IDCANCEL);
    }
}

TEST(GeneralOptionsDialog, OkStoresTheControlsAndCancelNothing) {
    Owner owner;
    Options o(true);
    {
        RuntimeOptionsDialog<Options> dlg(o);
        ASSERT_TRUE(dlg.Create(owner.hwnd));
        HWND d = dlg.GetHwnd();
        click(d, kIdcDirectoryRight);
        click(d, kIdcSmoothPan);
        click(d, IDCANCEL);
        EXPECT_TRUE(dlg.IsEnded());
        // Both clicks changed controls only; Cancel ends the dialog without a single Set that
        // changes anything.
        EXPECT_EQ(o.announced(), 0);
    }
    {
        // A new dialog over the same options starts again from the stored values, so the same
        // clicks lead from the same state.
        RuntimeOptionsDialog<Options> dlg(o);
        ASSERT_TRUE(dlg.Create(owner.hwnd));
        HWND d = dlg.GetHwnd();
        click(d, kIdcDirectoryRight);  // "справа": DirectoryLeft false
        click(d, kIdcSmoothPan);  // "Не отрисовывать карту при сдвиге": SmoothPan false
        click(d, kIdcToolPanels);  // tool panels off
        click(d, IDOK);
        EXPECT_EQ(dlg.GetResult(), IDOK);
        EXPECT_FALSE(o.left.value);
        EXPECT_FALSE(o.pan.value);
        EXPECT_FALSE(o.tools.value);
        // A radio pair sets its option twice alike: one change, one announcement.
        EXPECT_EQ(o.left.announced, 1);
        // One each for the directory side, panning and tool panels. Options whose controls were
        // not touched get equal values at most, which Set does not count.
        EXPECT_EQ(o.announced(), 3);
    }
}

TEST(GeneralOptionsDialog, TheDefaultsLinkShowsDefaultsAndOkStoresOnlyTheDifferences) {
    Owner owner;
    Options o(true);
    // Written to the field, not through Set, so that the announcement count still starts at 0.
    o.left.value = false;
    o.tray.value = true;
    {
        // The link, then "Отмена": nothing changes.
        RuntimeOptionsDialog<Options> dlg(o);
        ASSERT_TRUE(dlg.Create(owner.hwnd));
        HWND d = dlg.GetHwnd();
        EXPECT_TRUE(checked(d, kIdcDirectoryRight));
        // Here the link flips the two controls that differ from the defaults: the directory side
        // back to left and the tray box to clear.
        click(d, kIdcDefaultsLink);
        EXPECT_TRUE(checked(d, kIdcDirectoryLeft));
        EXPECT_FALSE(checked(d, kIdcMinimizeToTray));
        click(d, IDCANCEL);
        EXPECT_FALSE(o.left.value);
        EXPECT_TRUE(o.tray.value);
        EXPECT_EQ(o.announced(), 0);
    }
    RuntimeOptionsDialog<Options> dlg(o);
    ASSERT_TRUE(dlg.Create(owner.hwnd));
    click(dlg.GetHwnd(), kIdcDefaultsLink);
    click(dlg.GetHwnd(), IDOK);
    EXPECT_TRUE(o.left.value);
    EXPECT_FALSE(o.tray.value);
    // The directory side went from false to true and the tray option from true to false; the rest
    // already had their defaults.
    EXPECT_EQ(o.announced(), 2);  // only the two that differed
}

TEST(ColorOptionsDialog, PickersLinkAndOk) {
    Owner owner;
    Options o(true);
    // Differs from the default 0xFF, so the checks below can tell a stored colour from a default
    // one.
    o.identify.value = 0x00FF00;
    {
        // Opened by the general dialog's button.
        RuntimeOptionsDialog<Options> general(o);
        int runs = 0;
        // Stands in for running the colour dialog: the general dialog hands over the object, and
        // this callback creates it and works its controls. It runs inside the click on the button,
        // so its effects are complete when that click returns. An ASSERT failing in here leaves
        // only the callback.
        general.color_dialog_runner = [&](ColorOptionsDialog<Options>& colors) {
            ++runs;
            ASSERT_TRUE(colors.Create(general.GetHwnd()));
            HWND d = colors.GetHwnd();
            char16_t caption[64] = {};
            GetWindowTextW(d, caption, 64);
            EXPECT_EQ(std::u16string(caption), u"Настройка цветов объектов");
            EXPECT_EQ(SendMessageW(GetDlgItem(d, kIdcColorIdentify), CPM_GETCOLOR, 0, 0), 0x00FF00);
            // OK with unchanged colours announces nothing.
            click(d, IDOK);
            EXPECT_EQ(o.announced(), 0);
        };
        ASSERT_TRUE(general.Create(owner.hwnd));
        click(general.GetHwnd(), kIdcChangeColors);
        // Counted so that the checks inside the callback cannot be skipped unnoticed when the
        // button does not call it.
        EXPECT_EQ(runs, 1);
        general.EndDialog(IDCANCEL);
    }
    ColorOptionsDialog<Options> colors(o);
    ASSERT_TRUE(colors.Create(owner.hwnd));
    HWND d = colors.GetHwnd();
    // A colour chosen in the first picker is no reset of the others (the
    // link has an id of its own).
    HWND first = GetDlgItem(d, kIdcColorSelectionDefault);
    click(d, kIdcColorSelectionDefault);
    HWND popup = ColorPickerPopup(first);
    ASSERT_NE(popup, nullptr);
    // The centre of the first cell: a margin of 4 plus half of an 18 pixel cell gives (13, 13).
    win32_input::mouse_button(popup, win32_input::button::left, true, 4 + 9, 4 + 9);  // black
    win32_input::mouse_button(popup, win32_input::button::left, false, 4 + 9, 4 + 9);
    pump();
    EXPECT_EQ(SendMessageW(first, CPM_GETCOLOR, 0, 0), 0);
    EXPECT_EQ(SendMessageW(GetDlgItem(d, kIdcColorIdentify), CPM_GETCOLOR, 0, 0), 0x00FF00);
    // The link resets the pickers to the defaults, nothing stored yet.
    click(d, kIdcColorDefaultsLink);
    EXPECT_EQ(SendMessageW(first, CPM_GETCOLOR, 0, 0), 0xFFFF);
    EXPECT_EQ(SendMessageW(GetDlgItem(d, kIdcColorIdentify), CPM_GETCOLOR, 0, 0), 0xFF);
    EXPECT_EQ(o.announced(), 0);
    click(d, IDOK);
    EXPECT_EQ(o.identify.value, 0xFFu);
    EXPECT_EQ(o.sel.value, 0xFFFFu);
    // Only the identify colour changed, from 0x00FF00 to 0xFF. The first picker went to black and
    // back to 0xFFFF, which is what its option held all along, so storing it is no change.
    EXPECT_EQ(o.announced(), 1);
}

namespace {

// Two city windows as the runtime options join them: the common options are
// one object for every window and announce a change to each window in turn;
// the anti-aliasing option is each window's own and acts on it alone.
struct CityWindows {
    std::map<std::string, int> applied[2];  // the reactions each window ran
    Options common{true};                   // the process's options, shared
    // These replace the aa member that common also has; no View hands that one out.
    Value<bool> aa[2] = {Value<bool>(true), Value<bool>(true)};

    // What one window's dialogs get as their options. It has the accessors the dialog templates
    // call, forwarding all but anti-aliasing to the shared object. It refers back to its
    // CityWindows, as the callbacks do, so a copied CityWindows would still act on the first one.
    struct View {
        CityWindows& w;
        int index;
        Value<bool>* MapMouseWheelInv() { return w.common.MapMouseWheelInv(); }
        Value<bool>* MapZoomFromCenter() { return w.common.MapZoomFromCenter(); }
        Value<unsigned long>* MapColorIdentify() { return w.common.MapColorIdentify(); }
        Value<unsigned long>* MapColorSelectionDefault() {
            return w.common.MapColorSelectionDefault();
        }
        Value<unsigned long>* MapColorSelectionTransport() {
            return w.common.MapColorSelectionTransport();
        }
        Value<bool>* SmoothPan() { return w.common.SmoothPan(); }
        Value<bool>* SmoothPosChange() { return w.common.SmoothPosChange(); }
        Value<bool>* TipOfTheDayShow() { return w.common.TipOfTheDayShow(); }
        Value<bool>* MinimizeToTray() { return w.common.MinimizeToTray(); }
        Value<bool>* AntiAliasingOn() { return &w.aa[index]; }
        Value<bool>* DirectoryLeft() { return w.common.DirectoryLeft(); }
        Value<bool>* AnimationEnabled() { return w.common.AnimationEnabled(); }
        Value<bool>* ShowNavigationPanels() { return w.common.ShowNavigationPanels(); }
        Value<bool>* ShowToolPanels() { return w.common.ShowToolPanels(); }
    };
    View view[2] = {View{*this, 0}, View{*this, 1}};

    CityWindows() {
        // Makes the reaction of a shared option: one change adds one to that name's count in both
        // windows. The name is kept as a pointer, which is enough for string literals.
        auto announce = [this](const char* name) {
            return [this, name] {
                // By reference, since a copy of the map would lose the count.
                for (auto& a : applied) ++a[name];
            };
        };
        common.left.on_change = announce("DirectoryLeft");
        common.tools.on_change = announce("ShowToolPanels");
        common.sel.on_change = announce("MapColorSelectionDefault");
        // The index is captured by value: the callback runs long after the loop variable is gone.
        for (int i = 0; i < 2; ++i) aa[i].on_change = [this, i] { ++applied[i]["AntiAliasingOn"]; };
    }
};

}  // namespace

TEST(GeneralOptionsDialog, AChangeReachesEveryCityWindowAndTheFileOptionItsOwn) {
    Owner owner;
    CityWindows w;
    {
        // Works through the first window's view only; whatever shows up in the second must have
        // come through the shared options.
        RuntimeOptionsDialog<CityWindows::View> dlg(w.view[0]);
        ASSERT_TRUE(dlg.Create(owner.hwnd));
        HWND d = dlg.GetHwnd();
        click(d, kIdcDirectoryRight);  // the directory pane to the right
        click(d, kIdcToolPanels);      // tool panels off
        click(d, kIdcAntiAliasing);    // "Не сглаживать объекты карты"
        click(d, IDOK);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Exactly one, although the side is chosen by a pair of radio buttons.
        EXPECT_EQ(w.applied[i]["DirectoryLeft"], 1);
        EXPECT_EQ(w.applied[i]["ShowToolPanels"], 1);
    }
    EXPECT_EQ(w.applied[0]["AntiAliasingOn"], 1);
    // count() asks without inserting, where [] would create the entry it looks for.
    EXPECT_EQ(w.applied[1].count("AntiAliasingOn"), 0u);
    // Both began true; checking the inverted box turned only the first window's option off.
    EXPECT_FALSE(w.aa[0].value);
    EXPECT_TRUE(w.aa[1].value);
    // The other window's dialog shows the shared change and its own file's
    // anti-aliasing.
    RuntimeOptionsDialog<CityWindows::View> other(w.view[1]);
    // Created after the first dialog's OK, so it is filled from the values stored there.
    ASSERT_TRUE(other.Create(owner.hwnd));
    EXPECT_TRUE(checked(other.GetHwnd(), kIdcDirectoryRight));
    EXPECT_FALSE(checked(other.GetHwnd(), kIdcToolPanels));
    EXPECT_FALSE(checked(other.GetHwnd(), kIdcAntiAliasing));
    // A colour chosen through this window's colour dialog reaches both.
    other.color_dialog_runner = [&](ColorOptionsDialog<CityWindows::View>& colors) {
        ASSERT_TRUE(colors.Create(other.GetHwnd()));
        // Sets the picker directly instead of going through its pop-up; the option itself changes
        // only with the OK below.
        SendMessageW(GetDlgItem(colors.GetHwnd(), kIdcColorSelectionDefault), CPM_SETCOLOR,
                     RGB(0, 128, 0), 0);
        click(colors.GetHwnd(), IDOK);
    };
    click(other.GetHwnd(), kIdcChangeColors);
    click(other.GetHwnd(), IDCANCEL);  // the colours stay stored
    // The colour dialog's own OK has already stored this, so cancelling the general dialog takes
    // nothing back.
    EXPECT_EQ(w.common.sel.value, RGB(0, 128, 0));
    EXPECT_EQ(w.applied[0]["MapColorSelectionDefault"], 1);
    EXPECT_EQ(w.applied[1]["MapColorSelectionDefault"], 1);
}
