/*
 * Carries the proxy record between the registry and the caller, and picks the proxy that a
 * download uses. Small readers and writers turn the record's UTF-8 strings into the registry's
 * UTF-16 and back, while the password takes its own path through a PasswordStore: libsecret first,
 * then the private file when the service fails or finds nothing. Loading fills a copy and takes it
 * over only when the required values read well. ChooseProxy works purely on its arguments, so the
 * caller runs LoadProxySettings and ReadSystemProxy beforehand.
 */
#include "sketchlayer/proxy_settings.h"

#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/registry/winreg.h"
#include "sketchlayer/file_safety.h"

namespace sketch {

namespace {

// Decodes UTF-8 into UTF-16 by way of a string of little-endian byte pairs. A byte that starts no
// sequence, or a sequence cut off by the end of the text, becomes U+FFFD and the scan moves on by
// that one byte, so the loop always advances.
std::u16string to_u16(const std::string& s) {
    std::string le = [&] {
        std::string out;
        for (std::size_t i = 0; i < s.size();) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            unsigned cp = 0xFFFD;
            std::size_t len = 1;
            if (c < 0x80) cp = c;
            else if ((c >> 5) == 6 && i + 1 < s.size()) cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), len = 2;
            else if ((c >> 4) == 14 && i + 2 < s.size())
                cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), len = 3;
            else if ((c >> 3) == 30 && i + 3 < s.size())
                cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F),
                len = 4;
            i += len;
            auto put = [&](unsigned u) { out.push_back(char(u & 0xFF)); out.push_back(char(u >> 8)); };
            // Code points above the basic plane become a surrogate pair: U+1F600 less 0x10000 is
            // 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00.
            if (cp >= 0x10000) { cp -= 0x10000; put(0xD800 | (cp >> 10)); put(0xDC00 | (cp & 0x3FF)); }
            else put(cp);
        }
        return out;
    }();
    std::u16string out(le.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = char16_t(static_cast<unsigned char>(le[2 * i]) | (static_cast<unsigned char>(le[2 * i + 1]) << 8));
    return out;
}

// The reverse of to_u16: a high surrogate followed by a low one is joined, so 0xD83D 0xDE00 gives
// 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD, which keeps
// the output valid UTF-8.
std::string to_utf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
            out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
        else
            out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)),
                out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// Missing is kept apart from WrongType because LoadProxySettings takes a missing text as empty,
// but rejects the record for a text of another type.
enum class Read { Ok, Missing, WrongType };

// Writes v only on Ok; in the other cases the caller's value stays as it was.
Read read_dword(HKEY key, const char16_t* name, int& v) {
    DWORD type = 0, value = 0, size = sizeof value;
    LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (r == ERROR_FILE_NOT_FOUND) return Read::Missing;
    if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return Read::WrongType;
    v = int(value);
    return Read::Ok;
}

// Asks for the size first, then reads into a buffer of that size. Sizes are in bytes, hence the
// halving; more than 65536 bytes counts as WrongType. As in read_dword, v changes only on Ok.
Read read_text(HKEY key, const char16_t* name, std::string& v) {
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (r == ERROR_FILE_NOT_FOUND) return Read::Missing;
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size > 65536) return Read::WrongType;
    std::vector<char16_t> buf(size / 2 + 1, u'\0');
    DWORD got = size;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) != ERROR_SUCCESS)
        return Read::WrongType;
    // The stored text may or may not carry its closing zero, so the zeros at the end are stripped:
    // 10 bytes for "host" give five units, then four.
    std::u16string s(buf.data(), got / 2);
    while (!s.empty() && s.back() == u'\0') s.pop_back();
    v = to_utf8(s);
    return Read::Ok;
}

void write_dword(HKEY key, const char16_t* name, int v) {
    DWORD value = DWORD(v);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The size is in bytes and includes the closing zero, as REG_SZ expects: "host" is written as 10
// bytes.
void write_text(HKEY key, const char16_t* name, const std::string& v) {
    std::u16string s = to_u16(v);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                   DWORD((s.size() + 1) * sizeof(char16_t)));
}

