// The quick-access toolbar: items of controls, the admission rules, matching
// to saved places, and the saved list in the registry (reloaded by a second
// process).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/registry/winreg.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/commands/test_commands.h"
#include "ui/menus/quick_access.h"

// POSIX leaves the declaration of this variable to the program. The second process is started with
// it, so changes made by setenv reach the child.
extern char** environ;

using namespace commands_test;
using namespace NorvCore;
using NorvUtil::QuickAccessControl;
using NorvUtil::QuickAccessItem;
using NorvUtil::QuickAccessList;

namespace {

// write_item and the interrupted-save test write below this key directly. It has to match the
// place QuickAccessList reads, or Load would find no list and fall back to the defaults.
constexpr const char16_t* kRibbonBar = u"Software\\Velloran\\Norv\\Common\\ribbon_bar";

// A command that may refuse the quick-access toolbar.
class Picky : public TestCommand, public ICommandQuickAccessOptions {
public:
    Picky(const char16_t* code, const char16_t* caption) : TestCommand(code, caption) {}
    // IUnknown is inherited through both bases, so its three methods are overridden here and
    // forwarded to TestCommand. That leaves the object with one reference count and one identity,
    // whichever interface a caller holds.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return TestCommand::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return TestCommand::AddRef(); }
    ULONG Release() override { return TestCommand::Release(); }
    HRESULT IsQuickAccessEnabled(VARIANT_BOOL* out) override {
        *out = allowed ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Refusal is the starting state, so a test has to turn permission on explicitly.
    bool allowed = false;

protected:
    void* FindInterface(REFIID iid) override {
        if (iid == ICommandQuickAccessOptions::iid)
            return static_cast<ICommandQuickAccessOptions*>(this);
        return TestCommand::FindInterface(iid);
    }
};

class TaggedCommand : public TestCommand {
public:
    explicit TaggedCommand(const char16_t* tag) : TestCommand(u"1:1", u"c") {
        // The base constructor takes no tag, so Init is called a second time to set one. The tag
        // is what a saved norv_action item is matched by, while code and caption are the same for
        // every command of this class.
        Init(u"1:1", tag, u"c", _bstr_t(), nullptr, 0);
    }
};

struct QuickAccess : ::testing::Test {
    norv_test::temp_dir dir;
    std::string saved_registry;
    // The lists under test share this container and use it to get from a control's id to its
    // command. It has no message loop, as no test here runs a command.
    std::shared_ptr<NorvUtil::ActionContainer> container =
        std::make_shared<NorvUtil::ActionContainer>(nullptr);
    // Counting starts at 1 so that no control gets a null identity: PlaceSaved uses null in its
    // answer to mean the end of the toolbar.
    int next_identity = 1;

    void SetUp() override {
        // The old value is copied into a string before setenv is called, as the pointer from
        // getenv may not survive a change of the environment. Each test then works on a registry
        // in its own temporary directory and starts without a saved list.
        const char* old = getenv("NORV_REGISTRY_DIR");
        saved_registry = old ? old : "";
        setenv("NORV_REGISTRY_DIR", dir.path().c_str(), 1);
    }
    void TearDown() override {
        // An empty saved string stands for a variable that was not set, so it is removed again and
        // not restored as an empty value.
        if (saved_registry.empty())
            unsetenv("NORV_REGISTRY_DIR");
        else
            setenv("NORV_REGISTRY_DIR", saved_registry.c_str(), 1);
    }

