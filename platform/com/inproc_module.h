// In-process modules: shared objects loaded with dlopen and never unloaded
// (plug-ins keep code and objects alive until the process exits).  Loading
// the same path again returns the same module.
#pragma once

#include <string>

class inproc_module {
public:
    // The module at `path`, loaded on first request; null with `error` set
    // (the loader's message) when it cannot be loaded.
    static inproc_module* load(const std::string& path, std::string* error = nullptr);

    // An exported symbol, or null.
    void* symbol(const char* name) const;
    const std::string& path() const { return path_; }

private:
    inproc_module(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}
    std::string path_;
    void* handle_;
};
