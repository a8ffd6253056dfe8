// Popup menus built from commands: order, separators, states, shortcut
// texts, sub-menus, context objects, and Show walked by keyboard and mouse
// on the headless backend.
#include <gtest/gtest.h>

#include "api/device_values.h"
#include "tests/ui/menus/menu_fixture.h"
#include "ui/commands/context_base.h"
#include "ui/menus/map_view_context.h"

using namespace commands_test;
using namespace menus_test;
using namespace NorvCore;
using norv_test::press;
using V = std::vector<std::u16string>;

namespace {

// The factory returns an object that already carries a reference for the caller. Passing false
// makes the smart pointer take that reference over; adding another would leak the point.
IDevPointPtr point(int x, int y) {
    return IDevPointPtr(NorvUtil::DevPointFromXY(x, y), false);
}

// The part of a placement code before the colon sorts and separates the groups, and the part after
// it sorts inside a group. Here 0100 comes before 5500, and within NorvMapTools 0100 comes before
// 0300.
TEST(PopupMenu, OrdersByPlacementCodeWithSeparatorsBetweenGroups) {
    Window w;
    auto info = make<TestCommand>(u"5500NorvMapInfo:0200", u"Снять выделение");
    auto tools3 = make<TestCommand>(u"0100NorvMapTools:0300", u"Очистить маршрут");
    auto tools1 = make<TestCommand>(u"0100NorvMapTools:0100", u"Очистить окружность");
    auto menu = w.popup();
    // The commands are added in exactly the reverse of the expected order, so a menu that kept the
    // order of insertion would fail.
    for (auto* c : {info.GetInterfacePtr(), tools3.GetInterfacePtr(), tools1.GetInterfacePtr()})
        ASSERT_EQ(menu->AddControl(unknown(c)), S_OK);
    EXPECT_EQ(Window::lines(menu),
              (V{u"Очистить окружность", u"Очистить маршрут", u"-", u"Снять выделение"}));

    // An unavailable item between two groups makes no separator of its own.
    auto show = make<TestCommand>(u"1500NorvMapShow:0500", u"Показать всю карту");
    // Group 1500 falls between 0100 and 5500. If separators were placed before unavailable items
    // are dropped, two of them would stand side by side here.
    show->available = false;
    menu->AddControl(unknown(show));
    EXPECT_EQ(Window::lines(menu),
              (V{u"Очистить окружность", u"Очистить маршрут", u"-", u"Снять выделение"}));
    show->available = true;  // states are read at every build
    EXPECT_EQ(Window::lines(menu), (V{u"Очистить окружность", u"Очистить маршрут", u"-",
                                      u"Показать всю карту", u"-", u"Снять выделение"}));
}

TEST(PopupMenu, StatesAndShortcutTexts) {
    Window w;
    auto disabled_checked = make<TestCommand>(u"1:1", u"Серый");
    disabled_checked->enabled = false;
    disabled_checked->checked = true;
    auto checked = make<TestCommand>(u"1:2", u"Отмечен");
    checked->checked = true;
    auto print = make<TestCommand>(u"1:3", u"Печать", 0x90050);
    ControlStateOnly bare;  // no appearance: refused
    auto menu = w.popup();
    menu->AddControl(unknown(disabled_checked));
    menu->AddControl(unknown(checked));
    menu->AddControl(unknown(print));
    EXPECT_EQ(menu->AddControl(static_cast<ICommandAction*>(&bare)), E_INVALIDARG);
    EXPECT_EQ(menu->AddControl(nullptr), E_INVALIDARG);
    // The first command is both disabled and checked, yet its line has no "[x] ": the check mark
    // is dropped for a grayed item. The helper would have written both marks. The accelerator text
    // follows the caption after a tab, which Win32 menus use to set off the shortcut column.
    EXPECT_EQ(Window::lines(menu), (V{u"(g) Серый", u"[x] Отмечен", u"Печать\tCtrl+P"}));
}

TEST(PopupMenu, SubMenusAndEmptyOnes) {
    Window w;
    auto a = make<TestCommand>(u"1000A:0100", u"A");
    auto inner = make<TestCommand>(u"1:1", u"Inner");
    auto menu = w.popup();
    menu->AddControl(unknown(a));
    ISubMenuPtr empty, full;
    ASSERT_EQ(menu->AddSubMenu(_bstr_t(u"2000Empty:0100").raw(), _bstr_t(u"Пусто").raw(), &empty),
              S_OK);
    ASSERT_EQ(menu->AddSubMenu(_bstr_t(u"3000Sub:0100").raw(), _bstr_t(u"Ещё").raw(), &full), S_OK);
    // The item is added after the sub-menu was attached to its parent. The parent still shows it,
    // because the contents are read when the menu is built and not when AddSubMenu is called.
    ASSERT_EQ(full->AddControl(unknown(inner)), S_OK);
    // The empty sub-menu is left out, and makes no separator.
    EXPECT_EQ(Window::lines(menu), (V{u"A", u"-", u"> Ещё"}));
    // The getter hands out a string that the caller owns, so it is freed after the comparison.
    BSTR code = nullptr;
    EXPECT_EQ(full->get_PlacementCode(&code), S_OK);
    EXPECT_EQ(bstr_view(code), u"3000Sub:0100");
    SysFreeString(code);
    // Constructing the pointer asks the sub-menu for the interface and leaves it null when there
    // is none, which makes the assertion below a test of interface support.
    IControlPlacementPtr placement(full.GetInterfacePtr());
    ASSERT_TRUE(placement);
    EXPECT_EQ(full->get_Caption(nullptr), E_POINTER);

    ISubMenuPtr odd;
    // An empty placement code is accepted, while a null caption and a null result pointer are
    // refused with different errors.
    EXPECT_EQ(menu->AddSubMenu(_bstr_t(u"").raw(), _bstr_t(u"x").raw(), &odd), S_OK);
    EXPECT_EQ(menu->AddSubMenu(_bstr_t(u"1:1").raw(), nullptr, &odd), E_INVALIDARG);
    EXPECT_EQ(menu->AddSubMenu(_bstr_t(u"1:1").raw(), _bstr_t(u"x").raw(), nullptr), E_POINTER);
}

TEST(PopupMenu, MenusThatShowNothing) {
    Window w;
    auto menu = w.popup();
    // S_FALSE reports that there was nothing to show. It counts as success for SUCCEEDED, so
    // callers that need to know whether a menu appeared must compare with S_OK.
    EXPECT_EQ(menu->Show(point(10, 10), nullptr, nullptr), S_FALSE);  // no items
    auto gone = make<TestCommand>(u"1:1", u"gone");
    gone->available = false;
    menu->AddControl(unknown(gone));
    EXPECT_EQ(menu->Show(point(10, 10), nullptr, nullptr), S_FALSE);  // every item unavailable
    // A missing point is an error even though this menu would have shown nothing anyway: the
    // argument is checked before the items are.
    EXPECT_EQ(menu->Show(nullptr, nullptr, nullptr), E_INVALIDARG);

    // Codes without a group part start no group: such a menu builds nothing.
    auto plain = w.popup();
    auto tab = make<TestCommand>(u"0010NorvSearch", u"Поиск");
    plain->AddControl(unknown(tab));
    EXPECT_EQ(Window::build(plain), nullptr);
    EXPECT_EQ(plain->Show(point(10, 10), nullptr, nullptr), S_FALSE);
    // Next to a grouped item it shows, first and without a separator.
    auto grouped = make<TestCommand>(u"1000Map:0100", u"Карта");
    plain->AddControl(unknown(grouped));
    EXPECT_EQ(Window::lines(plain), (V{u"Поиск", u"Карта"}));

    // Without an owner nothing is shown either.
    IPopupMenuPtr orphan(NorvUtil::NorvCOMPopupMenu::Create(nullptr, w.container), false);
    // The command and the point are usable and the same command was shown above, so the missing
    // owner is what leads to S_FALSE here.
    orphan->AddControl(unknown(grouped));
    EXPECT_EQ(orphan->Show(point(1, 1), nullptr, nullptr), S_FALSE);
}

TEST(PopupMenu, RemoveTakesOneItemAndItsRegistration) {
    Window w;
    auto cmd = make<TestCommand>(u"1:1", u"Twice");
    auto menu = w.popup();
    menu->AddControl(unknown(cmd));
    menu->AddControl(unknown(cmd));
    EXPECT_EQ(Window::lines(menu), (V{u"Twice", u"Twice"}));
    // Both items share one id, since the container registers a command once however often the menu
    // holds it. The id is kept to check that removing one item does not renumber the other.
    uint16_t id = w.container->FindId(unknown(cmd));
    EXPECT_EQ(menu->RemoveControl(unknown(cmd)), S_OK);
    EXPECT_EQ(Window::lines(menu), (V{u"Twice"}));
    EXPECT_EQ(w.container->FindId(unknown(cmd)), id);  // the second keeps its registration
    EXPECT_EQ(menu->RemoveControl(unknown(cmd)), S_OK);
    // FindId answers 0 for a command that is not registered, so 0 is not usable as a command id.
    EXPECT_EQ(w.container->FindId(unknown(cmd)), 0);
    EXPECT_EQ(menu->RemoveControl(unknown(cmd)), E_INVALIDARG);
    menu = nullptr;
    // One reference is left, the one held by the local pointer. A higher count would mean that the
    // menu or the container still holds the command after both items were removed.
    EXPECT_EQ(cmd->ref_count(), 1u);
}

TEST(PopupMenu, ShowRunsTheChosenCommandWithTheGivenContext) {
    Window w;
    auto first = make<TestCommand>(u"1000A:0100", u"&Первый");
    auto second = make<TestCommand>(u"1000A:0200", u"&Второй");
    // This is a plain pointer without a reference. It is only compared for identity, while the
    // smart pointer below still keeps the context alive.
    IContextBase* seen = nullptr;
    second->on_run = [&] { seen = w.container->GetExecContext(false); };
    IContextBasePtr context(NorvUtil::CreateContextBase(), false);
    {
        auto menu = w.popup();
        menu->AddControl(unknown(first));
        menu->AddControl(unknown(second));
        int open_during = -1;
        // Show does not return until the menu closes, so the input is queued beforehand as steps
        // that run while the menu is open. The first Down selects the first item, the second moves
        // on to the second item, and Return chooses it.
        w.frame.script({[&](HWND) {
                            open_during = w.container->OpenPopupCount();
                            press(VK_DOWN);
                        },
                        [](HWND) { press(VK_DOWN); }, [](HWND) { press(VK_RETURN); }});
        EXPECT_EQ(menu->Show(point(40, 40), context, nullptr), S_OK);
        EXPECT_EQ(open_during, 1);
        EXPECT_EQ(w.container->OpenPopupCount(), 0);
        // The menu keeps itself alive in the context while its command runs.
        VARIANT kept;
        ASSERT_EQ(context->get_CustomInfo(_bstr_t(NorvUtil::kPopupMenuPreserveKey).raw(), &kept),
                  S_OK);
        EXPECT_EQ(kept.vt, VT_UNKNOWN);
        // Two interface pointers of one COM object may differ in address, so the menu is asked for
        // IUnknown before the comparison. QueryInterface adds a reference, which is released right
        // after.
        IUnknown* menu_identity = nullptr;
        menu->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&menu_identity));
        EXPECT_EQ(kept.punkVal, menu_identity);
        menu_identity->Release();
        // The variant holds a reference to the menu. Without this call the menu would outlive its
        // context and the final command count would not be zero.
        VariantClear(&kept);
    }                            // the caller's reference goes; the context's stays
    EXPECT_EQ(second->runs, 0);  // posted, not yet run
    w.pump();
    EXPECT_EQ(second->runs, 1);
    EXPECT_EQ(first->runs, 0);
    EXPECT_EQ(seen, context.GetInterfacePtr());
    // After an idle pass the next message drops the context, and the menu
    // with it: its commands are unregistered.
    w.loop.on_idle(0);
    // WM_NULL has no effect of its own. It gives the loop a message to process after the idle
    // pass, which is when the context is let go.
    PostMessageW(w.frame.hwnd(), WM_NULL, 0, 0);
    w.pump();
    EXPECT_EQ(w.container->GetExecContext(false), nullptr);
    // This drops the last reference to the context, which held the last one to the menu. The zero
    // count below therefore proves that the whole chain was released.
    context = nullptr;
    EXPECT_EQ(w.container->CommandCount(), 0u);
}

