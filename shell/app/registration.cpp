/*
 * Registers and unregisters the program as a COM server with its type library, and as the desktop
 * handler of its city data files. The registry scripts are templates: replacements for the module,
 * the class root and the type library go into an ATLEx::Registrar, and the finished scripts gather
 * in a ScriptBatch that is checked, registered or unregistered together. Script 202 runs through a
 * registrar on its own, ahead of the batch, which holds script 203, template 205 and one template
 * 206 per interface. The desktop entry and MIME package are compared and written as whole texts
 * under the context's data folder. RegisterServer checks before it writes.
 */
#include "shell/app/registration.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/norv.h"
#include "api/type_library.h"
#include "platform/com/com_error.h"
#include "platform/shell/process_spawn.h"
#include "platform/shell/special_folders.h"
#include "shell/app/type_lib_parse.h"
#include "shell/collection/program_folder.h"
#include "util/environment.h"
#include "util/text.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

const char16_t kScript202[] =
    uR"(%HK_CClsBeg%
{
    NoRemove AppID
    {
        '%APPID%' = s 'Norv'
        'Norv.exe'
        {
            val AppID = s '%APPID%'
        }
    }
}
%HK_CClsEnd%
)";

// The TypeLib GUID is a literal here, while template 205 takes the id from the loaded library, so
// a new library id has to be entered here as well. LocalServer32 gets the module path in double
// quotes, because it is a command line and the path may hold spaces.
const char16_t kScript203[] =
    uR"(%HK_CClsBeg%
{
    ForceRemove NorvCore.Norv.1 = s 'The Norv Root Class'
    {
        CLSID = s '{1FE40EA0-BCD0-4235-B5F1-72123E3BA724}'
    }
    ForceRemove NorvCore.Norv = s 'The Norv Root Class'
    {
        CLSID = s '{1FE40EA0-BCD0-4235-B5F1-72123E3BA724}'
        CurVer = s 'NorvCore.Norv.1'
    }
    NoRemove CLSID
    {
        ForceRemove '{1FE40EA0-BCD0-4235-B5F1-72123E3BA724}' = s 'The Norv Root Class'
        {
            ProgID = s 'NorvCore.Norv.1'
            VersionIndependentProgID = s 'NorvCore.Norv'
            LocalServer32 = s '%MODULE%'
            TypeLib = s '{7AA02C95-0B4A-43aa-92D8-BA40511A7F3F}'
            val AppID = s '%APPID%'
        }
    }
}
%HK_CClsEnd%
)";

// ForceRemove on the library id deletes the whole key before writing, so other versions registered
// under the same id go too. The paths are the raw ones, without double quotes, since these values
// are file names and not command lines.
const char16_t kTemplate205[] =
    uR"(%HK_CClsBeg%
{
    NoRemove TypeLib
    {
        ForceRemove '%VAL_LIBID%'
        {
            '%VAL_VERSION%' = s '%VAL_NAME%'
            {
                '%VAL_IDX%'
                {
                    '%VAL_SYSKIND%' = s '%MODULE_RAW%'
                }
                FLAGS = s '%VAL_FLAGS%'
                HELPDIR = s '%MODULE_DIR_RAW%'
            }
        }
    }
}
%HK_CClsEnd%
)";

const char16_t kTemplate206[] =
    uR"(%HK_CClsBeg%
{
    NoRemove Interface
    {
        ForceRemove '%VAL_IID%' = s '%VAL_NAME%'
        {
            ProxyStubClsid = s '%VAL_PS%'
            ProxyStubClsid32 = s '%VAL_PS32%'
            TypeLib = s '%VAL_LIBID%'
            {
                val Version = s '%VAL_VERSION%'
            }
        }
    }
}
%HK_CClsEnd%
)";

const char16_t kAppId[] = u"{0C4A87EF-34D9-4287-A2CC-06D7217CAB3D}";
const char16_t kInterfaceProxy[] = u"{00020424-0000-0000-C000-000000000046}";
const char16_t kDispatchProxy[] = u"{00020420-0000-0000-C000-000000000046}";

// Shared by the desktop entry and the MIME package; the two must name the same type for a matched
// file to lead to this program.
constexpr const char* kMimeType = "application/x-norv-city";

std::u16string decimal(unsigned long long n) {
    return unicore::decimal_text(static_cast<long long>(n));
}