    // A ribbon control for a registered command.
    QuickAccessControl command_control(IUnknown* command) {
        QuickAccessControl c;
        c.identity = reinterpret_cast<const void*>(static_cast<uintptr_t>(next_identity++));
        // The id comes from the container, so the control can be traced back to its command until
        // UnregisterAll is called. Tests that use this helper end with that call.
        c.id = container->Register(command);
        c.is_push_button = true;
        return c;
    }
    QuickAccessControl button(int id) {
        QuickAccessControl c;
        c.identity = reinterpret_cast<const void*>(static_cast<uintptr_t>(next_identity++));
        // The id is used as given and nothing is registered for it, so the container finds no
        // command and the control is treated as a plain button.
        c.id = id;
        c.is_push_button = true;
        return c;
    }
    QuickAccessControl group(const char16_t* tag) {
        QuickAccessControl c;
        c.identity = reinterpret_cast<const void*>(static_cast<uintptr_t>(next_identity++));
        // Groups made here share one id, so a test can tell them apart by tag alone.
        c.id = 0xD900;
        c.is_group_popup = true;
        c.group_tag = tag;
        return c;
    }

    // A null type or tag leaves that value out, which is how a malformed item is made. The
    // assertion inside ends this helper only; the calling test goes on.
    static void write_item(const char16_t* name, const char16_t* type, const char16_t* tag) {
        std::u16string path = std::u16string(kRibbonBar) + u"\\NorvQuickAccess\\" + name;
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        auto set = [&](const char16_t* value, const char16_t* text) {
            std::u16string t(text);
            // The size is given in bytes and includes the terminating zero: "group" has 5
            // characters, so (5 + 1) * 2 = 12 bytes are written.
            RegSetValueExW(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                           DWORD((t.size() + 1) * 2));
        };
        if (type) set(u"type", type);
        if (tag) set(u"tag", tag);
        RegCloseKey(k);
    }
    static std::vector<std::u16string> tags(const QuickAccessList& list) {
        std::vector<std::u16string> out;
        for (const QuickAccessItem& i : list.Items()) out.push_back(i.type + u":" + i.tag);
        return out;
    }
};

using V = std::vector<std::u16string>;

// The registry of this test is still empty. The defaults depend on the list being absent, not on
// it having no items, a difference that the interrupted-save test checks with an empty toolbar.
TEST_F(QuickAccess, FirstStartShowsThePrintMenuAndTheOverview) {
    QuickAccessList list(container);
    list.Load();
    EXPECT_EQ(tags(list),
              (V{u"norv_action:Norv.PrintMenu", u"norv_action:Norv.MapCommandButtonOverview"}));
}

TEST_F(QuickAccess, SavedItemsLoadInNumericOrderSkippingMalformedOnes) {
    write_item(u"item10", u"button", u"32800");
    write_item(u"item2", u"group", u"Norv.SearchGroup");
    write_item(u"itemX", u"button", u"1");
    write_item(u"Item3", u"button", u"3");  // "item" is matched with its case
    write_item(u"item4", u"button", nullptr);
    write_item(u"item", u"button", u"5");
    write_item(u"item99999999999", u"button", u"6");
    write_item(u"item02", u"button", u"7");  // the same number as item2: the first one read wins
    QuickAccessList list(container);
    list.Load();
    // Of the eight entries two survive: number 2 with tag 7, and number 10 with tag 32800. Sorting
    // the names as text would put item10 before item2. The number with eleven digits is beyond 32
    // bits and is skipped, not cut down to some other place.
    EXPECT_EQ(tags(list), (V{u"button:7", u"button:32800"}));
}

TEST_F(QuickAccess, ItemsOfControls) {
    auto cmd = make<TaggedCommand>(u"Norv.PMIdentifyTool");
    auto untagged = make<TestCommand>(u"1:1", u"c");
    // Init is repeated to replace the tag with an empty one.
    untagged->Init(u"1:1", _bstr_t(), u"c", _bstr_t(), nullptr, 0);
    auto item = [&](const QuickAccessControl& c) {
        // An absent item is turned into "none", which keeps it apart from an item whose tag is
        // empty: the untagged command gives "norv_action:" and so still counts as an item.
        auto i = NorvUtil::QuickAccessItemOf(c, container.get());
        return i ? i->type + u":" + i->tag : std::u16string(u"none");
    };
    EXPECT_EQ(item(command_control(unknown(cmd))), u"norv_action:Norv.PMIdentifyTool");
    EXPECT_EQ(item(command_control(unknown(untagged))), u"norv_action:");
    EXPECT_EQ(item(button(32800)), u"button:32800");
    EXPECT_EQ(item(group(u"Norv.Layers")), u"group:Norv.Layers");
    QuickAccessControl lonely = group(u"x");
    // A group can be recognised later by nothing but its tag, so without one there is no item to
    // save.
    lonely.group_tag.reset();
    EXPECT_EQ(item(lonely), u"none");
    QuickAccessControl other = button(40000);
    other.is_push_button = false;
    EXPECT_EQ(item(other), u"none");
    container->UnregisterAll();
}

TEST_F(QuickAccess, AdmissionRules) {
    QuickAccessList list(container);
    auto picky = make<Picky>(u"1:1", u"picky");
    auto plain = make<TaggedCommand>(u"Norv.Plain");
    // Picky reaches IUnknown through more than one base, so a direct conversion would be
    // ambiguous. The cast names the path to take.
    QuickAccessControl p = command_control(static_cast<ICommandAction*>(picky.GetInterfacePtr()));
    QuickAccessControl q = command_control(unknown(plain));
    std::vector<QuickAccessControl> toolbar;
    EXPECT_FALSE(list.Admits(p, true, toolbar));  // the command says no
    picky->allowed = true;
    EXPECT_TRUE(list.Admits(p, true, toolbar));
    EXPECT_TRUE(list.Admits(q, true, toolbar));    // no options interface: yes
    EXPECT_FALSE(list.Admits(q, false, toolbar));  // the toolkit's own test comes first
    // The copy differs from the admitted control in one flag, so that flag alone causes the
    // refusal.
    QuickAccessControl on_plugin_bar = q;
    on_plugin_bar.on_plugin_popup_bar = true;
    EXPECT_FALSE(list.Admits(on_plugin_bar, true, toolbar));
    // An equal item on the toolbar already: refused (another copy of the command).
    toolbar.push_back(q);
    QuickAccessControl copy = q;
    // The copy gets another identity but keeps the command's id. It is refused because its type
    // and tag equal those of an item on the toolbar, not because it is the same control.
    copy.identity = &copy;
    EXPECT_FALSE(list.Admits(copy, true, toolbar));
    // Without a command: only group pop-ups and the radius-search button.
    EXPECT_TRUE(list.Admits(button(32800), true, toolbar));
    EXPECT_FALSE(list.Admits(button(32801), true, toolbar));
    EXPECT_TRUE(list.Admits(group(u"Norv.Layers"), true, toolbar));
    container->UnregisterAll();
}

// A saved place is an index into the loaded list. PlaceSaved looks for the nearest later saved
// item that is already on the toolbar and returns its identity as the control to insert before, or
// null for the end.
TEST_F(QuickAccess, ControlsGoToTheirSavedPlacesInWhateverOrderTheyCome) {
    write_item(u"item0", u"norv_action", u"Norv.First");
    write_item(u"item1", u"norv_action", u"Norv.Plugin");
    write_item(u"item2", u"group", u"Norv.Layers");
    write_item(u"item3", u"norv_action", u"Norv.Never");
    QuickAccessList list(container);
    list.Load();
    auto first = make<TaggedCommand>(u"Norv.First");
    auto plugin = make<TaggedCommand>(u"Norv.Plugin");
    std::vector<QuickAccessControl> toolbar;
    // The layers group comes first: it goes to the end, as nothing later is matched.
    QuickAccessControl layers = group(u"Norv.Layers");
    auto at = list.FindSavedGroup(u"Norv.Layers");
    ASSERT_EQ(at, std::optional<size_t>(2));
    auto place = list.PlaceSaved(*at, layers, true, toolbar);
    EXPECT_TRUE(place.admitted);
    EXPECT_EQ(place.before, nullptr);
    // PlaceSaved only gives advice. The caller does the inserting, and later calls work from the
    // toolbar as it then stands, so it must be kept up to date between them.
    toolbar.push_back(layers);
    // Then the first command: before the layers group.
    QuickAccessControl f = command_control(unknown(first));
    at = list.FindSavedItem(f);
    ASSERT_EQ(at, std::optional<size_t>(0));
    place = list.PlaceSaved(*at, f, true, toolbar);
    // The first command has place 0. Place 1 is not on the toolbar yet, so the search goes on to
    // place 2, the layers group.
    EXPECT_EQ(place.before, layers.identity);
    toolbar.insert(toolbar.begin(), f);
    // A plug-in adds its command later: between the two.
    QuickAccessControl pl = command_control(unknown(plugin));
    at = list.FindSavedItem(pl);
    ASSERT_EQ(at, std::optional<size_t>(1));
    place = list.PlaceSaved(*at, pl, true, toolbar);
    // The plug-in has place 1 and the next one present is again place 2, so it lands between the
    // two whatever the order of arrival.
    EXPECT_EQ(place.before, layers.identity);
    toolbar.insert(toolbar.begin() + 1, pl);
    EXPECT_FALSE(list.FindSavedItem(button(1234)));

    // Saving writes what the toolbar holds: the item that never showed up is gone.
    ASSERT_TRUE(list.Save(toolbar));
    // A fresh list is used to read the result, so it comes from the registry and not from what the
    // first list remembers.
    QuickAccessList again(container);
    again.Load();
    EXPECT_EQ(tags(again),
              (V{u"norv_action:Norv.First", u"norv_action:Norv.Plugin", u"group:Norv.Layers"}));
    container->UnregisterAll();
}

TEST_F(QuickAccess, AnInterruptedSaveKeepsAWholeList) {
    write_item(u"item0", u"button", u"1");
    // A save cut short while writing: the old list is read.
    {
        HKEY k = nullptr;
        // The save is imitated by hand: a new list is written under a second key, and the old one
        // is removed afterwards. At this point both exist, so the new one cannot be assumed
        // complete and is ignored.
        std::u16string staging = std::u16string(kRibbonBar) + u"\\NorvQuickAccess.new\\item0";
        RegCreateKeyExW(HKEY_CURRENT_USER, staging.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &k, nullptr);
        std::u16string t = u"button";
        // The sizes are in bytes with the terminating zero: (6 + 1) * 2 = 14 for "button" and (1 +
        // 1) * 2 = 4 for the tag "2".
        RegSetValueExW(k, u"type", 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()), 14);
        std::u16string v = u"2";
        RegSetValueExW(k, u"tag", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), 4);
        RegCloseKey(k);
    }
    QuickAccessList list(container);
    list.Load();
    EXPECT_EQ(tags(list), (V{u"button:1"}));
    // Cut short after the old list went: the new list, complete, is read.
    HKEY bar = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, kRibbonBar, 0, KEY_ALL_ACCESS, &bar);
    // With the old list gone, just the second key remains. The old list is removed only after the
    // new one is written in full, so its absence is the sign that the new one can be read.
    RegDeleteTreeW(bar, u"NorvQuickAccess");
    RegCloseKey(bar);
    list.Load();
    EXPECT_EQ(tags(list), (V{u"button:2"}));
    // The next save leaves one list under its own name.
    ASSERT_TRUE(list.Save({button(32800)}));
    list.Load();
    EXPECT_EQ(tags(list), (V{u"button:32800"}));
    HKEY staging = nullptr;
    // A staging key left behind would be taken for a finished list the next time the main key is
    // missing.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER,
                            (std::u16string(kRibbonBar) + u"\\NorvQuickAccess.new").c_str(), 0,
                            KEY_READ, &staging),
              ERROR_SUCCESS);
    // An empty toolbar is a choice too: it is not replaced by the defaults.
    ASSERT_TRUE(list.Save({}));
    list.Load();
    EXPECT_TRUE(list.Items().empty());
}

