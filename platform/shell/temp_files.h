// The user's private temporary folder and exclusive creation of new files.
#pragma once

#include <string>

namespace platform {

// The private temporary folder of the user, "<base>/norv-<uid>/" with the
// trailing separator, where base is $TMPDIR when absolute, else /tmp.  It is
// created with mode 0700 when missing; an existing one must be a real folder
// (not a symbolic link) owned by the user, and its mode is narrowed to 0700.
// Empty when that cannot be had; *error then holds the errno value.
std::string private_temp_folder(int* error = nullptr);
// The name of that folder without the trailing separator, not created.
std::string private_temp_folder_name();

// Makes `folder` (no trailing separator) a private folder of the user: created
// with mode 0700 when missing; an existing one must be a real folder (not a
// symbolic link) owned by the user, and its mode is narrowed to 0700.  False
// with *error set to the errno value (EPERM for a link or a foreign folder).
bool make_private_folder(const std::string& folder, int* error = nullptr);

// Creates the file, failing when anything of that name exists (a symbolic
// link included); mode 0600.  The file is closed again.  False with *error
// set to the errno value on failure.
bool create_new_file(const std::string& path, int* error = nullptr);

}  // namespace platform
