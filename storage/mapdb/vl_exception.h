// The exception of the map database and its codecs; its message is UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "util/exception.h"

namespace vlcmp {

class VlException : public tstd::texception {
public:
    explicit VlException(std::u16string message) : message_(std::move(message)) {}
    // An ASCII message.
    explicit VlException(std::string_view message);
    std::u16string wide_message() const override { return message_; }

private:
    std::u16string message_;
};

}  // namespace vlcmp
