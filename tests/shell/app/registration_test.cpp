// The registry scripts and their registrar, the type library walk, and the
// registration of the server with its desktop files: written, checked,
// repaired and removed, for a user and for an administrator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "api/norv.h"
#include "api/type_library.h"
#include "platform/com/guid.h"
#include "shell/app/registrar.h"
#include "shell/app/registration.h"
#include "shell/app/type_lib_parse.h"
#include "tests/shell/app/app_fixture.h"
#include "util/registry.h"

namespace {

using namespace app_test;
using NorvShell::registration_context;

std::u16string read_text(HKEY root, const std::u16string& key, const std::u16string& name = u"") {
    try {
        return NorvCommon::RegistryRead(root, key).read_string(name);
    } catch (const std::exception&) {
        return u"<none>";
    }
}

// Opening a key for reading throws when it is not there, and that is the whole test. A key without
// any value still counts as existing.
bool key_exists(HKEY root, const std::u16string& key) {
    try {
        NorvCommon::RegistryRead r(root, key);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// search in its text.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using Registrar = AppWorld;

// Takes one script through its whole life: absent, written, changed by hand, repaired, removed.
// `Check` answers S_OK when the registry matches the script and S_FALSE when it differs, and it
// does not repair anything.
TEST_F(Registrar, RegisterCheckAndUnregisterAScript) {
    ATLEx::Registrar r;
    r.AddReplacement(u"Name", u"O''Brien");  // already doubled for the script
    // The script covers the forms the registrar must handle: NoRemove and ForceRemove keys, a
    // default value, a named number, and both uses of the percent sign. %NAME% finds the
    // replacement added as "Name", and %% stands for one percent sign.
    const std::u16string script =
        uR"(HKCU
{
    NoRemove Software
    {
        NoRemove Test
        {
            ForceRemove Thing = s 'The %NAME%'
            {
                val Count = d '7'
                Sub = s '100%%'
            }
            Kept = s 'x'
        }
    }
})";
    EXPECT_EQ(r.Check(script), S_FALSE);
    ASSERT_EQ(r.Register(script), S_OK);
    EXPECT_EQ(r.Check(script), S_OK);
    // The replacement goes in as O''Brien and stands inside a quoted string, where a doubled quote
    // means one; the stored text has a single quote.
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, u"Software\\Test\\Thing"), u"The O'Brien");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, u"Software\\Test\\Thing\\Sub"), u"100%");
    // The script writes the number as quoted text, '7', but the `d` type stores a dword, so it is
    // read back as one.
    EXPECT_EQ(
        NorvCommon::RegistryRead(HKEY_CURRENT_USER, u"Software\\Test\\Thing").read_dword(u"Count"),
        7u);
    // A value changed by hand: the check sees it, a registration mends it.
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, u"Software\\Test\\Thing\\Sub")
        .write_string(u"", u"changed");
    EXPECT_EQ(r.Check(script), S_FALSE);
    // ForceRemove clears what was below the key.
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, u"Software\\Test\\Thing\\Stray")
        .write_string(u"", u"1");
    // Registering over an existing key is allowed and is how a damaged registration is mended: the
    // changed `Sub` gets its text back and the foreign `Stray` goes with the rest of the old key.
    ASSERT_EQ(r.Register(script), S_OK);
    EXPECT_EQ(r.Check(script), S_OK);
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, u"Software\\Test\\Thing\\Stray"));

    // A key another program put below a script's key keeps it alive.
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, u"Software\\Test\\Kept\\Other")
        .write_string(u"", u"1");
    ASSERT_EQ(r.Unregister(script), S_OK);
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, u"Software\\Test\\Thing"));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, u"Software\\Test\\Kept\\Other"));
    // Unregistering still takes the script's own default value out of `Kept`; what keeps the key
    // is the foreign sub-key alone.
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, u"Software\\Test\\Kept"), u"<none>");
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, u"Software\\Test"));  // NoRemove
}

