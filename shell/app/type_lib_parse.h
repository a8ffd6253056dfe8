// A small object layer over the program's type library (api/type_library.h)
// for registration: the library, and its interfaces and dispatch interfaces
// in the library's order (other kinds of type are skipped).
#pragma once

#include <memory>
#include <string>

#include "api/type_library.h"
#include "platform/com/guid.h"

namespace TypeLibParse {

using NorvCore::sys_kind;
using NorvCore::type_kind;

class CInterface {
public:
    explicit CInterface(const NorvCore::type_library_entry& entry) : entry_(entry) {}
    virtual ~CInterface() = default;
    virtual type_kind Kind() const { return entry_.kind; }
    virtual IID Iid() const { return entry_.iid; }
    virtual std::u16string Name() const { return entry_.name; }

private:
    const NorvCore::type_library_entry& entry_;
};

class TypeInfoIterator {
public:
    TypeInfoIterator() = default;  // the end
    TypeInfoIterator(const NorvCore::type_library* library, std::size_t index);
    // The current description; the iterator must not be at the end.
    std::shared_ptr<CInterface> Current() const;
    TypeInfoIterator Next() const;
    bool AtEnd() const { return library_ == nullptr; }

private:
    const NorvCore::type_library* library_ = nullptr;
    std::size_t index_ = 0;
};

class TypeInfoContainer {
public:
    explicit TypeInfoContainer(const NorvCore::type_library& library) : library_(library) {}
    TypeInfoIterator Begin() const { return TypeInfoIterator(&library_, 0); }

private:
    const NorvCore::type_library& library_;
};

class CLibrary {
public:
    // The type library of a program file: `index` names the library
    // resource (0 or 1: the only one).  Raises _com_error
    // (TYPE_E_CANTLOADLIBRARY) for any other.
    static std::shared_ptr<CLibrary> Load(const std::u16string& path, int index = 1);
    explicit CLibrary(const NorvCore::type_library& library) : library_(library) {}
    virtual ~CLibrary() = default;
    virtual TypeInfoContainer Interfaces() const { return TypeInfoContainer(library_); }
    virtual sys_kind SysKind() const { return library_.syskind; }
    virtual GUID LibId() const { return library_.libid; }
    virtual std::uint32_t Flags() const { return library_.flags; }
    virtual std::uint16_t MajorVersion() const { return library_.major_version; }
    virtual std::uint16_t MinorVersion() const { return library_.minor_version; }
    virtual std::u16string Name() const { return library_.name; }

private:
    const NorvCore::type_library& library_;
};

}  // namespace TypeLibParse
