// Environment variables a test changes, put back as they were when the
// object goes away, so that tests run in one process do not see each
// other's folders (a TMPDIR left pointing at a removed folder breaks every
// later temporary file).
#pragma once

#include <stdlib.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norv_test {

class saved_environment {
public:
    // The variables of the user's folders; more may be named.
    saved_environment(std::initializer_list<const char*> more = {}) {
        for (const char* name : {"TMPDIR", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                 "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
            save(name);
        for (const char* name : more) save(name);
    }
    ~saved_environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    saved_environment(const saved_environment&) = delete;
    saved_environment& operator=(const saved_environment&) = delete;

private:
    void save(const char* name) {
        const char* v = getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace norv_test
