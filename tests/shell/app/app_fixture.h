// A private world for the program's tests: registry hives, the XDG data and
// runtime folders and a program folder in a temporary folder, all gone
// after the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/hive_store.h"
#include "platform/shell/runtime_folder.h"
#include "shell/collection/program_folder.h"
#include "tests/support/saved_environment.h"
#include "tests/support/small_city.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

namespace app_test {

inline std::u16string wide(const std::string& s) {
    return unicore::from_utf8(s);
}

// Registry values under HKEY_CURRENT_USER (kept apart from the window
// headers, whose error constants clash with the registry's).
void write_user_string(const std::u16string& key, const std::u16string& name,
                       const std::u16string& value);
void delete_user_value(const std::u16string& key, const std::u16string& name);

class AppWorld : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"reg", "data", "run", "prog"})
            std::filesystem::create_directories(dir_ / d);
        chmod((dir_ / "run").c_str(), 0700);
        setenv(platform::registry::kRegistryFolderVariable, (dir_ / "reg").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        setenv(platform::kRuntimeFolderVariable, (dir_ / "run").c_str(), 1);
        NorvShell::set_program_file_path(wide(program_ + "/norv"));
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer)) cwd_ = buffer;
    }
    void TearDown() override {
        NorvShell::set_program_file_path(u"");
        if (!cwd_.empty()) chdir(cwd_.c_str());
    }

    std::string city(const std::string& relative, const std::u16string& name,
                     std::uint32_t bd = 39400) {
        std::string path = dir_ / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        norv_test::small_city c;
        c.name = name;
        c.bd = bd;
        norv_test::write_small_city(path, c);
        return path;
    }

    norv_test::saved_environment env_{platform::registry::kRegistryFolderVariable,
                                      platform::kRuntimeFolderVariable};
    norv_test::temp_dir dir_;
    std::string program_ = dir_ / "prog";
    std::string cwd_;
};

}  // namespace app_test
