// The plug-in manager over copies of the test plug-in module: every final
// state of a plug-in, the passes over requirements, the order of
// initialisation and termination, the manager's faces and the user's
// disabled list in the registry.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/registry/hive_store.h"
#include "shell/city/plugin_manager.h"
#include "shell/collection/program_folder.h"
#include "tests/shell/plugins/plugin_world.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "util/registry.h"
#include "util/utf8.h"

namespace {

using NorvShell::PluginDescr;
using NorvShell::PluginManager;

using namespace plugin_test;
using PluginManagerTest = PluginWorld;

// Loads one plug-in for each way a start can end and compares all rows at once, so a missing or
// surplus row fails as well. The dependent plug-ins show how the state of one decides that of
// another.
TEST_F(PluginManagerTest, EveryFinalState) {
    add("good", with_xml(""));
    std::ofstream(dir_ / "Plugins/badxml.vlxpi") << "<norv_plugin_info><tag>x</tag";
    descriptor("nomodule", "<module_dll path=\"absent.so\"/>");
    // -2147467259 is 0x80004005, E_FAIL.
    add("createfails", with_xml("", "create=-2147467259\n"));
    // 1 is S_FALSE, a success code in COM, yet the plug-in is expected to count as failed: nothing
    // but S_OK from Initialize makes it running.
    add("initfalse", with_xml("", "init=1\n"));
    add("initfails", with_xml("", "init=-2147467259\n"));
    add("noinfo", with_xml("", "noinfo=1\n"));
    add("badxmlinfo", "xml=<norv_plugin_info/>\n");
    add("api11", "xml=" + xml_info("<requirement_api>API-1.1</requirement_api>") + "\n");
    std::string off = add("off", with_xml(""));
    add("needsoff", with_xml(requires_("off")));
    // An optional requirement of a disabled plug-in doesn't block, so this one runs while needsoff
    // is blocked.
    add("wantsoff", with_xml(requires_("off", true)));
    add("needsfailed", with_xml(requires_("initfalse")));
    add("needsabsent", with_xml(requires_("absent")));
    // Being optional doesn't help when the required tag isn't found at all: the plug-in is never
    // resolved and ends up with the same text as a cycle, as the expected states below show.
    add("wantsabsent", with_xml(requires_("absent", true)));
    add("self", with_xml(requires_("self")));
    add("ping", with_xml(requires_("pong")));
    add("pong", with_xml(requires_("ping")));
    add("needsgood", with_xml(requires_("good")));
    disable(off);
    load();

    const std::string init_error = "Ошибка инициализации";
    const std::string cyclic = "Заблокирован: циклическая зависимость";
    const std::map<std::string, std::string> expected = {
        {"good", "running"},
        {"nomodule", init_error},
        {"createfails", init_error},
        {"initfalse", init_error},
        {"initfails", init_error},
        {"noinfo", init_error},
        {"badxmlinfo", init_error},
        {"api11", init_error},
        {"off", "Выключен"},
        {"needsoff", "Заблокирован: зависит от Имя off"},
        {"wantsoff", "running"},
        {"needsfailed", "Заблокирован: зависит от Имя initfalse"},
        {"needsabsent", cyclic},
        {"wantsabsent", cyclic},
        {"self", cyclic},
        {"ping", cyclic},
        {"pong", cyclic},
        {"needsgood", "running"},
    };
    EXPECT_EQ(states(), expected);  // the bad descriptor has no row at all

    // Only initialised plug-ins are terminated; the disabled one was never made.
    auto creates = log_of("create");
    // The log lines begin with the plug-in's tag and a blank, so finding "off " at position 0
    // would mean that the disabled plug-in had been created.
    for (const std::string& c : creates) EXPECT_NE(c.rfind("off ", 0), 0u) << c;
    internal()->UnloadAll();
    std::vector<std::string> terms = log_of("term");
    // Sorted because the order isn't the subject here; the next test fixes it.
    std::sort(terms.begin(), terms.end());
    EXPECT_EQ(terms, (std::vector<std::string>{"good", "needsgood", "wantsoff"}));
    EXPECT_TRUE(internal()->GetPlugins().empty());
    for (const std::string& i : log_of("init")) EXPECT_NE(i.find(" view"), std::string::npos) << i;
}

TEST_F(PluginManagerTest, DeferredToTheNextPassAndTerminatedInInitialisationOrder) {
    // The first folder is scanned first: A is met before the B it requires.
    add("a", with_xml(requires_("b")), "first");
    add("b", with_xml(""), "second");
    load({"first", "second"});
    // A is met first, but its requirement isn't running yet, so it waits for another pass while B
    // is initialised.
    EXPECT_EQ(log_of("init"), (std::vector<std::string>{"b view", "a view"}));
    std::vector<std::string> order;
    for (PluginDescr* d : internal()->GetPlugins())
        order.push_back(unicore::to_utf8(d->Info().tag));
    // The manager's list follows the order of initialisation too, not the order in which the files
    // were found.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
    internal()->UnloadAll();
    // Termination runs in the same order as initialisation and not in reverse: B goes first
    // although A requires it.
    EXPECT_EQ(log_of("term"), (std::vector<std::string>{"b", "a"}));
}

TEST_F(PluginManagerTest, OneModuleForTwoDescriptors) {
    add("one", with_xml(""));
    // A second descriptor that points at the first one's module file, so no second copy of the
    // module exists.
    descriptor("two", "<module_dll path=\"one.so\"/>");
    load();
    // Both objects come from one loaded module: its counter went on.
    std::vector<std::string> creates = log_of("create");
    ASSERT_EQ(creates.size(), 2u);
    std::sort(creates.begin(), creates.end());
    // The last two characters are a blank and the module's own count of created objects. Two
    // separately loaded copies would both have logged 1.
    EXPECT_EQ(creates[0].substr(creates[0].size() - 2), " 1");
    EXPECT_EQ(creates[1].substr(creates[1].size() - 2), " 2");
}

TEST_F(PluginManagerTest, FacesOfTheManager) {
    add("good", with_xml(""));
    add("bad", with_xml("", "init=1\n"));
    load();
    // Starts as a pointer that is neither null nor usable, so the null check after the failed call
    // proves that get_Plugin cleared it.
    NorvCore::INorvPlugin* p = reinterpret_cast<NorvCore::INorvPlugin*>(1);
    EXPECT_EQ(manager_->get_Plugin(nullptr, &p), E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
    BSTR empty = SysAllocString(u"");
    EXPECT_EQ(manager_->get_Plugin(empty, &p), E_INVALIDARG);
    SysFreeString(empty);
    BSTR good = SysAllocString(u"good"), bad = SysAllocString(u"bad"),
         upper = SysAllocString(u"GOOD");
    EXPECT_EQ(manager_->get_Plugin(good, nullptr), E_POINTER);
    // The plug-in comes back with a reference that belongs to the caller, hence the Release below.
    ASSERT_EQ(manager_->get_Plugin(good, &p), S_OK);
    ASSERT_TRUE(p);
    p->Release();
    // A plug-in that failed to start is answered like an unknown tag, with S_FALSE and a null
    // pointer. S_FALSE passes the SUCCEEDED test, so a caller has to compare with S_OK or look at
    // the pointer.
    EXPECT_EQ(manager_->get_Plugin(bad, &p), S_FALSE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(manager_->get_Plugin(upper, &p), S_FALSE);  // tags compare exactly
    SysFreeString(good);
    SysFreeString(bad);
    SysFreeString(upper);

    NorvHidden::IPluginManagerPrivPtr priv(manager_.GetInterfacePtr());
    ASSERT_TRUE(priv);
    long count = -1;
    EXPECT_EQ(priv->get_PluginCount(nullptr), E_POINTER);
    ASSERT_EQ(priv->get_PluginCount(&count), S_OK);
    // The failed plug-in isn't counted, so the valid indices end at 0.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(priv->get_PluginByIndex(0, nullptr), E_POINTER);
    ASSERT_EQ(priv->get_PluginByIndex(0, &p), S_OK);
    ASSERT_TRUE(p);
    p->Release();
    // An index equal to the count is the first one out of range. p still holds the released
    // pointer from the call before, so the null check at the end shows that the refused calls
    // clear it.
    EXPECT_EQ(priv->get_PluginByIndex(1, &p), E_INVALIDARG);
    EXPECT_EQ(priv->get_PluginByIndex(-1, &p), E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
}

TEST_F(PluginManagerTest, NoPluginsFolder) {
    // A folder that doesn't exist is no error: the manager is made all the same, with an empty
    // list.
    load({"absent"});
    EXPECT_TRUE(internal()->GetPlugins().empty());
    EXPECT_TRUE(log_lines().empty());
}

// Three plug-ins differ from the good one in a single permission each: on the descriptor, on the
// module and on the folder that holds both. The modes are changed after the files are written and
// before load() reads them.
TEST_F(PluginManagerTest, WorldWritableFilesAndFoldersAreRefused) {
    std::string descr = add("descr", with_xml(""));
    chmod(descr.c_str(), 0666);
    add("module", with_xml(""));
    chmod((dir_ / "Plugins/module.so").c_str(), 0777);
    add("folder", with_xml(""), "Plugins/open");
    chmod((dir_ / "Plugins/open").c_str(), 0777);
    add("fine", with_xml(""), "Plugins/closed");
    load();
    auto s = states();
    const std::string writable = " доступен для записи всем пользователям";
    // The message names the file or folder at fault by its full path, so the user can tell which
    // of the three permissions has to change.
    EXPECT_EQ(s["descr"], "Ошибка инициализации: файл " + descr + writable);
    EXPECT_EQ(s["module"], "Ошибка инициализации: файл " + (dir_ / "Plugins/module.so") + writable);
    EXPECT_EQ(s["folder"], "Ошибка инициализации: каталог " + (dir_ / "Plugins/open") + writable);
    EXPECT_EQ(s["fine"], "running");
    // Nothing of the refused modules ran.
    for (const std::string& c : log_of("create")) EXPECT_TRUE(c.rfind("fine ", 0) == 0) << c;
}

// Reads and writes the stored list straight in the registry, past the manager, so the tests can
// compare what it stored with what it answers.
class DisabledListTest : public PluginManagerTest {
protected:
    std::map<std::string, std::string> items() {
        std::map<std::string, std::string> out;
        // A list that can't be opened, for example because nothing has been disabled yet, counts
        // as empty.
        try {
            auto common = NorvCommon::open_common_settings_read();
            NorvCommon::RegistryRead list(common->handle(), u"plugins\\prohibit_by_path");
            list.enum_sub_keys([&](const std::u16string& name) {
                NorvCommon::RegistryRead item(list.handle(), name);
                out[unicore::to_utf8(name)] = unicore::to_utf8(item.read_string(u"path"));
                // Returning false goes on to the next sub-key; the tests below rely on getting
                // several items from one call.
                return false;
            });
        } catch (const std::exception&) {
        }
        return out;
    }
    // The manager isn't told of this change, which is what the cache test needs.
    void write_item(const std::u16string& name, const std::u16string& path) {
        auto common = NorvCommon::open_common_settings_write();
        NorvCommon::RegistryWrite list(common->handle(), u"plugins\\prohibit_by_path");
        NorvCommon::RegistryWrite item(list.handle(), name);
        item.write_string(u"path", path);
    }
};

TEST_F(DisabledListTest, DisableTwiceWritesOneItemAndEnableRemovesEveryItemOfThePath) {
    // No plug-in is loaded: the list works on path texts alone, and the files named below don't
    // exist.
    load({"absent"});
    auto m = internal();
    EXPECT_TRUE(m->IsPluginEnabled(u"/p/a.vlxpi", false));
    ASSERT_EQ(m->SetPluginEnabled(u"/p/a.vlxpi", false), S_OK);
    // Disabling a path that is already listed succeeds without adding a second item.
    ASSERT_EQ(m->SetPluginEnabled(u"/p/a.vlxpi", false), S_OK);
    EXPECT_EQ(items(), (std::map<std::string, std::string>{{"item1", "/p/a.vlxpi"}}));
    EXPECT_FALSE(m->IsPluginEnabled(u"/p/a.vlxpi", false));
    EXPECT_TRUE(m->IsPluginEnabled(u"/P/A.vlxpi", false));  // paths compare exactly

    write_item(u"item7", u"/p/a.vlxpi");  // a duplicate written by hand
    write_item(u"itemX", u"/p/b.vlxpi");  // no number: disables, never counted
    write_item(u"other", u"/p/c.vlxpi");  // any name holding a path disables
    EXPECT_FALSE(m->IsPluginEnabled(u"/p/b.vlxpi", false));
    EXPECT_FALSE(m->IsPluginEnabled(u"/p/c.vlxpi", false));
    ASSERT_EQ(m->SetPluginEnabled(u"/p/d.vlxpi", false), S_OK);
    // item1 and item7 are there, so the new item gets 8. The gap from 2 to 6 isn't filled, and
    // itemX and other have no number to count.
    EXPECT_EQ(items()["item8"], "/p/d.vlxpi");  // after the highest number

    // Every item with this path has to go. If the duplicate item7 stayed behind, the plug-in would
    // still be disabled.
    ASSERT_EQ(m->SetPluginEnabled(u"/p/a.vlxpi", true), S_OK);
    auto left = items();
    EXPECT_EQ(left.count("item1"), 0u);
    EXPECT_EQ(left.count("item7"), 0u);
    // What is left is itemX, other and item8, which belong to other paths.
    EXPECT_EQ(left.size(), 3u);
    EXPECT_TRUE(m->IsPluginEnabled(u"/p/a.vlxpi", false));
}

TEST_F(DisabledListTest, TheCachedListServesTheStart) {
    load({"absent"});
    auto m = internal();
    // The second argument chooses between the list kept in memory (true) and a fresh look into the
    // registry (false). A change made after the first cached question therefore stays unseen until
    // someone asks with false.
    EXPECT_TRUE(m->IsPluginEnabled(u"/p/a.vlxpi", true));  // reads once
    write_item(u"item1", u"/p/a.vlxpi");
    EXPECT_TRUE(m->IsPluginEnabled(u"/p/a.vlxpi", true));    // the cache
    EXPECT_FALSE(m->IsPluginEnabled(u"/p/a.vlxpi", false));  // read again
}

}  // namespace

namespace {

// A plug-in served as a COM class of this process.
std::vector<std::string>& class_log() {
    // One log for the whole process, because the objects are made through the class factory and
    // know nothing of the test. It outlives a test, so whoever uses it clears it first.
    static std::vector<std::string> log;
    return log;
}

// Implements the plug-in and its information text on one object, so a single QueryInterface leads
// from one to the other.
class ClassPlugin
    : public com_object<ClassPlugin, NorvCore::INorvPlugin, NorvCore::INorvPluginInfo> {
public:
    HRESULT Initialize(NorvCore::INorv*, NorvCore::IBaseViewThread* view) override {
        // Whether a view was handed over is kept in the text, so the comparison at the end of the
        // test checks the argument too.
        class_log().push_back(view ? "init" : "init without view");
        return S_OK;
    }
    HRESULT Terminate() override {
        class_log().push_back("term");
        return S_OK;
    }
    HRESULT get_XMLInfo(BSTR* out) override {
        *out = SysAllocString(unicore::from_utf8(xml_info("")).c_str());
        // The string passes to the caller, who frees it, as COM has it for out parameters.
        return S_OK;
    }
};

class ClassPluginFactory : public com_object<ClassPluginFactory, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        // The class can't be part of an outer object, and COM wants this very code for such a
        // request.
        if (outer) return CLASS_E_NOAGGREGATION;
        _com_ptr_t<NorvCore::INorvPlugin> p;
        // Attach takes over the pointer without adding a reference. QueryInterface then adds the
        // caller's, and p gives up its own on return, so the caller ends up as the sole owner; if
        // the interface is refused, the new object goes away with p.
        p.Attach(ClassPlugin::create());
        return p->QueryInterface(riid, object);
    }
    HRESULT LockServer(int) override { return S_OK; }
};

// Must stay equal to the identifier written out in the test below, both in the registry value and
// in the two descriptors that name it directly.
constexpr CLSID kClassPluginId = make_guid("{6B1E0C51-3D52-4B8A-9A57-2F0C3C8E4D11}");

TEST_F(PluginManagerTest, PluginsServedAsComClasses) {
    _com_ptr_t<IClassFactory> factory;
    factory.Attach(ClassPluginFactory::create());
    uint32_t cookie = 0;
    // REGCLS_MULTIPLEUSE lets the one registration serve all three plug-ins made from it. The
    // cookie is needed to withdraw it again.
    ASSERT_EQ(CoRegisterClassObject(kClassPluginId, factory.GetInterfacePtr(), 1,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    {
        // The program identifier's class, as registration writes it.
        NorvCommon::RegistryWrite key(HKEY_CLASSES_ROOT, u"Norv.TestClassPlugin\\CLSID");
        // The empty value name stands for the key's default value, where COM looks for the class
        // of a program identifier. The inner block closes the key before the plug-ins are loaded.
        key.write_string(u"", u"{6B1E0C51-3D52-4B8A-9A57-2F0C3C8E4D11}");
    }
    class_log().clear();
    descriptor("byclsid", "<module_com clsid=\"{6B1E0C51-3D52-4B8A-9A57-2F0C3C8E4D11}\"/>");
    descriptor("byprogid", "<module_com progid=\"Norv.TestClassPlugin\"/>");
    // A progid attribute that holds a class identifier in braces works as well, although no
    // registry key is written for it.
    descriptor("bybraces", "<module_com progid=\"{6B1E0C51-3D52-4B8A-9A57-2F0C3C8E4D11}\"/>");
    descriptor("unknownprogid", "<module_com progid=\"Norv.NoSuchClass\"/>");
    descriptor("unknownclsid", "<module_com clsid=\"{00000000-1111-2222-3333-444444444444}\"/>");
    load();
    EXPECT_EQ(states(),
              (std::map<std::string, std::string>{{"byclsid", "running"},
                                                  {"byprogid", "running"},
                                                  {"bybraces", "running"},
                                                  {"unknownprogid", "Ошибка инициализации"},
                                                  {"unknownclsid", "Ошибка инициализации"}}));
    internal()->UnloadAll();
    // Three descriptors of the same class give three objects, each initialised with a view and
    // terminated once.
    EXPECT_EQ(class_log(),
              (std::vector<std::string>{"init", "init", "init", "term", "term", "term"}));
    // Done after UnloadAll, so that the class doesn't stay registered for tests that run later in
    // the same process.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

}  // namespace

namespace {

// The search must find a descriptor at any permitted depth and in either case of its extension,
// and must come to an end whatever the tree looks like.
TEST(PluginDescriptorFiles, DepthFirstBoundedAndNoLinkedFolders) {
    norv_test::temp_dir dir;
    std::filesystem::create_directories(dir / "Plugins/a/b");
    std::ofstream(dir / "Plugins/top.vlxpi") << "x";
    std::ofstream(dir / "Plugins/UPPER.VLXPI") << "x";
    std::ofstream(dir / "Plugins/other.xml") << "x";
    std::ofstream(dir / "Plugins/a/b/deep.vlxpi") << "x";
    std::filesystem::create_directory(dir / "Plugins/folder.vlxpi");  // a folder is no descriptor
    // The link leads back to the folder being searched. Following it would report the same
    // descriptors again under ever longer paths.
    std::filesystem::create_directory_symlink(dir / "Plugins", dir / "Plugins/a/loop");
    // Deeper than the bound.
    std::string deep = dir / "Plugins/d";
    // The start adds one folder and the loop the bound plus two more, so the file lies below the
    // permitted depth however the levels are counted.
    for (int i = 0; i < NorvShell::kMaxPluginFolderDepth + 2; ++i) deep += "/d";
    std::filesystem::create_directories(deep);
    std::ofstream(deep + "/too_deep.vlxpi") << "x";

    std::vector<std::u16string> found;
    NorvShell::FindPluginDescriptorFiles(unicore::from_utf8(dir / "Plugins"), found);
    std::vector<std::string> names;
    // Cuts off the temporary folder's path, which differs from run to run.
    for (const auto& f : found) names.push_back(unicore::to_utf8(f).substr(dir.path().size()));
    // Directory order isn't defined, so the names are sorted by their bytes, which puts capitals
    // before small letters: UPPER, then a/b, then top.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"/Plugins/UPPER.VLXPI", "/Plugins/a/b/deep.vlxpi",
                                               "/Plugins/top.vlxpi"}));
    // A folder's own descriptors come before those of its sub-folders.
    ASSERT_EQ(found.size(), 3u);
    // The two descriptors of the top folder may come in either order, so the test fixes just the
    // last place, which belongs to the file from the sub-folder.
    EXPECT_NE(unicore::to_utf8(found[2]).find("deep.vlxpi"), std::string::npos);
}

}  // namespace

namespace {

using namespace plugin_test;

// The folders of plug-ins: beside the program (its path from
// /proc/self/exe, of any length), then the user's data folder.
TEST_F(PluginWorld, PluginFoldersBesideTheProgramOfAnyLengthAndTheUsers) {
    norv_test::saved_environment env{{"XDG_DATA_HOME"}};
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    // An empty path makes the program's place come from the running executable, which here is the
    // test itself.
    NorvShell::set_program_file_path(u"");
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink doesn't end its result with a zero, so the length comes from its return value.
    std::string exe(self, static_cast<std::size_t>(n));
    std::vector<std::u16string> folders = NorvShell::plugin_folders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(unicore::to_utf8(folders[0]), exe.substr(0, exe.rfind('/')) + "/Plugins");
    EXPECT_EQ(unicore::to_utf8(folders[1]), dir_ / "data/norv/Plugins");

    // A program deeper than 260 characters still finds its plug-ins.
    std::string deep = "prog";
    while (deep.size() < 300) deep += "/folder-of-the-program";
    add("far", with_xml(""), deep + "/Plugins");
    add("mine", with_xml(""), "data/norv/Plugins");
    NorvShell::set_program_file_path(unicore::from_utf8(dir_ / (deep + "/norv")));
    // Created directly with plugin_folders(), so the folders found for the long path are really
    // searched, the user's along with the program's.
    manager_ = PluginManager::Create(view_.GetInterfacePtr(), nullptr, NorvShell::plugin_folders());
    // The path is a setting of the whole process, so it is put back for whatever asks for it next.
    NorvShell::set_program_file_path(u"");
    EXPECT_EQ(states(),
              (std::map<std::string, std::string>{{"far", "running"}, {"mine", "running"}}));
}

}  // namespace