// The library replacements of template 205; false for a library that is
// not a win32 one.
bool add_library_replacements(ATLEx::Registrar& r, const TypeLibParse::CLibrary& library) {
    // Tested before the first replacement is added, so a refused library leaves the registrar as
    // it was.
    if (library.SysKind() != TypeLibParse::sys_kind::win32) return false;
    r.AddReplacement(u"VAL_LIBID", guid_to_wstring(library.LibId()));
    r.AddReplacement(u"VAL_VERSION",
                     decimal(library.MajorVersion()) + u"." + decimal(library.MinorVersion()));
    // The name lands between single quotes in the template, so a quote in it is doubled first: a
    // name like A'B goes in as A''B and is read back as A'B.
    r.AddReplacement(u"VAL_NAME", ATLEx::quote_for_script(library.Name()));
    r.AddReplacement(u"VAL_IDX", u"0");
    r.AddReplacement(u"VAL_SYSKIND", u"win32");
    r.AddReplacement(u"VAL_FLAGS", decimal(library.Flags()));
    return true;
}

void add_interface_replacements(ATLEx::Registrar& r, const TypeLibParse::CInterface& i) {
    r.AddReplacement(u"VAL_IID", guid_to_wstring(i.Iid()));
    r.AddReplacement(u"VAL_NAME", ATLEx::quote_for_script(i.Name()));
    const char16_t* ps =
        i.Kind() == TypeLibParse::type_kind::dispatch ? kDispatchProxy : kInterfaceProxy;
    r.AddReplacement(u"VAL_PS", ps);
    r.AddReplacement(u"VAL_PS32", ps);
}

// Template 205 once and 206 once per interface and dispatch interface, in
// the library's order; false when the library is not a win32 one.
bool add_type_library(ATLEx::ScriptBatch& batch, const ATLEx::Registrar& base,
                      const std::u16string& module_path) {
    std::shared_ptr<TypeLibParse::CLibrary> library = TypeLibParse::CLibrary::Load(module_path);
    // A copy takes the library's replacements, so the caller's registrar stays unchanged.
    ATLEx::Registrar lib = base;
    if (!add_library_replacements(lib, *library)) return false;
    if (!batch.Add(lib, kTemplate205)) return false;
    for (TypeLibParse::TypeInfoIterator it = library->Interfaces().Begin(); !it.AtEnd();
         it = it.Next()) {
        // Each interface starts from the library's registrar, because template 206 also needs
        // VAL_LIBID and VAL_VERSION; the fresh copy keeps one interface's replacements from
        // reaching the next.
        ATLEx::Registrar one = lib;
        add_interface_replacements(one, *it.Current());
        if (!batch.Add(one, kTemplate206)) return false;
    }
    return true;
}

// Script 203 and the type library with the registrar's replacements.
bool everything(ATLEx::ScriptBatch& batch, const ATLEx::Registrar& r,
                const std::u16string& module_path) {
    // False can leave a partly filled batch behind, for instance script 203 without the library.
    // The callers therefore drop the batch on false and never run it.
    try {
        return batch.Add(r, kScript203) && add_type_library(batch, r, module_path);
    } catch (const std::exception&) {
        return false;  // the library could not be walked
    }
}

ATLEx::Registrar registrar_for(const registration_context& context, registration_type type) {
    ATLEx::Registrar r;
    add_module_replacements(r, context.module_path);
    add_class_root_replacements(r, type);
    return r;
}

HRESULT run_script(const registration_context& context, registration_type type,
                   const char16_t* script, bool register_it) {
    ATLEx::Registrar r = registrar_for(context, type);
    return register_it ? r.Register(script) : r.Unregister(script);
}

// ---- Desktop files.

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Writes the text to a new file beside path and renames it over path.
bool write_file(const std::string& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string temp = path + ".XXXXXX";
    // mkostemp puts the real name in place of the six X characters, so temp names the file from
    // here on. Being in the same folder, it is on the same file system, which rename needs in
    // order to replace the target in one step.
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkostemp creates the file with mode 0600; 0644 lets other accounts read it, as is usual for
    // files of this kind.
    bool ok = fchmod(fd, 0644) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from what is done: with 1000
        // bytes of text and 600 written, the next call offers the last 400.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // close stands first in the condition so that the descriptor is released even when a write has
    // failed.
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) unlink(temp.c_str());
    return ok;
}

