/*
 * Widens message bytes to UTF-16 units, unsigned so that none sign-extends.
 */
#include "storage/mapdb/vl_exception.h"

namespace vlcmp {

VlException::VlException(std::string_view message) {
    message_.reserve(message.size());
    for (char c : message) message_.push_back(static_cast<unsigned char>(c));
}

}  // namespace vlcmp
