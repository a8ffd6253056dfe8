/*
 * Builds the surroundings a city test runs in and takes them down again. SetUp points the registry
 * and program paths below the test's folder and then installs the host and root object; TearDown
 * drains pending messages while those are still in place, then clears them. In between, a test
 * writes a city file with city() and passes its path or name to reference() to get the
 * collection's object for it.
 */
#include "tests/shell/city/city_fixture.h"

#include <fstream>

#include "platform/com/bstr_t.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "shell/help/help_service.h"
#include "shell/collection/base_collection.h"
#include "shell/collection/program_folder.h"
#include "shell/collection/root_object.h"
#include "shell/options/runtime_options.h"
#include "tests/shell/app/stand_in_root.h"
#include "tools/citywriter/chm_writer.h"
#include "util/utf8.h"

namespace city_test {

std::u16string wide(const std::string& s) {
    return unicore::from_utf8(s);
}

void CityWorld::SetUp() {
    std::filesystem::create_directories(dir_ / "reg");
    std::filesystem::create_directories(dir_ / "prog");
    setenv("NORV_REGISTRY_DIR", (dir_ / "reg").c_str(), 1);
    setenv("NORV_COMMON_APPDATA", (dir_ / "common").c_str(), 1);
    NorvShell::set_program_file_path(wide(dir_ / "prog/norv"));
    // The program's help file beside the program, as the build places it (a
    // start-up without one names its absence).
    {
        std::string page = "<html><body><h1>Help</h1></body></html>";
        citywriter::bytes chm = citywriter::chm_file(
            {{"/karto.htm", citywriter::bytes(page.begin(), page.end())}}, {"Norv", "karto.htm"});
        std::ofstream(dir_ / "prog/norv.chm", std::ios::binary)
            .write(reinterpret_cast<const char*>(chm.data()),
                   static_cast<std::streamsize>(chm.size()));
        NorvShell::CHelpSvc::SetProgramHelpFile(dir_ / "prog/norv.chm");
    }
    NorvShell::set_city_host(&host_);
    // Comes after the registry folder is switched, so options held from an earlier test are
    // dropped.
    NorvShell::CommonOptionsHolder::Release();
    root_ = NorvCore::INorvPtr(
        shell_test::stand_in_root::create([](NorvCore::ICommandLine*, VARIANT*) { return S_OK; }),
        false);
    NorvCore::INorvPtr root = root_;
    NorvShell::set_root_object_provider([root] { return root; });
}

void CityWorld::TearDown() {
    NorvShell::CHelpSvc::SetProgramHelpFile("");
    drain();
    NorvShell::set_root_object_provider(nullptr);
    root_ = nullptr;
    NorvShell::CommonOptionsHolder::Release();
    NorvShell::set_city_host(nullptr);
    NorvShell::set_program_file_path(u"");
}

std::string CityWorld::city(const std::string& relative, const std::u16string& name, int front,
                            int back, bool streets) {
    norv_test::splash_city c;
    c.base.name = name;
    c.base.cpt = u"© Веллоран, 2007";
    c.front = norv_test::sample_front_ads(front);
    c.back = norv_test::sample_back_ads(back);
    c.with_streets = streets;
    std::string path = dir_ / relative;
    // The relative path may name subfolders that do not exist yet.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    norv_test::write_splash_city(path, c);
    return path;
}

NorvCore::IBaseReferencePtr CityWorld::reference(const std::u16string& key) {
    NorvCore::IBaseCollectionPtr c;
    if (FAILED(NorvShell::GetBaseCollection(&c)) || !c) return nullptr;
    NorvCore::IBaseReferencePtr ref;
    _bstr_t k(std::u16string_view{key});
    // Compares with S_OK instead of using FAILED, so a success code such as S_FALSE also gives
    // null.
    if (c->FindBase(k.raw(), &ref) != S_OK) return nullptr;
    return ref;
}

NorvCore::IBaseReferencePtr CityWorld::reference(const std::string& key) {
    return reference(wide(key));
}

void CityWorld::drain() {
    MSG m;
    // The null window takes messages for every window of this thread, including ones posted by the
    // handlers as they run. WM_QUIT is removed like the others and does not end the loop.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

}  // namespace city_test