TEST_F(QuickAccess, QuickAccessMenuEntries) {
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, 9607, u"&Настроить");
    AppendMenuW(m, MF_STRING, 9612, u"&Уменьшить Ленту");
    AppendMenuW(m, MF_STRING, 9613, u"[Команды]");
    NorvUtil::AdjustQuickAccessMenu(m, true);
    // The entries 9607 and 9613 are removed and 9612 stays, grayed or enabled according to the
    // flag.
    EXPECT_EQ(GetMenuItemCount(m), 1);
    EXPECT_EQ(GetMenuState(m, 9612, MF_BYCOMMAND), MF_GRAYED);
    // This call meets a menu that has already been trimmed, so it must cope with the missing
    // entries and still switch the remaining one back on.
    NorvUtil::AdjustQuickAccessMenu(m, false);
    EXPECT_EQ(GetMenuState(m, 9612, MF_BYCOMMAND), 0u);
    DestroyMenu(m);
}

// The list saved here is reloaded by another process, which matches it to
// the commands it has.
TEST_F(QuickAccess, SavedListIsReloadedBySecondProcess) {
    auto identify = make<TaggedCommand>(u"Norv.PMIdentifyTool");
    QuickAccessList list(container);
    list.Load();
    ASSERT_TRUE(
        list.Save({command_control(unknown(identify)), button(32800), group(u"Norv.Layers")}));
    container->UnregisterAll();

    std::string out = dir / "child.txt";
    std::string exe(4096, '\0');
    // The link leads to the running test program. readlink adds no terminating zero and returns
    // the length, or -1 on failure, so the result is checked and the string is cut to that length.
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    ASSERT_GT(n, 0);
    exe.resize(static_cast<size_t>(n));
    char* argv[] = {exe.data(), nullptr};
    // The variable is set just around the start of the child, which gets its own copy of the
    // environment. The registry directory set in SetUp travels the same way, so both processes
    // read the same saved list.
    setenv("NORV_QUICK_ACCESS_CHILD_OUT", out.c_str(), 1);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    unsetenv("NORV_QUICK_ACCESS_CHILD_OUT");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code is meaningful only if the child ended normally, so that is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The file is read after waitpid has returned, when the child has finished writing it.
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "3 items; identify at 0; radius at 1; layers at 2\n");
}