TEST_F(Registrar, ScriptsThatCannotBeRead) {
    ATLEx::Registrar r;
    // One mistake in each script, so a failure points at a single rule of the grammar. The
    // script's text is printed with the failure.
    const char16_t* bad[] = {
        u"HKCU { Key = s 'x' ",             // no closing brace
        u"HKXX { Key }",                    // no such root
        u"HKCU { Key = s 'unterminated }",  // quote never closed
        u"HKCU { Key = q 'x' }",            // unknown value type
        u"HKCU { %UNKNOWN% }",              // replacement never added
        u"HKCU { a\\b }",                   // a name with a separator
        u"HKCU { val X = s 'y' }",          // a named value outside a key
    };
    for (const char16_t* s : bad) {
        EXPECT_EQ(r.Register(s), E_FAIL) << unicore::to_utf8(s);
        // An unreadable script is E_FAIL for the check as well, which keeps it apart from S_FALSE,
        // a readable script that is not registered.
        EXPECT_EQ(r.Check(s), E_FAIL) << unicore::to_utf8(s);
    }
    // Some of these scripts hold a complete `Key = s 'x'` before the mistake. Finding no such key
    // shows that a broken script leaves nothing half written.
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, u"Key"));
}

// The classes root is a merged view of two places, and the registrar's check reads through it. A
// match in the machine's part is not enough when the user's part holds something else.
TEST_F(Registrar, ClassesRootShowsTheUsersOverTheMachines) {
    ATLEx::Registrar r;
    const std::u16string script = u"HKCR { Thing = s 'machine' }";
    ASSERT_EQ(r.Register(script), S_OK);  // HKCR is written for the machine
    EXPECT_EQ(read_text(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Thing"), u"machine");
    EXPECT_EQ(r.Check(script), S_OK);
    // The user's class of the same name hides the machine's.
    NorvCommon::RegistryWrite(HKEY_CLASSES_ROOT, u"Thing").write_string(u"", u"user");
    // The machine's key still says "machine", but the merged view now answers "user", so the
    // script no longer matches.
    EXPECT_EQ(r.Check(script), S_FALSE);
}

// Walks the built-in description of the library and compares it with the identifiers compiled into
// the C++ interfaces. The path names no particular file: with the same path number 1 loads and
// number 2 throws.
TEST(TypeLibrary, TheWalkOfNorvCore) {
    auto library = TypeLibParse::CLibrary::Load(u"/any/norv", 1);
    EXPECT_EQ(library->LibId(), NorvCore::LIBID_NorvCore);
    EXPECT_EQ(library->MajorVersion(), 3);
    EXPECT_EQ(library->MinorVersion(), 0);
    EXPECT_EQ(library->SysKind(), TypeLibParse::sys_kind::win32);
    std::vector<std::u16string> names;
    int dispatch = 0;
    // `Next` returns the following iterator and leaves the old one alone, hence the assignment in
    // the loop.
    for (auto it = library->Interfaces().Begin(); !it.AtEnd(); it = it.Next()) {
        names.push_back(it.Current()->Name());
        if (it.Current()->Kind() == TypeLibParse::type_kind::dispatch) ++dispatch;
    }
    // Interfaces of both kinds are counted here, and the five dispatch ones are among the 123.
    // Adding an interface to the library means changing these numbers.
    EXPECT_EQ(names.size(), 123u);
    EXPECT_EQ(dispatch, 5);
    EXPECT_EQ(names.front(), u"_IBaseCollectionEvents");
    // The interfaces defined in C++ carry the library's identifiers.
    const NorvCore::type_library& lib = NorvCore::norvcore_type_library();
    // Searches the table by name. An unknown name gives GUID_NULL, so a renamed or missing entry
    // fails the comparison below and is not passed over.
    auto iid_of = [&](std::u16string_view name) {
        for (std::size_t i = 0; i < lib.count; ++i)
            if (lib.entries[i].name == name) return lib.entries[i].iid;
        return GUID_NULL;
    };
    EXPECT_EQ(iid_of(u"INorv"), NorvCore::INorv::iid);
    EXPECT_EQ(iid_of(u"IBaseCollection"), NorvCore::IBaseCollection::iid);
    EXPECT_EQ(iid_of(u"IBaseIterator"), NorvCore::IBaseIterator::iid);
    EXPECT_EQ(iid_of(u"IBaseReference"), NorvCore::IBaseReference::iid);
    EXPECT_EQ(iid_of(u"ICommandLine"), NorvCore::ICommandLine::iid);
    EXPECT_EQ(iid_of(u"IBaseViewThread"), NorvCore::IBaseViewThread::iid);
    EXPECT_EQ(iid_of(u"_INorvEvents"), NorvCore::DIID__INorvEvents);
    EXPECT_EQ(iid_of(u"_IBaseCollectionEvents"), NorvCore::DIID__IBaseCollectionEvents);
    EXPECT_THROW(TypeLibParse::CLibrary::Load(u"/any/norv", 2), _com_error);
}

class Registration : public AppWorld {
protected:
    // Builds what a start would know about itself. `admin` chooses between the machine's and the
    // user's registration, and an empty `module` means the test's own program path.
    registration_context context(bool admin, const std::string& module = "") {
        registration_context c;
        c.admin = admin;
        c.module_path = wide(module.empty() ? program_ + "/norv" : module);
        // Desktop entry and MIME files are written below the test's folder, not in the data folder
        // of whoever runs the tests.
        c.data_home = dir_ / "data";
        // Running the system's MIME tool is left out unless a test asks for it, so the other tests
        // do not depend on the tool being installed.
        c.update_mime_database = false;
        return c;
    }
    // Relative to the classes key. Tests put `kUserClasses` in front of it and look under either
    // root, the user's or the machine's.
    static constexpr const char16_t* kClassKey = u"CLSID\\{1FE40EA0-BCD0-4235-B5F1-72123E3BA724}";
    static constexpr const char16_t* kUserClasses = u"Software\\Classes\\";
};

// Follows a user's registration through the class, application id, type library and interface
// keys, then breaks one key, repairs it and removes everything.
TEST_F(Registration, UserRegistrationWrittenCheckedRepairedRemoved) {
    registration_context user = context(false);
    EXPECT_FALSE(NorvShell::IsServerRegistered(user));
    ASSERT_EQ(NorvShell::RegisterServer(user), S_OK);
    EXPECT_TRUE(NorvShell::IsServerRegistered(user));
    std::u16string cls = std::u16string(kUserClasses) + kClassKey;
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, cls), u"The Norv Root Class");
    // The server's command is stored in quotes so that a path with spaces stays one word; the type
    // library's path below is stored without them.
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, cls + u"\\LocalServer32"),
              u"\"" + wide(program_) + u"/norv\"");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, cls, u"AppID"),
              u"{0C4A87EF-34D9-4287-A2CC-06D7217CAB3D}");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, std::u16string(kUserClasses) + u"NorvCore.Norv\\CurVer"),
              u"NorvCore.Norv.1");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, std::u16string(kUserClasses) +
                                               u"AppID\\{0C4A87EF-34D9-4287-A2CC-06D7217CAB3D}"),
              u"Norv");
    // The type library's key ends in its version, 3.0, the same major and minor numbers that the
    // library walk reports.
    std::u16string lib =
        std::u16string(kUserClasses) + u"TypeLib\\{7AA02C95-0B4A-43AA-92D8-BA40511A7F3F}\\3.0";
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, lib), u"NorvCore");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, lib + u"\\0\\win32"), wide(program_) + u"/norv");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, lib + u"\\HELPDIR"), wide(program_));
    std::u16string norv_if =
        std::u16string(kUserClasses) + u"Interface\\{060EA9BC-5E81-49F0-AD1E-4CE9CB5022BF}";
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, norv_if), u"INorv");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, norv_if + u"\\ProxyStubClsid32"),
              u"{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, norv_if + u"\\TypeLib", u"Version"), u"3.0");
    // This interface is looked up under `ProxyStubClsid`, INorv above under `ProxyStubClsid32`,
    // and the two get different proxy classes.
    EXPECT_EQ(read_text(HKEY_CURRENT_USER,
                        std::u16string(kUserClasses) +
                            u"Interface\\{98E734EB-E693-402E-807B-FBDC6FE183BA}\\ProxyStubClsid"),
              u"{00020420-0000-0000-C000-000000000046}");
    // Without `admin` the machine's half of the registry must stay untouched.
    EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, std::u16string(kUserClasses) + kClassKey));

    // A key deleted by hand is written again by the next start.
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, cls).delete_sub_key(u"LocalServer32");
    // One missing sub-key is enough for the whole registration to count as absent, and that is
    // what makes the next start write it again.
    EXPECT_FALSE(NorvShell::IsServerRegistered(user));
    ASSERT_EQ(NorvShell::RegisterServer(user), S_OK);
    EXPECT_TRUE(NorvShell::IsServerRegistered(user));

    ASSERT_EQ(NorvShell::UnregisterServer(user), S_OK);
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, cls));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, norv_if));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, std::u16string(kUserClasses) + u"NorvCore.Norv"));
    // The `CLSID` key is shared with other programs' classes, so it stays when the server's own
    // key below it goes.
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, std::u16string(kUserClasses) + u"CLSID"));
    EXPECT_FALSE(NorvShell::IsServerRegistered(user));
}

