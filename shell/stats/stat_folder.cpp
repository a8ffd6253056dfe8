#include "shell/stats/stat_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/shell/private_random.h"
#include "platform/shell/special_folders.h"

namespace NorvShell {
namespace {

// The two folders below the common application-data folder.
constexpr const char* kStatNames[] = {"Velmap", "Stat"};

[[noreturn]] void folder_error(const std::string& what) {
    throw std::runtime_error("statistics folder: " + what);
}

// Creates every missing folder of an absolute path (as mkdir -p, links
// followed: this part of the path is the user's own setting).
void create_parents(const std::string& path) {
    if (path.empty() || path[0] != '/') folder_error("not an absolute path");
    std::size_t pos = 1;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(0, next);
        if (next > pos && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            folder_error("can't create " + part);
        pos = next + 1;
    }
}

// Opens (making it when missing) the folder `name` inside the folder `parent`
// without following a link; checks its owner and mode.  *shared tells
// whether other users may write into it.
int open_safe_child(int parent, const char* name, bool parent_private, bool* shared) {
    const mode_t mode = parent_private ? 0700 : 01777;
    bool made = false;
    if (mkdirat(parent, name, mode) == 0)
        made = true;
    else if (errno != EEXIST)
        folder_error(std::string("can't create ") + name);
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) folder_error(std::string(name) + " is a link or not a folder");
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        folder_error(std::string("can't examine ") + name);
    }
    // The umask may have narrowed what mkdir made: give it its mode.
    if (made && st.st_uid == geteuid() && (st.st_mode & 07777) != mode) {
        if (fchmod(fd, mode) == 0) st.st_mode = (st.st_mode & ~07777) | mode;
    }
    bool others_write = (st.st_mode & 022) != 0;
    if (!S_ISDIR(st.st_mode) || (st.st_uid != geteuid() && st.st_uid != 0) ||
        (others_write && !(st.st_mode & S_ISVTX))) {
        close(fd);
        folder_error(std::string(name) + " has an unsafe owner or mode");
    }
    *shared = others_write;
    return fd;
}

bool ends_with_nocase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    auto a = text.substr(text.size() - end.size());
    return std::equal(a.begin(), a.end(), end.begin(), end.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool begins_with_nocase(std::string_view text, std::string_view begin) {
    return text.size() >= begin.size() && ends_with_nocase(text.substr(0, begin.size()), begin);
}

}  // namespace

std::string StatisticsFolderPath() {
    std::string base = platform::special_folder(platform::CSIDL_COMMON_APPDATA);
    if (base.empty()) return std::string();
    return base + "/" + kStatNames[0] + "/" + kStatNames[1];
}

StatFolder::StatFolder(const std::string& path) {
    // path = <base>/Velmap/Stat: the base is made as any folder, the last two
    // names safely.
    std::size_t stat_slash = path.rfind('/');
    std::size_t velmap_slash = stat_slash == std::string::npos || stat_slash == 0
                                   ? std::string::npos
                                   : path.rfind('/', stat_slash - 1);
    if (velmap_slash == std::string::npos || velmap_slash == 0) folder_error("bad path " + path);
    std::string base = path.substr(0, velmap_slash);
    std::string velmap = path.substr(velmap_slash + 1, stat_slash - velmap_slash - 1);
    std::string stat = path.substr(stat_slash + 1);
    if (velmap.empty() || stat.empty()) folder_error("bad path " + path);
    create_parents(base);
    int base_fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) folder_error("can't open " + base);
    struct stat st {};
    bool base_private = fstat(base_fd, &st) == 0 && st.st_uid == geteuid() && !(st.st_mode & 022);
    bool shared = false;
    int mid = -1;
    try {
        mid = open_safe_child(base_fd, velmap.c_str(), base_private, &shared);
    } catch (...) {
        close(base_fd);
        throw;
    }
    close(base_fd);
    try {
        fd_ = open_safe_child(mid, stat.c_str(), !shared && base_private, &shared_);
    } catch (...) {
        close(mid);
        throw;
    }
    close(mid);
}

