// Legend items and the legend tree: check states forwarded to the owners,
// states recomputed at idle, groups made from parent controls and removed
// when emptied, errors for objects that cannot be items, and listeners.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <map>
#include <new>

#include "mapview/infolayers/legend_item.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "tests/mapview/infolayers/info_fixture.h"
#include "ui/commands/command_base.h"

using namespace NorvMap;

namespace {

class callback : public ILegendItemCallback {
public:
    void SetVisible(LegendKey key, bool v) override {
        visible[key] = v;
        ++calls;
    }
    bool IsVisible(LegendKey key) override { return visible.count(key) ? visible[key] : true; }
    std::map<LegendKey, bool> visible;
    int calls = 0;
};

struct event {
    char kind;  // 'a' added, 'r' removed, 's' state
    std::u16string name;
    int state;
};

class listener : public IMapInfoLayerDataTreeNotifyHandler {
public:
    void OnStateChanged(const LegendItemPtr& i, int s) override {
        events.push_back({'s', i->GetName(), s});
    }
    void OnItemAdded(const LegendItemPtr& i, int s, const LegendItemPtr& top) override {
        events.push_back({'a', i->GetName(), s});
        tops.push_back(top->GetName());
    }
    void OnItemRemoved(const LegendItemPtr& i) override {
        events.push_back({'r', i->GetName(), 0});
    }
    std::vector<event> events;
    std::vector<std::u16string> tops;
};

// An object whose parent control is itself.
class loop_object : public NorvUtil::VisibleCommandBase, public NorvCore::IChildControl {
public:
    loop_object() {
        Init(_bstr_t(u"0:1"), _bstr_t(u"loop"), _bstr_t(u"loop"), _bstr_t(), nullptr, 0);
    }
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return CommandBase::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return CommandBase::AddRef(); }
    ULONG Release() override { return CommandBase::Release(); }
    HRESULT OnCommand() override { return S_OK; }
    HRESULT get_ParentControl(IUnknown** out) override {
        *out = static_cast<NorvCore::ICommandAction*>(this);
        AddRef();
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override {
        if (iid == NorvCore::IChildControl::iid) return static_cast<NorvCore::IChildControl*>(this);
        return VisibleCommandBase::FindInterface(iid);
    }
};

// An object with an appearance but no placement.
class no_placement : public NorvUtil::CommandBase {
public:
    no_placement() { SetAppearance(_bstr_t(u"t"), _bstr_t(u"c"), _bstr_t(), nullptr); }
    HRESULT OnCommand() override { return S_OK; }
};

// An identity of its own at a chosen address that answers every other
// interface of a real object (reference counts are the real object's
// business): two of them can share the low 32 bits of their addresses.
class alias final : public IUnknown {
public:
    explicit alias(IUnknown* real) : real_(real) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IUnknown::iid) {
            *out = static_cast<IUnknown*>(this);
            return S_OK;
        }
        return real_->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

private:
    IUnknown* real_;
};

// A page at a fixed address (null when the address is taken).
class fixed_page {
public:
    explicit fixed_page(uintptr_t address) {
        void* want = reinterpret_cast<void*>(address);
        void* got = mmap(want, kSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (got == want)
            page_ = got;
        else if (got != MAP_FAILED)
            munmap(got, kSize);
    }
    ~fixed_page() {
        if (page_) munmap(page_, kSize);
    }
    void* at(size_t offset) const { return page_ ? static_cast<char*>(page_) + offset : nullptr; }

private:
    static constexpr size_t kSize = 4096;
    void* page_ = nullptr;
};

class LegendTree : public ::testing::Test {
protected:
    info_test::test_context ctx;
    std::shared_ptr<MapInfoLayerDataTree> tree = ctx.GetMapInfoLayerDataTree();
    callback cb;
};

}  // namespace

TEST(LegendItems, AnItemWithoutCallbackIsMixedAndStateTwoReachesNoOwner) {
    auto group = info_test::make_group(u"g");
    NorvLegendItem item(group);
    item.SetKey(LegendKeyOf(group));
    EXPECT_EQ(item.GetState(), kLegendMixed);
    item.SetState(kLegendChecked);  // ignored without a callback
    callback cb;
    item.SetCallback(&cb);
    item.SetState(kLegendMixed);
    EXPECT_EQ(cb.calls, 0);
    item.SetState(kLegendUnchecked);
    EXPECT_EQ(cb.calls, 1);
    EXPECT_EQ(item.GetState(), kLegendUnchecked);
    item.SetState(kLegendChecked);
    EXPECT_EQ(item.GetState(), kLegendChecked);
    item.SetCallback(nullptr);
    EXPECT_EQ(item.GetState(), kLegendMixed);
}

