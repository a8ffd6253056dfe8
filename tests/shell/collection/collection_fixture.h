// A private world for the collection: registry hives in a temporary folder
// and a program folder of its own, both gone after the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/bstr_t.h"
#include "platform/registry/hive_store.h"
#include "shell/collection/base_collection.h"
#include "shell/collection/known_bases.h"
#include "shell/collection/program_folder.h"
#include "tests/support/saved_environment.h"
#include "tests/support/small_city.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

namespace collection_test {

// Gives each test a registry and a program folder of its own on disk, with helpers that write city
// files there and read back what the collection lists. SetUp must point the registry variable and
// the program path at the temporary folder before a test first asks for a collection. TearDown
// undoes the program path and the working directory while that folder still exists, since the
// fixture's members are destroyed after it.
inline std::u16string wide(const std::string& s) {
    return unicore::from_utf8(s);
}

class CollectionWorld : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "reg");
        std::filesystem::create_directories(program_);
        setenv(platform::registry::kRegistryFolderVariable, (dir_ / "reg").c_str(), 1);
        NorvShell::set_program_file_path(wide(program_ + "/norv"));
        // Tests change into folders below dir_, so the old working directory is kept. If getcwd
        // fails, cwd_ stays empty and TearDown does not change directory.
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer)) cwd_ = buffer;
    }
    void TearDown() override {
        NorvShell::set_program_file_path(u"");
        if (!cwd_.empty()) chdir(cwd_.c_str());
    }

    // A city file at `relative` below the test folder.
    std::string city(const std::string& relative, const norv_test::small_city& c = {}) {
        std::string path = dir_ / relative;
        // Missing parent folders are made first, so a test can name out/omsk.vldat without
        // preparing out.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        norv_test::write_small_city(path, c);
        return path;
    }
    std::string city(const std::string& relative, const std::u16string& name,
                     std::uint32_t bd = 39400) {
        return norv_test::write_named_city(dir_ / relative, name, bd);
    }
    static norv_test::small_city named(const std::u16string& name, std::uint32_t bd = 39400) {
        norv_test::small_city c;
        c.name = name;
        c.bd = bd;
        return c;
    }

    // The values of KnownBases: (name, path), and the paths sorted.
    static std::vector<std::pair<std::u16string, std::u16string>> known();
    static std::vector<std::u16string> known_paths();

    norv_test::saved_environment env_{platform::registry::kRegistryFolderVariable};
    norv_test::temp_dir dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in the order of
    // declaration.
    std::string program_ = dir_ / "prog";
    std::string cwd_;
};

// The full names of the collection's iteration, in order.
inline std::vector<std::u16string> full_names(NorvCore::IBaseCollection* c) {
    std::vector<std::u16string> names;
    NorvCore::IBaseIteratorPtr it;
    if (FAILED(c->GetBaseIterator(&it))) return names;
    for (;;) {
        NorvCore::IBaseReferencePtr ref;
        // S_FALSE at the end and a failure both stop the walk, so a failure shows as a list that
        // is too short.
        if (it->GetNext(&ref) != S_OK) break;
        _bstr_t name;
        ref->get_FullName(name.GetAddress());
        names.emplace_back(name.view());
    }
    return names;
}

inline std::u16string text_of(NorvCore::IBaseReference* ref,
                              HRESULT (NorvCore::IBaseReference::*get)(BSTR*)) {
    _bstr_t t;
    // The marker keeps a failing getter apart from one that gives an empty text.
    if (FAILED((ref->*get)(t.GetAddress()))) return u"<failed>";
    return std::u16string(t.view());
}

}  // namespace collection_test
