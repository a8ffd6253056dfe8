// The proxy settings of layer downloads: one record kept in the user's
// registry, with the password in the protected store (the desktop's secret
// service, else a file only the user may read), never in the clear in the
// registry.
#pragma once

#include <memory>
#include <string>

namespace sketch {

inline constexpr const char16_t* kProxyKey = u"Software\\Velloran\\VelmapVCL\\Proxy";

struct TRegRecord {
    int proxy_type = 1;  // 0 none, 1 the system's proxy, 2 this record's server
    std::string server = "127.0.0.1";
    int port = 80;
    bool remember = true;
    std::string user;
    std::string password;
};

// Where the proxy password lives.
class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    // True when a password was stored (it may be empty).
    virtual bool load(std::string& password) = 0;
    virtual bool store(const std::string& password) = 0;
    virtual void erase() = 0;
};

// The secret service through libsecret when a session bus is there, else the
// file (created with mode 0600; its folder 0700).
std::unique_ptr<PasswordStore> make_password_store(const std::string& fallback_file);
// The fallback file alone.
std::unique_ptr<PasswordStore> make_file_password_store(const std::string& path);
// The fallback file's usual place: $XDG_CONFIG_HOME/norv/sketchlayer-proxy.secret.
std::string default_password_file();

// Fills the record from the registry: no key gives the defaults; a number or
// flag missing or of another type, or a text of another type, gives all
// defaults.  A clear "ProxyPass" value of earlier versions is moved into the
// password store and removed from the key.
void LoadProxySettings(TRegRecord& record, PasswordStore& passwords);
// Writes the record; the password only to the store (emptied when the login
// is not to be remembered).  A write that fails is passed over.
void SaveProxySettings(const TRegRecord& record, PasswordStore& passwords);

// The system's proxy: http_proxy / HTTP_PROXY (https_proxy for https
// addresses) of the environment, the stand-in for the desktop's settings.
struct SystemProxy {
    bool enabled = false;
    std::string server;
    int port = 80;
};
SystemProxy ReadSystemProxy(bool https);
// "host:port" (a scheme and a login in front are dropped): the port when it
// is a decimal number, else 80; "host" alone: port 80.
void ParseProxyServerText(const std::string& text, std::string& server, int& port);

// The proxy a download goes through; empty host: direct.  Type 1 without a
// system proxy goes direct (not to the record's stored server).
struct ProxyChoice {
    std::string host;
    int port = 0;
};
ProxyChoice ChooseProxy(const TRegRecord& record, const SystemProxy& system);

}  // namespace sketch
