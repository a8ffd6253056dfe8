#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/registry/hive_file.h"
#include "platform/registry/winreg.h"

namespace platform::registry {
namespace {

// A hive file larger than this is taken as damaged rather than read.
constexpr off_t kMaxHiveSize = off_t(256) << 20;

std::mutex& store_mutex() {
    static std::mutex m;
    return m;
}

std::string absolute_variable(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

bool read_all(int fd, off_t size, std::string& out) {
    out.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads and parses the hive file.  ok is false only when the file exists but
// cannot be read; a missing file gives an empty tree.  A damaged one gives
// what could be read of it (damaged set).
struct loaded {
    bool ok = true;
    bool damaged = false;
    std::unique_ptr<key> tree;
};

// Which file a path led to when it was read: every change renames a new
// file over the hive, so a file that is still the same one holds the same
// tree.
struct file_stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const file_stamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified_ns == o.modified_ns && changed_ns == o.changed_ns;
    }
};

file_stamp stamp_of(const struct stat& st) {
    file_stamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed_ns = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

std::atomic<std::uint64_t> parses{0}, writes{0};

loaded load(const std::string& path, file_stamp* stamp = nullptr) {
    loaded result;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            result.tree = std::make_unique<key>();
        } else {
            result.ok = false;
        }
        if (stamp) *stamp = file_stamp();
        return result;
    }
    struct stat st {};
    std::string bytes;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.ok = false;
    } else if (st.st_size > kMaxHiveSize) {
        result.damaged = true;  // not read at all
        result.tree = std::make_unique<key>();
    } else if (!read_all(fd, st.st_size, bytes)) {
        result.ok = false;
    } else {
        ++parses;
        result.tree = read_hive(bytes);
        if (!result.tree) {
            result.damaged = true;
            result.tree = salvage_hive(bytes);
        }
    }
    if (stamp) *stamp = stamp_of(st);
    close(fd);
    return result;
}

// The last tree read of each hive file, with the stamp of the file it came
// from.
struct cached_hive {
    file_stamp stamp;
    std::shared_ptr<const key> tree;
    bool damaged = false;
};

std::mutex& cache_mutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, cached_hive>& cache() {
    static std::map<std::string, cached_hive> c;
    return c;
}

// Keeps the damaged file beside the hive under the first free name:
// "<hive>.damaged", then "<hive>.damaged.2", ".3", ...; no kept copy is
// ever replaced.  False when none could be had.
bool set_damaged_aside(const std::string& path) {
    for (int n = 1; n <= 1000; ++n) {
        std::string aside = path + ".damaged" + (n == 1 ? std::string() : "." + std::to_string(n));
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without the no-replace rename: a new link, then the
        // old name goes.
        if (link(path.c_str(), aside.c_str()) == 0) return unlink(path.c_str()) == 0;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Said once per hive and process: readers meet a damaged hive again and again.
void report_damaged(const std::string& path) {
    static std::mutex m;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(m);
    if (!reported.insert(path).second) return;
    std::fprintf(stderr, "norv: the registry hive %s is damaged; what could be read of it is kept\n",
                 path.c_str());
}

bool make_folder(const std::string& folder) {
    // Each missing level is made private to the user.
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        std::string part = folder.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the bytes to a new file beside path and renames it over path.
bool replace_file(const std::string& folder, const std::string& path,
                  const std::vector<std::uint8_t>& bytes) {
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes) && fsync(fd) == 0;
    close(fd);
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);  // makes the rename itself durable
        close(dir);
    }
    return true;
}

}  // namespace

std::string hive_folder() {
    std::string v = absolute_variable(kRegistryFolderVariable);
    if (!v.empty()) return v;
    v = absolute_variable("XDG_CONFIG_HOME");
    if (!v.empty()) return v + "/norv";
    v = absolute_variable("HOME");
    if (!v.empty()) return v + "/.config/norv";
    return {};
}

std::string hive_file_path(hive_id hive) {
    std::string folder = hive_folder();
    if (folder.empty()) return {};
    return folder + (hive == hive_id::user ? "/user.hive" : "/machine.hive");
}

std::shared_ptr<const key> read_hive_snapshot(hive_id hive, std::int32_t* error) {
    std::string path = hive_file_path(hive);
    if (path.empty()) return std::make_shared<key>();
    // The file is parsed once per change: while the name leads to the file
    // read last, its tree is still the hive (a change made by another process
    // is a new file, seen at once).
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::lock_guard<std::mutex> lock(cache_mutex());
        auto it = cache().find(path);
        if (it != cache().end() && it->second.stamp == stamp_of(st)) {
            if (it->second.damaged) report_damaged(path);
            return it->second.tree;
        }
    }
    file_stamp stamp;
    loaded l = load(path, &stamp);
    if (!l.ok) {
        if (error) *error = ERROR_CANTREAD;
        return nullptr;
    }
    if (l.damaged) report_damaged(path);
    std::shared_ptr<const key> tree(std::move(l.tree));
    if (stamp.size >= 0) {
        std::lock_guard<std::mutex> lock(cache_mutex());
        cache()[path] = cached_hive{stamp, tree, l.damaged};
    }
    return tree;
}

std::uint64_t hive_parse_count() {
    return parses.load();
}

std::uint64_t hive_write_count() {
    return writes.load();
}

std::int32_t update_hive(hive_id hive,
                         const std::function<std::int32_t(key& root, bool& changed)>& change) {
    std::string folder = hive_folder();
    std::string path = hive_file_path(hive);
    if (path.empty()) return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> lock(store_mutex());
    if (!make_folder(folder)) return ERROR_ACCESS_DENIED;
    int lock_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return ERROR_ACCESS_DENIED;
    while (flock(lock_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(lock_fd);
            return ERROR_CANTWRITE;
        }
    }
    std::int32_t result = ERROR_CANTWRITE;
    loaded l = load(path);
    if (l.ok && l.damaged) {
        // The damaged bytes are kept for inspection (each damage in a copy
        // of its own); the change goes on from what could be read of them.
        report_damaged(path);
        if (!set_damaged_aside(path)) l.ok = false;
    }
    if (l.ok && l.tree) {
        bool changed = false;
        result = change(*l.tree, changed);
        if (result == ERROR_SUCCESS && changed) {
            ++writes;
            if (!replace_file(folder, path, write_hive(*l.tree))) {
                result = ERROR_CANTWRITE;
            } else {
                // The tree just written is the hive's next read.
                struct stat st {};
                if (stat(path.c_str(), &st) == 0) {
                    std::lock_guard<std::mutex> cached(cache_mutex());
                    cache()[path] = cached_hive{stamp_of(st), std::move(l.tree), false};
                }
            }
        }
    }
    close(lock_fd);  // releases the lock
    return result;
}

}  // namespace platform::registry
