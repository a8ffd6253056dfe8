/*
 * Checks how proxy settings travel between a TRegRecord, the registry key and the password store.
 * The fixture points the registry at a temporary folder and gives each test its own password file.
 * Tests write chosen values, call LoadProxySettings or SaveProxySettings, and then look at the
 * record, the registry and the file. A separate test covers splitting a proxy text into server and
 * port.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/registry/winreg.h"
#include "sketch_test_util.h"
#include "sketchlayer/proxy_settings.h"

using namespace sketch;

namespace {

// One registry folder for the test program; each test starts without the key.
class SketchProxy : public ::testing::Test {
protected:
    void SetUp() override {
        // Made before the registry first reads it, so it goes after the
        // registry at exit, and is removed then.
        static PrivateTempFolder hives;
        setenv("NORV_REGISTRY_DIR", hives.path().c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        RegDeleteTreeW(HKEY_CURRENT_USER, kProxyKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, kProxyKey);
        store = make_file_password_store(secrets.path() + "/pw");
    }
    void set_dword(const char16_t* name, DWORD v) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProxyKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
        RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        RegCloseKey(k);
    }
    // The size is in bytes and includes the closing zero: the nine characters of "old-clear" take
    // (9 + 1) * 2 = 20 bytes.
    void set_text(const char16_t* name, const std::u16string& v) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProxyKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
        RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * 2));
        RegCloseKey(k);
    }
    // Passing no data buffer asks only whether the value exists. A missing key also counts as
    // having no value.
    bool has_value(const char16_t* name) {
        HKEY k;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kProxyKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
        DWORD type, size = 0;
        bool has = RegQueryValueExW(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
        RegCloseKey(k);
        return has;
    }
    // Skipping a value does not delete it: one written by an earlier call in the same test stays.
    // An empty name skips nothing.
    void all_but(const char16_t* skip) {
        std::u16string s(skip);
        if (s != u"ProxyType") set_dword(u"ProxyType", 2);
        if (s != u"ProxyServer") set_text(u"ProxyServer", u"proxy.example");
        if (s != u"ProxyPort") set_dword(u"ProxyPort", 3128);
        if (s != u"ProxySave") set_dword(u"ProxySave", 1);
        if (s != u"ProxyUser") set_text(u"ProxyUser", u"иван");
    }
    PrivateTempFolder secrets;
    std::unique_ptr<PasswordStore> store;
};

}  // namespace

TEST_F(SketchProxy, DefaultsAndPartialKeys) {
    TRegRecord r;
    r.user = "kept";
    LoadProxySettings(r, *store);
    EXPECT_EQ(r.proxy_type, 1);
    EXPECT_EQ(r.server, "127.0.0.1");
    EXPECT_EQ(r.port, 80);
    EXPECT_TRUE(r.remember);

    // Without the port the other values are ignored too: the type is 1 and not the stored 2, and
    // the server is the default one.
    all_but(u"ProxyPort");
    TRegRecord a;
    LoadProxySettings(a, *store);
    EXPECT_EQ(a.proxy_type, 1);
    EXPECT_EQ(a.user, "");
    EXPECT_EQ(a.server, "127.0.0.1");

    all_but(u"ProxyServer");
    RegDeleteValueW(HKEY_CURRENT_USER, u"x");
    set_dword(u"ProxyPort", 3128);
    HKEY k;
    RegOpenKeyExW(HKEY_CURRENT_USER, kProxyKey, 0, KEY_WRITE, &k);
    // The first all_but call wrote this value, so it has to be removed by hand.
    RegDeleteValueW(k, u"ProxyServer");
    RegCloseKey(k);
    TRegRecord b;
    LoadProxySettings(b, *store);
    // A missing server empties only that field; port and user are still read from the key.
    EXPECT_EQ(b.server, "");
    EXPECT_EQ(b.port, 3128);
    EXPECT_EQ(b.user, "иван");
}

TEST_F(SketchProxy, PasswordsNeverStayInTheRegistry) {
    all_but(u"");
    set_text(u"ProxyPass", u"old-clear");
    TRegRecord r;
    LoadProxySettings(r, *store);
    EXPECT_EQ(r.password, "old-clear");
    EXPECT_FALSE(has_value(u"ProxyPass"));  // moved out at once
    TRegRecord again;
    LoadProxySettings(again, *store);
    EXPECT_EQ(again.password, "old-clear");  // from the store now
    struct stat st {};
    ASSERT_EQ(stat((secrets.path() + "/pw").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Saving with remember off must drop the login from both places, so the next load finds
    // neither user nor password.
    again.remember = false;
    SaveProxySettings(again, *store);
    TRegRecord forgot;
    LoadProxySettings(forgot, *store);
    EXPECT_EQ(forgot.user, "");
    EXPECT_EQ(forgot.password, "");
    EXPECT_FALSE(forgot.remember);
    EXPECT_FALSE(has_value(u"ProxyPass"));
}

TEST_F(SketchProxy, APasswordFileOthersCanReadIsNotTrusted) {
    sketch_test::write_file(secrets.path() + "/pw", "leaked");
    // Mode 0644 lets the group and others read the file, and load must then fail although the file
    // has content.
    chmod((secrets.path() + "/pw").c_str(), 0644);
    std::string pw;
    EXPECT_FALSE(store->load(pw));
}

TEST(SketchProxyText, ServerTextsOfTheSystemSettings) {
    struct Case { const char* text; const char* server; int port; } cases[] = {
        {"proxy.example:3128", "proxy.example", 3128},
        {"proxy.example", "proxy.example", 80},
        {"proxy.example:abc", "proxy.example", 80},
        {"http://u:p@proxy.example:8080/", "proxy.example", 8080},
        {"proxy.example:99999", "proxy.example", 80},
    };
    for (const auto& c : cases) {
        std::string s;
        // Starts at 0, so a result of 80 really comes from the parser. It is the answer for a port
        // that is missing, not a number or, like 99999, beyond 65535.
        int p = 0;
        ParseProxyServerText(c.text, s, p);
        EXPECT_EQ(s, c.server) << c.text;
        EXPECT_EQ(p, c.port) << c.text;
    }
}
