// A window for the menu tests: an action container over a message loop, a
// popup-menu owner window, and helpers to read a built Win32 menu.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/menu_script.h"
#include "tests/ui/commands/loop_pump.h"
#include "tests/ui/commands/test_commands.h"
#include "ui/commands/action_container.h"
#include "ui/menus/popup_menu.h"

namespace menus_test {

// One line per item: "-" for a separator, "[x] " for checked, "(g) " for
// grayed, "> " for a sub-menu, then the text.
inline std::vector<std::u16string> lines_of(HMENU menu) {
    std::vector<std::u16string> out;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            out.push_back(u"-");
            continue;
        }
        char16_t text[128] = {};
        GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        std::u16string line;
        if (state & MF_CHECKED) line += u"[x] ";
        if (state & MF_GRAYED) line += u"(g) ";
        if (state & MF_POPUP) line += u"> ";
        out.push_back(line + text);
    }
    return out;
}

struct Owner : NorvUtil::PopupMenuOwner {
    HWND owner = nullptr;
    HWND commands = nullptr;
    HWND GetMenuOwnerWindow() override { return owner; }
    HWND GetCommandWindow() override { return commands; }
};

struct Window {
    message_pump loop;
    std::shared_ptr<NorvUtil::ActionContainer> container =
        std::make_shared<NorvUtil::ActionContainer>(&loop);
    norv_test::menu_owner frame;
    Owner owner;

    Window() { owner.owner = frame.hwnd(); }
    ~Window() { container->SetExecContext(nullptr); }

    NorvCore::IPopupMenuPtr popup() {
        return NorvCore::IPopupMenuPtr(NorvUtil::NorvCOMPopupMenu::Create(&owner, container),
                                       false);
    }
    // The Win32 menu a popup menu would show, or null.
    static HMENU build(NorvCore::IPopupMenu* menu) {
        NorvUtil::Private::IPopupMenuInternalPtr internal(menu);
        HMENU built = nullptr;
        EXPECT_EQ(internal->PrepareMenu(nullptr, &built), S_OK);
        return built;
    }
    static std::vector<std::u16string> lines(NorvCore::IPopupMenu* menu) {
        HMENU built = build(menu);
        if (!built) return {};
        std::vector<std::u16string> out = lines_of(built);
        DestroyMenu(built);
        return out;
    }
    void pump() { commands_test::pump(loop); }
};

}  // namespace menus_test
