#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
// cannot be read; a missing file gives an empty tree and a damaged one null.
struct loaded {
    bool ok = true;
    bool damaged = false;
    std::unique_ptr<key> tree;
};

loaded load(const std::string& path) {
    loaded result;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            result.tree = std::make_unique<key>();
        } else {
            result.ok = false;
        }
        return result;
    }
    struct stat st {};
    std::string bytes;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.ok = false;
    } else if (st.st_size > kMaxHiveSize) {
        result.damaged = true;
    } else if (!read_all(fd, st.st_size, bytes)) {
        result.ok = false;
    } else {
        result.tree = read_hive(bytes);
        result.damaged = !result.tree;
    }
    close(fd);
    return result;
}

// Said once per hive and process: readers meet a damaged hive again and again.
void report_damaged(const std::string& path) {
    static std::mutex m;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(m);
    if (!reported.insert(path).second) return;
    std::fprintf(stderr, "norv: the registry hive %s is damaged and is read as empty\n",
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
    // Hives are small: each read parses the file afresh, so a change made by
    // another process is seen at once.
    loaded l = load(path);
    if (!l.ok) {
        if (error) *error = ERROR_CANTREAD;
        return nullptr;
    }
    if (l.damaged) {
        report_damaged(path);
        return std::make_shared<key>();
    }
    return std::shared_ptr<const key>(std::move(l.tree));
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
        // Keep the damaged bytes for inspection and start again empty.
        report_damaged(path);
        std::string aside = path + ".damaged";
        if (rename(path.c_str(), aside.c_str()) == 0) l.tree = std::make_unique<key>();
    }
    if (l.ok && l.tree) {
        bool changed = false;
        result = change(*l.tree, changed);
        if (result == ERROR_SUCCESS && changed) {
            if (!replace_file(folder, path, write_hive(*l.tree))) result = ERROR_CANTWRITE;
        }
    }
    close(lock_fd);  // releases the lock
    return result;
}

}  // namespace platform::registry