TEST(PopupMenu, DisabledItemsAreNotChosenAndCancelRunsNothing) {
    Window w;
    auto off = make<TestCommand>(u"1000A:0100", u"Off");
    off->enabled = false;
    auto menu = w.popup();
    menu->AddControl(unknown(off));
    // The mouse clicks the grayed item, then Escape.
    w.frame.script(
        {[&](HWND level) { norv_test::click(level, 10, 10); }, [](HWND) { press(VK_ESCAPE); }});
    // S_OK says that the menu was shown, not that something was chosen: here the user leaves with
    // Escape and the result is the same.
    EXPECT_EQ(menu->Show(point(5, 5), nullptr, nullptr), S_OK);
    w.pump();
    EXPECT_EQ(off->runs, 0);
    // Even a posted WM_COMMAND of a disabled command does not run it.
    SendMessageW(w.container->GetWindow(), WM_COMMAND, w.container->FindId(unknown(off)), 0);
    EXPECT_EQ(off->runs, 0);
}

TEST(PopupMenu, MouseChoiceGoesToTheCommandWindow) {
    Window w;
    auto cmd = make<TestCommand>(u"1000A:0100", u"Clicked");
    auto menu = w.popup();
    menu->AddControl(unknown(cmd));
    // The frame's own window takes the command (it would run it through the
    // container).
    w.owner.commands = w.frame.hwnd();
    w.frame.script({[&](HWND level) { norv_test::click(level, 20, 12); }});
    IDevRectPtr exclude(NorvUtil::DevRectFromXY(0, 0, 100, 30), false);
    RECT where{};
    w.frame.on_message = [&](UINT m, WPARAM, LPARAM l) {
        // While a menu waits for input its owner gets WM_ENTERIDLE with the menu window in lParam.
        // The position has to be read here, since that window is gone once Show returns.
        if (m == WM_ENTERIDLE) GetWindowRect(reinterpret_cast<HWND>(l), &where);
    };
    EXPECT_EQ(menu->Show(point(10, 10), nullptr, exclude), S_OK);
    // The requested point (10, 10) lies inside the excluded area of 100 by 30, so the menu opens
    // at its lower edge, y = 30.
    EXPECT_EQ(where.top, 30);  // kept clear of the excluded rectangle
    norv_test::menu_owner::drain();
    ASSERT_EQ(w.frame.commands.size(), 1u);
    // The low word of wParam carries the command id, so the rest is cut off before comparing.
    EXPECT_EQ(LOWORD(static_cast<DWORD>(w.frame.commands[0])), w.container->FindId(unknown(cmd)));
    EXPECT_EQ(cmd->runs, 0);
}

