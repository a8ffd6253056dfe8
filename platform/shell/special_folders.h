// Special folders of the shell, by their CSIDL codes, mapped to the XDG
// folders of the user.  Paths are UTF-8 without a trailing separator.
#pragma once

#include <string>

namespace platform {

constexpr int CSIDL_PERSONAL = 0x0005;          // documents: the XDG documents folder
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;  // the XDG desktop folder
constexpr int CSIDL_APPDATA = 0x001A;           // $XDG_DATA_HOME
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;     // $XDG_DATA_HOME
constexpr int CSIDL_COMMON_APPDATA = 0x0023;    // $NORV_COMMON_APPDATA, else $XDG_DATA_HOME
constexpr int CSIDL_MYPICTURES = 0x0027;        // the XDG pictures folder
constexpr int CSIDL_PROFILE = 0x0028;           // the home folder
constexpr int CSIDL_FLAG_MASK = 0xFF00;         // flag bits, ignored

// The environment variable that moves the common application-data folder.
constexpr const char* kCommonAppDataVariable = "NORV_COMMON_APPDATA";

// The folder's path, or empty when the folder is unknown or no home folder
// can be found.  Folders are not created.
std::string special_folder(int csidl);

// The home folder: $HOME when absolute, else the password database's entry.
std::string home_folder();

}  // namespace platform
