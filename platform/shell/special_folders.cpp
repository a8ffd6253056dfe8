/*
 * Maps CSIDL codes to the user's folders through environment variables, the user-dirs.dirs file
 * and the password database. special_folder picks the source; most roads lead back to home_folder,
 * whose empty result passes up as an empty path. Nothing is cached, so each call sees the current
 * environment and file.
 */
#include "platform/shell/special_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace platform {
namespace {

// An environment variable's value when it is an absolute path, else empty
// (the XDG rules ignore relative values).
std::string absolute_variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '/') return {};
    return v;
}

std::string data_home() {
    std::string v = absolute_variable("XDG_DATA_HOME");
    if (!v.empty()) return v;
    std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string config_home() {
    std::string v = absolute_variable("XDG_CONFIG_HOME");
    if (!v.empty()) return v;
    std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.config";
}

// A folder of user-dirs.dirs (lines such as XDG_DOCUMENTS_DIR="$HOME/Documents"),
// else $HOME/fallback.
std::string user_dir(const char* key, const char* fallback) {
    std::string home = home_folder();
    if (home.empty()) return {};
    std::string config = config_home();
    // home is known here, so config_home has a folder to give. If the file cannot be opened, the
    // loop does not run and the fallback is used.
    std::ifstream in(config + "/user-dirs.dirs");
    // The prefix includes the opening quote and must start the line, so commented or indented
    // lines do not match.
    std::string line, prefix = std::string(key) + "=\"";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::size_t end = line.find('"', prefix.size());
        if (end == std::string::npos) break;
        std::string value = line.substr(prefix.size(), end - prefix.size());
        // With home /home/u, the value "$HOME/Docs/" becomes "/home/u/Docs/" and, once trimmed,
        // "/home/u/Docs".
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') {
            while (value.size() > 1 && value.back() == '/') value.pop_back();
            return value;
        }
        // The first matching line decides: if its value is not absolute, later lines are not
        // tried.
        break;
    }
    return home + "/" + fallback;
}

}  // namespace

std::string home_folder() {
    std::string v = absolute_variable("HOME");
    if (!v.empty()) return v;
    // Looks up the real user id, and copies the folder out of getpwuid's shared storage on return.
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return {};
}

std::string special_folder(int csidl) {
    // Flag bits are dropped first: 0x8005 becomes 0x0005, the documents folder.
    switch (csidl & ~CSIDL_FLAG_MASK) {
        case CSIDL_PERSONAL:
            return user_dir("XDG_DOCUMENTS_DIR", "Documents");
        case CSIDL_DESKTOPDIRECTORY:
            return user_dir("XDG_DESKTOP_DIR", "Desktop");
        case CSIDL_MYPICTURES:
            return user_dir("XDG_PICTURES_DIR", "Pictures");
        case CSIDL_APPDATA:
        case CSIDL_LOCAL_APPDATA:
            return data_home();
        case CSIDL_COMMON_APPDATA: {
            std::string v = absolute_variable(kCommonAppDataVariable);
            return v.empty() ? data_home() : v;
        }
        case CSIDL_PROFILE:
            return home_folder();
        default:
            return {};
    }
}

}  // namespace platform
