// The icon picker as a model: the 53 built-in icons (drawn by the program)
// with their hot spots, then the user's icons of the icon folder; adding an
// icon from a file (copied into the folder), deleting a user icon, taking
// the selection; and the geometry of the thumbnails (a picture fitted into
// its cell, the columns that fit a width).
#pragma once

#include <string>
#include <vector>

#include "platform/image/picture.h"
#include "platform/win32/window_types.h"

namespace sketch {

struct BuiltinIcon {
    std::string tag;  // the file name it is known by
    double hot_x = 0, hot_y = 0;
};

inline constexpr int kBuiltinIconCount = 53;
inline constexpr int kBuiltinIconSize = 32;
// User icon files larger than this are not read.
inline constexpr std::size_t kMaxIconFileBytes = 8u << 20;
// Nor pictures wider or higher than this (an icon is drawn at its own size);
// the size is read from the file's header before anything is decoded.
inline constexpr int kMaxIconSide = 1024;
// A folder lists at most this many user icons, of at most this many pixels
// in all (the pictures stay in memory while the picker lives).
inline constexpr std::size_t kMaxUserIcons = 2000;
inline constexpr std::size_t kUserIconPixelBudget = 16u << 20;
// The entries of the folder looked at.
inline constexpr std::size_t kMaxFolderEntries = 100000;

const std::vector<BuiltinIcon>& BuiltinIcons();
// The built-in icon's picture (32 x 32, with transparency).
const imaging::picture& BuiltinIconPicture(int index);

struct Thumbnail {
    imaging::picture picture;
    std::string filename;
};

class IconPicker {
public:
    // The built-in icons, then every plain file of the folder (in name
    // order) that reads as a picture; others are skipped without a word, as
    // are the icons past kMaxUserIcons or kUserIconPixelBudget.  The first
    // icon is selected.
    void LoadIcons(const std::string& folder);

    // Adds the picture of a file and copies the file into the icon folder
    // under its name.  A file that is not a picture adds nothing (false and
    // the reason).  A file already in the folder is not copied onto itself;
    // a user icon of the same name is replaced rather than listed twice.
    bool AddUserIcon(const std::string& path, std::string& error);

    // Deleting is for user icons only.
    bool CanDelete() const;
    // Deletes the selected user icon's file (a file already gone is passed
    // over) and its thumbnail.
    void DeleteSelected();

    // Takes the selection: false without one; else the chosen file name and
    // hot spot (the built-in icon's, (0.5, 0.5) for a user icon).
    bool TakeSelection();

    const std::vector<Thumbnail>& thumbnails() const { return thumbnails_; }
    int selected = -1;
    std::string chosen_filename;
    double chosen_hot_x = 0, chosen_hot_y = 0;
    const imaging::picture* chosen_picture = nullptr;

private:
    std::string folder_;
    std::vector<Thumbnail> thumbnails_;
};

// Puts a chosen icon into the resource folder of the layers its object
// belongs to, under its file name, so that the layers name it there: a
// built-in icon's picture as a PNG file, a user icon's file copied byte for
// byte from the icon folder.  A file there with the same bytes is left as it
// is, so an icon never is copied onto itself (when the icon folder is the
// resource folder, or the icon came from the resource folder).  Names with a
// folder in them and web addresses are not stored (true: nothing to do).
// False with the reason when it cannot be written; the folder then keeps
// what it had.
bool StoreIconInResources(const std::string& file, const std::string& icon_folder,
                          const std::string& resource_folder, std::string& why);

// Reads a picture file of at most kMaxIconFileBytes whose picture is at most
// kMaxIconSide on each side.
bool LoadIconFile(const std::string& path, imaging::picture& out, std::string& error);

// Where a picture of the size goes in a cell's working area: at its own
// size, centred, when it fits; else shrunk to fit keeping its proportions,
// centred.  Empty (all zero) when nothing is drawn.
RECT FitPicture(int width, int height, const RECT& area);
// The columns of a list of the width: width / size when that is at least
// one, else the columns it has.
int ColumnsForWidth(int width, int thumbnail_size, int columns);

}  // namespace sketch
