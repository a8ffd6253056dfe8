// What the program asks about its environment and how it prepares it: the
// system family and rights, special folders, the temporary folder and unique
// temporary files, and the start-up error box.
//
// Paths are UTF-16 texts with '/' separators; a separator the caller gives as
// '\' is accepted too.
#pragma once

#include <cstdint>
#include <string>

namespace unicore {

bool is_win9x();
bool is_winnt();
inline bool is_nt_platform() {
    return is_winnt();
}
// The NT family with a major version above 4.
bool is_win2000_or_later();
// Whether the user may act as an administrator (the superuser here).
bool is_user_admin();

// The special folder (a CSIDL code of platform/shell/special_folders.h), a
// separator when it does not end with one, and sub_path; empty when the
// folder is unknown.
std::u16string special_folder_path(int csidl, const std::u16string& sub_path);
// The common application-data folder + "Velmap/" + sub_path.
std::u16string common_app_data_path(const std::u16string& sub_path);

// The private temporary folder of the user followed by "NorvTemp", created
// when missing.  Throws unicore::fs::filesystem_error when it cannot be had.
std::u16string temp_folder();
// folder + "gt" + six digits + "." + extension: a new, empty file made
// exclusively (never an existing file or link); throws std::runtime_error
// "can't generete temporary file" after 64 names that were taken.
std::u16string temp_file_name(const std::u16string& folder, const std::u16string& extension);
std::u16string new_temp_file(const std::u16string& extension);

// Shows the string-table text of id, followed by two line feeds and the
// detail when detail is not null, in the task-modal warning box captioned
// "Веллоран".
void show_error_box(std::uint32_t string_id, const char16_t* detail);

}  // namespace unicore
