// Command bases: appearance, accelerator, interface map, state defaults,
// proxies, module lock and reference counting.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/com/module_lock.h"
#include "ui/commands/command_base.h"
#include "ui/commands/proxy_command.h"

using namespace NorvCore;
using NorvUtil::MakeCommand;

namespace {

// A command without the state interface, which counts its runs. The default constructor leaves the
// texts null; the other one loads them from string resource ids.
class Plain : public NorvUtil::VisibleCommandBase {
public:
    Plain() = default;
    Plain(const _bstr_t& code, uint32_t caption_id, uint32_t description_id, int32_t accel)
        : VisibleCommandBase(code, u"Norv.Test", caption_id, description_id, nullptr, accel) {}
    HRESULT OnCommand() override {
        ++runs;
        return S_OK;
    }
    int runs = 0;
};

class Stateful : public NorvUtil::VisibleStateCommandBase {
public:
    HRESULT OnCommand() override { return S_OK; }
};

// An icon stand-in that counts its references.
struct Icon : IUnknown {
    // Starts at 1 for the test's own reference. Release never deletes, so an icon can live on the
    // stack and its count can be read after the command is gone.
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid != IUnknown::iid) return E_NOINTERFACE;
        *out = this;
        // A pointer returned by QueryInterface carries its own reference, which the caller
        // releases.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

// Takes ownership of the string: it is copied first and then freed, so the caller must not use it
// afterwards.
std::u16string text_of(BSTR b) {
    std::u16string s(bstr_view(b));
    SysFreeString(b);
    return s;
}

// Calls a text getter through a member pointer and requires a non-null string, so an empty result
// here always means an allocated empty text, not a null one.
template <class Getter>
std::u16string get(IControlAppearance* a, Getter g) {
    BSTR b = nullptr;
    EXPECT_EQ((a->*g)(&b), S_OK);
    EXPECT_NE(b, nullptr);
    return text_of(b);
}

TEST(ControlAppearance, AbsentAndEmptyTexts) {
    // MakeCommand returns an object that already has one reference; false makes the smart pointer
    // take it over without adding another.
    _com_ptr_t<Plain> cmd(MakeCommand<Plain>(), false);
    IControlAppearance* a = cmd;
    // Default-constructed: everything null.
    BSTR b = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(a->get_Caption(&b), S_OK);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->get_Caption(nullptr), E_POINTER);

    struct row {
        _bstr_t caption, description;
        std::u16string want_caption, want_description;
    };
    const row rows[] = {
        {_bstr_t(), _bstr_t(), u"", u""},              // absent: empty, never null
        {u"Печать", _bstr_t(), u"Печать", u"Печать"},  // absent description = caption
        {u"", _bstr_t(), u"", u""},                    // present empty stays empty
        {u"Печать", u"", u"Печать", u""},              // present empty description stays
        {u"A", u"B", u"A", u"B"},
    };
    for (const row& r : rows) {
        // After this call absent texts are answered as empty strings, unlike in a command whose
        // appearance was never set, where the getter gives null.
        cmd->SetAppearance(u"tag", r.caption, r.description, nullptr);
        EXPECT_EQ(get(a, &IControlAppearance::get_Caption), r.want_caption);
        EXPECT_EQ(get(a, &IControlAppearance::get_Description), r.want_description);
        IUnknown* icon = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(a->get_Icon(&icon), S_OK);
        EXPECT_EQ(icon, nullptr);
    }
    // The absent description is the caption's own shared string.
    cmd->SetAppearance(u"tag", u"Печать", _bstr_t(), nullptr);
    // Compares addresses, not contents: the missing description is filled by sharing the caption's
    // string, without a second allocation.
    EXPECT_EQ(cmd->description().raw(), cmd->caption().raw());
}

TEST(ControlAppearance, CopiesTextsByteForByte) {
    _com_ptr_t<Plain> cmd(MakeCommand<Plain>(), false);
    const char16_t with_zero[] = {u'a', 0, u'b'};
    // Three bytes are not a whole number of 16-bit characters. A copy made by character count
    // would keep 3 / 2 = 1 character and lose the last byte.
    _bstr_t odd(SysAllocStringByteLen("xyz", 3), false);
    // The explicit length of 3 keeps the zero inside the tag; a length found by looking for the
    // terminator would stop after the first letter.
    cmd->SetAppearance(_bstr_t(std::u16string_view(with_zero, 3)), odd, _bstr_t(), nullptr);
    BSTR tag = nullptr, caption = nullptr;
    ASSERT_EQ(cmd->get_Tag(&tag), S_OK);
    EXPECT_EQ(bstr_view(tag), std::u16string_view(with_zero, 3));
    ASSERT_EQ(cmd->get_Caption(&caption), S_OK);
    EXPECT_EQ(SysStringByteLen(caption), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(caption), 3), "xyz");
    SysFreeString(tag);
    SysFreeString(caption);
}

