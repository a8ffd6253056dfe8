// Fuzz input as a file: readers take file views, so the bytes go into an
// anonymous memory file.  Exceptions are the expected outcome of damaged input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace norv_fuzz {

// The descriptor of a new memory file holding data; -1 on failure.
inline int memory_file(const uint8_t* data, std::size_t size) {
    int fd = ::memfd_create("norv-fuzz", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

// Runs f; the exceptions readers throw for damaged input are expected.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

}  // namespace norv_fuzz
