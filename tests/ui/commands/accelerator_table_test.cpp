// The accelerator table: records, use counts, when the table is built, the
// lower id winning among equal shortcuts, and shortcuts through the message
// loop.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "tests/ui/commands/loop_pump.h"
#include "tests/ui/commands/test_commands.h"
#include "ui/commands/accelerator_table.h"

using namespace commands_test;
using namespace NorvCore;
using NorvUtil::AcceleratorTable;
using NorvUtil::ActionContainer;

namespace {

constexpr int32_t kCtrlP = 0x90050;
constexpr int32_t kF2 = 0x10071;

struct Fixture : ::testing::Test {
    message_pump loop;
    std::shared_ptr<ActionContainer> container = std::make_shared<ActionContainer>(&loop);
    _com_ptr_t<AcceleratorTable> table{AcceleratorTable::Create(container), false};
    HWND focus = nullptr;

    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"NorvAccelTestFocus";
        RegisterClassExW(&wc);
        focus = CreateWindowExW(0, u"NorvAccelTestFocus", u"", WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                nullptr, nullptr, nullptr);
        SetFocus(focus);
        pump();
    }
    void TearDown() override { DestroyWindow(focus); }

    void pump() { commands_test::pump(loop); }
    void press(UINT vk, bool ctrl = false) {
        if (ctrl) win32_input::key(VK_CONTROL, true);
        win32_input::key(vk, true);
        win32_input::key(vk, false);
        if (ctrl) win32_input::key(VK_CONTROL, false);
        pump();
    }
};

TEST_F(Fixture, ACommandWithoutAShortcutIsIgnored) {
    auto none = make<TestCommand>(u"1:1", u"none");
    EXPECT_EQ(table->AddControl(unknown(none)), S_FALSE);
    EXPECT_EQ(container->CommandCount(), 0u);
    EXPECT_EQ(table->RemoveControl(unknown(none)), S_FALSE);
    ControlStateOnly no_accel_interface;
    EXPECT_EQ(table->AddControl(static_cast<ICommandAction*>(&no_accel_interface)), S_FALSE);
    EXPECT_EQ(table->RecordCount(), 0u);
    // Not a command at all, or nothing.
    struct Bare : IUnknown {
        HRESULT QueryInterface(REFIID iid, void** out) override {
            *out = nullptr;
            if (iid != IUnknown::iid) return E_NOINTERFACE;
            *out = this;
            return S_OK;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
    } bare;
    EXPECT_EQ(table->AddControl(&bare), E_INVALIDARG);
    EXPECT_EQ(table->AddControl(nullptr), E_INVALIDARG);
    EXPECT_EQ(table->RemoveControl(nullptr), E_INVALIDARG);
    // A command with a shortcut that was never added cannot be removed.
    auto with = make<TestCommand>(u"1:1", u"with", kF2);
    EXPECT_EQ(table->RemoveControl(unknown(with)), E_INVALIDARG);
}

TEST_F(Fixture, OneRecordPerCommandUntilEveryAddIsUndone) {
    auto print = make<TestCommand>(u"1500Print:0500", u"Печать", kCtrlP);
    EXPECT_EQ(table->AddControl(unknown(print)), S_OK);
    EXPECT_EQ(table->AddControl(unknown(print)), S_OK);
    EXPECT_EQ(table->RecordCount(), 1u);
    EXPECT_FALSE(table->IsBuilt());
    pump();  // no message yet: still not built
    EXPECT_FALSE(table->IsBuilt());
    PostMessageW(focus, WM_NULL, 0, 0);
    pump();
    EXPECT_TRUE(table->IsBuilt());  // built by the first message after the change
    press('P', true);
    EXPECT_EQ(print->runs, 1);

    EXPECT_EQ(table->RemoveControl(unknown(print)), S_OK);
    EXPECT_EQ(table->RecordCount(), 1u);
    EXPECT_EQ(table->RemoveControl(unknown(print)), S_OK);
    EXPECT_EQ(table->RecordCount(), 0u);
    EXPECT_FALSE(table->IsBuilt());
    EXPECT_EQ(container->CommandCount(), 0u);
    EXPECT_EQ(table->RemoveControl(unknown(print)), E_INVALIDARG);
    press('P', true);  // an empty table translates nothing
    EXPECT_EQ(print->runs, 1);
}

TEST_F(Fixture, TheLowerIdWinsAndDisabledCommandsDoNotRun) {
    auto first = make<TestCommand>(u"1:1", u"first", kF2);
    auto second = make<TestCommand>(u"1:2", u"second", kF2);
    // Register the second one first in the container, so it gets the lower id.
    uint16_t low = container->Register(unknown(second));
    table->AddControl(unknown(first));
    table->AddControl(unknown(second));
    ASSERT_LT(low, container->FindId(unknown(first)));
    press(VK_F2);
    EXPECT_EQ(second->runs, 1);
    EXPECT_EQ(first->runs, 0);
    // The shortcut is taken even when its command is disabled; nothing runs.
    second->enabled = false;
    press(VK_F2);
    EXPECT_EQ(second->runs, 1);
    EXPECT_EQ(first->runs, 0);
    // Without modifiers Ctrl+F2 is another key.
    second->enabled = true;
    press(VK_F2, true);
    EXPECT_EQ(second->runs, 1);
    container->Unregister(unknown(second));
}

TEST_F(Fixture, AShortcutsCommandSeesNoContextLeftFromBeforeIdle) {
    auto cmd = make<TestCommand>(u"1:1", u"c", kF2);
    table->AddControl(unknown(cmd));
    NorvCore::IContextBase* seen = reinterpret_cast<NorvCore::IContextBase*>(1);
    cmd->on_run = [&] { seen = container->GetExecContext(false); };
    container->GetExecContext(true);  // left over from an earlier menu
    loop.on_idle(0);
    press(VK_F2);
    EXPECT_EQ(cmd->runs, 1);
    EXPECT_EQ(seen, nullptr);
}

TEST_F(Fixture, DestroyingTheTableUndoesItsRegistrations) {
    auto cmd = make<TestCommand>(u"1:1", u"c", kF2);
    table->AddControl(unknown(cmd));
    table->AddControl(unknown(cmd));
    EXPECT_EQ(container->CommandCount(), 1u);
    table = nullptr;
    EXPECT_EQ(container->CommandCount(), 0u);
    EXPECT_EQ(cmd->ref_count(), 1u);
    press(VK_F2);  // the table's filter has left the loop
    EXPECT_EQ(cmd->runs, 0);
}

}  // namespace

namespace {

// A client holds the table and its container after the window's message
// loop is gone: both leave the loop first, and neither touches it again.
TEST(AcceleratorTableLoop, TableAndContainerOutliveTheirLoop) {
    auto loop = std::make_unique<message_pump>();
    auto container = std::make_shared<ActionContainer>(loop.get());
    _com_ptr_t<AcceleratorTable> table{AcceleratorTable::Create(container), false};
    MSG m{};
    EXPECT_FALSE(loop->pre_translate(m));
    table->LeaveMessageLoop();
    container->LeaveMessageLoop();
    EXPECT_EQ(container->GetMessageLoop(), nullptr);
    loop.reset();
    container.reset();
    table = nullptr;  // the container goes with it, without its loop
}

}  // namespace
