/*
 * Builds command-line objects and reads them back. A text is cut by tokenize_command_line, and
 * CommandLineFromArguments appends the tokens to a new object as string VARIANTs; CopyCommandLine
 * fills one through the same PushBack from another object. The get_ methods report errors as an
 * HRESULT, while Front and the builders raise _com_error.
 */
#include "shell/app/command_line.h"

#include <new>

#include "platform/com/com_guard.h"

namespace NorvUtil {

HRESULT NorvCommandLine::get_ArgumentCount(int32_t* out) {
    if (!out) return E_POINTER;
    *out = static_cast<int32_t>(arguments_.size());
    return S_OK;
}

HRESULT NorvCommandLine::get_ArgumentValue(int32_t position, VARIANT* out) {
    if (!out) return E_POINTER;
    // Initialised, not cleared: whatever out held before is not freed. It also leaves an empty
    // VARIANT behind when the position is refused.
    VariantInit(out);
    if (position < 0 || static_cast<std::size_t>(position) >= arguments_.size())
        return E_INVALIDARG;
    return VariantCopy(out, &arguments_[static_cast<std::size_t>(position)]);
}

void NorvCommandLine::Front(VARIANT* out) {
    if (!out) _com_issue_error(E_POINTER);
    VariantInit(out);
    if (arguments_.empty()) return;
    check_hresult(VariantCopy(out, &arguments_.front()));
}

void NorvCommandLine::PopFront() {
    if (!arguments_.empty()) arguments_.pop_front();
}

void NorvCommandLine::PushBack(const VARIANT& value) {
    arguments_.emplace_back(value);
}

HRESULT NorvCommandLine::Create(ICommandLinePriv** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        *out = create<ICommandLinePriv>();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

std::vector<std::u16string> tokenize_command_line(std::u16string_view text) {
    std::vector<std::u16string> tokens;
    // Without this exit the push after the loop would make one empty token of an empty text.
    if (text.empty()) return tokens;
    std::u16string token;
    bool quoted = false;
    // For example, the text a "b c"d gives two tokens, a and b cd: the space inside the quotes is
    // kept, and the closing quote does not end the token.
    for (char16_t c : text) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u' ' && !quoted) {
            tokens.push_back(std::move(token));
            // A string that was moved from has an unspecified value, so it is emptied before it is
            // used again.
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    tokens.push_back(std::move(token));
    return tokens;
}

namespace {

ICommandLinePrivPtr new_line() {
    ICommandLinePrivPtr line;
    check_hresult(NorvCommandLine::Create(&line));
    return line;
}

}  // namespace

ICommandLinePrivPtr CommandLineFromArguments(const std::vector<std::u16string>& arguments) {
    ICommandLinePrivPtr line = new_line();
    for (const std::u16string& a : arguments) line->PushBack(_variant_t(std::u16string_view(a)));
    return line;
}

ICommandLinePrivPtr ParseCommandLine(BSTR text) {
    return CommandLineFromArguments(tokenize_command_line(bstr_view(text)));
}

ICommandLinePrivPtr CopyCommandLine(NorvCore::ICommandLine* source) {
    if (!source) return nullptr;
    int32_t count = 0;
    check_hresult(source->get_ArgumentCount(&count));
    ICommandLinePrivPtr line = new_line();
    for (int32_t i = 0; i < count; ++i) {
        // A fresh VARIANT each round: get_ArgumentValue may overwrite its target without freeing
        // it, as the one above does.
        _variant_t value;
        check_hresult(source->get_ArgumentValue(i, &value));
        line->PushBack(value);
    }
    return line;
}

std::u16string argument_text(NorvCore::ICommandLine* line, int32_t position) {
    if (!line) return {};
    _variant_t value;
    if (FAILED(line->get_ArgumentValue(position, &value))) return {};
    if (value.vt == VT_BSTR) return std::u16string(bstr_view(value.bstrVal));
    _variant_t text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return {};
    return std::u16string(bstr_view(text.bstrVal));
}

}  // namespace NorvUtil
