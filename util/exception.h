// Exceptions of the core library and the program-wide exception base.
//
// unicore::exception carries an 8-bit message.  tstd::texception is the base
// of exceptions whose message is wide text; its what() hands out the message
// converted to the ANSI code page (Windows-1251).
#pragma once

#include <stdexcept>
#include <string>

namespace unicore {

class exception : public std::runtime_error {
public:
    explicit exception(const std::string& message) : std::runtime_error(message) {}
    explicit exception(const char* message) : std::runtime_error(message) {}
};

}  // namespace unicore

namespace tstd {

class texception : public std::exception {
public:
    texception() = default;
    texception(const texception&) = default;
    texception& operator=(const texception&) = default;
    ~texception() override = default;

    // The wide message converted to the ANSI code page; kept in the object so
    // the returned pointer stays valid as long as the exception.
    const char* what() const noexcept override;

    // The message of the exception in UTF-16.
    virtual std::u16string wide_message() const = 0;

private:
    mutable std::string narrow_;
};

class tmsgexception : public texception {
public:
    explicit tmsgexception(std::u16string message) : message_(std::move(message)) {}
    std::u16string wide_message() const override { return message_; }

private:
    std::u16string message_;
};

}  // namespace tstd