TEST(ControlAppearance, FromResourceIds) {
    _com_ptr_t<Plain> cmd(MakeCommand<Plain>(u"1000Map:0300", 133, 402, 0), false);
    EXPECT_EQ(get(cmd, &IControlAppearance::get_Caption), u"Увеличить");
    EXPECT_EQ(get(cmd, &IControlAppearance::get_Description), u"Увеличение фрагмента карты.");
    // Id 0 is absent; an id without an entry is the empty text (present).
    cmd->SetAppearanceFromResource(u"t", 0, 0, nullptr);
    EXPECT_EQ(get(cmd, &IControlAppearance::get_Caption), u"");
    EXPECT_EQ(get(cmd, &IControlAppearance::get_Description), u"");
    cmd->SetAppearanceFromResource(u"t", 133, 59999, nullptr);
    // An id without an entry counts as present, so the caption does not stand in for it. With 0 in
    // the same place, below, the caption does.
    EXPECT_EQ(get(cmd, &IControlAppearance::get_Description), u"");
    cmd->SetAppearanceFromResource(u"t", 133, 0, nullptr);
    EXPECT_EQ(get(cmd, &IControlAppearance::get_Description), u"Увеличить");
}

TEST(ControlAppearance, IconIsReferencedAndReplaced) {
    // Declared before the command so that they outlive it. The counts run 1 for the test, 2 once
    // the command holds the icon, and 3 after get_Icon, whose reference the caller releases.
    Icon first, second;
    _com_ptr_t<Plain> cmd(MakeCommand<Plain>(), false);
    cmd->SetAppearance(u"t", u"c", _bstr_t(), &first);
    EXPECT_EQ(first.refs, 2u);
    IUnknown* got = nullptr;
    EXPECT_EQ(cmd->get_Icon(&got), S_OK);
    EXPECT_EQ(got, &first);
    EXPECT_EQ(first.refs, 3u);
    got->Release();
    cmd->SetAppearance(u"t", u"c", _bstr_t(), &second);
    // Replacing the icon releases the old one at once, not when the command is destroyed.
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 2u);
    cmd = nullptr;
    EXPECT_EQ(second.refs, 1u);
}

TEST(CommandBase, AcceleratorInterfaceOnlyWithAShortcut) {
    _com_ptr_t<Plain> none(MakeCommand<Plain>(u"1000Map:0300", 133, 0, 0), false);
    int32_t value = -1;
    // Having no shortcut is not an error: the getter answers S_FALSE and still writes 0 over the
    // -1.
    EXPECT_EQ(none->get_Accelerator(&value), S_FALSE);
    EXPECT_EQ(value, 0);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(none->QueryInterface(ICommandAccelerator::iid, &p), E_NOINTERFACE);
    // A failed query must clear the output pointer, so the start value of 1 may not survive.
    EXPECT_EQ(p, nullptr);
    for (const IID& iid : {ICommandAction::iid, IControlAppearance::iid, IControlPlacement::iid}) {
        ASSERT_EQ(none->QueryInterface(iid, &p), S_OK);
        // Each successful query added a reference; without this Release the command would never be
        // freed.
        static_cast<IUnknown*>(p)->Release();
    }
    EXPECT_EQ(none->QueryInterface(IControlState::iid, &p), E_NOINTERFACE);

    _com_ptr_t<Plain> ctrl_p(MakeCommand<Plain>(u"1500Print:0500", 434, 0, 0x90050), false);
    // The command has several interface bases, each with its own path to IUnknown, so the cast
    // goes through ICommandAction to pick one. The smart pointer then queries for the accelerator
    // interface.
    ICommandAcceleratorPtr accel(static_cast<IUnknown*>(static_cast<ICommandAction*>(ctrl_p)));
    ASSERT_TRUE(accel);
    EXPECT_EQ(accel->get_Accelerator(&value), S_OK);
    EXPECT_EQ(value, 0x90050);

    // A shortcut given later is answered from then on.
    none->Init(u"1000Map:0300", u"t", u"c", _bstr_t(), nullptr, 0x10071);
    // The same object refused this interface above. The answer depends on the shortcut at the time
    // of the query, so a caller that asked before Init has to ask again.
    ASSERT_EQ(none->QueryInterface(ICommandAccelerator::iid, &p), S_OK);
    static_cast<IUnknown*>(p)->Release();
}

