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
#include "platform/win32/window_types.h"
#include "shell/collection/program_folder.h"
#include "tests/shell/collection/collection_fixture.h"
#include "tests/support/saved_environment.h"
#include "tests/support/small_city.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

namespace app_test {

using collection_test::wide;

// Registry values under HKEY_CURRENT_USER (kept apart from the window
// headers, whose error constants clash with the registry's).
void write_user_string(const std::u16string& key, const std::u16string& name,
                       const std::u16string& value);
void write_user_dword(const std::u16string& key, const std::u16string& name, uint32_t value);
bool read_user_dword(const std::u16string& key, const std::u16string& name, uint32_t* value);
void delete_user_value(const std::u16string& key, const std::u16string& name);

// Dispatches what waits in this thread's queue.
void drain();
// The text of a window.
std::u16string title_of(HWND h);

// The collection's world, with the XDG data and runtime folders besides.
class AppWorld : public collection_test::CollectionWorld {
protected:
    void SetUp() override {
        CollectionWorld::SetUp();
        for (const char* d : {"data", "run"}) std::filesystem::create_directories(dir_ / d);
        chmod((dir_ / "run").c_str(), 0700);
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        setenv(platform::kRuntimeFolderVariable, (dir_ / "run").c_str(), 1);
    }

    norv_test::saved_environment more_env_{platform::kRuntimeFolderVariable};
};

}  // namespace app_test