TEST(LegendItems, RootItemsCountAndSortByTheirKeys) {
    EXPECT_EQ(RootSortText(12), u"0012PrivilegeRootLayer:0012");
    EXPECT_EQ(RootSortText(12345), u"12345PrivilegeRootLayer:12345");
    DataTreeRootLegendItem a(394, 394, 0), b(394, 394, 0);
    EXPECT_EQ(b.GetKey(), a.GetKey() + 1);
    EXPECT_EQ(a.GetName(), u"Пользовательские слои");
    EXPECT_EQ(a.GetPlacementCode(), a.GetName());
    EXPECT_EQ(a.GetState(), kLegendMixed);
    EXPECT_FALSE(a.HasOwnState());
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(a.GetIcon(), nullptr);
    // Keys of objects are their full addresses: never a counter's value.
    auto group = info_test::make_group(u"g");
    EXPECT_EQ(LegendKeyOf(group), reinterpret_cast<LegendKey>(group.GetInterfacePtr()));
    EXPECT_GT(LegendKeyOf(group), a.GetKey());
}

TEST_F(LegendTree, BlocksHangUnderTheirGroupUnderTheRootAndStatesFollowAtIdle) {
    auto l = std::make_shared<listener>();
    tree->AddNotifyHandler(l);
    auto group = info_test::make_group(u"Организации");
    auto a = info_test::make_block(u"Рекламодатели", group);
    auto b = info_test::make_block(u"Все", group);
    LegendItemPtr ia = tree->AddItem(tree->GetRootItem(), a, &cb, true);
    LegendItemPtr ib = tree->AddItem(tree->GetRootItem(), b, &cb, true);
    ASSERT_EQ(l->events.size(), 4u);  // root, group, a, b
    EXPECT_EQ(l->events[0].name, u"Пользовательские слои");
    EXPECT_EQ(l->events[1].name, u"Организации");
    EXPECT_EQ(l->tops.back(), u"Пользовательские слои");
    EXPECT_EQ(ia->GetParent()->GetName(), u"Организации");
    EXPECT_FALSE(ia->GetParent()->HasOwnState());
    EXPECT_EQ(ia->GetBitmap()->width, 16);
    ASSERT_EQ(tree->GetChildren(tree->GetRootItem()).size(), 1u);
    EXPECT_EQ(tree->GetChildren(ia->GetParent()).size(), 2u);

    // One block hidden: the group and the root become mixed at idle.
    cb.visible[ib->GetKey()] = false;
    ctx.idle();
    EXPECT_EQ(tree->GetItemState(ib), kLegendUnchecked);
    EXPECT_EQ(tree->GetItemState(ia->GetParent()), kLegendMixed);
    EXPECT_EQ(tree->GetItemState(tree->GetRootItem()), kLegendMixed);

    // Toggling the mixed group checks it and all its descendants.
    l->events.clear();
    tree->ToggleItem(ia->GetParent()->GetKey());
    EXPECT_TRUE(cb.visible[ib->GetKey()]);
    ctx.idle();
    EXPECT_EQ(tree->GetItemState(ia->GetParent()), kLegendChecked);
    EXPECT_EQ(tree->GetItemState(tree->GetRootItem()), kLegendChecked);
    ASSERT_FALSE(l->events.empty());
    EXPECT_EQ(l->events.front().kind, 's');
    // Again: everything unchecked.
    tree->ToggleItem(ia->GetParent()->GetKey());
    ctx.idle();
    EXPECT_FALSE(cb.visible[ia->GetKey()]);
    EXPECT_FALSE(cb.visible[ib->GetKey()]);
    EXPECT_EQ(tree->GetItemState(tree->GetRootItem()), kLegendUnchecked);
}