// The second process: the test program started again with
// NORV_QUICK_ACCESS_CHILD_OUT set loads the list, matches it to commands of
// its own and writes what it found, before any test runs.
int child_main(const char* out) {
    auto container = std::make_shared<NorvUtil::ActionContainer>(nullptr);
    QuickAccessList list(container);
    list.Load();
    // This process registers its commands in another order, so ids differ.
    auto other = make<TaggedCommand>(u"Norv.Other");
    auto identify = make<TaggedCommand>(u"Norv.PMIdentifyTool");
    // Another command is registered first so that the identify command gets a different id here
    // than in the parent. Finding it at place 0 then shows that the match goes by tag and not by
    // id.
    container->Register(unknown(other));
    QuickAccessControl c;
    c.identity = &c;
    c.id = container->Register(unknown(identify));
    QuickAccessControl radius;
    // A button without a command is saved by its id, so that id has to stay the same from one run
    // to the next. No identity is set, as the lookup does not need one.
    radius.id = NorvUtil::kRadiusSearchButtonId;
    radius.is_push_button = true;
    auto a = list.FindSavedItem(c), b = list.FindSavedItem(radius);
    auto g = list.FindSavedGroup(u"Norv.Layers");
    std::ofstream f(out);
    f << list.Items().size() << " items; identify at " << (a ? int(*a) : -1) << "; radius at "
      << (b ? int(*b) : -1) << "; layers at " << (g ? int(*g) : -1) << "\n";
    container->UnregisterAll();
    // The exit code is 1 when the output file could not be opened or the stream has failed, which
    // the parent sees before it compares the text.
    return f ? 0 : 1;
}

// A namespace-scope variable is initialised before main runs, so the child does its work and exits
// before the test framework starts. In an ordinary run the environment variable is absent and this
// just yields 0.
const int child_run = [] {
    if (const char* out = getenv("NORV_QUICK_ACCESS_CHILD_OUT")) std::exit(child_main(out));
    return 0;
}();

}  // namespace
