/*
 * Reads and writes whole files, and makes and removes folders. Most failures come back as false,
 * with a text in why where the function takes one. Replacing a file goes through a temporary file
 * beside it that is renamed over the target, so other readers find the old content or the new.
 * PrivateTempFolder creates its folder on construction, hands out names in it, and removes it with
 * remove_tree at the end.
 */
#include "sketchlayer/file_safety.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace sketch {

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// One write may take only part of the data, so the loop goes on from where it stopped. On false,
// errno is still that of the failed write.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// An unset or empty TMPDIR gives "/tmp". Trailing slashes go ("/var/tmp//" becomes "/var/tmp"),
// but a lone "/" stays.
std::string temp_root() {
    const char* t = std::getenv("TMPDIR");
    std::string root = t && *t ? t : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// Creates a unique new file beside path; returns its descriptor and name.
int create_beside(const std::string& path, std::string& name) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name stays in the target's folder, so the later rename does not cross file systems:
        // "a.kml" may give "a.kml.tmp4711".
        name = path + ".tmp" + std::to_string(rng() % 1000000000ull);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name already taken is worth another draw; any other error would come again, so it
        // goes to the caller in errno.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& out, std::string& why) {
    out.clear();
    // O_NONBLOCK: a FIFO must not block the open; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = path + ": " + errno_text(errno);
        return false;
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so the file checked is the one read even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = path + ": not a regular file";
        return false;
    }
    if (std::size_t(st.st_size) > max_bytes) {
        ::close(fd);
        why = path + ": the file is too large";
        return false;
    }
    // Reading stops at the size seen by fstat, so a file that grows meanwhile cannot push out past
    // max_bytes.
    out.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    ::close(fd);
    out.resize(got);
    return true;
}

// The rename puts a new file in place: a link at path is itself replaced, not the file it leads
// to, and the old file's permissions are not carried over.
bool write_file_replacing(const std::string& path, const std::string& bytes, std::string& why) {
    std::string tmp;
    int fd = create_beside(path, tmp);
    if (fd < 0) {
        why = errno_text(errno);
        return false;
    }
    // The data is forced to disk before the rename, so that a crash does not leave the name
    // leading to a file without its content.
    bool ok = write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // Kept now, because the close and unlink below can change errno before why is made.
    int e = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        e = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        why = errno_text(e);
    }
    return ok;
}

// Fails when anything has the name already, and then leaves it alone; only a file made here is
// removed after a failed write.
bool write_new_file(const std::string& path, const std::string& bytes, std::string& why) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = path + ": " + errno_text(errno);
        return false;
    }
    bool ok = write_all(fd, bytes.data(), bytes.size());
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        why = path + ": " + errno_text(errno);
        ::unlink(path.c_str());
    }
    return ok;
}

bool copy_file_replacing(const std::string& source, const std::string& target, std::size_t max_bytes,
                         std::string& why) {
    std::string bytes;
    if (!read_regular_file(source, max_bytes, bytes, why)) return false;
    return write_file_replacing(target, bytes, why);
}

// A file that cannot be read or is larger than max_bytes counts as different, even when compared
// with itself.
bool same_file_content(const std::string& a, const std::string& b, std::size_t max_bytes) {
    std::string x, y, why;
    return read_regular_file(a, max_bytes, x, why) && read_regular_file(b, max_bytes, y, why) && x == y;
}

// lstat does not follow links, so a link leading nowhere still counts as an existing name.
bool file_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ensure_directory(const std::string& path) {
    if (is_directory(path)) return true;
    // The second check accepts a folder that another process made between the first check and
    // mkdir.
    return ::mkdir(path.c_str(), 0700) == 0 || is_directory(path);
}

bool ensure_directories(const std::string& path) {
    if (path.empty()) return false;
    // The search starts at 1 to skip a leading slash: "/a/b/c" makes "/a", then "/a/b", and the
    // last line makes the whole path.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (!ensure_directory(path.substr(0, slash))) return false;
    return ensure_directory(path);
}

PrivateTempFolder::PrivateTempFolder() {
    std::string pattern = temp_root() + "/norv-sketch-XXXXXX";
    std::string buf = pattern;
    // mkdtemp fills in the X's within buf and makes the folder for this user alone. On failure
    // path_ stays empty, and the destructor removes nothing.
    if (::mkdtemp(buf.data())) path_ = buf;
}

PrivateTempFolder::~PrivateTempFolder() {
    if (!path_.empty()) remove_tree(path_);
}

// The counter moves on with every try, so a name handed out is not given again even if its file
// was not made yet.
std::string PrivateTempFolder::unique_name(const std::string& prefix, const std::string& ext) {
    for (;;) {
        std::string p = path_ + "/" + prefix + std::to_string(counter_++) + ext;
        if (!file_exists(p)) return p;
    }
}

void remove_tree(const std::string& path) {
    struct stat st {};
    // Because lstat is used, a link to a folder is removed as a link and what it leads to is kept.
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = ::opendir(path.c_str())) {
            while (dirent* e = ::readdir(d)) {
                // Following these two entries would lead back into the same folder or up into its
                // parent.
                if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
                remove_tree(path + "/" + e->d_name);
            }
            ::closedir(d);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

std::string folder_of(const std::string& path) {
    std::size_t p = path.find_last_of('/');
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

// Backslashes separate too, so "icons\a.png" gives "a.png"; a path that ends in a separator gives
// an empty name.
std::string last_component(const std::string& path) {
    std::size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace sketch