class FilePasswordStore : public PasswordStore {
public:
    explicit FilePasswordStore(std::string path) : path_(std::move(path)) {}
    bool load(std::string& password) override {
        std::string why;
        // lstat looks at the path itself, so a symbolic link fails the regular-file test instead
        // of being followed. The file must also belong to the user and have no group or other
        // permission bits.
        struct stat st {};
        // A file others may read is not trusted to hold the password.
        if (::lstat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) ||
            st.st_uid != ::getuid())
            return false;
        return read_regular_file(path_, 4096, password, why);
    }
    bool store(const std::string& password) override {
        std::string folder = folder_of(path_);
        if (!folder.empty()) ensure_directory(folder);
        // The password goes to a sibling file that is then renamed over the old one. Within one
        // folder the rename replaces the target in a single step, so a failed write leaves the
        // former password in place.
        std::string tmp = path_ + ".new";
        ::unlink(tmp.c_str());
        std::string why;
        if (!write_new_file(tmp, password, why)) return false;
        if (::rename(tmp.c_str(), path_.c_str()) != 0) {
            ::unlink(tmp.c_str());
            return false;
        }
        return true;
    }
    void erase() override { ::unlink(path_.c_str()); }

private:
    std::string path_;
};

// One schema for the whole process. Lookup, store and clear must pass the same attribute, "key" =
// "proxy", or they would address different items.
const SecretSchema* proxy_schema() {
    static const SecretSchema schema = {
        "org.velloran.norv.SketchlayerProxy", SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Tells only that a bus address or socket exists, not that a secret service answers on it; the
// callers therefore still handle errors from libsecret.
bool session_bus_present() {
    const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (addr && *addr) return true;
    const char* rt = std::getenv("XDG_RUNTIME_DIR");
    return rt && *rt && file_exists(std::string(rt) + "/bus");
}

// The secret service, falling back to the file whenever the service fails.
class SecretPasswordStore : public PasswordStore {
public:
    explicit SecretPasswordStore(std::string fallback) : file_(std::move(fallback)) {}
    bool load(std::string& password) override {
        if (session_bus_present()) {
            GError* err = nullptr;
            gchar* pw = secret_password_lookup_sync(proxy_schema(), nullptr, &err, "key", "proxy", nullptr);
            // No error and no password means that the service holds no such item. The file is
            // asked then too, since an earlier store may have fallen back to it.
            if (!err) {
                if (pw) {
                    password = pw;
                    secret_password_free(pw);
                    return true;
                }
                return file_.load(password);
            }
            g_error_free(err);
        }
        return file_.load(password);
    }
    bool store(const std::string& password) override {
        if (session_bus_present()) {
            GError* err = nullptr;
            if (secret_password_store_sync(proxy_schema(), SECRET_COLLECTION_DEFAULT, "Norv proxy password",
                                           password.c_str(), nullptr, &err, "key", "proxy", nullptr)) {
                // Once the service holds the password the file copy goes, or a later load without
                // a bus would bring back an outdated one.
                file_.erase();
                return true;
            }
            if (err) g_error_free(err);
        }
        return file_.store(password);
    }
    // Clears both places, since either may hold the password depending on whether the service
    // worked when it was stored.
    void erase() override {
        if (session_bus_present()) {
            GError* err = nullptr;
            secret_password_clear_sync(proxy_schema(), nullptr, &err, "key", "proxy", nullptr);
            if (err) g_error_free(err);
        }
        file_.erase();
    }

private:
    FilePasswordStore file_;
};

}  // namespace

std::unique_ptr<PasswordStore> make_password_store(const std::string& fallback_file) {
    return std::make_unique<SecretPasswordStore>(fallback_file);
}

std::unique_ptr<PasswordStore> make_file_password_store(const std::string& path) {
    return std::make_unique<FilePasswordStore>(path);
}

// Only an absolute XDG_CONFIG_HOME counts; a relative or unset one gives way to .config under
// HOME.
std::string default_password_file() {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    std::string base = x && *x == '/' ? x : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.config";
    return base + "/norv/sketchlayer-proxy.secret";
}

void LoadProxySettings(TRegRecord& r, PasswordStore& passwords) {
    HKEY key = nullptr;
    // Write access is wanted for removing the old ProxyPass value; with read access alone the
    // settings can still be loaded.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProxyKey, 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS &&
        RegOpenKeyExW(HKEY_CURRENT_USER, kProxyKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        r.proxy_type = 1;
        r.remember = true;
        r.server = "127.0.0.1";
        r.port = 80;
        return;
    }
    // The values are read into a copy, so a failure halfway leaves no mixture of old and new
    // fields in r.
    TRegRecord got = r;
    int save = 1;
    bool ok = read_dword(key, u"ProxyType", got.proxy_type) == Read::Ok;
    if (ok) {
        Read s = read_text(key, u"ProxyServer", got.server);
        if (s == Read::Missing) got.server.clear();
        ok = s != Read::WrongType;
    }
    // From here each read runs only while ok still holds; the first bad value skips the rest and
    // leads to the defaults.
    ok = ok && read_dword(key, u"ProxyPort", got.port) == Read::Ok;
    ok = ok && read_dword(key, u"ProxySave", save) == Read::Ok;
    if (ok) {
        Read s = read_text(key, u"ProxyUser", got.user);
        if (s == Read::Missing) got.user.clear();
        ok = s != Read::WrongType;
    }
    if (ok) {
        got.remember = save != 0;
        r = got;
        // Emptied first, so that a store without a password does not leave the caller's earlier
        // one in the record.
        r.password.clear();
        passwords.load(r.password);
    } else {
        r = TRegRecord{};
    }
    // A clear password of earlier versions moves into the store once.
    std::string legacy;
    if (read_text(key, u"ProxyPass", legacy) != Read::Missing) {
        // A password already found in the store wins over the old value, and a rejected record
        // takes none.
        if (ok && r.password.empty() && !legacy.empty()) {
            r.password = legacy;
            passwords.store(legacy);
        }
        RegDeleteValueW(key, u"ProxyPass");
    }
    RegCloseKey(key);
}

void SaveProxySettings(const TRegRecord& r, PasswordStore& passwords) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kProxyKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    write_dword(key, u"ProxyType", r.proxy_type);
    write_dword(key, u"ProxyPort", r.port);
    write_text(key, u"ProxyServer", r.server);
    write_dword(key, u"ProxySave", r.remember ? 1 : 0);
    // Without remember the user name is overwritten with an empty text and the stored password
    // erased, so a login saved earlier does not linger.
    if (r.remember) {
        write_text(key, u"ProxyUser", r.user);
        passwords.store(r.password);
    } else {
        write_text(key, u"ProxyUser", "");
        passwords.erase();
    }
    RegDeleteValueW(key, u"ProxyPass");
    RegCloseKey(key);
}

