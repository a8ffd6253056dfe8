// A private world for the tests of opening and closing a city: registry
// hives and a program folder in a temporary folder, a stand-in root whose
// collection is the real one, and the recording application host (the
// scripted splash window beside it answers the progress reports).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/base_collection.h"
#include "api/norv.h"
#include "tests/shell/city/city_stand_ins.h"
#include "tests/support/saved_environment.h"
#include "tests/support/splash_city.h"
#include "tests/support/temp_dir.h"

namespace city_test {

std::u16string wide(const std::string& s);

class CityWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A city file below the test folder, with its splash pictures (and
    // streets when asked); returns its path.
    std::string city(const std::string& relative, const std::u16string& name, int front = 4,
                     int back = 3, bool streets = false);
    // The collection's reference of a city file (by path or name).
    NorvCore::IBaseReferencePtr reference(const std::string& key);
    NorvCore::IBaseReferencePtr reference(const std::u16string& key);

    // Registry values under HKEY_CURRENT_USER (in city_fixture.cpp, apart
    // from the window headers).
    static void put_dword(const std::u16string& key, const std::u16string& name, uint32_t value);
    static void put_string(const std::u16string& key, const std::u16string& name,
                           const std::u16string& value);
    static void delete_value(const std::u16string& key, const std::u16string& name);
    static bool stored_dword(const std::u16string& key, const std::u16string& name,
                             uint32_t* value);

    static void drain();

    norv_test::saved_environment env_{"NORV_REGISTRY_DIR", "NORV_COMMON_APPDATA"};
    norv_test::temp_dir dir_;
    recording_host host_;
    NorvCore::INorvPtr root_;
};

}  // namespace city_test
