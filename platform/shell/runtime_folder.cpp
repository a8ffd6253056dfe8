#include "platform/shell/runtime_folder.h"

#include <cstdlib>

#include "platform/shell/temp_files.h"

namespace platform {

std::string runtime_folder(int* error) {
    std::string folder;
    const char* base = std::getenv(kRuntimeFolderVariable);
    if (base && base[0] == '/') {
        folder = base;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (folder != "/") folder += '/';
        folder += "norv";
    } else {
        // The fallback sits inside the private temporary folder, which is
        // checked the same way first.
        std::string temp = private_temp_folder(error);
        if (temp.empty()) return {};
        folder = temp + "runtime";
    }
    if (!make_private_folder(folder, error)) return {};
    return folder + '/';
}

}  // namespace platform
