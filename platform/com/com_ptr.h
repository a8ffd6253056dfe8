// _com_ptr_t<I>: an owning interface pointer (AddRef on copy, Release on
// destruction).  Assigning from another interface type queries for I; a
// failed query leaves it null.  CreateInstance goes through CoCreateInstance.
#pragma once

#include <utility>

#include "platform/com/com_error.h"
#include "platform/com/unknown.h"

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID riid,
                         void** out);
constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
constexpr uint32_t CLSCTX_ALL = 0x17;

// p_ is either null or stands for one reference, which the destructor gives back.
template <class I>
class _com_ptr_t {
public:
    _com_ptr_t() = default;
    _com_ptr_t(std::nullptr_t) {}
    // Takes a new reference (addref true) or adopts the caller's (false).
    _com_ptr_t(I* p, bool addref = true) : p_(p) {
        if (p_ && addref) p_->AddRef();
    }
    _com_ptr_t(const _com_ptr_t& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    _com_ptr_t(_com_ptr_t&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // QueryInterface has already counted the reference it returns, so none is added. Its HRESULT
    // is dropped, so callers test the pointer instead.
    template <class J>
    explicit _com_ptr_t(J* other) {
        if (other) other->QueryInterface(uuid_of<I>(), reinterpret_cast<void**>(&p_));
    }
    template <class J>
    explicit _com_ptr_t(const _com_ptr_t<J>& other) : _com_ptr_t(other.GetInterfacePtr()) {}
    ~_com_ptr_t() { Release(); }

    // The by-value parameter holds its reference before the swap and releases the old pointer when
    // it dies, so assigning a pointer to itself does no harm.
    _com_ptr_t& operator=(_com_ptr_t o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    // Adds a reference; Attach is the way to take over one the caller already owns.
    _com_ptr_t& operator=(I* p) { return *this = _com_ptr_t(p); }

    void Attach(I* p) {
        Release();
        p_ = p;
    }
    I* Detach() { return std::exchange(p_, nullptr); }
    void Release() {
        // p_ is cleared before the call, so code that runs during the object's release and looks
        // at this pointer finds null.
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    // This extra reference is not tracked: the destructor still releases one, so the caller must
    // balance it.
    void AddRef() {
        if (!p_) _com_issue_error(E_POINTER);
        p_->AddRef();
    }

    I* GetInterfacePtr() const { return p_; }
    I* operator->() const {
        if (!p_) _com_issue_error(E_POINTER);
        return p_;
    }
    I& operator*() const {
        if (!p_) _com_issue_error(E_POINTER);
        return *p_;
    }
    operator I*() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held, then gives the slot.
    I** operator&() {
        Release();
        return &p_;
    }

    HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = nullptr,
                           uint32_t context = CLSCTX_ALL) {
        // Empties the slot first, because CoCreateInstance overwrites p_ without releasing it.
        Release();
        return CoCreateInstance(clsid, outer, context, uuid_of<I>(), reinterpret_cast<void**>(&p_));
    }
    template <class J>
    HRESULT QueryInterface(J** out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(uuid_of<J>(), reinterpret_cast<void**>(out));
    }

private:
    I* p_ = nullptr;
};

#define _COM_SMARTPTR_TYPEDEF(Interface) using Interface##Ptr = _com_ptr_t<Interface>
