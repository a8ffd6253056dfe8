// A plug-in built out of tree against the installed SDK (tests/sdk_plugin/
// out_of_tree, built by run_sdk_plugin_test.sh, which hands its module in
// $NORV_SDK_PLUGIN_MODULE) under the program's plug-in manager, in a city
// window's ribbon: it loads, initialises, adds its button, whose command
// runs in the plug-in, and terminates, taking the button away.  This program
// exports nothing to its plug-ins, as the program does not: the module
// brings what it needs of the COM layer itself.
//
// Under a private Xvfb the program itself runs the plug-in from the user's
// Plugins folder on the demo city: the plug-in's own layer is drawn on the
// map (the program's screenshot is kept as an artefact and probed where the
// plug-in says it drew its squares).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "shell/city/plugin_manager.h"
#include "platform/image/picture.h"
#include "tests/support/run_tool.h"
#include "tests/support/saved_environment.h"
#include "tests/support/xvfb.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "ui/ribbon/ribbon_com_objects.h"
#include "util/utf8.h"

namespace {

using namespace NorvCore;

// The city window's frame as the plug-in sees it: its main ribbon bar.
class Frame : public com_object<Frame, IBaseViewFrame> {
public:
    explicit Frame(IRibbonBar* bar) : bar_(bar) {}
    HRESULT get_HWindow(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT get_Map(IMap**) override { return E_NOTIMPL; }
    HRESULT get_AcceleratorTable(IAcceleratorTable**) override { return E_NOTIMPL; }
    HRESULT get_MainRibbonBar(IRibbonBar** out) override {
        if (!out) return E_POINTER;
        *out = bar_;
        bar_->AddRef();
        return S_OK;
    }
    HRESULT get_CustomPageCollection(ICustomPageCollection**) override { return E_NOTIMPL; }
    HRESULT get_DirectoryCollection(IDirectoryCollection**) override { return E_NOTIMPL; }
    HRESULT get_ExecContext(IContextBase**) override { return E_NOTIMPL; }
    HRESULT get_ViewMode(BaseFrameViewMode*) override { return E_NOTIMPL; }

private:
    _com_ptr_t<IRibbonBar> bar_;
};

class View : public com_object<View, IBaseViewThread> {
public:
    explicit View(IBaseViewFrame* frame) : frame_(frame) {}
    HRESULT get_BaseReference(IBaseReference**) override { return E_NOTIMPL; }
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
    _com_ptr_t<IBaseViewFrame> frame_;
};

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct point {
    int x, y;
};

// The device points of the buildings marked by the plug-in's block, from
// its layer's last drawing in the log.
std::vector<point> last_marked(const std::vector<std::string>& log) {
    std::vector<point> out;
    for (const std::string& l : log) {
        if (l == "draw") out.clear();
        point p{};
        if (std::sscanf(l.c_str(), "marked %d %d", &p.x, &p.y) == 2) out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(SdkPlugin, LoadsInitialisesAddsARibbonButtonAndTerminates) {
    const char* module = getenv("NORV_SDK_PLUGIN_MODULE");
    ASSERT_TRUE(module && *module) << "run through run_sdk_plugin_test.sh";
    norv_test::saved_environment env{{"NORV_SDK_PLUGIN_LOG"}};
    norv_test::temp_dir dir;
    const std::string log = dir / "log";
    setenv("NORV_SDK_PLUGIN_LOG", log.c_str(), 1);
    const std::string plugins = dir / "Plugins";
    std::filesystem::create_directories(plugins);
    std::filesystem::copy_file(module, plugins + "/sdk_test_plugin.so");
    std::ofstream(plugins + "/sdk_test_plugin.vlxpi")
        << "<norv_plugin_info><module_dll path=\"sdk_test_plugin.so\"/><tag>SdkTestPlugin</tag>"
           "<name>Модуль SDK</name></norv_plugin_info>";

    ribbon_test::window w;
    _com_ptr_t<IRibbonBar> bar(GetRibbonBarObject(w.ribbon), false);
    _com_ptr_t<IBaseViewFrame> frame(Frame::create(bar.GetInterfacePtr()), false);
    _com_ptr_t<IBaseViewThread> view(View::create(frame.GetInterfacePtr()), false);
    IPluginManagerPtr manager =
        NorvShell::PluginManager::Create(view, nullptr, {unicore::from_utf8(plugins)});
    ASSERT_TRUE(manager);
    Private::IPluginManagerInternalPtr internal(manager.GetInterfacePtr());
    ASSERT_TRUE(internal);
    ASSERT_EQ(internal->GetPlugins().size(), 1u);
    NorvShell::PluginDescr* d = internal->GetPlugins()[0];
    EXPECT_TRUE(d->initialized) << unicore::to_utf8(d->GetStatusText());
    BSTR tag = SysAllocString(u"SdkTestPlugin");
    INorvPlugin* plugin = nullptr;
    EXPECT_EQ(manager->get_Plugin(tag, &plugin), S_OK);
    SysFreeString(tag);
    ASSERT_NE(plugin, nullptr);
    plugin->Release();

    // The plug-in's tab, group and button are in the ribbon; the button runs
    // the plug-in's command.
    ASSERT_NE(w.tab(u"SdkPlugin.Tab"), nullptr);
    NorvRibbonGroup* group = w.group(u"SdkPlugin.Tab", u"SdkPlugin.Group");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_EQ(group->GetAt(0)->GetCaption(), u"Модуль SDK");
    w.bars->execute_handler(*group->GetAt(0));

    EXPECT_EQ(internal->UnloadAll(), S_OK);
    EXPECT_EQ(group->GetCount(), 0);
    EXPECT_EQ(lines_of(log), (std::vector<std::string>{"create", "init", "command", "term"}));
}

namespace {

struct square {
    int left, top, right, bottom;
};

// The squares of the plug-in's last drawing in its log.
std::vector<square> last_drawing(const std::vector<std::string>& log) {
    std::vector<square> out;
    for (const std::string& l : log) {
        if (l == "draw") out.clear();
        square s{};
        if (std::sscanf(l.c_str(), "square %d %d %d %d", &s.left, &s.top, &s.right, &s.bottom) == 4)
            out.push_back(s);
    }
    return out;
}

}  // namespace

TEST(SdkPluginX11, DrawsItsOwnLayerOnTheDemoCity) {
    const char* module = getenv("NORV_SDK_PLUGIN_MODULE");
    ASSERT_TRUE(module && *module) << "run through run_sdk_plugin_test.sh";
    norv_test::private_xvfb xvfb;
    if (!xvfb.start(1280, 1024)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    norv_test::temp_dir dir;
    for (const char* d : {"settings", "runtime", "data/norv/Plugins", "config"})
        std::filesystem::create_directories(dir / d);
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    const std::string plugins = dir / "data/norv/Plugins", log = dir / "log", city = dir / "demo.vldat";
    std::filesystem::copy_file(module, plugins + "/sdk_test_plugin.so");
    std::ofstream(plugins + "/sdk_test_plugin.vlxpi")
        << "<norv_plugin_info><module_dll path=\"sdk_test_plugin.so\"/><tag>SdkTestPlugin</tag>"
           "<name>Модуль SDK</name></norv_plugin_info>";
    std::filesystem::copy_file(NORV_DEMO_CITY, city);
    const std::string shot = norv_test::artefact_path("sdk-plugin-layer-x11.png");
    std::filesystem::remove(shot);
    std::string vars = "DISPLAY=" + xvfb.display() + " NORV_REGISTRY_DIR=" + std::string(dir / "settings") +
                       " XDG_RUNTIME_DIR=" + std::string(dir / "runtime") +
                       " XDG_DATA_HOME=" + std::string(dir / "data") +
                       " XDG_CONFIG_HOME=" + std::string(dir / "config") +
                       " NORV_SDK_PLUGIN_LOG=" + log + " NORV_DEMO_SCREENSHOT=" + shot;
    norv_test::tool_result r =
        norv_test::run_tool("env " + vars + " timeout 240 " NORV_PROGRAM, "/Separate " + city);
    EXPECT_EQ(r.status, 0) << r.out;

    // The plug-in added its layer, drew it and was terminated when the
    // screenshot's city closed.
    std::vector<std::string> lines = lines_of(log);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"create", "init", "layer", "block"}))
        << testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), "term");
    std::vector<square> squares = last_drawing(lines);
    ASSERT_EQ(squares.size(), 3u) << "the plug-in's layer was not drawn";
    for (size_t i = 0; i < 3; ++i) {
        // 40 x 40 pixels, 20 apart (the device's rounding may give one more).
        EXPECT_NEAR(squares[i].right - squares[i].left, 40, 1) << i;
        EXPECT_NEAR(squares[i].bottom - squares[i].top, 40, 1) << i;
        if (i) {
            EXPECT_NEAR(squares[i].left - squares[i - 1].right, 20, 1) << i;
        }
        EXPECT_NEAR(squares[i].top, squares[0].top, 1) << i;
    }

