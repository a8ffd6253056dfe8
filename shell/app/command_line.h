// The command-line object: an ordered list of arguments (VARIANTs), and the
// tokenizer that splits a command-line text into it.
//
// Tokenizer: the only separator is the space, the only quote the double
// quote, and there is no escape character.  Every space outside quotes ends
// a token, so two spaces give an empty token between them, and a leading or
// trailing space an empty first or last token; a quote switches quoting on
// or off and is not part of the token, wherever it stands; a quote never
// closed keeps the rest of the text in the token.  Tabs and backslashes are
// ordinary characters.  No text makes it fail.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "api/command_line.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "platform/com/variant_t.h"

namespace NorvUtil {

// The program's own face of a command line.
struct ICommandLinePriv : NorvCore::ICommandLine {
    static constexpr IID iid = make_guid("{3959D453-001D-415E-9043-18E4CCD98F1A}");
    using base = NorvCore::ICommandLine;
    // A copy of the first argument, empty when there is none; raises
    // _com_error when the copy fails.
    virtual void Front(VARIANT* out) = 0;
    // Removes the first argument; nothing happens when there is none.
    virtual void PopFront() = 0;
    // Appends a copy of value.
    virtual void PushBack(const VARIANT& value) = 0;
};
_COM_SMARTPTR_TYPEDEF(ICommandLinePriv);

class NorvCommandLine : public com_object<NorvCommandLine, ICommandLinePriv> {
public:
    NorvCommandLine() = default;

    HRESULT get_ArgumentCount(int32_t* out) override;
    HRESULT get_ArgumentValue(int32_t position, VARIANT* out) override;
    void Front(VARIANT* out) override;
    void PopFront() override;
    void PushBack(const VARIANT& value) override;

    // A new, empty object: E_POINTER for a null out, E_OUTOFMEMORY.
    static HRESULT Create(ICommandLinePriv** out);

private:
    module_lock module_;
    std::deque<_variant_t> arguments_;
};

// The tokens of a text, in order.
std::vector<std::u16string> tokenize_command_line(std::u16string_view text);

// A new object holding the tokens of text (null counts as empty) as BSTRs.
ICommandLinePrivPtr ParseCommandLine(BSTR text);
// A new object holding each of the texts as a BSTR argument (a command line
// that the system has already split, such as the arguments of main).
ICommandLinePrivPtr CommandLineFromArguments(const std::vector<std::u16string>& arguments);
// A new object with a copy of every argument of source; null for a null
// source; a failing source raises _com_error.
ICommandLinePrivPtr CopyCommandLine(NorvCore::ICommandLine* source);

// The argument at position as text: a BSTR as it is, other types converted;
// empty when the argument cannot be had or converted.
std::u16string argument_text(NorvCore::ICommandLine* line, int32_t position);

}  // namespace NorvUtil
