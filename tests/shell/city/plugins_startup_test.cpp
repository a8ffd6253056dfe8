// The plug-ins of a city window: loaded by its start-up from the `Plugins`
// folder beside the program, reported on the splash, reached through the
// view's plug-in manager, and terminated when the window closes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/plugin_dialog.h"
#include "shell/city/plugin_manager.h"
#include "shell/help/help_service.h"
#include "shell/splash/startup_progress.h"
#include "tests/shell/city/city_fixture.h"
#include "tests/support/saved_environment.h"
#include "tests/support/site_window.h"
#include "tools/citywriter/chm_writer.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "util/ansi.h"
#include "util/utf8.h"

namespace {

using namespace city_test;
using NorvShell::BaseViewThreadContext;

// Runs a city window's start-up against plug-ins made on disk for each test. plugin() lays out a
// module, its behaviour file and its descriptor. RunStartUp then loads them while a scripted
// splash records the reports, and log() reads back what the modules wrote. Plug-ins have to be
// written before RunStartUp, and the closing lines are in the log only after the frame is
// destroyed and the message queue drained.
class CityPlugins : public CityWorld {
protected:
    void SetUp() override {
        CityWorld::SetUp();
        // Set after the base SetUp, since both paths hang on dir_, and before any start-up, so
        // that the modules write to this test's own log.
        setenv("NORV_TEST_PLUGIN_LOG", (dir_ / "plugin.log").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    // The tag names all three files and is also the name the module logs. xml_more goes into the
    // requirements that the module itself gives, while descriptor_more goes into the .vlxpi beside
    // it. With tag "first" the folder gets first.so, first.so.behaviour and first.vlxpi.
    void plugin(const std::string& folder, const std::string& tag, const std::string& xml_more,
                const std::string& descriptor_more = "") {
        std::string f = dir_ / folder;
        std::filesystem::create_directories(f);
        std::filesystem::copy_file(NORV_TEST_PLUGIN_MODULE, f + "/" + tag + ".so",
                                   std::filesystem::copy_options::overwrite_existing);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a start-up can read it.
        std::ofstream(f + "/" + tag + ".so.behaviour")
            << "name=" << tag << "\nxml=<norv_plugin_info><requirements><requirement_api>API-1.0"
            << "</requirement_api>" << xml_more << "</requirements></norv_plugin_info>\n";
        std::ofstream(f + "/" + tag + ".vlxpi")
            << "<norv_plugin_info><module_dll path=\"" << tag << ".so\"/><tag>" << tag
            << "</tag><name>Модуль " << tag << "</name>" << descriptor_more
            << "</norv_plugin_info>";
    }
    // Lines starting with "create " are dropped, leaving the tests to compare only the rest, in
    // the order written. A log that does not exist yet gives an empty list.
    std::vector<std::string> log() {
        std::ifstream in(dir_ / "plugin.log");
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("create ", 0) != 0) lines.push_back(line);
        return lines;
    }
    // Built with the fixture, thus before SetUp changes the variable.
    norv_test::saved_environment more_env_{{"NORV_TEST_PLUGIN_LOG"}};
};

TEST_F(CityPlugins, LoadedByTheStartUpAndTerminatedAtTheClose) {
    plugin("prog/Plugins", "first", "", "<helpfile>first.chm</helpfile>");
    // This one lies under the XDG_DATA_HOME set in SetUp, not beside the program, and requires
    // "first", so both folders and the order of loading are covered.
    plugin("data/norv/Plugins", "user", "<requirement_plugin>first</requirement_plugin>");
    std::string path = city("prog/Тверь.vldat", u"Тверь");
    auto c = std::make_shared<BaseViewThreadContext>(reference(path));
    scripted_splash splash;
    // A non-zero answer lets the start-up go on; the real splash answers 0 to stop it once another
    // city is chosen.
    splash.answer = [](const NorvShell::StartUpProgressRecord&) -> LRESULT { return 1; };
    ASSERT_TRUE(c->RunStartUp(splash.window()));

    // The search, then each plug-in at the share of the step done before
    // its pass: both are pending at the start of the only pass.
    std::vector<std::pair<int, std::u16string>> plugin_reports;
    for (const auto& r : splash.reports)
        if (r.text.rfind(u"Загрузка доп. модулей", 0) == 0)
            plugin_reports.emplace_back(r.percent, r.text);
    // Comparing whole vectors also checks the order and that no further report of this step was
    // made.
    EXPECT_EQ(plugin_reports, (std::vector<std::pair<int, std::u16string>>{
                                  {75, u"Загрузка доп. модулей"},
                                  {75, u"Загрузка доп. модулей: Поиск модулей в каталоге"},
                                  {75, u"Загрузка доп. модулей: Модуль first"},
                                  {75, u"Загрузка доп. модулей: Модуль user"}}));

    NorvCore::IPluginManagerPtr manager(c->GetPluginManager());
    ASSERT_TRUE(manager);
    NorvCore::IPluginManager* from_view = nullptr;
    ASSERT_EQ(c->GetBaseViewThread()->get_PluginManager(&from_view), S_OK);
    EXPECT_EQ(from_view, manager.GetInterfacePtr());
    // The getter handed out a reference of its own, which has to be given back; the comparison
    // above needs only the address.
    if (from_view) from_view->Release();
    BSTR tag = SysAllocString(u"user");
    NorvCore::INorvPlugin* p = nullptr;
    EXPECT_EQ(manager->get_Plugin(tag, &p), S_OK);
    if (p) p->Release();
    SysFreeString(tag);
    EXPECT_EQ(log(), (std::vector<std::string>{"init first view", "init user view"}));

    // The plug-in with a help file has its entry in the help menu's
    // sub-menu of plug-ins; the other has none.
    NorvMainRibbonBar* ribbon = c->GetFrame()->GetMainRibbonBar();
    ASSERT_TRUE(ribbon && ribbon->GetHelpPopup());
    CXTPControls* help = ribbon->GetHelpPopup()->GetPopupBar()->GetControls();
    // The sub-menu is taken from index 1, so fewer than two entries must stop the test here.
    ASSERT_GE(help->GetCount(), 2);
    auto* sub = dynamic_cast<CXTPControlPopup*>(help->GetAt(1));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetCaption(), u"Справка к дополнительным модулям");
    CXTPControls* entries = sub->GetPopupBar()->GetControls();
    ASSERT_EQ(entries->GetCount(), 1);
    EXPECT_EQ(entries->GetAt(0)->GetCaption(), u"Модуль first");
    auto* button = dynamic_cast<PluginHelpButton*>(entries->GetAt(0));
    ASSERT_NE(button, nullptr);
    // first.chm is not on disk yet: plugin() only named it in the descriptor. The entry and its
    // full path therefore come from the descriptor alone.
    EXPECT_EQ(button->GetTopic(), unicore::wide_to_ansi(wide(dir_ / "prog/Plugins/first.chm")));
    // Choosing the entry shows the plug-in's own help file in the help viewer.
    {
        std::string page = "<html><body>first</body></html>";
        citywriter::bytes chm =
            citywriter::chm_file({{"/first.htm", citywriter::bytes(page.begin(), page.end())}},
                                 {"First help", "first.htm"});
        // Closed at the end of the statement, so the whole help file is on disk before the button
        // opens it.
        std::ofstream(dir_ / "prog/Plugins/first.chm", std::ios::binary)
            .write(reinterpret_cast<const char*>(chm.data()),
                   static_cast<std::streamsize>(chm.size()));
    }
    button->OnExecute();
    // The viewer is found by the title given to chm_file above, which shows that this very file
    // was opened.
    EXPECT_NE(FindWindowW(nullptr, u"First help"), nullptr);
    NorvShell::CHelpSvc::Instance()->CloseAll();