StatFolder::~StatFolder() {
    if (fd_ >= 0) close(fd_);
}

std::vector<std::string> StatFolder::List(std::string_view prefix, std::string_view suffix) const {
    std::vector<std::string> names;
    int fd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return names;
    }
    while (dirent* e = readdir(dir)) {
        std::string_view n = e->d_name;
        if (n.size() >= prefix.size() + suffix.size() && begins_with_nocase(n, prefix) &&
            ends_with_nocase(n, suffix))
            names.emplace_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<StatFile> StatFile::Open(const StatFolder& folder, const std::string& name,
                                         Disposition disposition) {
    if (name.empty() || name.find('/') != std::string::npos) return nullptr;
    int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (disposition == Disposition::CreateNew) flags |= O_EXCL;
    // Readable by the other users of a shared folder, as the statistics are
    // gathered for all of them; private otherwise.
    int fd = openat(folder.descriptor(), name.c_str(), flags, folder.shared() ? 0644 : 0600);
    if (fd < 0) return nullptr;
    return Take(folder, name, fd, disposition == Disposition::CreateNew);
}

std::unique_ptr<StatFile> StatFile::Take(const StatFolder& folder, const std::string& name, int fd,
                                         bool created) {
    // A few rounds: each one that finds the name replaced meanwhile (by a
    // holder's rewrite) opens the name again.
    for (int round = 0;; ++round) {
        struct stat st {}, now {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return nullptr;
        }
        // The lock holds only while the name still leads to this file.
        if (fstatat(folder.descriptor(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            break;
        close(fd);
        if (created || round == 7) return nullptr;
        fd = openat(folder.descriptor(), name.c_str(),
                    O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return nullptr;
    }
    int folder_fd = fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (folder_fd < 0) {
        close(fd);
        return nullptr;
    }
    // O_NONBLOCK only kept a FIFO from stopping the open; plain files now.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<StatFile>(new StatFile(fd, folder_fd, name));
}

StatFile::~StatFile() {
    close(fd_);  // also ends the lock
    close(folder_fd_);
}

uint64_t StatFile::Size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) throw std::runtime_error("invalid handle");
    return static_cast<uint64_t>(st.st_size);
}

std::vector<uint8_t> StatFile::Read(uint64_t offset, std::size_t count) const {
    // Bounded by what the file holds, so a damaged size cannot make it
    // allocate more than the file.
    if (offset > Size() || count > Size() - offset) throw std::runtime_error("read beyond EOF");
    std::vector<uint8_t> out(count);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("read beyond EOF");
        done += static_cast<std::size_t>(n);
    }
    return out;
}

void StatFile::Replace(const void* data, std::size_t size) {
    struct stat st {};
    if (fstat(fd_, &st) != 0) throw std::runtime_error("can't write data");
    // The new file: a name no listing takes (it begins with a dot), locked
    // before it gets the file's name, so that the lock never lapses.
    std::string temp;
    int fd = -1;
    for (int i = 0; i < kStatCreateAttempts && fd < 0; ++i) {
        temp = ".new-" + std::to_string(platform::random_uniform(0, 999999)) + "-" + name_;
        fd = openat(folder_fd_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    st.st_mode & 0777);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw std::runtime_error("can't write data");
    bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && fchmod(fd, st.st_mode & 0777) == 0;
    const auto* p = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (ok && done < size) {
        ssize_t n = write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0 && renameat(folder_fd_, temp.c_str(), folder_fd_, name_.c_str()) == 0;
    if (!ok) {
        unlinkat(folder_fd_, temp.c_str(), 0);
        close(fd);
        throw std::runtime_error("can't write data");
    }
    fsync(folder_fd_);  // the rename itself lasts
    close(fd_);         // the old file, no longer named
    fd_ = fd;
}

std::string RandomStatFileName(std::string_view prefix, std::string_view suffix) {
    return std::string(prefix) + std::to_string(platform::random_uniform(0, 999999)) +
           std::string(suffix);
}

}  // namespace NorvShell
