#include "platform/shell/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

bool fail(int* error, int code) {
    if (error) *error = code;
    return false;
}

}  // namespace

std::string private_temp_folder_name() {
    const char* base = std::getenv("TMPDIR");
    std::string folder = base && base[0] == '/' ? base : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder != "/") folder += '/';
    return folder + "norv-" + std::to_string(getuid());
}

bool make_private_folder(const std::string& folder, int* error) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(error, errno);
    // Whether just made or found, check what is there now: in a shared /tmp
    // another user may have planted a link or a folder of their own.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A link or a non-folder in the place: there, but not ours to use.
    if (fd < 0) return fail(error, errno == ELOOP || errno == ENOTDIR ? EPERM : errno);
    struct stat st {};
    int code = 0;
    if (fstat(fd, &st) != 0) {
        code = errno;
    } else if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        code = EPERM;
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        code = errno;
    }
    close(fd);
    if (code) return fail(error, code);
    return true;
}

std::string private_temp_folder(int* error) {
    std::string folder = private_temp_folder_name();
    if (!make_private_folder(folder, error)) return {};
    return folder + '/';
}

bool create_new_file(const std::string& path, int* error) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    close(fd);
    return true;
}

}  // namespace platform