    // Drops the test's own reference first, so the close is not checked with an outside holder of
    // the manager.
    manager = nullptr;
    DestroyWindow(c->GetFrame()->GetSafeHwnd());
    drain();
    // The context c is still alive here, so the "term" lines come from closing the window and not
    // from its destructor.
    EXPECT_EQ(log(), (std::vector<std::string>{"init first view", "init user view", "term first",
                                               "term user"}));
}

// What the user does in the plug-ins dialog, from a window that the
// dialog's own message loop serves: looks at the list, then closes it.
struct plugins_user {
    // Static because a window procedure is a plain function without an object; the test reads the
    // results here after the dialog has gone.
    static inline bool saw_dialog = false, list_enabled = false, frame_disabled = false;
    static inline HWND frame = nullptr;
    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_USER + 7) {
            HWND dialog = FindWindowW(nullptr, u"Дополнительные модули");
            saw_dialog = dialog != nullptr;
            if (dialog) {
                HWND list = GetDlgItem(dialog, NorvShell::CPluginsDialog::kList);
                list_enabled = list && IsWindowEnabled(list);
                // Has to be read before the close command below, because the frame is enabled
                // again once the dialog ends.
                frame_disabled = !IsWindowEnabled(frame);
                // Sent, not posted, so the dialog has handled the command before this procedure
                // returns.
                SendMessageW(dialog, WM_COMMAND, NorvShell::CPluginsDialog::kClose, 0);
            }
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
};

TEST_F(CityPlugins, ThePluginsCommandOpensTheDialogOverTheWindow) {
    plugin("prog/Plugins", "first", "");
    std::string path = city("prog/Тверь.vldat", u"Тверь");
    auto c = std::make_shared<BaseViewThreadContext>(reference(path));
    scripted_splash splash;
    splash.answer = [](const NorvShell::StartUpProgressRecord&) -> LRESULT { return 1; };
    ASSERT_TRUE(c->RunStartUp(splash.window()));
    HWND user = norv_test::make_site_window(u"PluginsUser", plugins_user::proc, 10, 10);
    HWND frame = c->GetFrame()->GetSafeHwnd();
    // Must be set before the messages run, as the procedure checks this window while the dialog is
    // up.
    plugins_user::frame = frame;
    // The command runs the dialog modally; the user's message waits behind it.
    PostMessageW(frame, WM_COMMAND, 32807, 0);
    // Both messages are posted: sending the command would block inside the dialog's loop, and this
    // line, which leads to its closing, would never be reached.
    PostMessageW(user, WM_USER + 7, 0, 0);
    drain();
    EXPECT_TRUE(plugins_user::saw_dialog);
    EXPECT_TRUE(plugins_user::list_enabled);
    EXPECT_TRUE(plugins_user::frame_disabled);
    EXPECT_EQ(FindWindowW(nullptr, u"Дополнительные модули"), nullptr);
    // A modal dialog disables its owner, so this checks that the city window is usable again
    // afterwards.
    EXPECT_TRUE(IsWindowEnabled(frame));
    DestroyWindow(user);
    DestroyWindow(frame);
    drain();
    // One "init" and one "term" in all: opening and closing the dialog neither reloads nor ends
    // the plug-in.
    EXPECT_EQ(log(), (std::vector<std::string>{"init first view", "term first"}));
}

}  // namespace
