// The runtime options: defaults from the tables and the city file, values
// read from the registry (wrong types ignored), changes announced to every
// city window or applied to one, and saving only what changed.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/hive_store.h"
#include "shell/options/city_map_view.h"
#include "shell/options/option_classes.h"
#include "shell/options/runtime_options.h"
#include "storage/base_file.h"
#include "tests/support/saved_environment.h"
#include "tests/support/splash_city.h"
#include "tests/support/temp_dir.h"
#include "util/registry.h"
#include "util/utf8.h"

namespace {

using NorvShell::CommonOptionsHolder;
using NorvShell::RuntimeOptions;

// A map view that records what it was told.
class recording_map : public NorvShell::CityMapView {
public:
    std::map<int, uint32_t> engine;
    std::map<int, COLORREF> selection;
    std::optional<bool> anti_aliasing, pseudo_3d, navigation, tools;
    std::vector<std::string> calls;

    void SetEngineOption(int id, uint32_t value) override {
        engine[id] = value;
        calls.push_back("engine " + std::to_string(id));
    }
    void SetSelectionColor(int kind, COLORREF c) override {
        selection[kind] = c;
        calls.push_back("selection " + std::to_string(kind));
    }
    void SetAntiAliasing(bool on) override {
        anti_aliasing = on;
        calls.push_back("aa");
    }
    void SetPseudo3D(bool on) override {
        pseudo_3d = on;
        calls.push_back("3d");
    }
    void ShowNavigationPanels(bool on) override {
        navigation = on;
        calls.push_back("navigation");
    }
    void ShowToolPanels(bool on) override {
        tools = on;
        calls.push_back("tools");
    }
    void ShowSelection(int, int) override {}
    void StartSelection() override {}
    void AddToSelection(int32_t, int32_t) override {}
    void EndSelection() override {}
    void ShowSelectionAndFocus(int, int) override {}
    int32_t GetLayerIdByTable(const std::string&) override { return 0; }
};

// A city window as the options see it.
class fake_window : public NorvShell::RuntimeOptionsHost {
public:
    explicit fake_window(const std::string& path) : file(unicore::from_utf8(path)) {}
    NorvData::base_file& OptionsBaseFile() override { return file; }
    NorvShell::CityMapView* OptionsMapView() override { return has_map ? &map : nullptr; }
    void SetMinimizeToTray(bool on) override {
        tray = on;
        map.calls.push_back("tray");
    }
    void SetAnimationEnabled(bool on) override {
        animation = on;
        map.calls.push_back("animation");
    }
    void LayoutBaseView() override {
        ++layouts;
        map.calls.push_back("layout");
    }

