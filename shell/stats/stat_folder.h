// The statistics folder shared by every instance of the program on the
// machine, and the exclusive opening of its files.
//
// Every instance (and every user) writes into the same folder; a file is
// written only by the instance that holds it open exclusively, so two
// instances never write one file: the one that cannot have a file takes
// another or creates a new one.  Exclusive here is an flock(LOCK_EX) held for
// as long as the file is open; every instance takes it before reading, and
// holds it across the whole read, change and rewrite.  A rewrite renames a new
// file over the old one: a lock taken on a file that is no longer the one of
// its name (replaced while the lock was waited for) is let go and the name
// opened again.
//
// The folder is reached without following links in its own two names
// ("Velmap" and "Stat"), and its files are opened with O_NOFOLLOW and must be
// regular files, so nobody else's link can redirect the writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace NorvShell {

// The statistics folder of the machine: the common application-data folder
// + "/Velmap/Stat" (as the environment names it now); empty when the common
// folder is unknown.
std::string StatisticsFolderPath();

// An open statistics folder; its files are listed, opened and created
// through it.
class StatFolder {
public:
    // Creates what is missing of `path` and opens it.  The last two names
    // are made with safe permissions: 0700 when the folder above them is the
    // user's own, else 01777 (every user may add files, nobody may remove or
    // rename another's, as in /tmp).  An existing one must be a real folder
    // (not a link) owned by the user or by root, and sticky when others may
    // write into it.  Throws std::runtime_error otherwise.
    explicit StatFolder(const std::string& path);
    ~StatFolder();
    StatFolder(const StatFolder&) = delete;
    StatFolder& operator=(const StatFolder&) = delete;

    // The names that begin with prefix and end with suffix (ASCII letters
    // compared without regard to case), in name order.
    std::vector<std::string> List(std::string_view prefix, std::string_view suffix) const;

    int descriptor() const { return fd_; }
    // Whether the folder is shared with other users (its files are then
    // readable by them).
    bool shared() const { return shared_; }

private:
    int fd_ = -1;
    bool shared_ = false;
};

// A statistics file held open by this instance alone.
class StatFile {
public:
    enum class Disposition { OpenAlways, CreateNew };

    // Opens (OpenAlways: creating when missing) or creates (CreateNew:
    // failing when anything of the name exists) the file `name` of the
    // folder.  Null when the file cannot be had: another instance holds it,
    // it is a link or not a regular file, or the system refuses it.
    static std::unique_ptr<StatFile> Open(const StatFolder& folder, const std::string& name,
                                          Disposition disposition);
    // The file of `name` opened as fd (taken over): locked, and only while
    // the name still leads to it; when a rewrite has renamed another file
    // over the name meanwhile, the name is opened again.  Null as for Open.
    // (Open is this after its own open; the split lets the moment between
    // the open and the lock be seen.)
    static std::unique_ptr<StatFile> Take(const StatFolder& folder, const std::string& name,
                                          int fd, bool created = false);
    ~StatFile();
    StatFile(const StatFile&) = delete;
    StatFile& operator=(const StatFile&) = delete;

    const std::string& name() const { return name_; }
    // The file's size now (fstat).
    uint64_t Size() const;
    // Reads count bytes at offset; throws std::runtime_error "read beyond
    // EOF" when the file ends before.
    std::vector<uint8_t> Read(uint64_t offset, std::size_t count) const;
    // Makes the bytes the whole file: they are written to a new file in the
    // folder (held as this one is), which is renamed over the file, so that
    // the file is always either the old content or the new.  This object
    // goes on with the new file.  Throws std::runtime_error "can't write
    // data" (nothing is then changed).
    void Replace(const void* data, std::size_t size);

private:
    StatFile(int fd, int folder_fd, std::string name)
        : fd_(fd), folder_fd_(folder_fd), name_(std::move(name)) {}
    int fd_;
    int folder_fd_;  // the folder's own descriptor, for the renames
    std::string name_;
};

// The name prefix + N + suffix of a new file, N uniform in 0..999999 from the
// program's own generator.
std::string RandomStatFileName(std::string_view prefix, std::string_view suffix);

// How many new names are tried before a write gives up.
constexpr int kStatCreateAttempts = 64;

}  // namespace NorvShell