TEST(CommandBase, IdentityIsStableAcrossInterfaces) {
    _com_ptr_t<Stateful> cmd(MakeCommand<Stateful>(), false);
    IUnknown* via_action = nullptr;
    IUnknown* via_state = nullptr;
    ICommandStatePtr state(static_cast<IUnknown*>(static_cast<ICommandAction*>(cmd)));
    IControlStatePtr control(state.GetInterfacePtr());
    ASSERT_TRUE(state && control);
    // Compared as void pointers, so that no base class conversion can shift either address. Both
    // state interfaces are served by the same part of the object.
    EXPECT_EQ(static_cast<void*>(control.GetInterfacePtr()),
              static_cast<void*>(state.GetInterfacePtr()));
    static_cast<ICommandAction*>(cmd)->QueryInterface(IUnknown::iid,
                                                      reinterpret_cast<void**>(&via_action));
    state->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&via_state));
    // COM identity: asking for IUnknown through any interface must give the same pointer. Code
    // that looks objects up by identity, such as the action container's FindId, relies on it.
    EXPECT_EQ(via_action, via_state);
    via_action->Release();
    via_state->Release();
    VARIANT_BOOL b = 0;
    EXPECT_EQ(state->get_Available(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(state->get_Enabled(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(state->get_Checked(&b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    EXPECT_EQ(state->get_Checked(nullptr), E_POINTER);
}

TEST(CommandBase, HoldsTheModuleLockAndFreesItselfOnLastRelease) {
    // Other objects may hold the module lock too, so the test compares with this count instead of
    // expecting 0.
    int32_t before = com_module_lock_count();
    Plain* cmd = MakeCommand<Plain>();
    EXPECT_EQ(com_module_lock_count(), before + 1);
    EXPECT_EQ(cmd->ref_count(), 1u);
    cmd->AddRef();
    EXPECT_EQ(cmd->Release(), 1u);
    // The last Release destroys the object, so cmd dangles from here on and only the module count
    // may be read.
    EXPECT_EQ(cmd->Release(), 0u);
    EXPECT_EQ(com_module_lock_count(), before);
}

// The target that the proxies call. Its functions are reached both as member pointers and through
// lambdas that take an Owner reference.
struct Owner {
    int runs = 0;
    bool enabled = false;
    int checked = 0;  // any non-zero counts as true
    void Run() { ++runs; }
    bool IsEnabled() const { return enabled; }
    void Throw() { throw std::runtime_error("boom"); }
};

using StateProxy = NorvUtil::ProxyVisibleStateCommand<NorvUtil::VisibleStateCommandBase, Owner>;

TEST(ProxyCommand, CallsItsOwnerOrFallsBackToDefaults) {
    // Declared before the command because the proxy is given a plain pointer to it, which must
    // stay valid as long as the proxy may call it.
    Owner owner;
    _com_ptr_t<StateProxy> cmd(MakeCommand<StateProxy>(&owner, &Owner::Run), false);
    cmd->SetEnabled(&Owner::IsEnabled);
    cmd->SetChecked([](Owner& o) { return o.checked != 0; });
    EXPECT_EQ(cmd->OnCommand(), S_OK);
    EXPECT_EQ(owner.runs, 1);
    // Starts as the opposite of the expected answer, so a getter that wrote nothing would fail the
    // check.
    VARIANT_BOOL b = VARIANT_TRUE;
    EXPECT_EQ(cmd->get_Enabled(&b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    // The owner is asked on every call. Changing its field is enough; the proxy keeps no earlier
    // answer.
    owner.enabled = true;
    EXPECT_EQ(cmd->get_Enabled(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    owner.checked = 7;
    EXPECT_EQ(cmd->get_Checked(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(cmd->get_Enabled(nullptr), E_POINTER);
    EXPECT_EQ(cmd->get_Available(&b), S_OK);  // no function: the default
    EXPECT_EQ(b, VARIANT_TRUE);

    cmd->SetEnabled([](Owner& o) -> bool { throw std::runtime_error("x"); });
    // An exception must not leave a COM method, so it is turned into E_FAIL. The output is reset
    // as well: it held VARIANT_TRUE from the call before.
    EXPECT_EQ(cmd->get_Enabled(&b), E_FAIL);
    EXPECT_EQ(b, VARIANT_FALSE);
    cmd->Bind(&owner, &Owner::Throw);
    EXPECT_EQ(cmd->OnCommand(), E_FAIL);

    // Without an owner: OnCommand fails, the state getters give the defaults.
    cmd->Bind(nullptr, &Owner::Run);
    EXPECT_EQ(cmd->OnCommand(), E_FAIL);
    // S_OK and not E_FAIL: without an owner the throwing function set above is not called.
    // Likewise Checked gives false below although owner.checked is still 7.
    EXPECT_EQ(cmd->get_Enabled(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(cmd->get_Checked(&b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    // Still the single run from the start: neither the throwing function nor the call without an
    // owner reached Run.
    EXPECT_EQ(owner.runs, 1);
}

TEST(ProxyCommand, WithoutAFunctionIsNotProperlyInitialised) {
    Owner owner;
    using Proxy = NorvUtil::ProxyVisibleCommand<NorvUtil::VisibleCommandBase, Owner>;
    // The owner is valid here and the function is null, so OnCommand has to check both before it
    // calls.
    _com_ptr_t<Proxy> cmd(MakeCommand<Proxy>(&owner, nullptr), false);
    EXPECT_EQ(cmd->OnCommand(), E_FAIL);
}

}  // namespace