TEST(MapViewContext, PointsAndCustomInfo) {
    IDevPointPtr screen(NorvUtil::DevPointFromXY(100, 200), false);
    IMapPointPtr map(NorvUtil::MapPointFromXY(1.5, 2.5), false);
    IPopupMenuMapViewContextPtr ctx(NorvUtil::CreateContextMenuMapViewContext(screen, nullptr, map),
                                    false);
    IDevPointPtr got;
    EXPECT_EQ(ctx->get_ScreenPos(&got), S_OK);
    EXPECT_EQ(got.GetInterfacePtr(), screen.GetInterfacePtr());
    // The starting value is a non-null dummy, so finding null afterwards proves that the getter
    // wrote the result even though it had no point to return.
    IDevPoint* none = reinterpret_cast<IDevPoint*>(1);
    EXPECT_EQ(ctx->get_ClientPos(&none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ctx->get_MapPos(nullptr), E_POINTER);
    // It is a context bag too.
    IContextBasePtr bag(ctx.GetInterfacePtr());
    ASSERT_TRUE(bag);
    _variant_t v(int32_t(5));
    EXPECT_EQ(bag->put_CustomInfo(_bstr_t(u"k").raw(), v), S_OK);
    IPopupMenuMapViewContextPtr back(bag.GetInterfacePtr());
    EXPECT_EQ(back.GetInterfacePtr(), ctx.GetInterfacePtr());
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ctx->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&a));
    bag->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&b));
    // COM requires one object to give the same IUnknown whichever interface is asked. Code that
    // compares identities, such as the menu kept in a context, relies on that.
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
}

}  // namespace
