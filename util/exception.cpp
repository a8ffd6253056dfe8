/*
 * Each call converts the message afresh; a throw inside leaves an empty text.
 */
#include "util/exception.h"

#include "util/ansi.h"

namespace tstd {

const char* texception::what() const noexcept {
    try {
        narrow_ = unicore::wide_to_ansi(wide_message());
    } catch (...) {
        narrow_.clear();
    }
    return narrow_.c_str();
}

}  // namespace tstd