// Cuts from the front, then from the back: "u:p@proxy:3128/x" becomes "proxy:3128/x", then
// "proxy:3128", then server "proxy" and port 3128. The login has to go before the search for the
// colon, or the one in "u:p" would be taken for the port's.
void ParseProxyServerText(const std::string& text, std::string& server, int& port) {
    std::string t = text;
    std::size_t scheme = t.find("://");
    if (scheme != std::string::npos) t = t.substr(scheme + 3);
    std::size_t at = t.find('@');
    if (at != std::string::npos) t = t.substr(at + 1);
    std::size_t slash = t.find('/');
    if (slash != std::string::npos) t.resize(slash);
    std::size_t colon = t.find(':');
    port = 80;
    if (colon == std::string::npos) {
        server = t;
        return;
    }
    server = t.substr(0, colon);
    std::string p = t.substr(colon + 1);
    // Five digits at most keep atoi within range; the value must then lie in 1..65535. "70000",
    // "0" and an empty port all leave 80.
    if (!p.empty() && p.size() <= 5 && p.find_first_not_of("0123456789") == std::string::npos) {
        int v = std::atoi(p.c_str());
        if (v > 0 && v < 65536) port = v;
    }
}

SystemProxy ReadSystemProxy(bool https) {
    SystemProxy s;
    const char* names[] = {https ? "https_proxy" : "http_proxy", https ? "HTTPS_PROXY" : "HTTP_PROXY"};
    // The lower-case name comes first, and the first variable that is not empty decides. If its
    // text has no host, as in ":8080", the proxy is off and the other name is not tried.
    for (const char* n : names) {
        const char* v = std::getenv(n);
        if (v && *v) {
            ParseProxyServerText(v, s.server, s.port);
            s.enabled = !s.server.empty();
            break;
        }
    }
    return s;
}

// Type 2 with an empty server also leaves the host empty, which means a direct connection.
ProxyChoice ChooseProxy(const TRegRecord& r, const SystemProxy& system) {
    ProxyChoice c;
    if (r.proxy_type == 1 && system.enabled) {
        c.host = system.server;
        c.port = system.port;
    } else if (r.proxy_type == 2 && !r.server.empty()) {
        c.host = r.server;
        c.port = r.port;
    }
    return c;
}

}  // namespace sketch
