// _com_error: the exception that carries a failed HRESULT out of helper code
// (the _bstr_t/_variant_t/_com_ptr_t helpers throw it, as their Windows
// counterparts do), and the functions that raise it.
#pragma once

#include <exception>
#include <string>

#include "platform/com/hresult.h"

class _com_error : public std::exception {
public:
    explicit _com_error(HRESULT hr) : hr_(hr), text_("COM error " + hex_of(hr)) {}
    HRESULT Error() const noexcept { return hr_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    static std::string hex_of(HRESULT hr);
    HRESULT hr_;
    std::string text_;
};

[[noreturn]] void _com_issue_error(HRESULT hr);

// Throws _com_error when hr is a failure; returns hr otherwise.
inline HRESULT check_hresult(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
    return hr;
}
