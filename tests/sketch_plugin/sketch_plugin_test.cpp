// The drawing-layer plug-in as the program loads it: the plug-in manager
// finds its descriptor in the Plugins folder beside the programs, loads the
// module, initialises it in a city window of the demo city (whose frame has
// no public map or page collection yet) and terminates it, which saves the
// city's user layers; the plugins dialog lists it as running.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/plugin.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/city/plugin_dialog.h"
#include "shell/dialogs/option_controls.h"
#include "shell/city/plugin_manager.h"
#include "shell/collection/base_reference.h"
#include "shell/collection/root_object.h"
#include "tests/support/pinned_font.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

namespace {

using namespace NorvCore;

const bool pinned = norv_test::pin_bundled_font();

// The program's root, as the application installs it.
class Root : public com_object<Root, INorv> {
public:
    HRESULT get_IssueDate(DATE*) override { return E_NOTIMPL; }
    HRESULT get_MinBaseDate(DATE*) override { return E_NOTIMPL; }
    HRESULT get_BaseCollection(IBaseCollection**) override { return E_NOTIMPL; }
    HRESULT GetBaseView(IBaseReference*, VARIANT_BOOL, VARIANT_BOOL, IBaseViewThread**) override {
        return E_NOTIMPL;
    }
    HRESULT get_ProcessId(int32_t*) override { return E_NOTIMPL; }
    HRESULT get_MarkerWindow(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT ExecuteCommandLine(ICommandLine*, VARIANT*) override { return E_NOTIMPL; }
};

// The city window's frame before the object model: no map, no pages.
class Frame : public com_object<Frame, IBaseViewFrame> {
public:
    HRESULT get_HWindow(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT get_Map(IMap**) override { return E_NOTIMPL; }
    HRESULT get_AcceleratorTable(IAcceleratorTable**) override { return E_NOTIMPL; }
    HRESULT get_MainRibbonBar(IRibbonBar**) override { return E_NOTIMPL; }
    HRESULT get_CustomPageCollection(ICustomPageCollection**) override { return E_NOTIMPL; }
    HRESULT get_DirectoryCollection(IDirectoryCollection**) override { return E_NOTIMPL; }
    HRESULT get_ExecContext(IContextBase**) override { return E_NOTIMPL; }
    HRESULT get_ViewMode(BaseFrameViewMode*) override { return E_NOTIMPL; }
};

// A data-file reference with the texts given.
class Reference : public com_object<Reference, IBaseReference> {
public:
    Reference(std::u16string name, std::u16string path) : name_(std::move(name)), path_(std::move(path)) {}
    HRESULT get_Name(BSTR* out) override { return give(name_, out); }
    HRESULT get_IssueDate(DATE*) override { return E_NOTIMPL; }
    HRESULT get_FullName(BSTR* out) override { return give(name_, out); }
    HRESULT get_FullPath(BSTR* out) override { return give(path_, out); }

private:
    static HRESULT give(const std::u16string& text, BSTR* out) {
        if (!out) return E_POINTER;
        *out = bstr_from(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    std::u16string name_, path_;
};

// The view of a city file, with its data-file reference.
class View : public com_object<View, IBaseViewThread> {
public:
    explicit View(IBaseReference* reference) : reference_(reference), frame_(Frame::create(), false) {}
    HRESULT get_BaseReference(IBaseReference** out) override {
        if (!out) return E_POINTER;
        *out = reference_;
        reference_->AddRef();
        return S_OK;
    }
    HRESULT Activate(int32_t) override { return E_NOTIMPL; }
    HRESULT ExecuteCommandLine(ICommandLine*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_Factory(INorvObjectFactory**) override { return E_NOTIMPL; }
    HRESULT get_PluginManager(IPluginManager**) override { return E_NOTIMPL; }
    HRESULT get_Database(IDatabase**) override { return E_NOTIMPL; }
    HRESULT get_Frame(IBaseViewFrame** out) override {
        if (!out) return E_POINTER;
        *out = frame_;
        frame_->AddRef();
        return S_OK;
    }

private:
    _com_ptr_t<IBaseReference> reference_;
    _com_ptr_t<IBaseViewFrame> frame_;
};

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What `norv-sketch read FILE` prints, and its status.
std::string sketch_read(const std::string& file, int& status) {
    const std::string tool = (std::filesystem::path(NORV_SKETCH_PLUGIN_MODULE).parent_path().parent_path() /
                              "norv-sketch").string();
    const std::string command = "'" + tool + "' read '" + file + "'";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    if (!p) {
        status = -1;
        return out;
    }
    std::array<char, 4096> buffer;
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
    status = pclose(p);
    return out;
}

const char kUserLayers[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Светлоярск</name>"
    "<Folder><name>Мои места</name><Placemark><name>Площадь</name>"
    "<Point><coordinates>37.5,55.5</coordinates></Point></Placemark>"
    "<Placemark><name>Набережная</name><LineString><coordinates>37.5,55.5 37.6,55.6</coordinates>"
    "</LineString></Placemark></Folder></Document></kml>\n";

class SketchPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pinned);
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        reference_ = NorvShell::CreateBaseReference(unicore::from_utf8(NORV_DEMO_CITY));
        ASSERT_TRUE(reference_);
        view_.Attach(View::create(reference_.GetInterfacePtr()));
        NorvCore::INorvPtr root(Root::create(), false);
        previous_root_ = NorvShell::set_root_object_provider([root] { return root; });
    }
    void TearDown() override { NorvShell::set_root_object_provider(previous_root_); }
    std::string layers(const std::string& name) const { return data_ / ("Norv/MyLayers/" + name); }

    norv_test::saved_environment env_{{"XDG_DATA_HOME"}};
    norv_test::temp_dir data_;
    _com_ptr_t<NorvShell::BaseReference> reference_;
    _com_ptr_t<IBaseViewThread> view_;
    NorvShell::root_object_provider previous_root_;
};

}  // namespace

TEST_F(SketchPlugin, TheProgramsManagerLoadsItAndTerminatingSavesTheCitysLayers) {
    std::filesystem::create_directories(layers(""));
    std::ofstream(layers("demo.kml"), std::ios::binary) << kUserLayers;

    // The folders the program scans: Plugins beside build/bin's programs
    // (this test's own folder) and the user's, which is empty here.
    IPluginManagerPtr manager = NorvShell::PluginManager::Create(view_, nullptr, NorvShell::plugin_folders());
    ASSERT_TRUE(manager);
    Private::IPluginManagerInternalPtr internal(manager.GetInterfacePtr());
    ASSERT_TRUE(internal);
    int number = 0;
    NorvShell::PluginDescr* d = nullptr;
    for (std::size_t i = 0; i < internal->GetPlugins().size(); ++i)
        if (internal->GetPlugins()[i]->Info().tag == u"Sketchlayer") {
            d = internal->GetPlugins()[i];
            number = static_cast<int>(i + 1);
        }
    ASSERT_NE(d, nullptr) << "no Sketchlayer descriptor in the Plugins folder beside the programs";
    EXPECT_TRUE(d->initialized) << unicore::to_utf8(d->GetStatusText());
    EXPECT_EQ(std::filesystem::canonical(unicore::to_utf8(d->Info().module_path)),
              std::filesystem::canonical(NORV_SKETCH_PLUGIN_MODULE));
    EXPECT_EQ(d->Info().name, u"Дополнительные слои");
    BSTR tag = SysAllocString(u"Sketchlayer");
    INorvPlugin* plugin = nullptr;
    EXPECT_EQ(manager->get_Plugin(tag, &plugin), S_OK);
    SysFreeString(tag);
    ASSERT_NE(plugin, nullptr);
    plugin->Release();

    // The plugins dialog of the city window has its row, running: its name
    // in bold and no state in grey.
    {
        NorvShell::CPluginsDialog dialog(manager.GetInterfacePtr(), [](const std::u16string&) {});
        ASSERT_TRUE(dialog.Create(nullptr));
        pump();
        ASSERT_NE(dialog.Item(number), nullptr);
        const std::u16string html = dialog.Item(number)->ItemHtml();
        EXPECT_NE(html.find(u"<b>Дополнительные слои</b>"), std::u16string::npos) << unicore::to_utf8(html);
        EXPECT_EQ(html.find(u"#9B9B9B"), std::u16string::npos) << unicore::to_utf8(html);
        DestroyWindow(dialog.GetHwnd());
        pump();
    }

    // Terminating saves the layers the background load read: the plug-in's
    // own format (UTF-16 with its mark), the file as it was kept beside it.
    EXPECT_EQ(internal->UnloadAll(), S_OK);
    const std::string saved = read_all(layers("demo.kml"));
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(read_all(layers("demo.kml.bak")), kUserLayers);
    int status = 0;
    const std::string listed = sketch_read(layers("demo.kml"), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listed,
              "folder\t0\tСветлоярск\t\n"
              "folder\t1\tМои места\t\n"
              "point\t2\tПлощадь\t37.5000000,55.5000000\n"
              "line\t2\tНабережная\t37.5000000,55.5000000 37.6000000,55.6000000\n");
}

TEST_F(SketchPlugin, ItsExportAndItsObjectAnswerAsThePluginInterfacesSay) {
    void* module = dlopen(NORV_SKETCH_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Create = HRESULT (*)(IUnknown**);
    auto create = reinterpret_cast<Create>(dlsym(module, "CreateNorvPlugin"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(nullptr), E_POINTER);

    // A fresh object on every call.
    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(create(&first), S_OK);
    ASSERT_EQ(create(&second), S_OK);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    second->Release();

    INorvPluginInfoPtr info(first);
    ASSERT_TRUE(info);
    BSTR text = nullptr;
    ASSERT_EQ(info->get_XMLInfo(&text), S_OK);
    EXPECT_EQ(std::u16string(bstr_view(text)),
              u"<norv_plugin_info><requirements><requirement_api>API-1.0</requirement_api>"
              u"</requirements></norv_plugin_info>");
    SysFreeString(text);
    EXPECT_EQ(info->get_XMLInfo(nullptr), E_POINTER);

    // A missing argument is refused and changes nothing; with both it
    // initialises, and terminating without any layer file at start writes
    // the city's (empty) user file.
    INorvPluginPtr plugin(first);
    ASSERT_TRUE(plugin);
    NorvCore::INorvPtr root = NorvShell::GetRootObject();
    ASSERT_TRUE(root);
    EXPECT_EQ(plugin->Initialize(nullptr, view_), E_INVALIDARG);
    EXPECT_EQ(plugin->Initialize(root, nullptr), E_INVALIDARG);
    EXPECT_EQ(plugin->Initialize(root, view_), S_OK);
    EXPECT_EQ(plugin->Terminate(), S_OK);
    EXPECT_EQ(read_all(layers("demo.kml")).substr(0, 2), "\xFF\xFE");
    EXPECT_FALSE(std::filesystem::exists(layers("demo.kml.bak")));
    int status = 0;
    EXPECT_EQ(sketch_read(layers("demo.kml"), status), "folder\t0\tСветлоярск\t\n");
    EXPECT_EQ(status, 0);
    info = nullptr;
    plugin = nullptr;
    first->Release();
}

// The city's name names older layer files too, which a save removes: a name
// that leads out of the layers folder is not used for files, and the file it
// would name is left alone.
TEST_F(SketchPlugin, ACityNameThatLeadsOutOfTheLayersFolderNamesNoFile) {
    void* module = dlopen(NORV_SKETCH_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto create = reinterpret_cast<HRESULT (*)(IUnknown**)>(dlsym(module, "CreateNorvPlugin"));
    ASSERT_NE(create, nullptr);
    std::filesystem::create_directories(data_ / "Norv");
    const std::string outside = data_ / "Norv/precious.kml";
    std::ofstream(outside, std::ios::binary) << kUserLayers;
    _com_ptr_t<IBaseReference> reference(Reference::create(u"../precious", u"/cities/town.vldat"), false);
    _com_ptr_t<IBaseViewThread> view(View::create(reference.GetInterfacePtr()), false);

    IUnknown* object = nullptr;
    ASSERT_EQ(create(&object), S_OK);
    INorvPluginPtr plugin(object);
    object->Release();
    ASSERT_TRUE(plugin);
    NorvCore::INorvPtr root = NorvShell::GetRootObject();
    EXPECT_EQ(plugin->Initialize(root, view), S_OK);
    EXPECT_EQ(plugin->Terminate(), S_OK);
    EXPECT_EQ(read_all(outside), kUserLayers);
    // Nothing was read from it: the city's file holds no layers.
    int status = 0;
    EXPECT_EQ(sketch_read(layers("town.kml"), status), "folder\t0\ttown\t\n");
    EXPECT_EQ(status, 0);
}

// The options dialog through the plug-in object: modal over the active
// window, it shows the proxy settings and writes back what the user left in
// it, which the next opening shows again.
namespace {

// What one opening of the dialog saw and what it changes before "Закрыть".
struct OptionsVisit {
    std::u16string caption, server, port;
    bool system_checked = false, custom_checked = false;
    std::u16string new_port;  // typed into the port field when not empty
    bool pick_custom = false;
};
OptionsVisit* visit = nullptr;

std::u16string window_text(HWND w) {
    char16_t text[256] = {};
    GetWindowTextW(w, text, 256);
    return text;
}

void answer_options(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND dialog = GetActiveWindow();
    if (!dialog || !visit) return;
    using NorvShell::BM_GETCHECK, NorvShell::BM_SETCHECK, NorvShell::BST_CHECKED, NorvShell::BST_UNCHECKED;
    constexpr int kSystemProxy = 1002, kCustomProxy = 1003, kServer = 1005, kPort = 1007, kClose = 1012;
    visit->caption = window_text(dialog);
    visit->server = window_text(GetDlgItem(dialog, kServer));
    visit->port = window_text(GetDlgItem(dialog, kPort));
    visit->system_checked = SendMessageW(GetDlgItem(dialog, kSystemProxy), BM_GETCHECK, 0, 0) == BST_CHECKED;
    visit->custom_checked = SendMessageW(GetDlgItem(dialog, kCustomProxy), BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!visit->new_port.empty()) SetWindowTextW(GetDlgItem(dialog, kPort), visit->new_port.c_str());
    if (visit->pick_custom) {
        SendMessageW(GetDlgItem(dialog, kSystemProxy), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageW(GetDlgItem(dialog, kCustomProxy), BM_SETCHECK, BST_CHECKED, 0);
    }
    SendMessageW(dialog, WM_COMMAND, kClose, 0);
}

}  // namespace

TEST_F(SketchPlugin, TheOptionsDialogShowsTheProxySettingsAndKeepsWhatTheUserLeft) {
    // The settings, and the password file instead of the desktop's secret
    // service, in the test's folder.
    norv_test::saved_environment registry{{"NORV_REGISTRY_DIR", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"}};
    setenv("NORV_REGISTRY_DIR", (data_ / "registry").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (data_ / "config").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    void* module = dlopen(NORV_SKETCH_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto create = reinterpret_cast<HRESULT (*)(IUnknown**)>(dlsym(module, "CreateNorvPlugin"));
    ASSERT_NE(create, nullptr);
    IUnknown* object = nullptr;
    ASSERT_EQ(create(&object), S_OK);
    NorvCore::INorvPluginOptionsPtr options(object);
    object->Release();
    ASSERT_TRUE(options) << "the plug-in has no options";
    EXPECT_EQ(options->OptionDialog(nullptr), E_POINTER);

    // First opening: the defaults; the user picks a server of their own
    // and types another port.  The dialog reports success however it closed.
    OptionsVisit first;
    first.new_port = u"3128";
    first.pick_custom = true;
    visit = &first;
    SetTimer(nullptr, 0, 0, &answer_options);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(options->OptionDialog(&ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(first.caption, u"Дополнительные слои: Настройки");
    EXPECT_EQ(first.server, u"127.0.0.1");
    EXPECT_TRUE(first.system_checked);
    EXPECT_FALSE(first.custom_checked);

    // Second opening shows what the first left; a port that is no number is
    // not taken.
    OptionsVisit second;
    second.new_port = u"80a";
    visit = &second;
    SetTimer(nullptr, 0, 0, &answer_options);
    ok = VARIANT_FALSE;
    EXPECT_EQ(options->OptionDialog(&ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(second.port, u"3128");
    EXPECT_TRUE(second.custom_checked);
    EXPECT_FALSE(second.system_checked);

    OptionsVisit third;
    visit = &third;
    SetTimer(nullptr, 0, 0, &answer_options);
    EXPECT_EQ(options->OptionDialog(&ok), S_OK);
    EXPECT_EQ(third.port, u"3128");
    visit = nullptr;
    options = nullptr;
}
