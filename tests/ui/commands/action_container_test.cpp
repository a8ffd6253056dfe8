// The action container: registration and ids, execution through WM_COMMAND
// with the state check, the id pools and the execution context's life.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "tests/ui/commands/loop_pump.h"
#include "tests/ui/commands/test_commands.h"
#include "ui/commands/action_container.h"
#include "ui/commands/command_id_pool.h"
#include "ui/commands/context_base.h"

using namespace commands_test;
using namespace NorvCore;
using NorvUtil::ActionContainer;

namespace {

// Records the register and unregister calls, as the frame's container
// does with the command icons.
class RecordingContainer : public ActionContainer {
public:
    using ActionContainer::ActionContainer;
    // Undoes the registrations while this class is still whole. Once the base destructor runs,
    // virtual calls no longer reach OnUnregister below, and both vectors are gone.
    ~RecordingContainer() override { UnregisterAll(); }
    std::vector<uint16_t> registered, unregistered;
    // When set, the next OnRegister throws before it records the id, so a failed registration
    // leaves no trace in the vector.
    bool fail_register = false;

protected:
    void OnRegister(IUnknown*, uint16_t id) override {
        if (fail_register) throw std::runtime_error("no icon");
        registered.push_back(id);
    }
    void OnUnregister(IUnknown*, uint16_t id) override { unregistered.push_back(id); }
};

// Sends rather than posts, so the command has run or been refused by the time this returns, and
// callers can check their counters at once. The high word and the LPARAM are 0, as for a menu
// choice.
LRESULT command(ActionContainer& c, uint32_t id) {
    return SendMessageW(c.GetWindow(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

TEST(ActionContainer, SameObjectSameIdUntilEveryUseIsUndone) {
    RecordingContainer c(nullptr);
    auto cmd = make<TestCommand>(u"1000Map:0100", u"A");
    uint16_t id = c.Register(unknown(cmd));
    EXPECT_TRUE(NorvUtil::IsCommandId(id));
    // Another interface of the same object finds the same entry.
    IControlAppearance* appearance = cmd;
    EXPECT_EQ(c.Register(appearance), id);
    EXPECT_EQ(c.FindId(appearance), id);
    // Two Register calls gave one hook call: the hook follows the entry, not its use count. The
    // same holds for OnUnregister, which stays silent at the first Unregister and fires when the
    // count goes from 1 to 0.
    EXPECT_EQ(c.registered, std::vector<uint16_t>{id});
    EXPECT_EQ(c.Unregister(unknown(cmd)), 1);
    EXPECT_TRUE(c.unregistered.empty());
    IUnknown* got = c.GetCommand(id);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got, unknown(cmd));
    // GetCommand hands out a reference that the caller must release. Without this line the final
    // count would be 2 instead of 1.
    got->Release();
    EXPECT_EQ(c.UnregisterById(id), 0);
    EXPECT_EQ(c.unregistered, std::vector<uint16_t>{id});
    EXPECT_EQ(c.FindId(unknown(cmd)), 0);
    EXPECT_EQ(c.GetCommand(id), nullptr);
    EXPECT_EQ(cmd->ref_count(), 1u);  // the container let go
}

TEST(ActionContainer, UnknownObjectsAndIdsChangeNothing) {
    RecordingContainer c(nullptr);
    auto a = make<TestCommand>(u"1:1", u"A");
    auto b = make<TestCommand>(u"1:2", u"B");
    uint16_t id = c.Register(unknown(a));
    c.Register(unknown(a));
    EXPECT_EQ(c.Unregister(unknown(b)), 0);
    EXPECT_EQ(c.Unregister(nullptr), 0);
    // Picks an id that is certainly not registered here: the neighbour of id, or the first id of
    // the range when id is the last one. For example, 0x8900 gives 0x8901, and 0xD7FF gives
    // 0x8900.
    EXPECT_EQ(c.UnregisterById(id == 0xD7FF ? 0x8900 : id + 1), 0);
    // Unregister returns the uses left, and also 0 for an unknown object, so the zeros above don't
    // show by themselves that a was spared. This 1 does: two uses minus one.
    EXPECT_EQ(c.Unregister(unknown(a)), 1);  // a's two uses were untouched
    EXPECT_EQ(c.Unregister(unknown(a)), 0);
}

TEST(ActionContainer, AFailingRegisterHookUndoesTheRegistration) {
    RecordingContainer c(nullptr);
    auto a = make<TestCommand>(u"1:1", u"A");
    c.fail_register = true;
    // The hook's exception reaches the caller, but the entry and the container's reference are
    // taken back first. The same object can then be registered again once the hook succeeds.
    EXPECT_THROW(c.Register(unknown(a)), std::runtime_error);
    EXPECT_EQ(c.CommandCount(), 0u);
    EXPECT_EQ(a->ref_count(), 1u);
    c.fail_register = false;
    EXPECT_NE(c.Register(unknown(a)), 0);
}

TEST(ActionContainer, RunsCommandsOnlyWhenTheirStateAllows) {
    ActionContainer c(nullptr);
    auto cmd = make<TestCommand>(u"1:1", u"A");
    ControlStateOnly plain;
    uint16_t id = c.Register(unknown(cmd));
    uint16_t plain_id = c.Register(static_cast<ICommandAction*>(&plain));

    struct row {
        bool available, enabled;
        int runs;
    };
    // Both flags must be true for a run. The message result is 0 in each row, whether or not the
    // command ran, so the run counter is what tells them apart.
    for (row r : {row{true, true, 1}, row{true, false, 0}, row{false, true, 0}}) {
        cmd->runs = 0;
        cmd->available = r.available;
        cmd->enabled = r.enabled;
        EXPECT_EQ(command(c, id), 0);
        EXPECT_EQ(cmd->runs, r.runs) << r.available << r.enabled;
    }
    EXPECT_EQ(command(c, plain_id), 0);
    EXPECT_EQ(plain.runs, 1);
    plain.available = false;
    command(c, plain_id);
    EXPECT_EQ(plain.runs, 1);
    // The local object plain was declared after the container and is destroyed before it, so the
    // container must drop its reference here. The count returns to the 1 it started with.
    c.UnregisterAll();
    EXPECT_EQ(plain.refs, 1u);
}

TEST(ActionContainer, ACommandMayUnregisterItselfWhileItRuns) {
    ActionContainer c(nullptr);
    TestCommand* raw = NorvUtil::MakeCommand<TestCommand>(u"1:1", u"A");
    uint16_t id = c.Register(unknown(raw));
    // Unregistering from inside OnCommand removes the container's entry while the call is still on
    // the stack. The container needs a further reference for the length of the call, or the
    // command and this lambda would be destroyed while running.
    raw->on_run = [&] { c.Unregister(unknown(raw)); };
    raw->Release();  // the container holds the only reference now
    command(c, id);
    EXPECT_EQ(c.CommandCount(), 0u);
}

// The whole pool: exhaustion, the edges of the id range and reuse of a
// released id.
TEST(ActionContainer, PoolExhaustionAndTheEdgesOfTheIdRange) {
    ActionContainer c(nullptr);
    std::vector<_com_ptr_t<TestCommand>> all;
    std::vector<uint16_t> ids;
    size_t free_ids = 0;
    {
        // How many ids are free now (other tests may hold none; be exact).
        auto& pool = NorvUtil::CommandIds();
        // The lock is held for this block only, so it is released before the Register calls below
        // draw ids from the same pool.
        std::lock_guard lock(pool.mutex);
        for (uint32_t id = NorvUtil::kFirstCommandId; id <= NorvUtil::kLastCommandId; ++id)
            free_ids += !pool.pool.IsAllocated(static_cast<uint16_t>(id));
    }
    // 0xD7FF - 0x8900 + 1 = 20224. The pool is shared by the whole process, so a test that keeps
    // an id registered makes this assertion fail; tests must undo their registrations.
    ASSERT_EQ(free_ids, 20224u);
    for (size_t i = 0; i < free_ids; ++i) {
        all.push_back(make<TestCommand>(u"1:1", u"x"));
        ids.push_back(c.Register(unknown(all.back())));
    }
    auto extra = make<TestCommand>(u"1:1", u"x");
    // A try block instead of EXPECT_THROW, because the text of the exception is checked as well as
    // its type.
    try {
        c.Register(unknown(extra));
        ADD_FAILURE() << "no exhaustion";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no more command ids");
    }
    // Every id of the range is in use, so its edges are commands now.
    auto by_id = [&](uint16_t id) -> TestCommand& {
        // Searches by value, so the test does not depend on the order in which the pool hands out
        // its ids.
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return *all[i];
        throw std::logic_error("missing id");
    };
    for (uint32_t edge : {0x8900u, 0xD7FFu}) {
        command(c, edge);
        EXPECT_EQ(by_id(static_cast<uint16_t>(edge)).runs, 1) << std::hex << edge;
    }
    uint16_t released = ids[1234];
    EXPECT_EQ(c.Unregister(unknown(all[1234])), 0);
    // With the pool full, the id just released is the one free id, so extra must receive it,
    // whatever order the pool prefers.
    EXPECT_EQ(c.Register(unknown(extra)), released);
    c.UnregisterAll();
    EXPECT_EQ(c.CommandCount(), 0u);
    // Taken after UnregisterAll has given the ids back, and declared last so that it is released
    // before the container is destroyed.
    std::lock_guard lock(NorvUtil::CommandIds().mutex);
    EXPECT_FALSE(NorvUtil::CommandIds().pool.IsAllocated(released));
}

// Tells whether the container took each WM_COMMAND.
class Probe : public ActionContainer {
public:
    using ActionContainer::ActionContainer;
    std::vector<bool> handled;

protected:
    bool ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r) override {
        // The base class decides first and its answer is passed on unchanged. Other messages go
        // through here too, so the answer is recorded for WM_COMMAND alone.
        bool took = ActionContainer::ProcessWindowMessage(h, m, w, l, r);
        if (m == WM_COMMAND) handled.push_back(took);
        return took;
    }
};

TEST(ActionContainer, TakesOnlyCommandIdsOfItsRange) {
    Probe c(nullptr);
    // The ids just outside and just inside each end of the range. Nothing is registered in this
    // container, so an id is taken for its range alone, even when no command stands behind it.
    for (uint32_t id : {0x88FFu, 0x8900u, 0xD7FFu, 0xD800u}) command(c, id);
    EXPECT_EQ(c.handled, (std::vector<bool>{false, true, true, false}));
}

TEST(CommandIdPool, RangeAllocationAndRefusedReleases) {
    // Refused are a range that starts at 0, one whose first id is not below its last (a single id
    // counts too), and 1 to 0xFFFF. 0 is also what FindId returns for an unknown object, so it
    // can't serve as an id.
    for (auto [first, last] :
         {std::pair{0, 5}, std::pair{5, 5}, std::pair{6, 5}, std::pair{1, 0xFFFF}}) {
        EXPECT_THROW(
            NorvUtil::CommandIdPool(static_cast<uint16_t>(first), static_cast<uint16_t>(last)),
            std::invalid_argument);
    }
    // Three ids: 10 and 11 are handed out and 12 stays free, which makes 12 the free id inside the
    // pool for the refused release. After 10 is released, the next two calls give 10 and 12, and
    // then the pool is full again.
    NorvUtil::CommandIdPool pool(10, 12);
    EXPECT_EQ(pool.Allocate(), 10);
    EXPECT_EQ(pool.Allocate(), 11);
    // Releasing a free id, an id outside the pool, or the same id twice is
    // refused: the pool must never hand one id out twice.
    EXPECT_FALSE(pool.Release(12));
    EXPECT_FALSE(pool.Release(9));
    EXPECT_FALSE(pool.Release(13));
    EXPECT_TRUE(pool.Release(10));
    EXPECT_FALSE(pool.Release(10));
    EXPECT_EQ(pool.Allocate(), 10);
    EXPECT_EQ(pool.Allocate(), 12);
    EXPECT_THROW(pool.Allocate(), std::runtime_error);
}

TEST(CommandIdPool, ControlIdsComeFromTheirOwnPool) {
    uint16_t a = NorvUtil::AllocateCommandId();
    uint16_t b = NorvUtil::AllocateCommandId();
    EXPECT_GE(a, NorvUtil::kFirstControlId);
    EXPECT_LE(b, NorvUtil::kLastControlId);
    EXPECT_NE(a, b);
    EXPECT_TRUE(NorvUtil::ReleaseCommandId(b));
    EXPECT_FALSE(NorvUtil::ReleaseCommandId(b));
    EXPECT_EQ(NorvUtil::AllocateCommandId(), b);
    // The pool outlives the test, so both ids go back, including b, which was allocated a second
    // time just above.
    NorvUtil::ReleaseCommandId(a);
    NorvUtil::ReleaseCommandId(b);
}

TEST(ExecutionContext, LivesThroughAMessageAndGoesAfterTheNextIdlePass) {
    message_pump loop;
    ActionContainer c(&loop);
    EXPECT_EQ(c.GetExecContext(false), nullptr);
    // With true a missing context is created; with false the call just looks and may return null.
    IContextBase* first = c.GetExecContext(true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c.GetExecContext(true), first);  // same object during the same message
    // Posted, not sent: a sent message goes straight to the window procedure and would bypass the
    // loop, whose filter is what advances the context's life.
    PostMessageW(c.GetWindow(), WM_NULL, 0, 0);
    pump(loop);
    EXPECT_EQ(c.GetExecContext(false), first);  // no idle pass yet
    // The idle pass only marks the context. The first message handled after it does the dropping,
    // so idle alone changes nothing yet.
    loop.on_idle(0);
    EXPECT_EQ(c.GetExecContext(false), first);  // marked, not yet dropped
    PostMessageW(c.GetWindow(), WM_NULL, 0, 0);
    pump(loop);
    EXPECT_EQ(c.GetExecContext(false), nullptr);
    IContextBase* second = c.GetExecContext(true);
    VARIANT v;
    EXPECT_EQ(second->get_CustomInfo(_bstr_t(u"k").raw(), &v), S_FALSE);  // a new, empty bag
}

TEST(ExecutionContext, AnOpenPopupKeepsItAcrossIdlePeriods) {
    message_pump loop;
    ActionContainer c(&loop);
    NorvCore::IContextBasePtr mine(NorvUtil::CreateContextBase(), false);
    c.SetExecContext(mine);
    // While the popup count is above 0, a message after an idle pass uses up the mark without
    // dropping the context. Closing the popup therefore doesn't drop it either; that takes a new
    // idle pass and another message.
    c.AddOpenPopup();
    loop.on_idle(0);
    PostMessageW(c.GetWindow(), WM_NULL, 0, 0);
    pump(loop);
    EXPECT_EQ(c.GetExecContext(false), mine.GetInterfacePtr());
    c.RemoveOpenPopup();
    c.RemoveOpenPopup();  // never below 0
    EXPECT_EQ(c.OpenPopupCount(), 0);
    PostMessageW(c.GetWindow(), WM_NULL, 0, 0);
    pump(loop);
    EXPECT_EQ(c.GetExecContext(false), mine.GetInterfacePtr());  // the mark was used up
    loop.on_idle(0);
    // Setting the same object again is enough to clear the mark, so the next message leaves the
    // context in place.
    c.SetExecContext(mine);  // setting cancels a pending reset
    PostMessageW(c.GetWindow(), WM_NULL, 0, 0);
    pump(loop);
    EXPECT_EQ(c.GetExecContext(false), mine.GetInterfacePtr());
    loop.on_idle(0);
    PostMessageW(c.GetWindow(), WM_NULL, 0, 0);
    pump(loop);
    EXPECT_EQ(c.GetExecContext(false), nullptr);
}

TEST(ExecutionContext, LeavesTheMessageLoopWithTheContainer) {
    message_pump loop;
    {
        // The inner block destroys the container while the loop still lives, with a context
        // present that an idle pass would otherwise mark.
        ActionContainer c(&loop);
        c.GetExecContext(true);
    }
    // The filter and idle handler are gone: running them touches nothing.
    MSG m{};
    EXPECT_FALSE(loop.pre_translate(m));
    EXPECT_FALSE(loop.on_idle(0));
}

TEST(ContextBase, KeysAreExactAndValuesAreCopies) {
    NorvCore::IContextBasePtr bag(NorvUtil::CreateContextBase(), false);
    _bstr_t key(u"Norv.Key"), other(u"norv.key"), empty(u"");
    _variant_t v(int32_t(42));
    EXPECT_EQ(bag->put_CustomInfo(key.raw(), v), S_OK);
    // Passed in uninitialised, so the getter must treat it purely as output and never clear or
    // read what it held before.
    VARIANT out;
    EXPECT_EQ(bag->get_CustomInfo(key.raw(), &out), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 42);
    EXPECT_EQ(bag->get_CustomInfo(other.raw(), &out), S_FALSE);  // keys differ by case
    // A miss also overwrites the output, so the 42 from the previous call does not linger.
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_EQ(bag->get_CustomInfo(empty.raw(), &out), E_INVALIDARG);
    EXPECT_EQ(bag->get_CustomInfo(nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(bag->get_CustomInfo(key.raw(), nullptr), E_POINTER);
    EXPECT_EQ(bag->put_CustomInfo(nullptr, v), E_INVALIDARG);
    // An empty value keeps the key.
    _variant_t nothing;
    EXPECT_EQ(bag->put_CustomInfo(key.raw(), nothing), S_OK);
    // S_OK with VT_EMPTY means a stored empty value; S_FALSE with VT_EMPTY means there is no such
    // key.
    EXPECT_EQ(bag->get_CustomInfo(key.raw(), &out), S_OK);
    EXPECT_EQ(out.vt, VT_EMPTY);
    // A stored string is copied out, not shared.
    _variant_t text(u"Москва");
    bag->put_CustomInfo(key.raw(), text);
    ASSERT_EQ(bag->get_CustomInfo(key.raw(), &out), S_OK);
    EXPECT_EQ(bstr_view(out.bstrVal), u"Москва");
    EXPECT_NE(out.bstrVal, text.bstrVal);
    // The caller owns the copied string and must free it.
    VariantClear(&out);
}

}  // namespace