    NorvData::base_file file;
    recording_map map;
    bool has_map = true;
    std::optional<bool> tray, animation;
    int layouts = 0;
};

const std::u16string kCommon = u"Software\\Velloran\\Norv\\Common";

class Options : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "reg");
        setenv(platform::registry::kRegistryFolderVariable, (dir_ / "reg").c_str(), 1);
        CommonOptionsHolder::Release();  // a new process
    }
    void TearDown() override { CommonOptionsHolder::Release(); }

    std::string city(const std::string& file, const std::u16string& name, int maaon = -1) {
        norv_test::splash_city c;
        c.base.name = name;
        c.maaon = maaon;
        c.front.clear();
        c.back.clear();
        std::string path = dir_ / file;
        norv_test::write_splash_city(path, c);
        return path;
    }
    static void put_dword(const std::u16string& key, const std::u16string& name, DWORD v) {
        NorvCommon::RegistryWrite(HKEY_CURRENT_USER, key).write_dword(name, v);
    }
    static void put_string(const std::u16string& key, const std::u16string& name,
                           const std::u16string& v) {
        NorvCommon::RegistryWrite(HKEY_CURRENT_USER, key).write_string(name, v);
    }
    // The stored value, or none.
    static std::optional<DWORD> stored(const std::u16string& key, const std::u16string& name) {
        try {
            return NorvCommon::RegistryRead(HKEY_CURRENT_USER, key).read_dword(name);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    norv_test::saved_environment env_{platform::registry::kRegistryFolderVariable};
    norv_test::temp_dir dir_;
};

TEST_F(Options, WithNoRegistryEveryOptionHasItsDefault) {
    fake_window w(city("a.vldat", u"Альфа"));
    RuntimeOptions o(w);
    EXPECT_FALSE(o.MapMouseWheelInv()->Get());
    EXPECT_TRUE(o.MapZoomFromCenter()->Get());
    EXPECT_EQ(o.MapColorIdentify()->Get(), 0xFFul);
    EXPECT_TRUE(o.SmoothPan()->Get());
    EXPECT_TRUE(o.SmoothPosChange()->Get());
    EXPECT_EQ(o.MapColorSelectionDefault()->Get(), 0xFFFFul);
    EXPECT_EQ(o.MapColorSelectionTransport()->Get(), 0xFF0080ul);
    EXPECT_EQ(o.MapColorSelectionTransport()->Get(), RGB(0x80, 0, 0xFF));
    EXPECT_TRUE(o.DictOpenURLInNewWindow()->Get());
    EXPECT_TRUE(o.TipOfTheDayShow()->Get());
    EXPECT_FALSE(o.MinimizeToTray()->Get());
    EXPECT_TRUE(o.AnimationEnabled()->Get());
    EXPECT_TRUE(o.DirectoryLeft()->Get());
    EXPECT_TRUE(o.ShowNavigationPanels()->Get());
    EXPECT_TRUE(o.ShowToolPanels()->Get());
    EXPECT_FALSE(o.AntiAliasingOn()->Get());  // the file has no "maaon"
    EXPECT_TRUE(o.Pseudo3DOn()->Get());
    EXPECT_EQ(o.SmoothPan()->GetDefault(), true);

    // The anti-aliasing default follows the city file.
    fake_window on(city("b.vldat", u"Бета", 1));
    RuntimeOptions b(on);
    EXPECT_TRUE(b.AntiAliasingOn()->Get());
    EXPECT_TRUE(b.AntiAliasingOn()->GetDefault());
    // The common options are the same objects in every window.
    EXPECT_EQ(b.SmoothPan(), o.SmoothPan());
    EXPECT_NE(b.AntiAliasingOn(), o.AntiAliasingOn());
}

TEST_F(Options, StoredValuesAndValuesOfAnotherType) {
    put_string(kCommon, u"SmoothPan", u"0");     // a text: ignored
    put_dword(kCommon, u"MapMouseWheelInv", 7);  // any value but 0 is true
    put_dword(kCommon, u"MapColorIdentify", RGB(1, 2, 3));
    put_dword(kCommon, u"ShowToolPanels", 0);
    put_dword(u"Software\\Velloran\\Norv\\Гамма", u"Pseudo3DOn", 0);
    put_string(u"Software\\Velloran\\Norv\\Гамма", u"AntiAliasingOn", u"1");
    fake_window w(city("g.vldat", u"Гамма", 1));
    RuntimeOptions o(w);
    EXPECT_TRUE(o.SmoothPan()->Get());
    EXPECT_TRUE(o.MapMouseWheelInv()->Get());
    EXPECT_EQ(o.MapColorIdentify()->Get(), RGB(1, 2, 3));
    EXPECT_FALSE(o.ShowToolPanels()->Get());
    EXPECT_FALSE(o.Pseudo3DOn()->Get());
    EXPECT_TRUE(o.AntiAliasingOn()->Get());  // the file's default, the text ignored
}

TEST_F(Options, ApplyRunsEveryReactionInItsOrder) {
    fake_window w(city("a.vldat", u"Альфа"));
    RuntimeOptions o(w);
    o.Apply();
    const recording_map& m = w.map;
    EXPECT_EQ(m.calls, (std::vector<std::string>{"engine 9", "engine 10", "engine 3", "engine 4",
                                                 "selection 2", "selection 0", "selection 1",
                                                 "engine 11", "engine 12", "tray", "animation",
                                                 "layout", "navigation", "tools", "aa", "3d"}));
    EXPECT_EQ(m.engine.at(NorvShell::kEngineWheelReversed), 0u);
    EXPECT_EQ(m.engine.at(NorvShell::kEngineZoomFromCorner), 0u);  // zoom from the centre
    EXPECT_EQ(m.engine.at(NorvShell::kEngineNoSmoothPan), 0u);     // smooth panning
    EXPECT_EQ(m.engine.at(NorvShell::kEngineSmoothPosChange), 1u);
    EXPECT_EQ(m.engine.at(3), 0xFFu);
    EXPECT_EQ(m.engine.at(4), 0xFFu);
    EXPECT_EQ(m.selection.at(NorvShell::kSelectionTransportSub), 0xFFu);
    EXPECT_EQ(m.selection.at(NorvShell::kSelectionDefault), 0xFFFFu);
    EXPECT_EQ(m.selection.at(NorvShell::kSelectionTransport), 0xFF0080u);
    EXPECT_EQ(w.tray, false);
    EXPECT_EQ(w.animation, true);
    EXPECT_EQ(m.pseudo_3d, true);

    // Without a map view yet, the map's reactions wait; the others run.
    fake_window bare(city("b.vldat", u"Бета"));
    bare.has_map = false;
    RuntimeOptions b(bare);
    b.Apply();
    EXPECT_EQ(bare.map.calls, (std::vector<std::string>{"tray", "animation", "layout"}));
}

TEST_F(Options, CommonChangesReachEveryWindowFileOptionsOnlyTheirOwn) {
    std::string a_path = city("a.vldat", u"Альфа"), b_path = city("b.vldat", u"Бета");
    fake_window a(a_path), b(b_path);
    {
        RuntimeOptions oa(a), ob(b);
        a.map.calls.clear();
        b.map.calls.clear();
        // The same value: no change, no message, nothing to save.
        EXPECT_FALSE(oa.ShowToolPanels()->Set(true));
        EXPECT_TRUE(a.map.calls.empty());
        // A new value reaches both windows before Set returns.
        EXPECT_TRUE(oa.ShowToolPanels()->Set(false));
        EXPECT_EQ(a.map.tools, false);
        EXPECT_EQ(b.map.tools, false);
        EXPECT_TRUE(ob.SmoothPan()->Set(false));
        EXPECT_EQ(a.map.engine.at(NorvShell::kEngineNoSmoothPan), 1u);
        EXPECT_EQ(b.map.engine.at(NorvShell::kEngineNoSmoothPan), 1u);
        // Plain settings announce nothing.
        a.map.calls.clear();
        b.map.calls.clear();
        EXPECT_TRUE(oa.TipOfTheDayShow()->Set(false));
        EXPECT_TRUE(a.map.calls.empty() && b.map.calls.empty());
        // A file's option applies to its own window only.
        EXPECT_TRUE(ob.AntiAliasingOn()->Set(true));
        EXPECT_EQ(b.map.anti_aliasing, true);
        EXPECT_FALSE(a.map.anti_aliasing.has_value());
        // One window closes: the common changes are in the key already, the
        // file option under its own file's key only.
    }
    EXPECT_EQ(stored(kCommon, u"ShowToolPanels"), 0u);
    EXPECT_EQ(stored(kCommon, u"SmoothPan"), 0u);
    EXPECT_EQ(stored(kCommon, u"TipOfTheDayShow"), 0u);
    EXPECT_EQ(stored(kCommon, u"MapZoomFromCenter"), std::nullopt);  // never changed
    EXPECT_EQ(stored(u"Software\\Velloran\\Norv\\Бета", u"AntiAliasingOn"), 1u);
    EXPECT_EQ(stored(u"Software\\Velloran\\Norv\\Альфа", u"AntiAliasingOn"), std::nullopt);
    EXPECT_EQ(stored(u"Software\\Velloran\\Norv\\Бета", u"Pseudo3DOn"), std::nullopt);

    // The holder never reads the registry again: a value written behind its
    // back is not seen by the next window, and a new process sees it.
    put_dword(kCommon, u"ShowNavigationPanels", 0);
    {
        fake_window c(a_path);
        RuntimeOptions oc(c);
        EXPECT_TRUE(oc.ShowNavigationPanels()->Get());
    }
    CommonOptionsHolder::Release();
    fake_window d(a_path);
    RuntimeOptions od(d);
    EXPECT_FALSE(od.ShowNavigationPanels()->Get());
    EXPECT_FALSE(od.ShowToolPanels()->Get());
}

TEST_F(Options, TheEndOfTheProcessSavesWhatIsLeft) {
    fake_window a(city("a.vldat", u"Альфа"));
    auto o = std::make_unique<RuntimeOptions>(a);
    EXPECT_TRUE(o->MapColorSelectionDefault()->Set(RGB(10, 20, 30)));
    CommonOptionsHolder::Instance().Save();
    EXPECT_EQ(stored(kCommon, u"MapColorSelectionDefault"), RGB(10, 20, 30));
    // Saved options are no longer changed: removing the stored value shows
    // that the next save does not write it again.
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, kCommon).delete_value(u"MapColorSelectionDefault");
    o.reset();
    EXPECT_EQ(stored(kCommon, u"MapColorSelectionDefault"), std::nullopt);
    // An option changed after the last window went is written at the end.
    EXPECT_TRUE(CommonOptionsHolder::Instance().impl().directory_left->Set(false));
    CommonOptionsHolder::Release();
    EXPECT_EQ(stored(kCommon, u"DirectoryLeft"), 0u);
}

TEST_F(Options, AFailedSaveKeepsTheOptionsForTheNextOne) {
    fake_window a(city("a.vldat", u"Альфа"));
    RuntimeOptions o(a);
    EXPECT_TRUE(o.SmoothPosChange()->Set(false));
    // The registry's folder is a file for a while: nothing can be written.
    std::string blocked = dir_ / "not-a-folder";
    FILE* f = fopen(blocked.c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    setenv(platform::registry::kRegistryFolderVariable, (blocked + "/reg").c_str(), 1);
    CommonOptionsHolder::Instance().Save();  // silently fails
    setenv(platform::registry::kRegistryFolderVariable, (dir_ / "reg").c_str(), 1);
    EXPECT_EQ(stored(kCommon, u"SmoothPosChange"), std::nullopt);
    CommonOptionsHolder::Instance().Save();
    EXPECT_EQ(stored(kCommon, u"SmoothPosChange"), 0u);
}

}  // namespace
