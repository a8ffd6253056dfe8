/*
 * Finds the running program's file, starts processes that outlive their starter, and renews the
 * log such a process writes. spawn_detached lays down the child's descriptors and session in
 * posix_spawn's action and attribute objects. begin_new_log works from inside the started process,
 * whose descriptors 1 and 2 were pointed at the log by spawn_detached.
 */
#include "platform/shell/process_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

extern char** environ;

namespace platform {

std::string executable_path() {
    // The link is read into a buffer that grows until the whole path fits:
    // a program deeper than PATH_MAX still finds itself.
    std::string buffer(256, '\0');
    for (;;) {
        // readlink neither ends the text with a null nor reports a cut, so a result that fills the
        // buffer counts as cut and is read again at double the size: 256, 512 and so on, giving up
        // after 16 MiB.
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            break;
        }
        if (buffer.size() >= (std::size_t(1) << 24)) return {};
        buffer.resize(buffer.size() * 2);
    }
    if (buffer[0] != '/') return {};
    return buffer;
}

pid_t spawn_detached(const std::string& program, const std::vector<std::string>& args,
                     const std::string& log_path, int* error) {
    auto fail = [error](int code) {
        if (error) *error = code;
        return pid_t(-1);
    };
    if (program.empty() || program[0] != '/') return fail(EINVAL);

    // The pointers borrow from program and args, which must stay unchanged until posix_spawn
    // returns; the null entry ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int r = posix_spawn_file_actions_init(&actions)) return fail(r);
    if (int r = posix_spawnattr_init(&attributes)) {
        posix_spawn_file_actions_destroy(&actions);
        return fail(r);
    }
    const char* log = log_path.empty() ? "/dev/null" : log_path.c_str();
    // Each step runs only if the earlier ones succeeded, so r keeps the first error and one path
    // destroys both objects. The child performs the actions in the order added: 1 must be open
    // before it is copied to 2.
    int r = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!r)
        r = posix_spawn_file_actions_addopen(&actions, 1, log,
                                             O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    if (!r) r = posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Descriptors the starter happens to hold (pipes of whoever started it)
    // must not be kept open by a server that outlives it.
    if (!r) r = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!r) r = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    if (!r) r = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (r) return fail(r);
    return pid;
}

bool begin_new_log(const std::string& log_path) {
    struct stat err {
    }, file{};
    // Device and inode tell whether descriptor 2 really is this file; lstat keeps a symbolic link
    // at the path from passing as it.
    if (log_path.empty() || fstat(2, &err) != 0 || lstat(log_path.c_str(), &file) != 0 ||
        !S_ISREG(file.st_mode) || err.st_dev != file.st_dev || err.st_ino != file.st_ino)
        return false;
    std::string old = log_path + ".old";
    if (rename(log_path.c_str(), old.c_str()) != 0) return false;
    int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                  0600);
    if (fd < 0) return false;  // the words go on in the kept file
    // Buffered output is flushed before the descriptors move, so earlier words land in the old
    // file.
    std::fflush(stdout);
    std::fflush(stderr);
    bool ok = dup2(fd, 1) >= 0 && dup2(fd, 2) >= 0;
    close(fd);
    return ok;
}

}  // namespace platform
