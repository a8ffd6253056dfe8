// Temporary files for tests, removed when the object goes away.
#pragma once

#include <string>

#include "tools/citywriter/packed_writer.h"

namespace norv_test {

class temp_file {
public:
    // A new empty file in a private temporary folder.
    explicit temp_file(const std::string& suffix = ".vldat");
    // A new file holding data.
    explicit temp_file(const citywriter::bytes& data, const std::string& suffix = ".vldat");
    ~temp_file();
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;

    const std::string& path() const { return path_; }
    std::u16string wpath() const;
    void write(const citywriter::bytes& data) const;

private:
    std::string dir_;
    std::string path_;
};

}  // namespace norv_test