// A user's start must recognise the machine's registration and leave the user's registry alone; a
// second copy there would hide the machine's entries.
TEST_F(Registration, AdministratorsRegisterForTheMachineAndUsersFindIt) {
    ASSERT_EQ(NorvShell::RegisterServer(context(true)), S_OK);
    std::u16string cls = std::u16string(kUserClasses) + kClassKey;
    EXPECT_TRUE(key_exists(HKEY_LOCAL_MACHINE, cls));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, cls));
    // A user start finds it all through the classes root and writes nothing.
    struct stat before {};
    std::string user_hive = platform::registry::hive_file_path(platform::registry::hive_id::user);
    // The user's hive file may or may not exist at this point. Either state is accepted, but it
    // has to be the same afterwards.
    bool had_user_hive = stat(user_hive.c_str(), &before) == 0;
    EXPECT_TRUE(NorvShell::IsServerRegistered(context(false)));
    // Returns S_OK although nothing is written: a registration already found complete is a
    // success.
    ASSERT_EQ(NorvShell::RegisterServer(context(false)), S_OK);
    struct stat after {};
    EXPECT_EQ(stat(user_hive.c_str(), &after) == 0, had_user_hive);
    if (had_user_hive) {
        // Rewriting the hive, even with the same contents, would change its modification time.
        EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    }
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, cls));
    // Removal uses the administrator's context again, since the keys are in the machine's half.
    ASSERT_EQ(NorvShell::UnregisterServer(context(true)), S_OK);
    EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, cls));
}