    std::ifstream in(shot, std::ios::binary);
    ASSERT_TRUE(in) << r.out;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    imaging::picture p;
    ASSERT_TRUE(imaging::decode(bytes.data(), bytes.size(), p));
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 1024);
    auto magenta = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < p.width && y < p.height && (p.at(x, y) & 0xFFFFFF) == 0xFF00FF;
    };
    // Where the map window lies in the frame: the squares' magenta from the
    // screenshot against where the plug-in drew them in the map window.
    int min_x = p.width, min_y = p.height, max_x = -1, max_y = -1, count = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (magenta(x, y)) {
                ++count;
                min_x = std::min(min_x, x), min_y = std::min(min_y, y);
                max_x = std::max(max_x, x), max_y = std::max(max_y, y);
            }
    ASSERT_GT(count, 0) << "no square of the plug-in is on the screen";
    // The row is 160 x 40 pixels; the fill is drawn inside the outline.
    EXPECT_NEAR(max_x - min_x, squares[2].right - squares[0].left, 2);
    EXPECT_NEAR(max_y - min_y, squares[0].bottom - squares[0].top, 2);
    EXPECT_NEAR(count, 3 * 40 * 40, 3 * 4 * 40);
    int dx = min_x - squares[0].left, dy = min_y - squares[0].top;
    EXPECT_GE(dx, 0);
    EXPECT_GT(dy, 60) << "the squares are not below the ribbon";
    for (size_t i = 0; i < 3; ++i) {
        const square& s = squares[i];
        int cx = dx + (s.left + s.right) / 2, cy = dy + (s.top + s.bottom) / 2;
        // The square is filled all over inside its outline...
        for (int y = cy - 16; y <= cy + 16; y += 4)
            for (int x = cx - 16; x <= cx + 16; x += 4) EXPECT_TRUE(magenta(x, y)) << i << " " << x << "," << y;
        // ...and the map shows between and around the squares.
        EXPECT_FALSE(magenta(dx + s.right + 10, cy)) << i;
        EXPECT_FALSE(magenta(dx + s.left - 10, cy)) << i;
        EXPECT_FALSE(magenta(cx, dy + s.top - 10)) << i;
        EXPECT_FALSE(magenta(cx, dy + s.bottom + 10)) << i;
    }

    // The plug-in's information block marked three buildings: its 16 x 16
    // marker of one colour stands by each of them (the marker sits on the
    // building or beside it, tied by a small arrow), and nowhere else.
    std::vector<point> marked = last_marked(lines);
    ASSERT_EQ(marked.size(), 3u) << testing::PrintToString(lines);
    auto marker = [&](int x, int y) { return (p.at(x, y) & 0xFFFFFF) == 0x13E07B; };
    constexpr int reach = 40;  // how far a marker's picture may lie from its building
    std::vector<int> near(marked.size(), 0);
    int astray = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!marker(x, y)) continue;
            bool placed = false;
            for (size_t i = 0; i < marked.size(); ++i)
                if (std::abs(x - dx - marked[i].x) <= reach && std::abs(y - dy - marked[i].y) <= reach) {
                    ++near[i];
                    placed = true;
                }
            if (!placed) ++astray;
        }
    for (size_t i = 0; i < marked.size(); ++i) {
        // The whole picture, give or take its edge's rounding.
        EXPECT_GE(near[i], 14 * 14) << "building " << i << " at " << marked[i].x << "," << marked[i].y;
        EXPECT_LE(near[i], 2 * 17 * 17) << i;
    }
    EXPECT_EQ(astray, 0) << "the block's marker is drawn where no building is marked";
}
