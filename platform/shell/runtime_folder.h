// The program's private runtime folder, where the running instance keeps its
// socket and lock file: "$XDG_RUNTIME_DIR/norv/" when the variable holds an
// absolute path, else "runtime/" in the user's private temporary folder
// (temp_files.h).  Either way the folder is the user's alone: created with
// mode 0700, checked for its owner and for links, its mode narrowed.
#pragma once

#include <string>

namespace platform {

constexpr const char* kRuntimeFolderVariable = "XDG_RUNTIME_DIR";

// The folder with a trailing separator; empty with *error set to the errno
// value when it cannot be had.
std::string runtime_folder(int* error = nullptr);

}  // namespace platform
