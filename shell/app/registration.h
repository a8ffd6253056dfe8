// The registration of the program's COM server and what registration means
// on the desktop:
//
// - the registry scripts (202: the application identifier; 203: the class
//   Norv with its programmatic identifiers; 205 once for the type library
//   and 206 once per interface of it) in the user's classes
//   (HKEY_CURRENT_USER\Software\Classes), or the machine's for an
//   administrator (the superuser);
// - a desktop entry for `norv` and the MIME type of city files
//   (application/x-norv-city, "*.vldat") under the user's XDG data folder.
//
// Every start checks all of it and writes again what is missing.
#pragma once

#include <string>

#include "platform/com/hresult.h"
#include "shell/app/registrar.h"

namespace NorvShell {

enum class registration_type { per_user = 1, machine = 2 };

// The facts registration depends on, taken from the system by default;
// tests set their own.
struct registration_context {
    bool admin = false;          // may register for all users
    bool nt5 = true;             // Windows 2000 or later: always here
    std::u16string module_path;  // the program file
    std::string data_home;       // the XDG data folder (no trailing '/')
    // Runs update-mime-database on the MIME folder after a change (when the
    // tool is installed).
    bool update_mime_database = true;
};
registration_context current_registration_context();

// Makes sure the registration is in place (writes what is missing).
HRESULT RegisterServer(const registration_context& context = current_registration_context());
// Removes the registration: the user's, and the machine's for an administrator.
HRESULT UnregisterServer(const registration_context& context = current_registration_context());
// Whether everything is in place (the scripts read through
// HKEY_CLASSES_ROOT, which shows the user's classes and the machine's).
bool IsServerRegistered(const registration_context& context = current_registration_context());

// The script texts (the program's REGISTRY and REGISTRY_TMPL resources).
const std::u16string& registry_script(int id);
// The replacements of the module (MODULE, MODULE_DIR, MODULE_RAW,
// MODULE_DIR_RAW), of the application identifier and of the classes root of
// a registration type (HK_CClsBeg, HK_CClsEnd).
void add_module_replacements(ATLEx::Registrar& r, const std::u16string& module_path);
void add_class_root_replacements(ATLEx::Registrar& r, registration_type type);

// The desktop files and their texts.  The text is empty when the program's
// path cannot stand in a desktop entry (a control character in it).
std::string desktop_entry_path(const registration_context& context);
std::string mime_package_path(const registration_context& context);
std::string desktop_entry_text(const std::u16string& module_path);
std::string mime_package_text();

}  // namespace NorvShell