// The path mixes characters that are special in different places: the apostrophe and percent sign
// in a registrar script, and the quote, dollar, backquote and percent sign in a desktop entry's
// Exec line. Both must give back the same path.
TEST_F(Registration, QuotesAndOtherCharactersOfTheProgramPath) {
    std::string odd = dir_ / "it's a \"dir\" $HOME `x` 100%/norv";
    registration_context c = context(false, odd);
    ASSERT_EQ(NorvShell::RegisterServer(c), S_OK);
    EXPECT_TRUE(NorvShell::IsServerRegistered(c));
    // The registry gets the path as it is, inside one pair of quotes; the inner quotes are not
    // escaped there.
    EXPECT_EQ(
        read_text(HKEY_CURRENT_USER, std::u16string(kUserClasses) + kClassKey + u"\\LocalServer32"),
        u"\"" + wide(odd) + u"\"");
    std::string entry = file_text(NorvShell::desktop_entry_path(c));
    std::string dir = dir_.path();
    // In the Exec line a quote, dollar or backquote takes a backslash for the quoting, and that
    // backslash is doubled because the file format has escapes of its own: `$HOME` becomes
    // `\\$HOME`. The percent sign is doubled, 100% to 100%%, to keep it apart from field codes
    // such as %f.
    EXPECT_NE(entry.find(R"(Exec=")" + dir + R"(/it's a \\"dir\\" \\$HOME \\`x\\` 100%%/norv" %f)"),
              std::string::npos)
        << entry;
    // A control character cannot stand in a desktop entry: only the registry is written.
    EXPECT_EQ(NorvShell::desktop_entry_text(u"/a\nb/norv"), "");
}

// The desktop entry and the MIME package belong together: the package ties *.vldat to a type, and
// the entry claims that same type. Both are written and removed along with the registry keys.
TEST_F(Registration, DesktopEntryAndMimeTypeComeAndGo) {
    registration_context c = context(false);
    ASSERT_EQ(NorvShell::RegisterServer(c), S_OK);
    std::string entry = file_text(NorvShell::desktop_entry_path(c));
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=application/x-norv-city;\n"), std::string::npos);
    EXPECT_NE(entry.find("Name=Веллоран\n"), std::string::npos);
    std::string mime = file_text(NorvShell::mime_package_path(c));
    EXPECT_NE(mime.find("<glob pattern=\"*.vldat\"/>"), std::string::npos);
    // The desktop entry removed by hand comes back with the next start.
    ASSERT_EQ(unlink(NorvShell::desktop_entry_path(c).c_str()), 0);
    // The check covers the desktop files as well as the registry, so a start notices this loss
    // even with every key in place.
    EXPECT_FALSE(NorvShell::IsServerRegistered(c));
    ASSERT_EQ(NorvShell::RegisterServer(c), S_OK);
    // The repaired file must equal the first one exactly, so nothing that varies between runs may
    // go into the entry.
    EXPECT_EQ(file_text(NorvShell::desktop_entry_path(c)), entry);
    ASSERT_EQ(NorvShell::UnregisterServer(c), S_OK);
    // A nonzero answer from `access` means the file is gone.
    EXPECT_NE(access(NorvShell::desktop_entry_path(c).c_str(), F_OK), 0);
    EXPECT_NE(access(NorvShell::mime_package_path(c).c_str(), F_OK), 0);
}

TEST_F(Registration, TheMimeDatabaseLearnsTheType) {
    if (access("/usr/bin/update-mime-database", X_OK) != 0)
        GTEST_SKIP() << "no update-mime-database";
    registration_context c = context(false);
    // Here the real tool runs over the test's own data folder, which shows that it accepts the
    // package file, not just that the file was written.
    c.update_mime_database = true;
    ASSERT_EQ(NorvShell::RegisterServer(c), S_OK);
    // `globs2` is a result of the tool, and each of its lines starts with a weight; the search
    // therefore looks for the part after it.
    std::string globs = file_text(dir_ / "data/mime/globs2");
    EXPECT_NE(globs.find("application/x-norv-city:*.vldat"), std::string::npos) << globs;
}

}  // namespace

TEST(InstalledFiles, TheInstalledMimeTypeIsTheOneRegistrationWrites) {
    // cmake --install puts resources/desktop/norv-city.xml under the prefix;
    // a start registers the same type in the user's data folder.
    const char* source = getenv("NORV_SOURCE_DIR");
    // The test needs NORV_SOURCE_DIR in its environment and fails without it, so a lost setting
    // does not pass unnoticed.
    ASSERT_NE(source, nullptr);
    std::ifstream in(std::string(source) + "/resources/desktop/norv-city.xml", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    // The type is described twice, in the resource file and in the code. The comparison is byte
    // for byte, so a change to one, even in its spacing, has to be made in the other.
    EXPECT_EQ(text.str(), NorvShell::mime_package_text());
}