// Runs update-mime-database on the MIME folder, when it is installed, and
// waits (a bounded while) for it.
void update_mime_cache(const registration_context& context) {
    static const char kTool[] = "/usr/bin/update-mime-database";
    if (!context.update_mime_database || access(kTool, X_OK) != 0) return;
    pid_t pid = platform::spawn_detached(kTool, {context.data_home + "/mime"}, "");
    // A pid of zero or below must not reach kill or waitpid, where it would mean a process group
    // or a whole set of processes.
    if (pid <= 0) return;
    // 1000 rounds of 10 ms make a wait of about ten seconds. waitpid returns 0 while the tool
    // runs; an error other than EINTR, such as ECHILD, means there is nothing to wait for.
    for (int i = 0; i < 1000; ++i) {
        pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);  // never left behind
    // Collects the killed process, which would otherwise stay as a zombie.
    waitpid(pid, nullptr, 0);
}

bool desktop_files_in_place(const registration_context& context) {
    std::string entry = desktop_entry_text(context.module_path);
    // Uses the same condition as write_desktop_files: where that one has nothing to write, this
    // one must report success, or IsServerRegistered could never become true.
    if (context.data_home.empty() || entry.empty()) return true;  // nothing to have
    std::string have;
    // The comparison is byte for byte, so a moved program or a changed text in the functions below
    // counts as not in place and leads RegisterServer to write again.
    return read_file(desktop_entry_path(context), have) && have == entry &&
           read_file(mime_package_path(context), have) && have == mime_package_text();
}

bool write_desktop_files(const registration_context& context) {
    std::string entry = desktop_entry_text(context.module_path);
    if (context.data_home.empty() || entry.empty()) return true;
    bool ok = write_file(desktop_entry_path(context), entry) &&
              write_file(mime_package_path(context), mime_package_text());
    update_mime_cache(context);
    return ok;
}

void remove_desktop_files(const registration_context& context) {
    if (context.data_home.empty()) return;
    bool removed = unlink(desktop_entry_path(context).c_str()) == 0;
    // unlink stands before the || so that the second file is removed whatever happened to the
    // first. A file that was not there does not count as removed, and with nothing removed the
    // MIME tool is not started.
    removed = unlink(mime_package_path(context).c_str()) == 0 || removed;
    if (removed) update_mime_cache(context);
}

HRESULT register_everything(const registration_context& context, registration_type type) {
    ATLEx::ScriptBatch batch;
    // The scripts are built in full before the registry is touched, so an unreadable type library
    // fails here with nothing of the batch written.
    if (!everything(batch, registrar_for(context, type), context.module_path)) return E_FAIL;
    HRESULT hr = batch.Register();
    if (FAILED(hr)) return hr;
    // The desktop's share is a convenience: a data folder that cannot be
    // written does not stop the program.
    write_desktop_files(context);
    return S_OK;
}

HRESULT unregister_everything(const registration_context& context, registration_type type) {
    ATLEx::ScriptBatch batch;
    if (!everything(batch, registrar_for(context, type), context.module_path)) return E_FAIL;
    return batch.Unregister();
}

}  // namespace

const std::u16string& registry_script(int id) {
    // Built once and kept for the life of the program, so the returned references stay valid. An
    // unknown id, 204 among them, gives the empty text.
    static const std::u16string s202 = kScript202, s203 = kScript203, t205 = kTemplate205,
                                t206 = kTemplate206, none;
    switch (id) {
        case 202:
            return s202;
        case 203:
            return s203;
        case 205:
            return t205;
        case 206:
            return t206;
        default:
            return none;
    }
}

// For /opt/norv/app, Module is the path in double quotes, Module_Raw the bare path and
// Module_Dir_Raw is /opt/norv. A path without a slash gives an empty folder. The scripts write
// these names in capitals, which works because replacement names are compared without regard to
// case.
void add_module_replacements(ATLEx::Registrar& r, const std::u16string& module_path) {
    std::size_t slash = module_path.rfind(u'/');
    std::u16string folder = slash == std::u16string::npos ? u"" : module_path.substr(0, slash);
    r.AddReplacement(u"APPID", kAppId);
    r.AddReplacement(u"Module", ATLEx::quote_for_script(u"\"" + module_path + u"\""));
    r.AddReplacement(u"Module_Dir", ATLEx::quote_for_script(u"\"" + folder + u"\""));
    r.AddReplacement(u"Module_Raw", ATLEx::quote_for_script(module_path));
    r.AddReplacement(u"Module_Dir_Raw", ATLEx::quote_for_script(folder));
}

