/*
 * Answers where the program's file and folder are, from a path set by set_program_file_path or,
 * while that is empty, from the running executable.
 */
#include "shell/collection/program_folder.h"

#include <mutex>

#include "platform/shell/process_spawn.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

std::mutex& path_mutex() {
    static std::mutex m;
    return m;
}

// Callers hold path_mutex for as long as they use the returned reference.
std::u16string& chosen_path() {
    static std::u16string path;
    return path;
}

}  // namespace

std::u16string program_file_path() {
    {
        std::lock_guard lock(path_mutex());
        if (!chosen_path().empty()) return chosen_path();
    }
    return unicore::from_utf8(platform::executable_path());
}

// "/opt/norv/app" gives "/opt/norv", "/app" gives "/", and "app" gives ".".
std::u16string program_folder() {
    std::u16string path = program_file_path();
    std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos) return u".";
    if (slash == 0) return u"/";
    return path.substr(0, slash);
}

void set_program_file_path(const std::u16string& path) {
    std::lock_guard lock(path_mutex());
    chosen_path() = path;
}

}  // namespace NorvShell
