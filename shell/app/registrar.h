// A registrar of registry scripts in the syntax of the ATL registrar:
//
//   HKCR
//   {
//       NoRemove AppID
//       {
//           '%APPID%' = s 'Norv'
//           'Norv.exe' { val AppID = s '%APPID%' }
//       }
//   }
//
// Root keys HKCR (HKEY_CLASSES_ROOT), HKCU (HKEY_CURRENT_USER) and HKLM
// (HKEY_LOCAL_MACHINE), also by their long names; under each, keys with an
// optional flag (NoRemove: kept by unregistration; ForceRemove: deleted with
// everything below it before it is written; Delete: deleted when
// registering), a default value ("= s 'text'" or "= d 123") and a block of
// sub-keys and named values ("val Name = s 'text'").  Names and texts are
// bare words or quoted with single quotes, a quote inside doubled.
// Replacements %NAME% (names compared without regard to case; %% is one
// percent sign) are put in before the script is read.
//
// Three modes: register writes the script, unregister removes it (keys
// marked NoRemove stay, and a key that holds keys the script does not name
// keeps them), check tells whether every key of the script exists and every
// value it names has exactly that content, and writes nothing.  Writes to
// HKCR go to the classes of the machine (HKEY_LOCAL_MACHINE\Software\Classes),
// as on a system where HKEY_CLASSES_ROOT is the machine's; a check of HKCR
// reads the merged view that system shows: the user's classes first, then
// the machine's.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/hresult.h"

namespace ATLEx {

class Registrar {
public:
    // Adds or replaces a replacement (the name without percent signs).
    void AddReplacement(const std::u16string& name, const std::u16string& value);
    void ClearReplacements();

    HRESULT Register(const std::u16string& script);
    HRESULT Unregister(const std::u16string& script);
    // S_OK when everything is in place, S_FALSE when something is missing
    // or differs, a failure for a script that cannot be read.
    HRESULT Check(const std::u16string& script);

    // The script text with the replacements put in; false for an unknown
    // replacement or a percent sign without its pair.
    bool Substitute(const std::u16string& script, std::u16string& out) const;

private:
    std::map<std::u16string, std::u16string> replacements_;  // keys in lower case
};

// Several scripts acted on at once: a check reads each hive once, and
// registering or unregistering changes each hive in one atomic write.
class ScriptBatch {
public:
    ScriptBatch();
    ~ScriptBatch();
    // Adds the script with the registrar's replacements put in; false when
    // it cannot be read (nothing is added then).
    bool Add(const Registrar& registrar, const std::u16string& script);
    HRESULT Register() const;
    HRESULT Unregister() const;
    HRESULT Check() const;  // S_OK or S_FALSE

private:
    struct parsed;
    HRESULT apply(bool register_them) const;
    std::vector<std::unique_ptr<parsed>> scripts_;
};

// The check registrar: the same replacements, check mode only.
class CRegChkObject : public Registrar {
public:
    // True only when everything the script names is in place.
    bool IsRegistered(const std::u16string& script) { return Check(script) == S_OK; }
};

// The text form of a script value: a single quote doubled.
std::u16string quote_for_script(const std::u16string& text);

}  // namespace ATLEx