void add_class_root_replacements(ATLEx::Registrar& r, registration_type type) {
    if (type == registration_type::per_user) {
        // The start text opens two blocks, for HKCU and Software, and ends at Classes, whose block
        // is the one written in the script; the end text closes those two. Both must change
        // together or the braces no longer balance. NoRemove keeps the user's Software and Classes
        // keys when unregistering.
        r.AddReplacement(u"HK_CClsBeg", u"HKCU\n{\nNoRemove Software\n{\nNoRemove Classes");
        r.AddReplacement(u"HK_CClsEnd", u"}\n}");
    } else {
        r.AddReplacement(u"HK_CClsBeg", u"HKCR");
        r.AddReplacement(u"HK_CClsEnd", u"");
    }
}

registration_context current_registration_context() {
    registration_context c;
    c.admin = unicore::is_user_admin();
    c.nt5 = unicore::is_win2000_or_later();
    c.module_path = program_file_path();
    c.data_home = platform::special_folder(platform::CSIDL_APPDATA);
    return c;
}

bool IsServerRegistered(const registration_context& context) {
    // Read as HKEY_CLASSES_ROOT shows them: the user's and the machine's.
    ATLEx::ScriptBatch batch;
    // The machine type makes the scripts start at HKCR, whose check reads the user's classes and
    // then the machine's, so a registration of either type is found.
    if (!everything(batch, registrar_for(context, registration_type::machine), context.module_path))
        return false;
    return batch.Check() == S_OK && desktop_files_in_place(context);
}

HRESULT RegisterServer(const registration_context& context) {
    registration_type type =
        context.admin ? registration_type::machine : registration_type::per_user;
    ATLEx::Registrar machine = registrar_for(context, registration_type::machine);
    // Script 202 is checked apart because the batch behind IsServerRegistered does not contain it.
    if (machine.Check(kScript202) != S_OK) {
        if (!context.admin && !context.nt5) return E_FAIL;
        if (HRESULT hr = run_script(context, type, kScript202, true); FAILED(hr)) return hr;
    }
    if (IsServerRegistered(context)) return S_OK;
    // Reached only when something is missing. Without administrator rights and without nt5 there
    // is no place to write, yet a complete registration has already returned S_OK above.
    if (!context.admin && !context.nt5) return E_FAIL;
    return register_everything(context, type);
}

HRESULT UnregisterServer(const registration_context& context) {
    HRESULT result = S_OK;
    if (context.nt5) {
        // Both steps run even if the first fails, so as much as possible is removed, and the first
        // failure is the one kept.
        result = run_script(context, registration_type::per_user, kScript202, false);
        HRESULT hr = unregister_everything(context, registration_type::per_user);
        if (SUCCEEDED(result)) result = hr;
    }
    remove_desktop_files(context);
    if (context.admin) {
        result = run_script(context, registration_type::machine, kScript202, false);
        HRESULT hr = unregister_everything(context, registration_type::machine);
        if (SUCCEEDED(result)) result = hr;
    }
    return result;
}

std::string desktop_entry_path(const registration_context& context) {
    return context.data_home + "/applications/norv.desktop";
}

std::string mime_package_path(const registration_context& context) {
    return context.data_home + "/mime/packages/norv-city.xml";
}

std::string desktop_entry_text(const std::u16string& module_path) {
    std::string path = unicore::to_utf8(module_path);
    if (path.empty()) return {};
    // The Exec key: the program quoted (inside the quotes ", `, $ and \ take
    // a backslash), then the whole value escaped as a desktop-entry string
    // (a backslash doubled) with a literal % doubled.
    std::string quoted = "\"";
    for (char c : path) {
        // A control character makes the text empty, which the desktop functions take as no entry
        // to write. The cast keeps UTF-8 bytes from 0x80 up from being negative where char is
        // signed, which would put them below 0x20.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The second pass must follow the first, as it also doubles the backslashes just added: a$b
    // becomes a\$b and then a\\$b, and 5% becomes 5%%.
    std::string exec;
    for (char c : quoted) {
        if (c == '\\')
            exec += "\\\\";
        else if (c == '%')
            exec += "%%";
        else
            exec += c;
    }
    // The %f is added after the escaping, since its single percent marks the field code that the
    // launcher replaces with the opened file.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.5\n"
           "Name=Веллоран\n"
           "Comment=Справочник организаций, карта и транспорт города\n"
           "Exec=" +
           exec +
           " %f\n"
           "Terminal=false\n"
           "MimeType=" +
           std::string(kMimeType) +
           ";\n"
           "Categories=Education;Geography;\n";
}

std::string mime_package_text() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           std::string(kMimeType) +
           "\">\n"
           "    <comment>City data file</comment>\n"
           "    <comment xml:lang=\"ru\">Файл данных города</comment>\n"
           "    <glob pattern=\"*.vldat\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

}  // namespace NorvShell
