// File helpers of the plug-in's layer files and temporary files: reads capped
// in size that take regular files only, writes that go to a unique file beside
// the target and are renamed over it, a private temporary folder per owner,
// and files created only where nothing stood (never through a symbolic link).
#pragma once

#include <cstddef>
#include <string>

namespace sketch {

// Reads a regular file of at most max_bytes (FIFOs, devices and larger files
// are refused with a reason).
bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& out, std::string& why);
// Writes bytes to a new file beside path and renames it over path.
bool write_file_replacing(const std::string& path, const std::string& bytes, std::string& why);
// Creates path, which must not exist yet (O_EXCL | O_NOFOLLOW, mode 0600),
// and writes bytes into it.
bool write_new_file(const std::string& path, const std::string& bytes, std::string& why);
// Copies a regular file to a new file beside target, then renames it over target.
bool copy_file_replacing(const std::string& source, const std::string& target, std::size_t max_bytes,
                         std::string& why);
bool same_file_content(const std::string& a, const std::string& b, std::size_t max_bytes);
bool file_exists(const std::string& path);
bool is_directory(const std::string& path);
bool ensure_directory(const std::string& path);
// The folder with every missing folder above it (each made 0700).
bool ensure_directories(const std::string& path);

// A folder of its own (mkdtemp, mode 0700) under the user's temporary folder,
// removed with everything in it when the object goes.
class PrivateTempFolder {
public:
    PrivateTempFolder();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    // Empty when no folder could be made.
    const std::string& path() const { return path_; }
    // A new name in the folder that no file holds yet: prefix + counter + ext.
    std::string unique_name(const std::string& prefix, const std::string& ext);

private:
    std::string path_;
    unsigned counter_ = 0;
};

// Removes a folder tree without following symbolic links.
void remove_tree(const std::string& path);

// The folder part of a path ("" for a bare name) and the last component.
std::string folder_of(const std::string& path);
std::string last_component(const std::string& path);

}  // namespace sketch
