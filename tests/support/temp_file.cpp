/*
 * Gives each file its own mkdtemp folder, so files with the same suffix can't collide, and removes
 * the whole folder on destruction.
 */
#include "tests/support/temp_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "tools/citywriter/city_file_writer.h"

namespace norv_test {

temp_file::temp_file(const std::string& suffix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norv-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    path_ = dir_ + "/file" + suffix;
    write({});
}

// The delegated constructor has finished by now, so if this write throws, the destructor still
// runs and removes the folder.
temp_file::temp_file(const citywriter::bytes& data, const std::string& suffix) : temp_file(suffix) {
    write(data);
}

temp_file::~temp_file() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::u16string temp_file::wpath() const { return citywriter::u16(path_); }

void temp_file::write(const citywriter::bytes& data) const { citywriter::write_file(path_, data); }

}  // namespace norv_test