TEST_F(LegendTree, EmptiedGroupsGoUpToTheRootAndItemsWithChildrenBecomeGroups) {
    auto l = std::make_shared<listener>();
    tree->AddNotifyHandler(l);
    auto group = info_test::make_group(u"G");
    auto a = info_test::make_block(u"A", group);
    LegendItemPtr ia = tree->AddItem(tree->GetRootItem(), a, &cb, true);
    // The group object itself registered as checkable: the existing group
    // item becomes checkable, nothing new is inserted.
    LegendItemPtr ig = tree->AddItem(tree->GetRootItem(), group, &cb, true);
    EXPECT_EQ(ig, ia->GetParent());
    EXPECT_TRUE(ig->HasOwnState());
    // Removing an item with children only turns it into a group.
    tree->RemoveItem(ig);
    EXPECT_TRUE(tree->Contains(ig));
    EXPECT_FALSE(ig->HasOwnState());
    EXPECT_EQ(ig->GetState(), kLegendMixed);
    // The last block takes its group and the root node with it.
    l->events.clear();
    tree->RemoveItem(ia);
    ASSERT_EQ(l->events.size(), 3u);
    EXPECT_EQ(l->events[0].name, u"A");
    EXPECT_EQ(l->events[1].name, u"G");
    EXPECT_EQ(l->events[2].name, u"Пользовательские слои");
    EXPECT_EQ(tree->TopCount(), 0u);
    EXPECT_THROW(tree->GetItemState(ia), std::runtime_error);
    // The root item is kept and comes back with the next block.
    LegendItemPtr root = tree->GetRootItem();
    tree->AddItem(root, info_test::make_block(u"B"), &cb, true);
    EXPECT_EQ(tree->GetRootItem(), root);
    EXPECT_EQ(tree->TopCount(), 1u);
}

TEST_F(LegendTree, ObjectsThatCannotBeItemsAreRefused) {
    _com_ptr_t<NorvCore::ICommandAction> loop(NorvUtil::MakeCommand<loop_object>(), false);
    _com_ptr_t<NorvCore::ICommandAction> bare(NorvUtil::MakeCommand<no_placement>(), false);
    auto unnamed = info_test::make_block(u"");
    struct {
        IUnknown* object;
        const char* error;
    } cases[] = {
        {loop.GetInterfacePtr(), "cyclic references found"},
        {bare.GetInterfacePtr(),
         "wrong block - without IControlPlacement interface implementation"},
        {unnamed.GetInterfacePtr(), "caption is required"},
    };
    for (const auto& c : cases) {
        try {
            tree->AddItem(tree->GetRootItem(), c.object, &cb, true);
            ADD_FAILURE() << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    EXPECT_EQ(tree->TopCount(), 0u);
}

TEST_F(LegendTree, ObjectsWhoseAddressesShareTheLow32BitsAreTwoItems) {
    // Two identities 2^44 apart: a key cut to 32 bits would make them one.
    fixed_page low(uintptr_t(0x2000) << 32), high(uintptr_t(0x3000) << 32);
    if (!low.at(0) || !high.at(0)) GTEST_SKIP() << "the fixed addresses are taken";
    auto a = info_test::make_block(u"A"), b = info_test::make_block(u"B");
    auto* first = new (low.at(0x100)) alias(a);
    auto* second = new (high.at(0x100)) alias(b);
    ASSERT_EQ(uint32_t(LegendKeyOf(first)), uint32_t(LegendKeyOf(second)));
    LegendItemPtr x = tree->AddItem(tree->GetRootItem(), first, &cb, true);
    LegendItemPtr y = tree->AddItem(tree->GetRootItem(), second, &cb, true);
    ASSERT_NE(x, y);
    EXPECT_EQ(y->GetName(), u"B");
    EXPECT_EQ(tree->GetChildren(tree->GetRootItem()).size(), 2u);
    EXPECT_EQ(tree->FindItem(LegendKeyOf(first)), x);
    EXPECT_EQ(tree->FindItem(LegendKeyOf(second)), y);
    // A click on one check box reaches that one only.
    tree->ToggleItem(y->GetKey());
    EXPECT_EQ(cb.visible.size(), 1u);
    EXPECT_FALSE(cb.visible[LegendKeyOf(second)]);
    tree->RemoveItem(y);
    EXPECT_EQ(tree->FindItem(LegendKeyOf(first)), x);
    tree->RemoveItem(x);
    first->~alias();
    second->~alias();
}

TEST_F(LegendTree, ListenersThatWentAreDroppedAndTheRestStillHear) {
    auto gone = std::make_shared<listener>();
    auto stays = std::make_shared<listener>();
    tree->AddNotifyHandler(gone);
    tree->AddNotifyHandler(stays);
    gone.reset();
    tree->AddItem(tree->GetRootItem(), info_test::make_block(u"A"), &cb, true);
    EXPECT_EQ(stays->events.size(), 2u);
    // Clear drops everything silently.
    tree->Clear();
    EXPECT_EQ(tree->TopCount(), 0u);
    EXPECT_EQ(stays->events.size(), 2u);
}
